// The characters, each one record (pictures, story stage, MAIN and PARTNER skills), the roster
// joined to the page's cast by id, the skills at work, the garbage tools they use, and the
// skill part of the battle HUD (skill states, gauge bars, effect lists, masks, banners and the signs
// of a refused skill).
/* global boardC, boardP, COLS, dialogActive, gameStarted, GARBAGE, ICONS, rand, ROWS, shuffle, STORY_CAST,
   transitioning -- the page */
/* global gameClockNow, ownEntry, paused, settings -- 10-state */
/* global boardFrame, clamp, el, pulseClass, setTextIfChanged, touchScreen -- 12-page-kit */
/* global playSfx -- 14-effects-sound */
/* global keyLabel, padBindingLabel -- 18-bindings */
/* global SPEED_FACTOR_DEFAULT -- 20-rules */
/* global addGarbageRows, armGarbageGrace, clearGarbageGrace, GAUGE_FULL, getOpponent, raiseGauge, updateGarbageUi
   -- 25-exchange */

// Why a player's press of a skill did nothing, in one short line shown on its card.
const REFUSALS = {
  closed: "いまは使えません",
  used: "この対戦では使用済み",
  gauge: "ゲージがたまっていません",
  alone: "ひとりでは使えません",
  noGarbage: "おじゃまがありません",
  noGarbageOrWarning: "おじゃまも予告もありません",
};

// How much the garbage skills clear, remove, convert, raise and add.
const OVINA_MAIN_ROWS = 2;
const OVINA_MAIN_WARNING = 12;
const OVINA_ALLY_GARBAGE = 4;
const OVINA_ALLY_WARNING = 6;
const BIMMO_ALLY_GARBAGE = 4;
const DOVELA_ALLY_WARNING = 6;
const DOVELA_ALLY_GARBAGE = 1;
const GROSMAW_MAIN_ROWS = 2;
const GROSMAW_MAIN_GAUGE = 24;

// What a CPU whose MAIN only helps its own board waits for before it fires it: this many garbage
// orbs, or (ovina) a warning of this many.
const CPU_DEFENSIVE_GARBAGE = 2;
const CPU_DEFENSIVE_WARNING = 6;

// The characters by id, one record each: their pictures, the story stage at which each is the
// opponent (a free battle against them is fought on that stage), and their MAIN and PARTNER skills.
// A skill has its name and the line that tells what it does (the select and the guide show both),
// and does its work either by status effects alone (`status`: [whom, effect, ms, value]) or by its
// own tool (`tool`, false when it finds nothing to do; `onOpponent` when it works on the opponent;
// `nothing`, why a press that found nothing is refused). A MAIN that only helps its own board
// carries `cpuFiresWhen`: the CPU holds it until the board has something to clear. The page's cast
// gives the names and the order of the roster; the two are joined by id.
const CHARACTERS = {
  ovina: {
    portrait: "assets/characters/ovina_full.png",
    frame: "assets/frames/frame1.png",
    stage: 1,
    main: {
      name: "星鐘の大掃除",
      line: "下2段を消し、予告を12減らす",
      tool(board) {
        clearBottomRows(board, OVINA_MAIN_ROWS);
        reduceIncoming(board, OVINA_MAIN_WARNING);
        return true;
      },
      cpuFiresWhen: (board) => hasGarbage(board, CPU_DEFENSIVE_GARBAGE) || board.incomingSmall >= CPU_DEFENSIVE_WARNING,
    },
    ally: {
      name: "おじゃま払い",
      line: "おじゃま4個を消し、予告を6減らす",
      tool(board) {
        const removed = removeGarbage(board, OVINA_ALLY_GARBAGE);
        const reduced = reduceIncoming(board, OVINA_ALLY_WARNING);
        return removed > 0 || reduced > 0;
      },
      nothing: REFUSALS.noGarbageOrWarning,
    },
  },
  relka: {
    portrait: "assets/characters/enemy1_relka_full.png",
    frame: "assets/frames/frame2.png",
    stage: 1,
    main: {
      name: "あべこべ大作戦",
      line: "相手の左右と回転を12秒あべこべに",
      status: [
        ["opponent", "reverseMove", 12000],
        ["opponent", "reverseRotate", 12000],
      ],
    },
    ally: { name: "左右あべこべ", line: "相手の左右を6秒あべこべに", status: [["opponent", "reverseMove", 6000]] },
  },
  tamiru: {
    portrait: "assets/characters/enemy2_tamiru_full.png",
    frame: "assets/frames/frame3.png",
    stage: 2,
    main: { name: "連鎖おまけセール", line: "20秒間、自分の連鎖+1", status: [["self", "chainBuff", 20000, 1]] },
    ally: {
      name: "せかせか早落とし",
      line: "相手の落下を8秒速くする",
      status: [["opponent", "speed", 8000, SPEED_FACTOR_DEFAULT]],
    },
  },
  bimmo: {
    portrait: "assets/characters/enemy3_bimmo_full.png",
    frame: "assets/frames/frame4.png",
    stage: 3,
    main: {
      name: "おじゃま総変身",
      line: "おじゃまを全部ふつうの玉に",
      tool: (board) => convertGarbage(board, Infinity) > 0,
      nothing: REFUSALS.noGarbage,
      cpuFiresWhen: (board) => hasGarbage(board, CPU_DEFENSIVE_GARBAGE),
    },
    ally: {
      name: "おじゃま小変身",
      line: "おじゃま4個をふつうの玉に",
      tool: (board) => convertGarbage(board, BIMMO_ALLY_GARBAGE) > 0,
      nothing: REFUSALS.noGarbage,
    },
  },
  elsira: {
    portrait: "assets/characters/enemy4_elsira_full.png",
    frame: "assets/frames/frame5.png",
    stage: 4,
    main: {
      name: "深霧のとばり",
      line: "相手の盤面を15秒こい霧でかくす",
      status: [["opponent", "blind", 15000, "large"]],
    },
    ally: {
      name: "薄霧のとばり",
      line: "相手の盤面を7秒うすい霧でかくす",
      status: [["opponent", "blind", 7000, "small"]],
    },
  },
  dovela: {
    portrait: "assets/characters/enemy5_dovela_full.png",
    frame: "assets/frames/frame6.png",
    stage: 5,
    main: { name: "湖底の連鎖しずめ", line: "20秒間、相手の連鎖-1", status: [["opponent", "chainBuff", 20000, -1]] },
    ally: {
      name: "静水の守り",
      line: "予告を6減らす、なければおじゃま1個を消す",
      tool(board) {
        if (reduceIncoming(board, DOVELA_ALLY_WARNING) > 0) return true;
        return removeGarbage(board, DOVELA_ALLY_GARBAGE) > 0;
      },
      nothing: REFUSALS.noGarbageOrWarning,
    },
  },
  zerith: {
    portrait: "assets/characters/enemy6_zerith_full.png",
    frame: "assets/frames/frame7.png",
    stage: 6,
    main: {
      name: "星縛りの凍結",
      line: "相手を2秒止め、12秒回せなくする",
      status: [
        ["opponent", "freeze", 2000],
        ["opponent", "rotationSeal", 12000],
      ],
    },
    ally: { name: "一瞬の凍結", line: "相手を2秒止める", status: [["opponent", "freeze", 2000]] },
  },
  grosmaw: {
    portrait: "assets/characters/enemy7_grosmaw_full.png",
    frame: "assets/frames/frame8.png",
    stage: 7,
    main: {
      name: "深淵のせり上げ",
      line: "相手の下からおじゃま2段をせり上げる",
      tool(board) {
        const opponent = getOpponent(board);
        addGarbageRows(opponent, GROSMAW_MAIN_ROWS);
        raiseGauge(opponent, GROSMAW_MAIN_GAUGE);
        return true;
      },
      onOpponent: true,
    },
    ally: { name: "深淵の左右壁", line: "相手の両はしの列を10秒ふさぐ", status: [["opponent", "wall", 10000]] },
  },
};

// The roster: the page's cast in its order, each member with its record's pictures and stage.
const roster = STORY_CAST.filter((c) => ownEntry(CHARACTERS, c.id)).map((c) => ({
  id: c.id,
  name: c.name,
  portrait: CHARACTERS[c.id].portrait,
  select: `assets/select/select_${c.id}.png`,
  frame: CHARACTERS[c.id].frame,
  stage: CHARACTERS[c.id].stage,
}));

const SKILL_NAME_FALLBACK = { main: "MAIN SKILL", ally: "PARTNER SKILL" };

// The status effects, in the order the effect list shows them: the board's end-time field, the
// field of its value (if any), and its label.
const STATUS_EFFECTS = [
  { kind: "reverseMove", until: "reverseMoveUntil", label: () => "左右逆転" },
  { kind: "reverseRotate", until: "reverseRotateUntil", label: () => "回転逆転" },
  { kind: "speed", until: "speedUntil", value: "speedFactor", label: (b) => "高速×" + speedFactorOf(b).toFixed(2) },
  {
    kind: "chainBuff",
    until: "chainBuffUntil",
    value: "chainBuffValue",
    label: (b) => "連鎖" + signed(b.chainBuffValue),
  },
  { kind: "freeze", until: "freezeUntil", label: () => "停止" },
  { kind: "rotationSeal", until: "rotationSealUntil", label: () => "回転封印" },
  { kind: "blind", until: "blindUntil", value: "blindStrength", label: () => "視界妨害" },
  { kind: "wall", until: "wallUntil", label: () => "左右封鎖" },
];

// Settling time (ms) a tool gives the board before its next step.
const CLEAR_ROWS_SETTLE_MS = 90;
const GARBAGE_TOOL_SETTLE_MS = 80;

const BANNER_MS = 1250;
const MAIN_SFX_GAIN = 0.9;
const ALLY_SFX_GAIN = 0.72;
const TAP_HINT = "タップ";

const REFUSAL_SIGN_MS = 1400;
const REFUSE_SFX_GAIN = 0.7;

// The roster index of an id; 0 for anything that is not a roster id.
function rosterIndex(id) {
  const i = roster.findIndex((c) => c.id === id);
  return i < 0 ? 0 : i;
}

// The roster entry at an index; entry 0 when the index is not in the roster.
function characterAt(index) {
  return Number.isInteger(index) && index >= 0 && index < roster.length ? roster[index] : roster[0];
}

// A character's skill of one kind ("main" or "ally"); null for an id outside the roster.
function skillOf(id, kind) {
  const record = ownEntry(CHARACTERS, id);
  return record ? record[kind] : null;
}

function skillName(id, kind) {
  const skill = skillOf(id, kind);
  return (skill && skill.name) || SKILL_NAME_FALLBACK[kind];
}

// What a character's skill of one kind does, in one line; empty when unknown.
function skillLine(id, kind) {
  const skill = skillOf(id, kind);
  return (skill && skill.line) || "";
}

function speedFactorOf(board) {
  return Number(board.speedFactor) || SPEED_FACTOR_DEFAULT;
}

function signed(v) {
  const n = Number(v) || 0;
  return (n > 0 ? "+" : "") + n;
}

// ---- activation ----

// Whether a board may fire a skill now: a match in play and the board taking part.
function skillsOpen(board) {
  return !!board && gameStarted && !transitioning && !paused && !dialogActive && !!board.enabled;
}

function activateMainSkill(board) {
  if (!skillsOpen(board) || board.mainSkillUsed) return false;
  const char = characterAt(board.mainCharIndex);
  if (!applySkill(board, char.id, "main")) return false;
  board.mainSkillUsed = true;
  showSkillBanner(board, char, skillName(char.id, "main"), "MAIN");
  playSfx("confirm", MAIN_SFX_GAIN);
  updateSkillUi(true);
  return true;
}

function activateAllySkill(board) {
  if (!skillsOpen(board) || !(board.allyGauge >= GAUGE_FULL)) return false;
  const char = characterAt(board.allyCharIndex);
  if (!applySkill(board, char.id, "ally")) return false;
  board.allyGauge = 0;
  showSkillBanner(board, char, skillName(char.id, "ally"), "PARTNER");
  playSfx("chain", ALLY_SFX_GAIN);
  updateSkillUi(true);
  return true;
}

// ---- effects ----

// Starts (or restarts) one status effect on a board; a running one of the same kind is replaced.
function applyStatus(board, kind, ms, value) {
  const effect = STATUS_EFFECTS.find((e) => e.kind === kind);
  board[effect.until] = performance.now() + ms;
  if (effect.value) board[effect.value] = value;
}

// Whether a skill needs an opponent to take effect.
function needsOpponent(skill) {
  return skill.status ? skill.status.some(([whom]) => whom === "opponent") : !!skill.onOpponent;
}

// The effect of a character's skill of one kind ("main" or "ally"); false, and nothing changed,
// when it cannot take effect: it needs an opponent and there is none, or its tool found nothing.
function applySkill(board, id, kind) {
  const skill = skillOf(id, kind);
  if (!skill) return false;
  const opponent = getOpponent(board);
  if (!opponent && needsOpponent(skill)) return false;
  if (skill.tool) return skill.tool(board);
  for (const [whom, effect, ms, value] of skill.status)
    applyStatus(whom === "self" ? board : opponent, effect, ms, value);
  return true;
}

// ---- refusals a player sees and hears ----

// The reason a skill of one kind ("main" or "ally") cannot be fired on the board now.
function skillRefusal(board, kind) {
  if (!skillsOpen(board)) return REFUSALS.closed;
  if (kind === "main" && board.mainSkillUsed) return REFUSALS.used;
  if (kind === "ally" && !(board.allyGauge >= GAUGE_FULL)) return REFUSALS.gauge;
  const skill = skillOf(characterAt(kind === "main" ? board.mainCharIndex : board.allyCharIndex).id, kind);
  if (!getOpponent(board) && needsOpponent(skill)) return REFUSALS.alone;
  return skill.nothing || REFUSALS.noGarbageOrWarning;
}

const refusalTimers = new WeakMap();

// A player's press or tap of a skill that did nothing: the card shakes and says why for a moment,
// and a soft tone sounds. The skill itself is untouched.
function refuseSkill(board, kind) {
  const side = board === boardP ? "Left" : "Right";
  const state = el("skill" + side + (kind === "main" ? "Main" : "Ally") + "State");
  const card = state && state.closest(".skill-card");
  if (card) {
    let sign = card.querySelector(".skill-refusal");
    if (!sign) {
      sign = document.createElement("div");
      sign.className = "skill-refusal";
      sign.setAttribute("role", "status");
      card.appendChild(sign);
    }
    sign.textContent = skillRefusal(board, kind);
    pulseClass(card, "skill-refused");
    card.classList.add("refusal-shown");
    clearTimeout(refusalTimers.get(card));
    refusalTimers.set(
      card,
      setTimeout(() => card.classList.remove("refusal-shown"), REFUSAL_SIGN_MS),
    );
  }
  playSfx("refuse", REFUSE_SFX_GAIN);
}

// ---- garbage tools ----

// [column, row] of every garbage orb, row by row from the top, each row left to right.
function garbagePositions(board) {
  const out = [];
  for (let r = 0; r < ROWS; r++) {
    for (let c = 0; c < COLS; c++) if (board.grid[r][c] === GARBAGE) out.push([c, r]);
  }
  return out;
}

// Whether the board holds at least `count` garbage orbs.
function hasGarbage(board, count) {
  return garbagePositions(board).length >= count;
}

function setCell(board, c, r, v) {
  board.grid[r][c] = v;
  board.cellOffsetY[r][c] = 0;
}

// Lets what the tool loosened settle before the board's next step; a settling phase continues the chain count.
function settleAfterTool(board, ms) {
  board.gravityTimer = Math.max(Number(board.gravityTimer) || 0, ms);
  pulseClass(boardFrame(board), "skill-heal");
}

function clearBottomRows(board, rows) {
  for (let r = Math.max(0, ROWS - rows); r < ROWS; r++) {
    for (let c = 0; c < COLS; c++) setCell(board, c, r, null);
  }
  settleAfterTool(board, CLEAR_ROWS_SETTLE_MS);
}

// Up to `count` garbage orbs picked at random (all of them for an unlimited count).
function pickGarbage(board, count) {
  const limit = count == null ? Infinity : Math.max(0, count);
  const picked = shuffle(garbagePositions(board));
  return picked.slice(0, Math.min(picked.length, limit));
}

function removeGarbage(board, count) {
  const picked = pickGarbage(board, count);
  for (const [c, r] of picked) setCell(board, c, r, null);
  if (picked.length > 0) settleAfterTool(board, GARBAGE_TOOL_SETTLE_MS);
  return picked.length;
}

// Turns garbage orbs into random character orbs; the clears that sets off send no attack.
function convertGarbage(board, count) {
  const picked = pickGarbage(board, count);
  for (const [c, r] of picked) setCell(board, c, r, rand(ICONS.length - 1));
  if (picked.length > 0) {
    board.suppressSkillAttack = true;
    settleAfterTool(board, GARBAGE_TOOL_SETTLE_MS);
  }
  return picked.length;
}

function reduceIncoming(board, units) {
  const warning = board.incomingSmall;
  const removed = Math.max(0, Math.min(warning, units));
  board.incomingSmall = warning - removed;
  if (board.incomingSmall <= 0) clearGarbageGrace(board);
  else armGarbageGrace(board);
  updateGarbageUi(board);
  return removed;
}

// ---- HUD ----

function portraitSrc(id, state = "normal") {
  return "assets/portraits/" + id + "_" + state + ".png";
}

function showSkillBanner(board, char, skillTitle, type) {
  const banner = document.createElement("div");
  banner.className = "skill-banner " + (board === boardP ? "left" : "right");
  const picture = document.createElement("img");
  picture.src = portraitSrc(char.id, "skill");
  picture.alt = "";
  const text = document.createElement("div");
  const kind = document.createElement("small");
  kind.textContent = type;
  const title = document.createElement("b");
  title.textContent = skillTitle;
  const who = document.createElement("span");
  who.textContent = char.name;
  text.append(kind, title, who);
  banner.append(picture, text);
  document.body.appendChild(banner);
  setTimeout(() => banner.remove(), BANNER_MS);
}

// One text per running effect: its label and the whole seconds left (rounded up, at least 1).
function effectTexts(board) {
  const now = gameClockNow();
  const texts = [];
  for (const effect of STATUS_EFFECTS) {
    const left = board[effect.until] - now;
    if (left > 0) texts.push(effect.label(board) + " " + Math.max(1, Math.ceil(left / 1000)) + "s");
  }
  return texts;
}

function updateStatusVisual(board) {
  const side = board === boardP ? "P" : "C";
  const now = gameClockNow();
  const blind = board.blindUntil > now;
  const vision = el("visionMask" + side);
  if (vision) {
    vision.classList.toggle("active", blind);
    vision.classList.toggle("large", blind && board.blindStrength === "large");
  }
  const wall = el("wallMask" + side);
  if (wall) wall.classList.toggle("active", board.wallUntil > now);
  const list = el(board === boardP ? "effectListLeft" : "effectListRight");
  if (!list) return;
  const texts = effectTexts(board);
  const shown = Array.from(list.children, (n) => n.textContent);
  if (shown.length !== texts.length || shown.some((t, i) => t !== texts[i])) {
    list.replaceChildren(
      ...texts.map((t) => {
        const span = document.createElement("span");
        span.textContent = t;
        return span;
      }),
    );
  }
  list.classList.toggle("empty", texts.length === 0);
}

// The hint of a player's action: its key, then its pad binding; on a touch screen P1's cards
// name the tap instead.
function actionHint(player, action) {
  if (player === "p1" && touchScreen()) return TAP_HINT;
  const keys = settings.keyBindings[player] || {};
  const pads = settings.padBindings[player] || {};
  return keyLabel(keys[action]) + " / " + padBindingLabel(pads[action], true);
}

function updateSkillSide(board, side, player) {
  const auto = board.controlMode === "cpu";
  const used = !!board.mainSkillUsed;
  const gauge = board.allyGauge;
  setTextIfChanged(
    "skill" + side + "MainState",
    used ? "USED" : (auto ? "AUTO" : actionHint(player, "main")) + " ・ READY",
  );
  const mainState = el("skill" + side + "MainState");
  if (mainState) {
    mainState.classList.toggle("ready", !used);
    mainState.classList.toggle("used", used);
  }
  setTextIfChanged(
    "skill" + side + "AllyState",
    (auto ? "AUTO" : actionHint(player, "ally")) + " ・ " + Math.floor(gauge) + "%",
  );
  const bar = el("allyGauge" + side);
  if (bar) bar.style.width = clamp(gauge, 0, GAUGE_FULL) + "%";
}

// Every effect on either board ends now (its match has ended), and the HUD lists and masks none.
function endStatusEffects() {
  for (const board of [boardP, boardC]) for (const effect of STATUS_EFFECTS) board[effect.until] = 0;
  updateSkillUi(true);
}

// Rewrites the skill cards, gauge bars, warning meters, masks and effect lists of both sides.
// The HUD task calls it every frame in play; an activation calls it at once (with true).
function updateSkillUi(force) {
  updateSkillSide(boardP, "Left", "p1");
  updateSkillSide(boardC, "Right", "p2");
  updateGarbageUi(boardP);
  updateGarbageUi(boardC);
  updateStatusVisual(boardP);
  updateStatusVisual(boardC);
}
