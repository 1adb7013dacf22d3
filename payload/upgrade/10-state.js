// The layer's state and its storage: the settings and best scores as stored, the state every later
// part shares, the page versions kept before they are replaced, the helpers for data that comes
// from outside (storage, the story script), and the game's clock.
/* global boardP -- the page */

const SETTINGS_KEY = "orvel_sale_settings_v1";
const RECORDS_KEY = "orvel_sale_scores_v1";

const CONTROLS_VERSION = 4;

const DEFAULT_SETTINGS = {
  cpuLevel: 3,
  bgmVol: 0.72,
  sfxVol: 0.78,
  padP1: "auto1",
  padP2: "auto2",
  padIdP1: "",
  padIdP2: "",
  padEnabledP1: true,
  padEnabledP2: false,
  padLayout: "ab",
  controlsVersion: CONTROLS_VERSION,
  reducedMotion: false,
  keyBindings: {},
  padBindings: {},
};

// What each known field must be; a stored value of another kind falls back to its default.
const SETTING_KINDS = {
  cpuLevel: "number",
  bgmVol: "volume",
  sfxVol: "volume",
  padP1: "text",
  padP2: "text",
  padIdP1: "text",
  padIdP2: "text",
  padEnabledP1: "flag",
  padEnabledP2: "flag",
  padLayout: "text",
  reducedMotion: "flag",
};

// The modes, one record each: `text` (the HUD's and the pause's name of it), `boards` (the left
// board and the right one in play, and who moves the right one), `start` (the message that starts
// a match), `result` ("story": the page's own flow; "versus" or "solo": the mode's result screen),
// `rightSide` (who plays the right board, as the select and the win titles name it), `hudRight`
// (what the HUD names on the right, in place of the opponent), `nameplatePrefix` (before the
// opponent's name on its board), `rightFall` (the right board's
// fall: "player", a human player's; "stage", the stage CPU's), `record` (the best score it keeps)
// and `clockMs` (its clock's length). Flags: `title` (no match: the title menu), `story`, `vsCpu`
// (against the CPU), `solo` (one board alone), `versus` (a free battle), `twoPlayers` (a second
// player at the screen plays the right board). The first mode of each kind stands in for a name
// that is none of them.
const MODES = {
  menu: { text: "MAIN MENU", boards: { left: false, right: false, control: null }, title: true },
  story: {
    text: "STORY",
    boards: { left: true, right: true, control: "cpu" },
    result: "story",
    story: true,
    vsCpu: true,
  },
  freecpu: {
    text: "FREE BATTLE · VS CPU",
    boards: { left: true, right: true, control: "cpu" },
    start: "FREE BATTLE START!",
    result: "versus",
    rightSide: "CPU",
    nameplatePrefix: "CPU：",
    rightFall: "stage",
    vsCpu: true,
    versus: true,
  },
  local2p: {
    text: "FREE BATTLE · LOCAL 2P",
    boards: { left: true, right: true, control: "human" },
    start: "LOCAL 2P START!",
    result: "versus",
    rightSide: "P2",
    hudRight: "LOCAL 2P",
    rightFall: "player",
    versus: true,
    twoPlayers: true,
  },
  endless: {
    text: "SOLO · ENDLESS",
    boards: { left: true, right: false, control: "none" },
    start: "READY!",
    result: "solo",
    hudRight: "ひとりプレイ",
    record: "endless",
    solo: true,
  },
  time180: {
    text: "SOLO · 3 MIN SCORE ATTACK",
    boards: { left: true, right: false, control: "none" },
    start: "READY!",
    result: "solo",
    hudRight: "ひとりプレイ",
    record: "time180",
    clockMs: 180000,
    solo: true,
  },
};

// The names the title menu and the story enter by.
const MENU_MODE = "menu";
const STORY_MODE = "story";

// The best scores kept: one per mode that keeps one.
const RECORD_FIELDS = Object.values(MODES)
  .map((m) => m.record)
  .filter(Boolean);

// Keys that could reach an object's prototype when copied, and the names of what every record
// inherits (toString, valueOf …), which a field of its own would stand in for; stored data never
// sets them.
const UNSAFE_KEYS = new Set(["__proto__", "constructor", "prototype", ...Object.getOwnPropertyNames(Object.prototype)]);

// ---- state (initial values are set by the start-up) ----

let settings = null;
let records = null;
let gameMode;
let selectedP1;
let selectedP2;
let selectedAllyP1;
let selectedAllyP2;
let soloTimeLeft;
let paused;
let resultOpen;
let soloTimerLastTick;
let allyGaugeLastTick;
let gamepadState;
let controlCapture;
let lastPadActivity;

// The page's own versions of what the layer replaces, kept by the start-up before anything is replaced.
const kept = {};

function initState() {
  gameMode = MENU_MODE;
  selectedP1 = 0;
  selectedP2 = 4;
  selectedAllyP1 = 5;
  selectedAllyP2 = 6;
  soloTimeLeft = 0;
  paused = false;
  resultOpen = false;
  soloTimerLastTick = performance.now();
  allyGaugeLastTick = performance.now();
  gamepadState = [{}, {}];
  controlCapture = null;
  lastPadActivity = ["", ""];
}

// ---- the fields the layer adds to both boards ----

// When the CPU's MAIN skill is first due in a match: this long after its start, and up to the
// spread more, at random.
const CPU_MAIN_FIRST_MS = 12000;
const CPU_MAIN_SPREAD_MS = 11000;

// Every field the layer adds to a board: the part that owns it, what it means, and its value,
// given at the start-up and again at every reset of the board (`value` may take the board, the
// moment and whether it is the start-up). The two of the modes are given at the start-up alone;
// each match's set-up sets them. (A table: one field a line.)
// prettier-ignore
const BOARD_FIELDS = {
  enabled: { owner: "40-modes", means: "the board takes part: it advances, takes input, fires skills", value: true, keep: true },
  controlMode: {
    owner: "40-modes",
    means: 'who moves its pair: "human", "cpu" or "none"',
    value: (board) => (board === boardP ? "human" : "cpu"),
    keep: true,
  },
  incomingSmall: { owner: "25-exchange", means: "the garbage warning, in small units", value: 0 },
  garbageGracePieceId: { owner: "25-exchange", means: "the pair falling when the warning came (null: none)", value: null },
  garbageGraceLocked: { owner: "25-exchange", means: "that pair has locked: the warning lands after its cascade", value: false },
  chainAttackUnits: { owner: "25-exchange", means: "the attack the running chain has gathered", value: 0 },
  chainAttackPending: { owner: "25-exchange", means: "a gathered attack waits for the chain to end", value: false },
  mainSkillUsed: { owner: "30-skills", means: "the MAIN skill has been fired in this match", value: false },
  allyGauge: { owner: "30-skills", means: "the PARTNER gauge, 0 to 100", value: 0 },
  mainCharIndex: {
    owner: "30-skills",
    means: "the side's main character (roster index)",
    value: (board) => (board === boardP ? selectedP1 : selectedP2),
  },
  allyCharIndex: {
    owner: "30-skills",
    means: "the side's partner (roster index)",
    value: (board) => (board === boardP ? selectedAllyP1 : selectedAllyP2),
  },
  reverseMoveUntil: { owner: "30-skills", means: "moves go the other way until then", value: 0 },
  reverseRotateUntil: { owner: "30-skills", means: "turns go the other way until then", value: 0 },
  speedUntil: { owner: "30-skills", means: "the pair falls faster until then", value: 0 },
  speedFactor: { owner: "30-skills", means: "how much faster", value: 1 },
  chainBuffUntil: { owner: "30-skills", means: "chains count more or less until then", value: 0 },
  chainBuffValue: { owner: "30-skills", means: "links added to each chain (negative: taken off)", value: 0 },
  freezeUntil: { owner: "30-skills", means: "the board stands still until then", value: 0 },
  rotationSealUntil: { owner: "30-skills", means: "the pair cannot turn until then", value: 0 },
  blindUntil: { owner: "30-skills", means: "fog hides the board until then", value: 0 },
  blindStrength: { owner: "30-skills", means: 'how thick: "small" or "large"', value: "small" },
  wallUntil: { owner: "30-skills", means: "the outer columns are closed until then", value: 0 },
  suppressSkillAttack: { owner: "30-skills", means: "clears set off by a skill's converted orbs send nothing", value: false },
  matchStartTs: { owner: "35-tasks", means: "when the match began (performance.now())", value: (board, now) => now },
  cpuMainDue: {
    owner: "35-tasks",
    means: "when the CPU next tries its MAIN skill (0: never)",
    value: (board, now, atStart) => (atStart ? 0 : now + CPU_MAIN_FIRST_MS + Math.random() * CPU_MAIN_SPREAD_MS),
  },
};

// Gives a board the layer's fields: every one at the start-up, the match's at a reset.
function setBoardFields(board, atStart) {
  const now = performance.now();
  for (const [field, f] of Object.entries(BOARD_FIELDS)) {
    if (f.keep && !atStart) continue;
    board[field] = typeof f.value === "function" ? f.value(board, now, atStart) : f.value;
  }
}

// The record of the current mode; the title menu's for a name that is none.
function currentMode() {
  return ownEntry(MODES, gameMode) || MODES[MENU_MODE];
}

// The mode of that name when it is of the kind (a flag of the records), else the first of the kind.
function modeOfKind(name, kind) {
  const mode = ownEntry(MODES, name);
  return mode && mode[kind] ? name : Object.keys(MODES).find((k) => MODES[k][kind]);
}

function isSoloMode() {
  return !!currentMode().solo;
}

function isVsCpu() {
  return !!currentMode().vsCpu;
}

// ---- outside data ----

function isPlainRecord(v) {
  return v !== null && typeof v === "object" && !Array.isArray(v);
}

function hasOwn(obj, key) {
  return obj != null && Object.prototype.hasOwnProperty.call(obj, key);
}

// A table's own entry for a key read from storage or another script; never an inherited one.
function ownEntry(table, key) {
  return hasOwn(table, key) ? table[key] : undefined;
}

// The record's own fields, without the keys that could reach a prototype.
function safeCopy(record) {
  const out = {};
  if (!isPlainRecord(record)) return out;
  for (const k of Object.keys(record)) if (!UNSAFE_KEYS.has(k)) out[k] = record[k];
  return out;
}

// A number taken from another script's record: converted, and `fallback` when missing, 0 or not finite.
function numberOr(v, fallback) {
  const n = Number(v);
  return Number.isFinite(n) && n !== 0 ? n : fallback;
}

function fitsKind(kind, v) {
  if (kind === "number") return typeof v === "number" && Number.isFinite(v);
  if (kind === "volume") return typeof v === "number" && Number.isFinite(v) && v >= 0 && v <= 1;
  if (kind === "text") return typeof v === "string";
  if (kind === "flag") return typeof v === "boolean";
  return true;
}

function bestScoreValue(v) {
  return typeof v === "number" && Number.isSafeInteger(v) && v >= 0 ? v || 0 : 0; // never -0
}

// ---- storage ----

function loadJSON(key, fallback) {
  try {
    const text = localStorage.getItem(key);
    if (text == null || text === "") return fallback;
    return JSON.parse(text);
  } catch {
    return fallback;
  }
}

function saveJSON(key, value) {
  try {
    localStorage.setItem(key, JSON.stringify(value));
  } catch {}
}

function saveSettings() {
  saveJSON(SETTINGS_KEY, settings);
}

function saveRecords() {
  saveJSON(RECORDS_KEY, records);
}

// The stored settings over the defaults, every known field of the right kind, the control fields
// completed by `completeControls(settings, stored record or null)`.
function loadSettings(completeControls) {
  const stored = loadJSON(SETTINGS_KEY, null);
  const loaded = isPlainRecord(stored) ? stored : null;
  const s = JSON.parse(JSON.stringify(DEFAULT_SETTINGS));
  // what stays in memory is what a save writes: JSON has no -0 and no infinite number (1e999 reads as one)
  Object.assign(s, safeCopy(loaded && JSON.parse(JSON.stringify(loaded))));
  for (const [field, kind] of Object.entries(SETTING_KINDS)) {
    if (!fitsKind(kind, s[field])) s[field] = DEFAULT_SETTINGS[field];
  }
  completeControls(s, loaded);
  return s;
}

function loadRecords() {
  const stored = loadJSON(RECORDS_KEY, null);
  const r = safeCopy(isPlainRecord(stored) ? stored : null);
  for (const field of RECORD_FIELDS) r[field] = bestScoreValue(r[field]);
  return r;
}

function bestScore(field) {
  return bestScoreValue(records[field]);
}

// Writes a finished solo run's score: a new best only when strictly greater than the stored one.
function submitBestScore(field, score) {
  const isNew = score > bestScore(field);
  if (isNew) {
    records[field] = score;
    saveRecords();
  }
  return { isNew, best: bestScore(field) };
}

// ---- clocks ----

// Whether an effect's end time `t` (a performance.now() moment) is still ahead.
function isActiveUntil(t) {
  return (Number(t) || 0) > performance.now();
}

// When the pause that is on began (set by the pause).
let pauseStartedAt = 0;

// The game's own time: while paused, the moment the pause began. Effects shown with their time
// left stand still with the game; the resume moves their end times on by the pause.
function gameClockNow() {
  return paused ? pauseStartedAt : performance.now();
}
