// The title menu, the modal panels, the free-battle and solo choices, character select, the
// settings screen, the guide and fullscreen, and which control each screen gives the focus to.
// Calls back into the controls screen, which the settings panel opens and closes.
/* global bgm, dialogList, MAX_STAGE -- the page */
/* global bestScore, modeOfKind, MODES, saveSettings, selectedAllyP1:writable, selectedAllyP2:writable,
   selectedP1:writable, selectedP2:writable, settings -- 10-state */
/* global buttonHtml, clamp, closeModal, el, fillPanel, focusControl, focusScreen, html, markupOf, noteTitleCard,
   onClick, onTouchScreenChange, setText, showModal, touchScreen -- 12-page-kit */
/* global playSfx -- 14-effects-sound */
/* global storyIsFreeUnlocked -- 16-story-interface */
/* global CONTROL_ACTIONS, CONTROL_LABELS, keyLabel, padBindingLabel -- 18-bindings */
/* global cpuLevelRow -- 20-rules */
/* global portraitSrc, roster, skillLine, skillName -- 30-skills */
/* global musicBaseOfPlaying, resumeFromPause, startFreeBattle, startSolo, startStoryMode -- 40-modes */
/* global updateHudForMode -- 42-battle-screen */
/* global endControlCapture, showControlsConfig, updatePadStatus -- call-back: 50-controls-screen */

const TITLE_LOGO = "assets/ui/title_logo.png";
const MENU_DECOS = [
  ["assets/ui/menu_deco_left.png", "menu-deco-left"],
  ["assets/ui/menu_deco_right.png", "menu-deco-right"],
];

// The title menu's cards: id, kind class, title, line, what it opens.
const MENU_CARDS = [
  [
    "menuStory",
    "story",
    "ストーリー",
    `${roster.length}人の主人公 × 各${MAX_STAGE}ステージ・順番に解放`,
    () => startStoryMode(),
  ],
  ["menuFree", "free", "フリー対戦", "VS CPU / ローカル2P・キャラ選択", () => openFreeModeModal()],
  ["menuSolo", "solo", "ひとりでとことん", "エンドレス / 3分スコアアタック", () => openSoloModal()],
  ["menuSettings", "settings", "設定・遊び方", "CPU強さ・ゲームパッド・音量", () => openSettingsModal()],
];

// The five modal panels: modal id, panel id, extra panel class.
const MODALS = [
  ["modeModal", "modePanel", ""],
  ["charModal", "charPanel", ""],
  ["settingsModal", "settingsPanel", ""],
  ["resultModal", "resultPanel", ""],
  ["pauseModal", "pausePanel", "pause-panel"],
];

// The characters the select promises free before any story is cleared (the story script frees them).
const FREE_AT_FIRST = 4;
const FREE_LEAD = `最初は${FREE_AT_FIRST}人。ストーリーをクリアすると、フリー対戦で使えるキャラクターが増えていきます。`;

// Slots of the character select, in the order they are shown.
const PICK_SLOTS = ["main1", "ally1", "main2", "ally2"];

// The hints that name keys (the title's pause hint, the dialogue's own hint from the page) name the
// taps on a touch screen, where the player may have no keyboard.
const TITLE_PAUSE_HINT = "ESCでポーズ";
const TAP_HINTS = { pause: "PAUSEをタップでポーズ", dialogue: "タップで次へ" };

// On a touch screen only P1 has touch controls; the local two-player choice says so.
const LOCAL_2P_TOUCH_NOTE = "タッチで動かせるのはP1だけ。P2はキーボードかゲームパッドで";

const CPU_LEVEL_MIN = 1;
const CPU_LEVEL_MAX = 5;
// A volume is stored in steps of VOLUME_STEP, the steps the keys and the pad move its slider by. The
// slider's own step is a whole percent, so it stands exactly at any stored value its label can name
// (the defaults 72 % and 78 % included) and a tap on its thumb moves nothing; a drag goes by VOLUME_STEP.
const VOLUME_STEP = 0.05;
const VOLUME_SLIDER_STEP = 0.01;

// How a match goes, in a few lines for the guide: clears, chains, garbage and its warning,
// offsetting, how a match is lost, and the two kinds of skill with the PARTNER gauge.
const GUIDE_RULES = [
  ["消す", "同じ種類の玉が4個以上つながると消えます。"],
  ["連鎖", "消えたあとに落ちた玉がまたそろって消えると「連鎖」。連鎖が続くほど大きな攻撃になります。"],
  [
    "おじゃま",
    "攻撃は相手の盤面の「予告」に積もり、相手が今の組を置いてその連鎖が終わると、その数だけ相手の玉がおじゃまに変わります。おじゃまは、となりの玉が消えるといっしょに消えます。",
  ],
  ["相殺", "自分に予告があるときに消すと、攻撃はまず自分の予告を減らします。"],
  [
    "負け",
    "組は盤面のいちばん上、印のマスから入ってきます。組が盤面に入りきらないまま置かれるか、せり上がりで上から玉が押し出されると負けです。",
  ],
  [
    "スキル",
    "MAINスキルは1試合に1回。PARTNERゲージは時間と、おじゃまを送ったり受けたりするとたまり、100%でPARTNERスキルが使えます。キーやパッドのほか、自分のスキルカードをタップ・クリックしても使えます。",
  ],
];

// ---- title menu ----

function setupStaticUi() {
  const screen = el("titleScreen");
  const panel = screen && screen.querySelector(".title-panel");
  if (!panel) return;
  panel.classList.add("sale-title-panel");
  panel.innerHTML = markupOf(
    html` <div class="title-kicker">KESTROWIN PUZZLE BATTLE</div>
      <img class="title-logo" src="${TITLE_LOGO}" alt="ミロヴァンタ" />
      <p class="title-sub">ストーリーも、対戦も、とことんも。PC版パズルバトルへ。</p>
      <div class="menu-grid">
        ${MENU_CARDS.map(
          ([id, kind, title, line]) =>
            html`<button id="${id}" class="menu-card ${kind}" type="button">
              <b>${title}</b><span>${line}</span>
            </button>`,
        )}
      </div>
      <div class="menu-foot">
        <span class="dot"></span>キーボード / XInput系ゲームパッド対応<span class="dot"></span
        ><span class="menu-pause-hint">${TITLE_PAUSE_HINT}</span>
      </div>`,
  );
  for (const [id, , , , open] of MENU_CARDS) {
    onClick(id, () => {
      noteTitleCard(id);
      playSfx("confirm");
      open();
    });
  }
  if (!screen.querySelector(".menu-deco")) {
    for (const [src, side] of MENU_DECOS) {
      const img = document.createElement("img");
      img.className = "menu-deco " + side;
      img.src = src;
      img.alt = "";
      screen.appendChild(img);
    }
  }
}

// The hints for the input at hand, now and whenever the screen turns into a touch screen or back.
let pageDialogueHint = null;

function writeInputHints() {
  const touch = touchScreen();
  const pause = document.querySelector("#titleScreen .menu-pause-hint");
  if (pause) pause.textContent = touch ? TAP_HINTS.pause : TITLE_PAUSE_HINT;
  const hint = document.querySelector("#dialogOverlay .dialogHint");
  if (!hint) return;
  if (pageDialogueHint === null) pageDialogueHint = hint.textContent;
  hint.textContent = touch ? TAP_HINTS.dialogue : pageDialogueHint;
}

function followInputHints() {
  writeInputHints();
  onTouchScreenChange(writeInputHints);
}

// ---- modal panels ----

function buildModals() {
  addDoubleClickGuard();
  for (const [modalId, panelId, extra] of MODALS) {
    if (el(modalId)) continue;
    const modal = document.createElement("div");
    modal.id = modalId;
    modal.className = "sale-modal";
    const panel = document.createElement("div");
    panel.id = panelId;
    panel.className = extra ? "sale-panel " + extra : "sale-panel";
    panel.setAttribute("role", "dialog");
    modal.appendChild(panel);
    addBackdropPress(modal);
    document.body.appendChild(modal);
  }
}

// One double-click does one thing. Its second click acts only on the control the first one
// pressed, never on a screen, card or backdrop that the first click has just put under the
// pointer (a result's "メインメニュー" would otherwise open the title card beneath it). On the
// dialogue it turns a line only while the same scene is up: the next scene's first line is read.
let doubleClickGuarded = false;
function addDoubleClickGuard() {
  if (doubleClickGuarded) return;
  doubleClickGuarded = true;
  const controlOf = (node) =>
    (node instanceof Element && node.closest("button, input, select, textarea, label, a")) || node;
  let firstControl = null;
  let firstScene = null; // the dialogue's lines: the first click may end one scene and open the next
  document.addEventListener(
    "click",
    (e) => {
      if (e.detail === 1) {
        firstControl = controlOf(e.target);
        firstScene = dialogList;
      } else if (e.detail > 1 && (controlOf(e.target) !== firstControl || dialogList !== firstScene)) {
        e.stopPropagation();
        e.preventDefault();
      }
    },
    true,
  );
}

// A click that both starts and ends on the backdrop (not the panel) leaves the modal: the result
// stays, the pause resumes, any other closes. A press that began inside the panel (a slider
// dragged past its edge) does not count, and neither can a touch reach what lies beneath.
function addBackdropPress(modal) {
  let pressedOnBackdrop = false;
  modal.addEventListener("pointerdown", (e) => {
    pressedOnBackdrop = e.target === modal;
  });
  modal.addEventListener("click", (e) => {
    const onBackdrop = pressedOnBackdrop && e.target === modal;
    pressedOnBackdrop = false;
    if (!onBackdrop || modal.id === "resultModal") return;
    if (modal.id === "pauseModal") resumeFromPause();
    else closeModal(modal.id);
  });
}

// ---- free battle and solo choices ----

// Fills the choice panel: a heading, a lead, choice buttons [id, title, line, action, note], a back
// button. A note, when there is one, stands in small print under the line. The focus goes to the
// choice `focusId`, else the first.
function openChoiceModal(heading, lead, choices, backId, focusId) {
  fillPanel(
    "modePanel",
    html`<h2>${heading}</h2>
      <p class="lead">${lead}</p>
      <div class="mode-choice">
        ${choices.map(
          ([id, title, line, , note]) =>
            html`<button id="${id}" class="mode-option" type="button">
              <b>${title}</b><span>${line}</span>${note ? html`<small class="mode-note">${note}</small>` : ""}
            </button>`,
        )}
      </div>
      <div class="actions">${buttonHtml(backId, "secondary", "もどる")}</div>`,
  );
  for (const [id, , , action] of choices) onClick(id, action);
  onClick(backId, () => closeModal("modeModal"));
  showModal("modeModal");
  focusScreen(el("modePanel"), focusId);
}

function openFreeModeModal(focusId) {
  openChoiceModal(
    "フリー対戦",
    "ストーリー進行とは別に、好きな組み合わせで対戦できます。",
    [
      ["freeCpu", "VS CPU", "好きなキャラを選び、設定したCPU基礎強さで対戦", () => openCharacterSelect("freecpu")],
      [
        "free2p",
        "ローカル2P",
        "キーボード2人 / ゲームパッド2台に対応",
        () => openCharacterSelect("local2p"),
        touchScreen() ? LOCAL_2P_TOUCH_NOTE : "",
      ],
    ],
    "freeBack",
    focusId,
  );
}

function openSoloModal() {
  openChoiceModal(
    "ひとりでとことん",
    "相手からのおじゃま攻撃なし。自分の連鎖と生存力だけで記録を伸ばします。",
    [
      [
        "soloEndless",
        "とことん",
        "ゲームオーバーまで続くエンドレス\u3000BEST " + bestScore("endless"),
        () => startSolo("endless"),
      ],
      [
        "solo180",
        "3分スコアアタック",
        "180秒でどこまで伸ばせるか\u3000BEST " + bestScore("time180"),
        () => startSolo("time180"),
      ],
    ],
    "soloBack",
  );
}

// ---- character select ----

let selectMode = "freecpu";
let pickSlot = 0;

function slotValue(slot) {
  return { main1: selectedP1, ally1: selectedAllyP1, main2: selectedP2, ally2: selectedAllyP2 }[slot];
}

function setSlotValue(slot, index) {
  if (slot === "main1") selectedP1 = index;
  else if (slot === "ally1") selectedAllyP1 = index;
  else if (slot === "main2") selectedP2 = index;
  else selectedAllyP2 = index;
}

function isFreeUnlocked(index) {
  const c = Number.isInteger(index) ? roster[index] : undefined;
  return !!c && storyIsFreeUnlocked(c.id);
}

// A slot that holds a character not yet free to pick moves to one that is.
function repairLockedSlots() {
  const open = roster.map((c, i) => i).filter((i) => isFreeUnlocked(i));
  const first = open.length > 0 ? open[0] : 0;
  const second = open.length > 1 ? open[1] : first;
  for (const slot of PICK_SLOTS) {
    if (!isFreeUnlocked(slotValue(slot))) setSlotValue(slot, slot === "main2" ? second : first);
  }
}

function openCharacterSelect(mode) {
  selectMode = modeOfKind(mode, "versus");
  pickSlot = 0;
  repairLockedSlots();
  closeModal("modeModal");
  showModal("charModal");
  renderCharacterSelect();
}

// A character's two skills as [name, line]: MAIN first, then PARTNER.
function skillTexts(c) {
  return ["main", "ally"].map((kind) => [skillName(c.id, kind), skillLine(c.id, kind)]);
}

// One skill in a list: its name, and under it what it does.
function skillHtml([name, line]) {
  return html`<span class="char-skill"
    ><span class="char-skill-name">${name}</span><span class="char-skill-line">${line}</span></span
  >`;
}

function nameAt(index) {
  const c = Number.isInteger(index) ? roster[index] : undefined;
  return c ? c.name : "";
}

// Draws the select; `focusKey` names the control that had the focus, so keyboard play keeps its place.
function renderCharacterSelect(focusKey) {
  const side = MODES[selectMode].rightSide;
  const captions = ["P1 MAIN", "P1 PARTNER", side + " MAIN", side + " PARTNER"];
  const pill = (k) =>
    html`<button class="pick-pill${k === pickSlot ? " active" : ""}" type="button" data-slot="${k}">
      <small>${captions[k]}</small><b>${nameAt(slotValue(PICK_SLOTS[k]))}</b>
    </button>`;
  const current = slotValue(PICK_SLOTS[pickSlot]);
  const cards = roster.map((c, i) => {
    const open = isFreeUnlocked(i);
    const cls = "char-card" + (i === current ? " selected" : "") + (open ? "" : " locked-character");
    return html`<button class="${cls}" type="button" data-index="${i}" ${open ? "" : html` disabled`}>
      <img src="${portraitSrc(c.id, "smile")}" alt="" />
      <b>${open ? c.name : "🔒 " + c.name}</b>
      <small>${open ? skillTexts(c).map(skillHtml) : "ストーリークリアで解放"}</small>
    </button>`;
  });
  const openCount = roster.filter((c, i) => isFreeUnlocked(i)).length;
  const panel = fillPanel(
    "charPanel",
    html`<h2>メイン＆仲間選択</h2>
      <p class="lead">${FREE_LEAD}</p>
      <div class="loadout-picks">${pill(0)}${pill(1)}<span class="vs-mark">VS</span>${pill(2)}${pill(3)}</div>
      <div class="roster">${cards}</div>
      <p class="free-unlock-note">🔓 解放状況：${openCount} / ${roster.length} キャラクター</p>
      <div class="actions">
        ${buttonHtml("startFree", "primary", "対戦スタート")}${buttonHtml("charBack", "secondary", "もどる")}
      </div>`,
  );
  if (!panel) return;
  for (const btn of panel.querySelectorAll(".pick-pill")) {
    btn.addEventListener("click", () => {
      pickSlot = Number(btn.dataset.slot);
      playSfx("move");
      renderCharacterSelect("slot" + pickSlot);
    });
  }
  for (const card of panel.querySelectorAll(".char-card")) {
    card.addEventListener("click", () => {
      const i = Number(card.dataset.index);
      if (!isFreeUnlocked(i)) return;
      setSlotValue(PICK_SLOTS[pickSlot], i);
      playSfx("move");
      renderCharacterSelect("card" + i);
    });
  }
  onClick("startFree", () => startFreeBattle(selectMode));
  onClick("charBack", () => {
    closeModal("charModal");
    openFreeModeModal(MODES[selectMode].twoPlayers ? "free2p" : "freeCpu");
  });
  const again =
    focusKey &&
    panel.querySelector(
      focusKey.startsWith("slot") ? `[data-slot="${focusKey.slice(4)}"]` : `[data-index="${focusKey.slice(4)}"]`,
    );
  if (again) focusControl(again, { preventScroll: true });
  else focusScreen(panel);
}

// ---- settings ----

function cpuLevelText(level) {
  return "Lv." + level + " " + cpuLevelRow(level).name;
}

function percentText(v) {
  return Math.round(Number(v) * 100) + "%";
}

// A slider row; `coarse`, when given, is the step the keys and the pad move the slider by.
function sliderRow(label, note, id, min, max, step, value, textId, text, extra, coarse) {
  return html`<div class="setting-row">
    <label class="setting-label" for="${id}">${label}${note ? html`<small>${note}</small>` : ""}</label>
    <input id="${id}" type="range" min="${min}" max="${max}" step="${step}" value="${value}"${
      coarse ? html` data-step="${coarse}"` : ""
    } />
    <div class="setting-value"><span id="${textId}">${text}</span>${extra || ""}</div>
  </div>`;
}

// Opens the settings screen; the focus goes to the control `focusId` (the button that led away from
// it, on the way back), else to the first slider.
function openSettingsModal(focusId) {
  endControlCapture();
  const level = settings.cpuLevel;
  const shownLevel = clamp(Math.round(Number(level)) || 3, CPU_LEVEL_MIN, CPU_LEVEL_MAX);
  fillPanel(
    "settingsPanel",
    html`<h2>設定・遊び方</h2>
      <p class="lead">CPU・音量に加えて、キーボードとゲームパッドの全操作をP1/P2別々に変更できます。</p>
      ${sliderRow(
        "CPU 基礎強さ",
        "ストーリー / VS CPU 共通",
        "cpuLevelRange",
        CPU_LEVEL_MIN,
        CPU_LEVEL_MAX,
        1,
        shownLevel,
        "cpuLevelText",
        cpuLevelText(level),
        html`<span id="cpuPips" class="cpu-pips"></span>`,
      )}
      ${volumeRow("BGM 音量", "bgmRange", settings.bgmVol, "bgmText")}
      ${volumeRow("SE 音量", "sfxRange", settings.sfxVol, "sfxText")}
      <div class="setting-row control-entry">
        <div class="setting-label">操作ボタン設定<small>好きなキー / コントローラーボタンへ変更</small></div>
        ${buttonHtml("controlsConfigBtn", "secondary", "ボタン割り当てを変更")}
        <div class="setting-value"><span id="padQuickStatus">PAD確認中</span></div>
      </div>
      <div class="actions">
        ${buttonHtml("guideBtn", "secondary", "操作説明")}${buttonHtml("fullscreenBtn", "secondary", "フルスクリーン切替")}${buttonHtml("settingsDone", "primary", "決定")}
      </div>`,
  );
  onSlider("cpuLevelRange", (v) => {
    settings.cpuLevel = v;
    saveSettings();
    setText("cpuLevelText", cpuLevelText(v));
    renderPips();
    updateHudForMode();
  });
  onVolumeSlider("bgmRange", settings.bgmVol, (v) => {
    settings.bgmVol = v;
    saveSettings();
    setText("bgmText", percentText(v));
    if (bgm) {
      try {
        bgm.volume = clamp(musicBaseOfPlaying() * v, 0, 1);
      } catch {}
    }
  });
  onVolumeSlider("sfxRange", settings.sfxVol, (v) => {
    settings.sfxVol = v;
    saveSettings();
    setText("sfxText", percentText(v));
    playSfx("move");
  });
  onClick("controlsConfigBtn", () => showControlsConfig());
  onClick("guideBtn", () => showGuide());
  onClick("fullscreenBtn", () => toggleFullscreen());
  onClick("settingsDone", () => closeModal("settingsModal"));
  showModal("settingsModal");
  renderPips();
  updatePadStatus();
  focusScreen(el("settingsPanel"), focusId);
}

// Acts on every move of a slider, with its value as a number.
function onSlider(id, handler) {
  const node = el(id);
  if (node) node.addEventListener("input", () => handler(Number(node.value)));
}

function volumeRow(label, id, value, textId) {
  return sliderRow(label, "", id, 0, 1, VOLUME_SLIDER_STEP, value, textId, percentText(value), "", VOLUME_STEP);
}

// A volume slider acts on every move that reaches a new step of VOLUME_STEP, with that step's value;
// the slider then stands on it.
function onVolumeSlider(id, stored, handler) {
  const node = el(id);
  if (!node) return;
  let last = Number(stored);
  node.addEventListener("input", () => {
    const perUnit = Math.round(1 / VOLUME_STEP);
    const v = clamp(Math.round(Number(node.value) * perUnit) / perUnit, 0, 1);
    if (Number(node.value) !== v) node.value = String(v);
    if (v === last) return;
    last = v;
    handler(v);
  });
}

function renderPips() {
  const level = Number(settings.cpuLevel) || 0;
  const pips = [];
  for (let i = 1; i <= CPU_LEVEL_MAX; i++) pips.push(html`<i class="pip${i <= level ? " on" : ""}"></i>`);
  fillPanel("cpuPips", pips);
}

// ---- guide ----

function keyGuide(player) {
  const keys = settings.keyBindings[player] || {};
  return CONTROL_ACTIONS.map((a, i) => html`${i ? html`<br />` : ""}${CONTROL_LABELS[a]}：${keyLabel(keys[a])}`);
}

function padGuideLine(player) {
  const on = player === "p1" ? settings.padEnabledP1 : settings.padEnabledP2;
  const pads = settings.padBindings[player] || {};
  return html`${player.toUpperCase()} PAD：${on ? "ON" : "OFF"} / MAIN：${padBindingLabel(pads.main)}`;
}

function showGuide() {
  fillPanel(
    "settingsPanel",
    html`<h2>操作説明</h2>
      <div class="guide-grid">
        <div class="guide-card">
          <h3>P1 キーボード</h3>
          <p>${keyGuide("p1")}</p>
        </div>
        <div class="guide-card">
          <h3>P2 キーボード</h3>
          <p>${keyGuide("p2")}</p>
        </div>
        <div class="guide-card">
          <h3>ゲームパッド</h3>
          <p>
            P1・P2それぞれのPAD入力は「操作ボタン設定」で自由に変更できます。PAD
            ON/OFFで、1台のコントローラーをどちらのプレイヤーが使うかを決めます。2台つないで両方ONにすると、P1とP2がそれぞれ自分のPADを使います。
          </p>
          <p>${padGuideLine("p1")}<br />${padGuideLine("p2")}</p>
        </div>
        <div class="guide-card">
          <h3>相殺ルール</h3>
          <p>
            攻撃はおじゃまの「小」単位で数え、小6個で大1個になります。自分に予告があるときの攻撃は、まずその予告を相殺し、残った分だけが相手へ飛びます。
          </p>
        </div>
        <div class="guide-card guide-wide">
          <h3>対戦のきほん</h3>
          <dl class="guide-rules">
            ${GUIDE_RULES.map(([term, text]) => html`<dt>${term}</dt><dd>${text}</dd>`)}
          </dl>
        </div>
        <div class="guide-card guide-wide">
          <h3>MAIN / PARTNER スキル</h3>
          <ul class="guide-skills">
            ${roster.map((c) => {
              const [main, ally] = skillTexts(c);
              return html`<li>
                <b>${c.name}</b>
                <span class="guide-skill"><small>MAIN</small>${skillHtml(main)}</span>
                <span class="guide-skill"><small>PARTNER</small>${skillHtml(ally)}</span>
              </li>`;
            })}
          </ul>
        </div>
      </div>
      <div class="actions">
        ${buttonHtml("guideControls", "secondary", "操作ボタン設定")}${buttonHtml("guideBack", "primary", "設定へ戻る")}
      </div>`,
  );
  onClick("guideControls", () => showControlsConfig());
  onClick("guideBack", () => openSettingsModal("guideBtn"));
  // the guide is read from its top; its focused button is in view at its foot
  const panel = el("settingsPanel");
  if (panel) panel.scrollTop = 0;
  focusScreen(panel, null, { preventScroll: true });
}

function toggleFullscreen() {
  try {
    const pending = document.fullscreenElement
      ? document.exitFullscreen()
      : document.documentElement.requestFullscreen();
    if (pending && typeof pending.catch === "function") pending.catch(() => {});
  } catch {}
}

function applySettingsUi() {
  if (settings.reducedMotion) document.documentElement.style.scrollBehavior = "auto";
}
