// Controls: the actions, their default key and pad bindings, the repair of the control fields of
// the settings, the keyboard, the gamepads and their assignment to players.
// Uses from 10: settings, gamepadState:writable, saveSettings, isPlainRecord, safeCopy.
/* global settings, gamepadState:writable, saveSettings, isPlainRecord, safeCopy */

const CONTROL_ACTIONS = ["left", "right", "down", "rotL", "rotR", "ally", "main", "pause"];

const CONTROL_LABELS = {
  left: "左へ移動",
  right: "右へ移動",
  down: "高速落下",
  rotL: "左回転",
  rotR: "右回転",
  ally: "PARTNERスキル",
  main: "MAINスキル",
  pause: "ポーズ",
};

const PLAYERS = ["p1", "p2"];

const DEFAULT_KEY_BINDINGS = {
  p1: {
    left: "ArrowLeft",
    right: "ArrowRight",
    down: "ArrowDown",
    rotL: "KeyX",
    rotR: "KeyZ",
    ally: "KeyC",
    main: "KeyV",
    pause: "Escape",
  },
  p2: {
    left: "KeyA",
    right: "KeyD",
    down: "KeyS",
    rotL: "KeyQ",
    rotR: "KeyE",
    ally: "KeyR",
    main: "KeyF",
    pause: "KeyP",
  },
};

const DEFAULT_PAD_BINDINGS = {
  left: {
    any: [
      { type: "button", index: 14 },
      { type: "axis", index: 0, dir: -1 },
    ],
  },
  right: {
    any: [
      { type: "button", index: 15 },
      { type: "axis", index: 0, dir: 1 },
    ],
  },
  down: {
    any: [
      { type: "button", index: 13 },
      { type: "axis", index: 1, dir: 1 },
    ],
  },
  rotL: { type: "button", index: 1 },
  rotR: { type: "button", index: 0 },
  ally: { type: "button", index: 2 },
  main: { type: "button", index: 3 },
  pause: { type: "button", index: 9 },
};

const CONTROLS_VERSION = 4;

function copyOfJson(v) {
  return JSON.parse(JSON.stringify(v));
}

function isKeyBinding(v) {
  return typeof v === "string" && v !== "";
}

// A pad binding of one of the three shapes: a button, an axis direction, or a choice of those.
function isPadBinding(v, nested = false) {
  if (!isPlainRecord(v)) return false;
  if (!nested && Array.isArray(v.any)) return v.any.length > 0 && v.any.every((b) => isPadBinding(b, true));
  const index = v.index;
  if (!Number.isSafeInteger(index) || index < 0) return false;
  if (v.type === "button") return true;
  return v.type === "axis" && (v.dir === undefined || v.dir === 1 || v.dir === -1);
}

// Repairs the control fields after load: version migration, pad fields, and every binding of the
// wrong shape replaced by its action's default. `loaded` is the stored record or null.
function normalizeControlSettings(s, loaded) {
  const prev = loaded ? Number(loaded.controlsVersion) : 0;
  const previous = Number.isFinite(prev) ? prev : 0;
  s.controlsVersion = CONTROLS_VERSION;
  if (!loaded || previous < 2) {
    s.padP1 = "auto1";
    s.padP2 = "auto2";
  }
  if (typeof s.padIdP1 !== "string") s.padIdP1 = "";
  if (typeof s.padIdP2 !== "string") s.padIdP2 = "";
  if (previous < 4) {
    s.padEnabledP1 = true;
    s.padEnabledP2 = false;
  } else {
    s.padEnabledP1 = s.padEnabledP1 !== false;
    s.padEnabledP2 = s.padEnabledP2 === true;
  }
  const keys = isPlainRecord(s.keyBindings) ? s.keyBindings : {};
  const pads = isPlainRecord(s.padBindings) ? s.padBindings : {};
  s.keyBindings = {};
  s.padBindings = {};
  for (const player of PLAYERS) {
    const savedKeys = safeCopy(keys[player]);
    const savedPads = safeCopy(pads[player]);
    s.keyBindings[player] = {};
    s.padBindings[player] = {};
    for (const action of CONTROL_ACTIONS) {
      const key = savedKeys[action];
      const pad = savedPads[action];
      s.keyBindings[player][action] = isKeyBinding(key) ? key : DEFAULT_KEY_BINDINGS[player][action];
      s.padBindings[player][action] = isPadBinding(pad) ? copyOfJson(pad) : copyOfJson(DEFAULT_PAD_BINDINGS[action]);
    }
  }
}

function resetPlayerControls(player) {
  settings.keyBindings[player] = copyOfJson(DEFAULT_KEY_BINDINGS[player]);
  const pads = {};
  for (const action of CONTROL_ACTIONS) pads[action] = copyOfJson(DEFAULT_PAD_BINDINGS[action]);
  settings.padBindings[player] = pads;
  if (player === "p1") {
    settings.padP1 = "auto1";
    settings.padIdP1 = "";
    settings.padEnabledP1 = true;
  } else {
    settings.padP2 = "auto2";
    settings.padIdP2 = "";
    settings.padEnabledP2 = false;
  }
  settings.controlsVersion = CONTROLS_VERSION;
  saveSettings();
}

function clearInputMemory() {
  gamepadState = [{}, {}];
}

// The gamepads of the two players: [P1's, P2's], each { slot, pad } or null.
function resolvePadAssignments(pads) {
  return [null, null];
}

// ---- labels ----

const KEY_LABELS = {
  ArrowLeft: "←",
  ArrowRight: "→",
  ArrowUp: "↑",
  ArrowDown: "↓",
  Escape: "ESC",
  Space: "SPACE",
  Enter: "ENTER",
  Tab: "TAB",
  Backspace: "BACKSPACE",
  ShiftLeft: "L SHIFT",
  ShiftRight: "R SHIFT",
  ControlLeft: "L CTRL",
  ControlRight: "R CTRL",
  AltLeft: "L ALT",
  AltRight: "R ALT",
};

const PAD_BUTTON_LABELS = [
  "A / ×",
  "B / ○",
  "X / □",
  "Y / △",
  "LB / L1",
  "RB / R1",
  "LT / L2",
  "RT / R2",
  "BACK / SHARE",
  "START / OPTIONS",
  "L STICK",
  "R STICK",
  "十字 ↑",
  "十字 ↓",
  "十字 ←",
  "十字 →",
  "HOME",
];

function keyLabel(code) {
  const text = typeof code === "string" ? code : String(code == null ? "" : code);
  if (Object.prototype.hasOwnProperty.call(KEY_LABELS, text)) return KEY_LABELS[text];
  if (/^Key[A-Z]$/.test(text)) return text.slice(3);
  if (/^Digit[0-9]$/.test(text)) return text.slice(5);
  if (text.startsWith("Numpad")) return "NUM " + text.slice(6).toUpperCase();
  return text.replace(/^(Key|Digit)/, "");
}

function padButtonLabel(i) {
  return Number.isInteger(i) && i >= 0 && i < PAD_BUTTON_LABELS.length ? PAD_BUTTON_LABELS[i] : "BUTTON " + i;
}

function padBindingLabel(binding, compact = false) {
  if (!isPlainRecord(binding)) return "未設定";
  if (Array.isArray(binding.any)) {
    return binding.any.map((b) => padBindingLabel(b, true)).join(compact ? " / " : " または ");
  }
  if (binding.type === "button") return padButtonLabel(binding.index);
  if (binding.type === "axis") {
    const negative = binding.dir === -1;
    if (binding.index === 0) return "左STICK " + (negative ? "←" : "→");
    if (binding.index === 1) return "左STICK " + (negative ? "↑" : "↓");
    return "AXIS " + binding.index + " " + (negative ? "−" : "＋");
  }
  return "未設定";
}

function installKeyboard() {}

function installPlayerMoves() {}

function startGamepadLoop() {}

function addControlListeners() {}

// What the game knows of the connected gamepads, for checking a setup by hand.
function padDebugInfo() {
  return { connected: [], p1: null, p2: null, enabled: { p1: settings.padEnabledP1, p2: settings.padEnabledP2 } };
}
