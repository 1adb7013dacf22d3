// The roster, the skill names, the MAIN and PARTNER skills, the garbage tools they use, and the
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

// The eight characters by index: the story's cast names, their pictures, and the story stage at
// which each one is the opponent (a free battle against them is fought on that stage).
const ROSTER_ART = [
  ["ovina", "assets/characters/ovina_full.png", 1],
  ["relka", "assets/characters/enemy1_relka_full.png", 1],
  ["tamiru", "assets/characters/enemy2_tamiru_full.png", 2],
  ["bimmo", "assets/characters/enemy3_bimmo_full.png", 3],
  ["elsira", "assets/characters/enemy4_elsira_full.png", 4],
  ["dovela", "assets/characters/enemy5_dovela_full.png", 5],
  ["zerith", "assets/characters/enemy6_zerith_full.png", 6],
  ["grosmaw", "assets/characters/enemy7_grosmaw_full.png", 7],
];

const roster = ROSTER_ART.map(([id, portrait, stage], i) => ({
  id,
  name: (STORY_CAST[i] && STORY_CAST[i].name) || id,
  portrait,
  select: `assets/select/select_${id}.png`,
  frame: `assets/frames/frame${i + 1}.png`,
  stage,
}));

// Every text of the skills by roster id: the MAIN and PARTNER skills' names (`main`, `ally`) and
// the one line that tells what each does (`mainLine`, `allyLine`), for the character select and the guide.
const SKILLS = {
  ovina: {
    main: "星鐘の大掃除",
    mainLine: "下2段を消し、予告を12減らす",
    ally: "おじゃま払い",
    allyLine: "おじゃま4個を消し、予告を6減らす",
  },
  relka: {
    main: "あべこべ大作戦",
    mainLine: "相手の左右と回転を12秒あべこべに",
    ally: "左右あべこべ",
    allyLine: "相手の左右を6秒あべこべに",
  },
  tamiru: {
    main: "連鎖おまけセール",
    mainLine: "20秒間、自分の連鎖+1",
    ally: "せかせか早落とし",
    allyLine: "相手の落下を8秒速くする",
  },
  bimmo: {
    main: "おじゃま総変身",
    mainLine: "おじゃまを全部ふつうの玉に",
    ally: "おじゃま小変身",
    allyLine: "おじゃま4個をふつうの玉に",
  },
  elsira: {
    main: "深霧のとばり",
    mainLine: "相手の盤面を15秒こい霧でかくす",
    ally: "薄霧のとばり",
    allyLine: "相手の盤面を7秒うすい霧でかくす",
  },
  dovela: {
    main: "湖底の連鎖しずめ",
    mainLine: "20秒間、相手の連鎖-1",
    ally: "静水の守り",
    allyLine: "予告を6減らす、なければおじゃま1個を消す",
  },
  zerith: {
    main: "星縛りの凍結",
    mainLine: "相手を2秒止め、12秒回せなくする",
    ally: "一瞬の凍結",
    allyLine: "相手を2秒止める",
  },
  grosmaw: {
    main: "深淵のせり上げ",
    mainLine: "相手の下からおじゃま2段をせり上げる",
    ally: "深淵の左右壁",
    allyLine: "相手の両はしの列を10秒ふさぐ",
  },
};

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

// The skills that work by status effects alone: [whom, effect, ms, value].
const STATUS_SKILLS = {
  main: {
    relka: [
      ["opponent", "reverseMove", 12000],
      ["opponent", "reverseRotate", 12000],
    ],
    tamiru: [["self", "chainBuff", 20000, 1]],
    elsira: [["opponent", "blind", 15000, "large"]],
    dovela: [["opponent", "chainBuff", 20000, -1]],
    zerith: [
      ["opponent", "freeze", 2000],
      ["opponent", "rotationSeal", 12000],
    ],
  },
  ally: {
    relka: [["opponent", "reverseMove", 6000]],
    tamiru: [["opponent", "speed", 8000, SPEED_FACTOR_DEFAULT]],
    elsira: [["opponent", "blind", 7000, "small"]],
    zerith: [["opponent", "freeze", 2000]],
    grosmaw: [["opponent", "wall", 10000]],
  },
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

// Settling time (ms) a tool gives the board before its next step.
const CLEAR_ROWS_SETTLE_MS = 90;
const GARBAGE_TOOL_SETTLE_MS = 80;

const BANNER_MS = 1250;
const MAIN_SFX_GAIN = 0.9;
const ALLY_SFX_GAIN = 0.72;
const TAP_HINT = "タップ";

// Why a player's press of a skill did nothing, in one short line shown on its card.
const REFUSALS = {
  closed: "いまは使えません",
  used: "この対戦では使用済み",
  gauge: "ゲージがたまっていません",
  alone: "ひとりでは使えません",
  noGarbage: "おじゃまがありません",
  noGarbageOrWarning: "おじゃまも予告もありません",
};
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

function skillName(id, kind) {
  const names = ownEntry(SKILLS, id);
  return (names && names[kind]) || SKILL_NAME_FALLBACK[kind];
}

// What a character's skill of one kind ("main" or "ally") does, in one line; empty when unknown.
function skillLine(id, kind) {
  const texts = ownEntry(SKILLS, id);
  return (texts && texts[kind + "Line"]) || "";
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
  if (!applyMainSkill(board, char.id)) return false;
  board.mainSkillUsed = true;
  showSkillBanner(board, char, skillName(char.id, "main"), "MAIN");
  playSfx("confirm", MAIN_SFX_GAIN);
  updateSkillUi(true);
  return true;
}

function activateAllySkill(board) {
  if (!skillsOpen(board) || !((board.allyGauge || 0) >= GAUGE_FULL)) return false;
  const char = characterAt(board.allyCharIndex);
  if (!applyAllySkill(board, char.id)) return false;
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

// A skill made of status effects; false (and nothing changed) when it needs an opponent and there is none.
function applyStatusSkill(board, list) {
  const opponent = getOpponent(board);
  if (!opponent && list.some(([whom]) => whom === "opponent")) return false;
  for (const [whom, kind, ms, value] of list) applyStatus(whom === "self" ? board : opponent, kind, ms, value);
  return true;
}

// The tool skills that act on the opponent (every other tool skill works on the firing board).
const TOOLS_ON_OPPONENT = { main: ["grosmaw"], ally: [] };

const MAIN_TOOL_SKILLS = {
  ovina(board) {
    clearBottomRows(board, OVINA_MAIN_ROWS);
    reduceIncoming(board, OVINA_MAIN_WARNING);
    return true;
  },
  bimmo: (board) => convertGarbage(board, Infinity) > 0,
  grosmaw(board) {
    const opponent = getOpponent(board);
    if (!opponent) return false;
    addGarbageRows(opponent, GROSMAW_MAIN_ROWS);
    raiseGauge(opponent, GROSMAW_MAIN_GAUGE);
    return true;
  },
};

const ALLY_TOOL_SKILLS = {
  ovina(board) {
    const removed = removeGarbage(board, OVINA_ALLY_GARBAGE);
    const reduced = reduceIncoming(board, OVINA_ALLY_WARNING);
    return removed > 0 || reduced > 0;
  },
  bimmo: (board) => convertGarbage(board, BIMMO_ALLY_GARBAGE) > 0,
  dovela(board) {
    if (reduceIncoming(board, DOVELA_ALLY_WARNING) > 0) return true;
    return removeGarbage(board, DOVELA_ALLY_GARBAGE) > 0;
  },
};

// The effect of a character's skill of one kind ("main" or "ally"); false when it cannot take effect.
function applySkill(board, id, kind) {
  const tool = ownEntry(kind === "main" ? MAIN_TOOL_SKILLS : ALLY_TOOL_SKILLS, id);
  if (tool) return tool(board);
  const list = ownEntry(STATUS_SKILLS[kind], id);
  return list ? applyStatusSkill(board, list) : false;
}

function applyMainSkill(board, id) {
  return applySkill(board, id, "main");
}

function applyAllySkill(board, id) {
  return applySkill(board, id, "ally");
}

// Whether a character's skill of one kind needs an opponent to take effect.
function skillNeedsOpponent(id, kind) {
  const list = ownEntry(STATUS_SKILLS[kind], id);
  if (list) return list.some(([whom]) => whom === "opponent");
  return TOOLS_ON_OPPONENT[kind].includes(id);
}

// ---- refusals a player sees and hears ----

// The reason a skill of one kind ("main" or "ally") cannot be fired on the board now.
function skillRefusal(board, kind) {
  if (!skillsOpen(board)) return REFUSALS.closed;
  if (kind === "main" && board.mainSkillUsed) return REFUSALS.used;
  if (kind === "ally" && !((board.allyGauge || 0) >= GAUGE_FULL)) return REFUSALS.gauge;
  const id = characterAt(kind === "main" ? board.mainCharIndex : board.allyCharIndex).id;
  if (!getOpponent(board) && skillNeedsOpponent(id, kind)) return REFUSALS.alone;
  return id === "bimmo" ? REFUSALS.noGarbage : REFUSALS.noGarbageOrWarning;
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
    refusalTimers.set(card, setTimeout(() => card.classList.remove("refusal-shown"), REFUSAL_SIGN_MS));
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
  const warning = board.incomingSmall || 0;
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
    const left = (Number(board[effect.until]) || 0) - now;
    if (left > 0) texts.push(effect.label(board) + " " + Math.max(1, Math.ceil(left / 1000)) + "s");
  }
  return texts;
}

function updateStatusVisual(board) {
  const side = board === boardP ? "P" : "C";
  const now = gameClockNow();
  const blind = (Number(board.blindUntil) || 0) > now;
  const vision = el("visionMask" + side);
  if (vision) {
    vision.classList.toggle("active", blind);
    vision.classList.toggle("large", blind && board.blindStrength === "large");
  }
  const wall = el("wallMask" + side);
  if (wall) wall.classList.toggle("active", (Number(board.wallUntil) || 0) > now);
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
  const gauge = Number(board.allyGauge) || 0;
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
