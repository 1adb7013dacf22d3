// Settings, best scores, the layer's state, the kept page versions and the shared page utilities.
// Uses from the page: boardP, boardC, stage, bgm, FALL_INIT, DIALOG_DATA. From 50: normalizeControlSettings.
// From 30: roster, rosterIndex. From 40/60: configureBoardsForMode, applyCharacterVisuals,
// updateHudForMode. Defines the state every later part shares.
/* global boardP, boardC, stage:writable, bgm, DIALOG_DATA, normalizeControlSettings, rosterIndex, configureBoardsForMode,
   applyCharacterVisuals, updateHudForMode, setStageVisuals */

const SETTINGS_KEY = "orvel_sale_settings_v1";
const RECORDS_KEY = "orvel_sale_scores_v1";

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
  controlsVersion: 4,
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

const RECORD_FIELDS = ["endless", "time180"];

// Keys that could reach an object's prototype when copied; stored data never sets them.
const UNSAFE_KEYS = new Set(["__proto__", "constructor", "prototype"]);

const PULSE_MS = 360;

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
  gameMode = "menu";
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

function isSoloMode() {
  return gameMode === "endless" || gameMode === "time180";
}

function isVsCpu() {
  return gameMode === "story" || gameMode === "freecpu";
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

// The stored settings over the defaults, every known field of the right kind, the controls completed.
function loadSettings() {
  const stored = loadJSON(SETTINGS_KEY, null);
  const loaded = isPlainRecord(stored) ? stored : null;
  const s = JSON.parse(JSON.stringify(DEFAULT_SETTINGS));
  // what stays in memory is what a save writes: JSON has no -0 and no infinite number (1e999 reads as one)
  Object.assign(s, safeCopy(loaded && JSON.parse(JSON.stringify(loaded))));
  for (const [field, kind] of Object.entries(SETTING_KINDS)) {
    if (!fitsKind(kind, s[field])) s[field] = DEFAULT_SETTINGS[field];
  }
  normalizeControlSettings(s, loaded);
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

// ---- page utilities ----

function clamp(v, min, max) {
  return Math.min(max, Math.max(min, v));
}

function el(id) {
  return document.getElementById(id);
}

function setText(id, text) {
  const node = el(id);
  if (node) node.textContent = text;
}

// How the player last reached for the game: "pointer", "key" or "pad"; null before any input.
let inputKind = null;

function noteInputKind(kind) {
  inputKind = kind;
}

// Gives a control the focus. Its ring shows when the player came by keys or a pad, not after a click.
function focusControl(node, options = {}) {
  if (!node || typeof node.focus !== "function") return false;
  if (inputKind === "pointer") node.focus({ ...options, focusVisible: false });
  else if (inputKind) node.focus({ ...options, focusVisible: true });
  else node.focus(options);
  return document.activeElement === node;
}

// Whether a control can take the focus now: in the page, shown, enabled and not behind a modal.
function canTakeFocus(node) {
  return (
    node instanceof HTMLElement &&
    node.isConnected &&
    node !== document.body &&
    !node.disabled &&
    !node.closest("[inert]") &&
    node.getClientRects().length > 0 &&
    getComputedStyle(node).visibility !== "hidden"
  );
}

// The control that had the focus when each modal opened; it has the focus again when the modal closes.
const focusBeforeModal = new Map();

function showModal(id) {
  const node = el(id);
  if (node && !node.classList.contains("show")) focusBeforeModal.set(id, document.activeElement);
  if (node) node.classList.add("show");
  keepModalInFront();
}

function closeModal(id) {
  const node = el(id);
  const wasShown = !!node && node.classList.contains("show");
  if (node) node.classList.remove("show");
  keepModalInFront();
  if (wasShown) handFocusBack(node);
}

function closeAllModals() {
  const shown = [...document.querySelectorAll(".sale-modal.show")];
  for (const node of shown) node.classList.remove("show");
  keepModalInFront();
  for (const node of shown) handFocusBack(node);
}

// A modal has closed: the control that had the focus before it opened takes it back, unless the
// focus has already moved on outside the modal; with none to take it, the focus leaves the modal.
function handFocusBack(modal) {
  const before = focusBeforeModal.get(modal.id);
  focusBeforeModal.delete(modal.id);
  const now = document.activeElement;
  if (now && now !== document.body && !modal.contains(now)) return;
  if (canTakeFocus(before)) focusControl(before);
  else if (now && modal.contains(now) && typeof now.blur === "function") now.blur();
}

// While a modal is up, the page behind it is inert: the keyboard's focus cannot wander to the
// title's cards or the HUD under the backdrop, and Enter cannot press them. A dialogue shown over
// the page keeps it so too. Only what this made inert is given back.
let madeInert = [];
function keepModalInFront() {
  for (const node of madeInert) node.inert = false;
  madeInert = [];
  const overlay = el("dialogOverlay");
  const inFront = document.querySelector(".sale-modal.show")
    ? (node) => node.classList.contains("sale-modal")
    : overlay && getComputedStyle(overlay).display !== "none"
      ? (node) => node === overlay
      : null;
  if (!inFront) return;
  for (const node of document.body.children) {
    if (inFront(node) || node.inert) continue;
    node.inert = true;
    madeInert.push(node);
  }
}

// The page shows and hides its dialogue by the overlay's style; the page behind follows.
function watchDialogueOverlay() {
  const overlay = el("dialogOverlay");
  if (!overlay || typeof MutationObserver !== "function") return;
  new MutationObserver(keepModalInFront).observe(overlay, { attributes: true, attributeFilter: ["style"] });
}

function hideTitle() {
  const node = el("titleScreen");
  if (node) node.style.display = "none";
}

function showTitle() {
  const node = el("titleScreen");
  if (node) node.style.display = "flex";
}

// Restarts a one-shot animation class on a node and takes it off again after it has played. A class
// not on the node starts its animation as it is added. One still on is taken off and put back only
// once a frame has been drawn without it: the style system must see it gone for the animation to
// start over, whether the pulse comes from a frame's own work, a key press or a timer, and waiting
// for the frame forces no style or layout pass of its own. The class comes off PULSE_MS after its
// last start (an earlier pulse's timer never cuts a later one short).
const pulseStates = new WeakMap();
function pulseClass(node, cls) {
  if (!node) return;
  let states = pulseStates.get(node);
  if (!states) pulseStates.set(node, (states = new Map()));
  let state = states.get(cls);
  if (!state) states.set(cls, (state = { timer: 0, pending: false }));
  if (state.pending) return;
  clearTimeout(state.timer);
  const start = () => {
    state.pending = false;
    node.classList.add(cls);
    state.timer = setTimeout(() => node.classList.remove(cls), PULSE_MS);
  };
  if (!node.classList.contains(cls)) return start();
  node.classList.remove(cls);
  state.pending = true;
  afterNextFrameDrawn(start);
}

// Runs `fn` in a task of its own after the next frame has been drawn.
function afterNextFrameDrawn(fn) {
  requestAnimationFrame(() => setTimeout(fn, 0));
}

// Any value as text fit to be put between markup tags or in a quoted attribute.
function escapeHtml(v) {
  return String(v).replace(
    /[&<>"']/g,
    (c) => ({ "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;", "'": "&#39;" })[c],
  );
}

function isActiveUntil(t) {
  return (Number(t) || 0) > performance.now();
}

function boardFrame(board) {
  return el(board === boardP ? "boardWrapP" : "boardWrapC");
}

function boardVfxLayer(board) {
  return el(board === boardP ? "vfxP" : "vfxC");
}

// ---- story battles prepared by the story script ----

// A stage of the page's stage table, from a number or a numeric text; null for anything else.
function stageOfTable(v) {
  const n = typeof v === "number" || typeof v === "string" ? Number(v) : NaN;
  return Number.isInteger(n) && n >= 1 && n <= DIALOG_DATA.stages.length ? n : null;
}

function prepareStoryLoadout(loadout) {
  const lo = isPlainRecord(loadout) ? loadout : {};
  gameMode = "story";
  const present = (k) => hasOwn(lo, k) && lo[k] != null;
  // a stage outside the table would show its number over stage 1's battle: the stage stays as it was
  if (present("stage") && lo.stage !== 0 && lo.stage !== "") stage = stageOfTable(lo.stage) ?? stageOfTable(stage) ?? 1;
  if (present("main")) selectedP1 = rosterIndex(lo.main);
  if (present("ally")) selectedAllyP1 = rosterIndex(lo.ally);
  if (present("enemy")) selectedP2 = rosterIndex(lo.enemy);
  if (present("enemyAlly")) selectedAllyP2 = rosterIndex(lo.enemyAlly);
  else if (present("enemy")) selectedAllyP2 = rosterIndex(lo.enemy);
  configureBoardsForMode();
  closeAllModals();
  hideTitle();
  applyCharacterVisuals();
  updateHudForMode();
  setStageVisuals();
}

// The title menu's music may be refused before the player's first gesture; the first press starts it.
function addMenuMusicResume() {
  document.addEventListener(
    "pointerdown",
    () => {
      if (gameMode !== "menu" || !bgm || !bgm.paused) return;
      try {
        const started = bgm.play();
        if (started && typeof started.catch === "function") started.catch(() => {});
      } catch {}
    },
    true,
  );
}
