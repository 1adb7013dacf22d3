// The battle screen: the HUD, ids on the board frames, nameplates and effect layers, the skill
// cards beside the boards, the status overlays and the mark where new pairs come in, the match's
// four characters, the help line and the HUD per mode.
/* global boardC, boardP, COLS, getStageConfig, ROWS, stage -- the page */
/* global currentMode, gameMode, isSoloMode, MODES, ownEntry, selectedAllyP1, selectedAllyP2, selectedP1, selectedP2,
   settings, soloTimeLeft -- 10-state */
/* global el, formatTime, html, markupOf, setText -- 12-page-kit */
/* global storyLoadout -- 16-story-interface */
/* global keyLabel, padBindingLabel, padButtonLabel -- 18-bindings */
/* global cpuLevelRow, STYLE_LABELS -- 20-rules */
/* global SMALL_PER_LARGE -- 25-exchange */
/* global characterAt, portraitSrc, roster, skillName, updateSkillUi -- 30-skills */

// The help line under the boards, written from the bindings; with the default ones it reads as
// P1：← → / ↓ / Z・X 回転 / C 仲間 / V メイン, P2：A D / S / Q・E 回転 / R 仲間 / F メイン,
// PAD：A・B 回転 / X 仲間 / Y メイン and ESC：ポーズ, the sections between ideographic spaces and a bar.
// Each player's two turn keys stand in the order their default keys lie on the keyboard, left key first.
const HELP_SEPARATOR = "\u3000｜\u3000";
const HELP_TURN_ORDER = { p1: ["rotR", "rotL"], p2: ["rotL", "rotR"], pad: ["rotR", "rotL"] };

const GARBAGE_ICON = "assets/icons/ojama.png";

// The faint mark on the cell where each new pair comes into the field (the top row, the pair's
// column): the board's own drawing is left as it is, the mark lies between the frame and the
// canvas, so an orb there covers it. Its place and look are the layer's own.
const SPAWN_MARK_STYLE =
  "position:absolute;top:0;z-index:1;box-sizing:border-box;pointer-events:none;" +
  "border:2px dashed rgba(255,255,255,0.34);border-radius:7px;background:rgba(255,255,255,0.07)";

// The two sides of the skill cards: id word, player label and the default MAIN and PARTNER keys.
const SKILL_SIDES = {
  left: { word: "Left", player: "P1", mainKey: "V", allyKey: "C" },
  right: { word: "Right", player: "P2", mainKey: "F", allyKey: "R" },
};

// The characters a choice outside the roster falls back to.
const LOADOUT_FALLBACK = { main1: 0, main2: 1, ally1: 5, ally2: 6 };
const SOLO_RIGHT = { main2: 1, ally2: 2 };
const LAST_STORY_PARTNER = 6;
const STORY_STAGES = 7;

function isRosterIndex(i) {
  return Number.isInteger(i) && i >= 0 && i < roster.length;
}

// The mode's name in the HUD and the pause; a value outside the modes shows in capitals.
function modeText(mode = gameMode) {
  const record = ownEntry(MODES, mode);
  return record ? record.text : String(mode).toUpperCase();
}

// Sets an image's picture and alternative text; the same picture again is left alone.
function setDecorImage(id, src, alt = "") {
  const node = el(id);
  if (!node) return;
  const path = src || "";
  if (node.getAttribute("src") !== path) node.setAttribute("src", path);
  node.alt = alt;
}

// ---- building the screen, once at start-up ----

function setupBattleUi() {
  const hud = document.querySelector(".hud");
  if (hud) hud.innerHTML = markupOf(battleHudHtml());
  const player = el("player");
  const cpu = el("cpu");
  const wrapP = player && player.closest(".board-wrap");
  const wrapC = cpu && cpu.closest(".board-wrap");
  if (wrapP) wrapP.id = "boardWrapP";
  if (wrapC) wrapC.id = "boardWrapC";
  const areas = document.querySelectorAll(".next-area");
  if (areas[0]) areas[0].id = "nextAreaP";
  if (areas[1]) areas[1].id = "nextAreaC";
  addNameplate(wrapP, "nameplateP", characterAt(0).name);
  addNameplate(wrapC, "nameplateC", "CPU");
  addVfxLayer(wrapP, "vfxP");
  addVfxLayer(wrapC, "vfxC");
  updateHelpLine();
  setupBattleStageLayout();
  restBattleScreenUnderTitle();
}

// While the title covers the battle screen, the screen's content is skipped: neither laid out nor
// painted, so the skill cards' looping animations do not keep the browser redrawing what nobody
// sees, and the screen built at start-up is not laid out before the title can be clicked. The skip
// follows the title's own showing and hiding, however it is done: a change of its style, class or
// hidden attribute is seen at once (the screen is back in the frame the title leaves), and its box
// leaving the window or coming back over it (a style sheet's rule, an ancestor's class, the title
// taken out of the page) when the browser next lays the page out. Nothing is asked in between.
// While the document is parsed the screen rests unmeasured: the start-up has just put the title up.
function restBattleScreenUnderTitle() {
  const parts = [document.querySelector(".hud"), el("battleStage")].filter(Boolean);
  let resting = null;
  const follow = () => {
    const covered = document.readyState === "loading" || titleCoversScreen();
    if (covered === resting) return;
    resting = covered;
    for (const node of parts) node.style.contentVisibility = covered ? "hidden" : "";
  };
  const title = el("titleScreen");
  const boxes = title && typeof IntersectionObserver === "function" ? new IntersectionObserver(follow) : null;
  if (boxes) boxes.observe(title);
  // a change seen here is also a new start for the box's watch: it only reports a change from what it
  // saw at its last layout, and the title may be shown and taken away again (by a rule it cannot see
  // here) before the browser lays the page out between the two
  const seen = () => {
    follow();
    if (boxes) {
      boxes.unobserve(title);
      boxes.observe(title);
    }
  };
  if (title && typeof MutationObserver === "function") {
    new MutationObserver(seen).observe(title, { attributes: true, attributeFilter: ["style", "class", "hidden"] });
  }
  if (document.readyState === "loading") {
    // once parsed, the title's box is looked at again after the next layout, which measures nothing
    // of its own; without the observer, at once
    document.addEventListener("DOMContentLoaded", () => {
      if (boxes) {
        boxes.unobserve(title);
        boxes.observe(title);
      } else follow();
    });
  }
  follow();
}

// Whether the title is up, opaque and over the whole viewport.
function titleCoversScreen() {
  const title = el("titleScreen");
  if (!title || !title.isConnected) return false;
  const style = getComputedStyle(title);
  if (style.visibility !== "visible" || style.opacity !== "1") return false;
  // an ancestor's display, visibility or opacity
  const seen = { visibilityProperty: true, opacityProperty: true };
  if (typeof title.checkVisibility === "function" && !title.checkVisibility(seen)) return false;
  const r = title.getBoundingClientRect();
  const view = document.documentElement;
  return (
    r.left <= 0 && r.top <= 0 && Math.ceil(r.right) >= view.clientWidth && Math.ceil(r.bottom) >= view.clientHeight
  );
}

function battleHudHtml() {
  return html`<div class="battle-hud">
    <div class="hud-side left">
      <div id="playerName" class="hud-name">${characterAt(0).name}</div>
      <div id="scoreP" class="hud-score">0</div>
    </div>
    <div class="hud-center">
      <div id="modeLabel" class="mode-label">STORY</div>
      <div id="stageLine" class="stage-line">
        STAGE <span id="stageNum">1</span> ・ <span id="enemyName">${characterAt(1).name}</span>
      </div>
      <div id="cpuBadge" class="cpu-badge">CPU Lv.3 ふつう</div>
    </div>
    <div class="hud-side right">
      <div id="soloInfo" class="solo-placeholder" style="display:none">
        <span>TIME</span><b id="soloTimer" class="solo-time">∞</b>
      </div>
      <div id="rightScoreBox">
        <div id="rightName" class="hud-name">${characterAt(1).name}</div>
        <div id="scoreC" class="hud-score">0</div>
      </div>
      <div class="hud-actions"><button id="btnPauseNew" class="hud-mini" type="button">PAUSE</button></div>
    </div>
  </div>`;
}

function addNameplate(frame, id, text) {
  if (!frame || el(id)) return;
  const plate = document.createElement("div");
  plate.id = id;
  plate.className = "board-nameplate";
  plate.textContent = text;
  frame.appendChild(plate);
}

function addVfxLayer(frame, id) {
  if (!frame || el(id)) return;
  const layer = document.createElement("div");
  layer.id = id;
  layer.className = "chain-vfx";
  frame.appendChild(layer);
}

// The boards with the skill cards on either side; built at most once.
function setupBattleStageLayout() {
  const boards = document.querySelector(".boards");
  if (!boards || el("battleStage")) return;
  const help = document.querySelector(".help");
  const stageBox = document.createElement("div");
  stageBox.id = "battleStage";
  stageBox.className = "battle-stage";
  boards.parentNode.insertBefore(stageBox, boards);
  const left = document.createElement("aside");
  left.id = "battleDecorLeft";
  left.className = "battle-decor left";
  left.innerHTML = markupOf(skillSideHtml("left"));
  const centre = document.createElement("div");
  centre.className = "battle-center";
  centre.appendChild(boards);
  if (help) centre.appendChild(help);
  const right = document.createElement("aside");
  right.id = "battleDecorRight";
  right.className = "battle-decor right";
  right.innerHTML = markupOf(skillSideHtml("right"));
  stageBox.append(left, centre, right);
  addBoardStatusOverlays(el("boardWrapP"), "P");
  addBoardStatusOverlays(el("boardWrapC"), "C");
  addSpawnMark(el("boardWrapP"), "P");
  addSpawnMark(el("boardWrapC"), "C");
}

// A new pair's pivot enters the field at the top of the middle column (the pair's own start column).
function addSpawnMark(frame, suffix) {
  if (!frame || el("spawnMark" + suffix)) return;
  const mark = document.createElement("div");
  mark.id = "spawnMark" + suffix;
  mark.className = "spawn-mark";
  mark.setAttribute("aria-hidden", "true");
  const column = Math.floor(COLS / 2);
  mark.style.cssText = SPAWN_MARK_STYLE + `;left:${(column / COLS) * 100}%;width:${100 / COLS}%;height:${100 / ROWS}%`;
  const picture = frame.querySelector(".frame");
  if (picture) picture.after(mark);
  else frame.prepend(mark);
}

function skillSideHtml(side) {
  const s = SKILL_SIDES[side];
  const w = s.word;
  return html`<div class="battle-side-card main skill-card">
      <div class="battle-side-stars"></div>
      <img id="decor${w}Main" src="${characterAt(0).select}" alt="" />
      <div class="skill-card-bottom">
        <div id="decor${w}MainLabel" class="battle-side-chip">MAIN</div>
        <div id="skill${w}MainName" class="skill-name">MAIN SKILL</div>
        <div id="skill${w}MainState" class="skill-state ready">${s.player} ${s.mainKey} ・ READY</div>
      </div>
    </div>
    <div class="battle-side-card sub skill-card">
      <div class="battle-side-stars"></div>
      <img id="decor${w}Sub" src="${characterAt(1).select}" alt="" />
      <div class="skill-card-bottom">
        <div id="decor${w}SubLabel" class="battle-side-chip">PARTNER</div>
        <div id="skill${w}AllyName" class="skill-name">PARTNER SKILL</div>
        <div class="ally-gauge"><div id="allyGauge${w}"></div></div>
        <div id="skill${w}AllyState" class="skill-state">${s.player} ${s.allyKey} ・ 0%</div>
      </div>
    </div>
    <div id="effectList${w}" class="effect-list"></div>`;
}

function addBoardStatusOverlays(frame, suffix) {
  if (!frame || el("garbageMeter" + suffix)) return;
  const pips = [];
  for (let i = 0; i < SMALL_PER_LARGE; i++) pips.push(html`<i></i>`);
  frame.insertAdjacentHTML(
    "beforeend",
    markupOf(
      html`<div id="garbageMeter${suffix}" class="garbage-meter" title="予告なし">
          <span class="garbage-label">予告</span>
          <span class="large-garbage"><img src="${GARBAGE_ICON}" alt="" />×<b>0</b></span>
          <span class="small-pips">${pips}</span>
        </div>
        <div id="visionMask${suffix}" class="vision-mask"><div class="vision-fog"></div></div>
        <div id="wallMask${suffix}" class="justice-wall">
          <div class="wall-left"></div>
          <div class="wall-right"></div>
        </div>`,
    ),
  );
}

// ---- the match's characters ----

// The four characters of the match as roster indices: main1, ally1 (the left side's main and
// partner), main2, ally2 (the right side's).
// Every place that shows or uses a side's characters asks here.
function resolveLoadouts() {
  const pick = (i, slot) => (isRosterIndex(i) ? i : LOADOUT_FALLBACK[slot]);
  const lo = {
    main1: pick(selectedP1, "main1"),
    ally1: pick(selectedAllyP1, "ally1"),
    main2: pick(selectedP2, "main2"),
    ally2: pick(selectedAllyP2, "ally2"),
  };
  if (currentMode().story) {
    const story = storyLoadout();
    if (story) {
      const byId = (id, fallback) => {
        const i = roster.findIndex((c) => c.id === id);
        return i < 0 ? fallback : i;
      };
      lo.main1 = byId(story.main, 0);
      lo.main2 = byId(story.enemy, 1);
      lo.ally1 = byId(story.ally, lo.main1);
      lo.ally2 = byId(story.enemyAlly, lo.main2);
    } else {
      const s = Number(stage);
      lo.main1 = 0;
      lo.main2 = isRosterIndex(s) ? s : 1;
      lo.ally1 = s <= 1 ? 0 : isRosterIndex(s - 1) ? s - 1 : 0;
      lo.ally2 = s >= STORY_STAGES ? LAST_STORY_PARTNER : isRosterIndex(s + 1) ? s + 1 : lo.main2;
    }
  } else if (isSoloMode()) {
    lo.main2 = SOLO_RIGHT.main2;
    lo.ally2 = SOLO_RIGHT.ally2;
  }
  return lo;
}

// The skill cards of both sides.
function updateBattleDecor(lo) {
  const [main1, ally1, main2, ally2] = [lo.main1, lo.ally1, lo.main2, lo.ally2].map(characterAt);
  const solo = isSoloMode();
  setDecorImage("decorLeftMain", portraitSrc(main1.id, "normal"), main1.name);
  setDecorImage("decorLeftSub", portraitSrc(ally1.id, "smile"), ally1.name);
  setDecorImage("decorRightMain", portraitSrc(main2.id, "normal"), main2.name);
  setDecorImage("decorRightSub", portraitSrc(ally2.id, "smile"), ally2.name);
  setText("decorLeftMainLabel", "MAIN：" + main1.name);
  setText("decorLeftSubLabel", "PARTNER：" + ally1.name);
  setText("decorRightMainLabel", solo ? "SOLO" : "MAIN：" + main2.name);
  setText("decorRightSubLabel", solo ? "—" : "PARTNER：" + ally2.name);
  setText("skillLeftMainName", skillName(main1.id, "main"));
  setText("skillLeftAllyName", skillName(ally1.id, "ally"));
  setText("skillRightMainName", skillName(main2.id, "main"));
  setText("skillRightAllyName", skillName(ally2.id, "ally"));
}

function applyCharacterVisuals() {
  const lo = resolveLoadouts();
  const main1 = characterAt(lo.main1);
  const main2 = characterAt(lo.main2);
  setDecorImage("frameP", main1.frame, "player frame");
  setDecorImage("frameC", main2.frame, "cpu frame");
  setText("nameplateP", main1.name);
  const mode = currentMode();
  setText("nameplateC", mode.solo ? "SOLO" : (mode.nameplatePrefix || "") + main2.name);
  setText("playerName", main1.name);
  setText("rightName", main2.name);
  boardP.mainCharIndex = lo.main1;
  boardP.allyCharIndex = lo.ally1;
  boardC.mainCharIndex = lo.main2;
  boardC.allyCharIndex = lo.ally2;
  updateBattleDecor(lo);
  updateSkillUi(true);
}

// ---- the help line ----

// A pad binding as short as the help line wants it: a button by its first name ("A" of "A / ×").
function shortPadLabel(binding) {
  if (binding && binding.type === "button") return padButtonLabel(binding.index).split(" / ")[0];
  return padBindingLabel(binding, true);
}

function keyHelp(player) {
  const keys = settings.keyBindings[player] || {};
  const k = (action) => keyLabel(keys[action]);
  const [turnA, turnB] = HELP_TURN_ORDER[player];
  return (
    `${player.toUpperCase()}：${k("left")} ${k("right")} / ${k("down")} / ${k(turnA)}・${k(turnB)} 回転` +
    ` / ${k("ally")} 仲間 / ${k("main")} メイン`
  );
}

function padHelp(player, caption) {
  const pads = settings.padBindings[player] || {};
  const p = (action) => shortPadLabel(pads[action]);
  const [turnA, turnB] = HELP_TURN_ORDER.pad;
  return `${caption}：${p(turnA)}・${p(turnB)} 回転 / ${p("ally")} 仲間 / ${p("main")} メイン`;
}

// What the help line says now, entry by entry: the keys and pad buttons bound, of P1 alone in the
// solo modes; a second player's pad is named apart only in local two-player and only when it differs.
function helpEntries() {
  const solo = isSoloMode();
  const parts = [keyHelp("p1")];
  if (!solo) parts.push(keyHelp("p2"));
  const padP1 = padHelp("p1", "PAD");
  const padP2 = padHelp("p2", "PAD");
  if (currentMode().twoPlayers && padP2 !== padP1) parts.push("P1 " + padP1, "P2 " + padP2);
  else parts.push(padP1);
  parts.push(keyLabel((settings.keyBindings.p1 || {}).pause) + "：ポーズ");
  return parts;
}

// The line wraps only between its entries: each entry, and each separator, is kept whole, so a
// separator ends its line and the next line begins with an entry.
function updateHelpLine() {
  const help = document.querySelector(".help");
  const entries = helpEntries();
  if (!help || help.textContent === entries.join(HELP_SEPARATOR)) return;
  const whole = (cls, text) => {
    const span = document.createElement("span");
    span.className = cls;
    span.style.whiteSpace = "nowrap";
    span.textContent = text;
    return span;
  };
  const parts = [];
  entries.forEach((entry, i) => {
    if (i > 0) parts.push(whole("help-sep", HELP_SEPARATOR));
    parts.push(whole("help-entry", entry));
  });
  help.replaceChildren(...parts);
}

// ---- the HUD per mode ----

function cpuBadgeText() {
  const cpu = (getStageConfig() || {}).cpu || {};
  const style = cpu.style || "balance";
  const label = ownEntry(STYLE_LABELS, style);
  return "CPU Lv." + settings.cpuLevel + " " + cpuLevelRow().name + " ・ " + (label || String(style));
}

function showElement(id, shown, display = "") {
  const node = el(id);
  if (node) node.style.display = shown ? display : "none";
}

function updateHudForMode() {
  if (!el("modeLabel")) return;
  const mode = currentMode();
  const story = !!mode.story;
  const solo = !!mode.solo;
  const vsCpu = !!mode.vsCpu;
  setText("modeLabel", modeText());
  showElement("cpuBadge", vsCpu, "inline-flex");
  if (vsCpu) setText("cpuBadge", cpuBadgeText());
  showElement("soloInfo", solo);
  showElement("rightScoreBox", !solo);
  setText("stageNum", story ? String(stage) : "—");
  setText("enemyName", mode.hudRight || characterAt(resolveLoadouts().main2).name);
  showElement("stageLine", story);
  setText("soloTimer", mode.clockMs ? formatTime(soloTimeLeft) : "∞");
  updateHelpLine();
  applyCharacterVisuals();
}
