// The bindings: the actions, their default key and pad bindings, the repair of the control fields
// of stored settings, the key and pad labels, and the gamepads: reading them, whether a binding is
// on, and which pad each player plays with.
/* global CONTROLS_VERSION, gamepadState:writable, isPlainRecord, safeCopy, saveSettings, settings, UNSAFE_KEYS
   -- 10-state */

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

// When a pad input counts as on in play (and when a pad counts as in use for the automatic choice):
// a button pressed or beyond `button`, an axis beyond ±`axis`.
const PAD_PLAY_THRESHOLD = { button: 0.3, axis: 0.42 };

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

// ---- the repair of stored control fields, and the defaults back ----

// A deep copy, without the keys that stored data never sets (a stored binding may hold them).
function copyOfJson(v) {
  return JSON.parse(JSON.stringify(v), (k, x) => (UNSAFE_KEYS.has(k) ? undefined : x));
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

// The stored controls version as a number: a number or a numeric text; 0 for anything else (an
// object is never converted: its own toString or valueOf may be there and not callable).
function storedVersion(v) {
  const n = typeof v === "number" || typeof v === "string" ? Number(v) : 0;
  return Number.isFinite(n) ? n : 0;
}

// Repairs the control fields after load: version migration, pad fields, and every binding of the
// wrong shape replaced by its action's default. `loaded` is the stored record or null.
function normalizeControlSettings(s, loaded) {
  const previous = loaded ? storedVersion(loaded.controlsVersion) : 0;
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

// Forgets what the pads held at the last poll, so every input held now counts as newly pressed.
function clearInputMemory() {
  gamepadState = [{}, {}];
}

function playerIndex(player) {
  return player === "p2" ? 1 : 0;
}

function padEnabledFor(player) {
  return player === "p2" ? settings.padEnabledP2 === true : settings.padEnabledP1 === true;
}

// ---- labels ----

// A number or text from a stored binding as text; anything else (which the load has repaired
// already) as none, so a label never throws on a value of an odd kind.
function bindingText(v) {
  if (typeof v === "string") return v;
  if (typeof v === "number" && Number.isFinite(v)) return String(v);
  return null;
}

function keyLabel(code) {
  const text = bindingText(code);
  if (text === null || text === "") return "未設定";
  if (Object.prototype.hasOwnProperty.call(KEY_LABELS, text)) return KEY_LABELS[text];
  if (/^Key[A-Z]$/.test(text)) return text.slice(3);
  if (/^Digit[0-9]$/.test(text)) return text.slice(5);
  if (text.startsWith("Numpad")) return "NUM " + text.slice(6).toUpperCase();
  return text.replace(/^(Key|Digit)/, "");
}

function padButtonLabel(i) {
  if (Number.isInteger(i) && i >= 0 && i < PAD_BUTTON_LABELS.length) return PAD_BUTTON_LABELS[i];
  const text = bindingText(i);
  return text === null ? "未設定" : "BUTTON " + text;
}

function padBindingLabel(binding, compact = false) {
  if (!isPlainRecord(binding)) return "未設定";
  if (Array.isArray(binding.any)) {
    const members = binding.any.map(singlePadBindingLabel);
    return members.length ? members.join(compact ? " / " : " または ") : "未設定";
  }
  return singlePadBindingLabel(binding);
}

// A button or an axis direction (a member of a choice is read as one of these alone).
function singlePadBindingLabel(binding) {
  if (!isPlainRecord(binding)) return "未設定";
  if (binding.type === "button") return padButtonLabel(binding.index);
  if (binding.type === "axis") {
    const negative = binding.dir === -1;
    if (binding.index === 0) return "左STICK " + (negative ? "←" : "→");
    if (binding.index === 1) return "左STICK " + (negative ? "↑" : "↓");
    const index = bindingText(binding.index);
    if (index === null) return "未設定";
    return "AXIS " + index + " " + (negative ? "−" : "＋");
  }
  return "未設定";
}

// ---- gamepads: reading them, and which pad each player plays with ----

function hasList(v) {
  return !!v && typeof v === "object" && Number.isInteger(v.length) && v.length >= 0;
}

function padId(pad) {
  return typeof pad.id === "string" ? pad.id : "";
}

function padIsConnected(pad) {
  return !!pad && pad.connected !== false;
}

// The platform's gamepad list as an array (empty without gamepad support).
function readGamepads() {
  if (typeof navigator.getGamepads !== "function") return [];
  const list = navigator.getGamepads();
  return hasList(list) ? Array.from(list) : [];
}

// The gamepad list for the screens and the debug record, where a list that cannot be read is empty.
function readPadsSafely() {
  try {
    return readGamepads();
  } catch {
    return [];
  }
}

// Every entry with button and axis lists, with its slot number (its place in the list).
function padCandidates(pads) {
  const out = [];
  if (!hasList(pads)) return out;
  for (let slot = 0; slot < pads.length; slot++) {
    const pad = pads[slot];
    if (pad && hasList(pad.buttons) && hasList(pad.axes)) out.push({ slot, pad });
  }
  return out;
}

// The candidates a player may use for play, the status and the lists: those that report themselves connected.
function connectedPads(pads) {
  return padCandidates(pads).filter((c) => padIsConnected(c.pad));
}

function buttonOn(button, threshold) {
  if (typeof button === "number") return button > threshold;
  if (!button || typeof button !== "object") return false;
  return button.pressed === true || Number(button.value) > threshold;
}

function axisValue(v) {
  return typeof v === "number" && Number.isFinite(v) ? v : 0;
}

function padInUse(pad) {
  for (let i = 0; i < pad.buttons.length; i++) if (buttonOn(pad.buttons[i], PAD_PLAY_THRESHOLD.button)) return true;
  for (let i = 0; i < pad.axes.length; i++) if (Math.abs(axisValue(pad.axes[i])) > PAD_PLAY_THRESHOLD.axis) return true;
  return false;
}

// One player's pick among the free candidates: a chosen slot, else the remembered pad, else (for
// an automatic choice, when `byUse`) the first pad in use, else the first free pad.
function choosePad(choice, rememberedId, free, byUse) {
  if (free.length === 0) return null;
  const text = typeof choice === "string" ? choice : "";
  const remembered = () => (rememberedId ? free.find((c) => padId(c.pad) === rememberedId) : undefined);
  if (/^[0-9]+$/.test(text)) {
    const slot = Number(text);
    return free.find((c) => c.slot === slot) || remembered() || free[0];
  }
  return remembered() || (byUse && free.find((c) => padInUse(c.pad))) || free[0];
}

// The gamepads of the two players: [P1's, P2's], each { slot, pad } or null. P1 picks first, and
// a player never takes the other's pad.
function resolvePadAssignments(pads) {
  let free = padCandidates(pads);
  const picks = [null, null];
  const choices = [
    [settings.padEnabledP1, settings.padP1, settings.padIdP1],
    [settings.padEnabledP2, settings.padP2, settings.padIdP2],
  ];
  choices.forEach(([enabled, choice, rememberedId], i) => {
    if (enabled !== true) return;
    // The pad in use decides only for the last player to choose: were P1 to take whichever pad
    // is pressed while P2 uses pads too, P2's first press would hand P2's pad to P1.
    const byUse = choices.slice(i + 1).every(([later]) => later !== true);
    const pick = choosePad(choice, rememberedId, free, byUse);
    if (!pick) return;
    picks[i] = pick;
    free = free.filter((c) => c !== pick);
  });
  return picks;
}

// Whether one pad binding is on; bindings of another shape are never on.
function padBindingOn(pad, binding, nested = false) {
  if (!isPlainRecord(binding)) return false;
  if (!nested && Array.isArray(binding.any)) return binding.any.some((b) => padBindingOn(pad, b, true));
  const index = binding.index;
  if (!Number.isInteger(index) || index < 0) return false;
  if (binding.type === "button")
    return index < pad.buttons.length && buttonOn(pad.buttons[index], PAD_PLAY_THRESHOLD.button);
  if (binding.type !== "axis" || index >= pad.axes.length) return false;
  const v = axisValue(pad.axes[index]);
  return binding.dir === -1 ? v < -PAD_PLAY_THRESHOLD.axis : v > PAD_PLAY_THRESHOLD.axis;
}

// What the game knows of the connected gamepads, for checking a setup by hand.
function padDebugInfo() {
  const pads = readPadsSafely();
  const [p1, p2] = resolvePadAssignments(pads);
  const seat = (pick) => (pick ? { index: pick.slot, id: padId(pick.pad) } : null);
  return {
    connected: connectedPads(pads).map((c) => ({
      index: c.slot,
      id: padId(c.pad),
      mapping: typeof c.pad.mapping === "string" ? c.pad.mapping : "",
    })),
    p1: seat(p1),
    p2: seat(p2),
    enabled: { p1: settings.padEnabledP1 === true, p2: settings.padEnabledP2 === true },
  };
}
