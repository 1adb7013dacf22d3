// Controls: the actions, their default key and pad bindings, the repair of the control fields of
// the settings, the keyboard, the moves every input ends in, the gamepads and their assignment to
// players, and the key and pad labels.
// Also the keys and the pad in the screens: moving the focus, pressing, going back, turning a dialogue line.
// Uses from the page: boardP, boardC, gameStarted, transitioning, dialogActive, nextDialogue, and replaces
// movePlayer, softDropPlayer, rotatePlayer. From 10: settings, gameMode, paused, gamepadState, controlCapture,
// lastPadActivity, saveSettings, isPlainRecord, safeCopy, isActiveUntil, noteInputKind. From 30:
// activateMainSkill, activateAllySkill, refuseSkill. From 40: togglePause. From 45: openScreen, focusInside, moveFocus,
// stepFocusedValue, pressFocused, closeOpenScreen. From 55: showControlsConfig, finishKeyCapture,
// pollPadCapture, updatePadStatus, endControlCapture, watchSettingsModal, refreshPadChoiceLists. From 65: playSfx.
/* global boardP, boardC, gameStarted, transitioning, dialogActive, nextDialogue, movePlayer:writable,
   softDropPlayer:writable, rotatePlayer:writable, settings, gameMode, paused, gamepadState:writable,
   controlCapture, lastPadActivity, saveSettings, isPlainRecord, safeCopy, isActiveUntil, noteInputKind,
   activateMainSkill, activateAllySkill, refuseSkill, togglePause, openScreen, focusInside, moveFocus, stepFocusedValue,
   pressFocused, closeOpenScreen, showControlsConfig, finishKeyCapture, pollPadCapture, updatePadStatus,
   endControlCapture, watchSettingsModal, refreshPadChoiceLists, playSfx */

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

// When a pad input counts as on in play (and when a pad counts as in use for the automatic choice):
// a button pressed or beyond `button`, an axis beyond ±`axis`.
const PAD_PLAY_THRESHOLD = { button: 0.3, axis: 0.42 };

// Held pad inputs that repeat, and their interval in ms; every other action fires once per press.
const PAD_REPEAT_MS = { left: 110, right: 110, down: 48 };

// The order in which one pad's actions fire within a frame.
const PAD_FIRE_ORDER = ["left", "right", "down", "rotR", "rotL", "ally", "main", "pause"];

const MOVE_SFX_GAIN = 0.22;

// The arrow keys as focus moves in a screen.
const ARROW_DIRECTIONS = { ArrowUp: "up", ArrowDown: "down", ArrowLeft: "left", ArrowRight: "right" };

// Keys that keep their meaning on the pause panel: moving the focus and pressing a button.
const PANEL_KEYS = new Set(["Tab", "Enter", "NumpadEnter", "Space"]);

// The pad in the screens (standard layout): the D-pad or the left stick moves the focus, A presses,
// B goes back. One push moves once; held, it moves again after `delay` and then every `every` ms.
const PAD_MENU = {
  press: 0,
  back: 1,
  dpad: { up: 12, down: 13, left: 14, right: 15 },
  stick: { x: 0, y: 1, beyond: 0.5 },
  delay: 400,
  every: 150,
};

const PAD_ERROR_TAG = "[Orvel PAD]";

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

// ---- the moves every input ends in ----

// Whether the board takes input now: a match running and unpaused, the board in play, not frozen,
// with a falling pair.
function boardTakesInput(board) {
  return (
    !!board &&
    gameStarted &&
    !transitioning &&
    !paused &&
    !dialogActive &&
    board.enabled === true &&
    !isActiveUntil(board.freezeUntil) &&
    !!board.active
  );
}

function moveBoard(board, dx) {
  if (!boardTakesInput(board)) return;
  const step = isActiveUntil(board.reverseMoveUntil) ? -dx : dx;
  const pair = board.active;
  if (!board.canMove(pair.x + step, pair.y, pair)) return;
  pair.x += step;
  playSfx("move", MOVE_SFX_GAIN);
}

// One row down when there is room; no sound, no score, no lock.
function softDropBoard(board) {
  if (!boardTakesInput(board)) return;
  const pair = board.active;
  if (board.canMove(pair.x, pair.y + 1, pair)) pair.y += 1;
}

function rotateBoard(board, dir) {
  if (!boardTakesInput(board)) return;
  board.tryRotate(isActiveUntil(board.reverseRotateUntil) ? -dir : dir);
}

// One action on a board; the pause is not an action on a board and does nothing here. A skill
// that does not fire shows why on its card, unless `signRefusal` is false (a held key repeating).
function performControlAction(board, action, signRefusal = true) {
  if (action === "left") moveBoard(board, -1);
  else if (action === "right") moveBoard(board, 1);
  else if (action === "down") softDropBoard(board);
  else if (action === "rotL") rotateBoard(board, -1);
  else if (action === "rotR") rotateBoard(board, 1);
  else if (action === "ally") fireSkill(board, "ally", signRefusal);
  else if (action === "main") fireSkill(board, "main", signRefusal);
}

function fireSkill(board, kind, signRefusal) {
  const fired = kind === "main" ? activateMainSkill(board) : activateAllySkill(board);
  if (!fired && signRefusal) refuseSkill(board, kind);
}

// The page's own moves of the left board (its keys and touch buttons call them by name).
function installPlayerMoves() {
  movePlayer = (dx) => moveBoard(boardP, dx);
  softDropPlayer = () => softDropBoard(boardP);
  rotatePlayer = (dir) => rotateBoard(boardP, dir);
}

// ---- keyboard ----

// The player's first action, in action order, bound to the key code; null when none is.
function keyboardAction(player, code) {
  const keys = settings.keyBindings[player];
  if (!keys || typeof code !== "string" || code === "") return null;
  for (const action of CONTROL_ACTIONS) if (keys[action] === code) return action;
  return null;
}

// Suppresses the key's default and keeps every later handler, the page's included, from seeing it.
function swallowKey(e) {
  e.preventDefault();
  e.stopImmediatePropagation();
}

// A key press while a key capture waits: Escape cancels (unless the pause is being bound), any
// other key with a code becomes the binding. True when the capture took the key.
function keyToCapture(e) {
  if (!controlCapture || controlCapture.kind !== "key") return false;
  if (!settingsModalShown()) {
    // the screen that asked for the key is gone; the key is an ordinary key again
    endControlCapture();
    return false;
  }
  swallowKey(e);
  if (e.code === "Escape" && controlCapture.action !== "pause") {
    endControlCapture();
    showControlsConfig();
  } else if (typeof e.code === "string" && e.code !== "") {
    finishKeyCapture(e.code);
  }
  return true;
}

// The keys of a screen: an arrow moves the focus among its controls, Escape leaves it as its back
// button does (and only cancels a pad capture waiting on the controls screen). Tab, Enter and Space
// keep the meaning they have on any page. True when the key was the screen's.
function screenKey(e) {
  if (!openScreen()) return false;
  if (e.code === "Escape") {
    swallowKey(e);
    if (e.repeat) return true;
    if (controlCapture && settingsModalShown()) showControlsConfig();
    else closeOpenScreen();
    return true;
  }
  const dir = ARROW_DIRECTIONS[e.code];
  if (!dir) return false;
  if (arrowMovesControl(document.activeElement, dir)) {
    e.stopImmediatePropagation();
    return true;
  }
  swallowKey(e);
  moveFocus(dir);
  return true;
}

// A slider takes left and right as steps of its value, a list every arrow as a move of its choice.
function arrowMovesControl(node, dir) {
  if (node instanceof HTMLSelectElement) return true;
  return node instanceof HTMLInputElement && node.type === "range" && (dir === "left" || dir === "right");
}

function onKeyDown(e) {
  noteInputKind("key");
  if (keyToCapture(e)) return;
  // the page's own handler advances an open dialogue
  if (dialogActive) return;
  if (screenKey(e)) return;
  const p1 = keyboardAction("p1", e.code);
  const p2 = gameMode === "local2p" ? keyboardAction("p2", e.code) : null;
  if (p1 === "pause" || p2 === "pause") {
    if (!e.repeat) {
      swallowKey(e);
      togglePause();
      return;
    }
  }
  if (!gameStarted || transitioning) return;
  e.stopImmediatePropagation();
  if (paused) {
    // the pause panel's own keys reach it; no other key does anything
    if (!PANEL_KEYS.has(e.code)) e.preventDefault();
    return;
  }
  let acted = false;
  if (p1 && p1 !== "pause") {
    performControlAction(boardP, p1, !e.repeat);
    acted = true;
  }
  if (p2 && p2 !== "pause") {
    performControlAction(boardC, p2, !e.repeat);
    acted = true;
  }
  if (acted) e.preventDefault();
}

// In the window's capture phase, so it runs before the page's own key handler. A press of a mouse
// button or a touch marks the player as one who points, so the focus the screens move shows no ring.
function installKeyboard() {
  window.addEventListener("keydown", onKeyDown, true);
  window.addEventListener("pointerdown", () => noteInputKind("pointer"), true);
}

// ---- the skill cards by touch and mouse ----

// A screen whose main pointer is a finger: the player there may have no keyboard, so the skill
// cards name the tap in place of keys.
const COARSE_POINTER = typeof window.matchMedia === "function" ? window.matchMedia("(pointer: coarse)") : null;

function touchScreen() {
  return !!COARSE_POINTER && COARSE_POINTER.matches;
}

// P1's two cards (found by their state lines) and the action each fires. The right side's cards
// are the CPU's, or a second player's who plays by keys or a pad: a tap on them does nothing.
const SKILL_CARD_TAPS = [
  ["skillLeftMainState", "main"],
  ["skillLeftAllyState", "ally"],
];

// A tap or a click on one of P1's skill cards fires that skill as its key does, in a running
// match only, as the keys.
function installSkillCardTaps() {
  for (const [stateId, action] of SKILL_CARD_TAPS) {
    const state = document.getElementById(stateId);
    const card = state && state.closest(".skill-card");
    if (!card || card.dataset.tap) continue;
    card.dataset.tap = action;
    card.addEventListener("click", () => {
      if (!gameStarted || transitioning || paused || dialogActive) return;
      performControlAction(boardP, action);
    });
  }
}

// ---- gamepads ----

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

function firePadAction(board, action) {
  if (action === "pause") togglePause();
  else performControlAction(board, action);
}

// One player's pad in play this frame: moves repeat while held, everything else fires once per press.
function playPad(index, pad, board, ts) {
  if (!padIsConnected(pad)) return;
  const memory = gamepadState[index];
  const bindings = settings.padBindings[PLAYERS[index]] || {};
  for (const action of PAD_FIRE_ORDER) {
    const on = padBindingOn(pad, bindings[action]);
    const was = memory[action] === true;
    memory[action] = on;
    if (!on) continue;
    const every = PAD_REPEAT_MS[action];
    if (every === undefined) {
      if (was) continue;
    } else {
      if (was && ts - memory[action + "Ts"] < every) continue;
      memory[action + "Ts"] = ts;
    }
    firePadAction(board, action);
  }
}

// ---- the pad in the screens ----

// What each connected pad held at the last poll, for the screens, by slot:
// { dir, since, fired, press, back }.
const padMenuMemory = new Map();

// The direction the pad pushes: the D-pad first, else the left stick beyond its dead zone, along
// the axis it leans on more.
function padMenuDirection(pad) {
  for (const [dir, b] of Object.entries(PAD_MENU.dpad)) {
    if (buttonOn(pad.buttons[b], PAD_PLAY_THRESHOLD.button)) return dir;
  }
  const x = axisValue(pad.axes[PAD_MENU.stick.x]);
  const y = axisValue(pad.axes[PAD_MENU.stick.y]);
  if (Math.max(Math.abs(x), Math.abs(y)) <= PAD_MENU.stick.beyond) return null;
  if (Math.abs(x) >= Math.abs(y)) return x < 0 ? "left" : "right";
  return y < 0 ? "up" : "down";
}

// This frame's screen inputs from every connected pad: a move (on a push, then repeating while
// held), a press of A and a press of B. The memory is kept every frame, in play and during a
// capture too, so that a button held from the game into a screen never counts as pressed there.
function padMenuInputs(pads, ts) {
  const out = { dir: null, press: false, back: false };
  const present = new Set();
  for (const { slot, pad } of connectedPads(pads)) {
    present.add(slot);
    const m = padMenuMemory.get(slot) || { dir: null, since: 0, fired: 0, press: false, back: false };
    const press = buttonOn(pad.buttons[PAD_MENU.press], PAD_PLAY_THRESHOLD.button);
    const back = buttonOn(pad.buttons[PAD_MENU.back], PAD_PLAY_THRESHOLD.button);
    if (press && !m.press) out.press = true;
    if (back && !m.back) out.back = true;
    const dir = padMenuDirection(pad);
    if (dir && dir !== m.dir) {
      out.dir = dir;
      m.since = m.fired = ts;
    } else if (dir && ts - m.since >= PAD_MENU.delay && ts - m.fired >= PAD_MENU.every) {
      out.dir = dir;
      m.fired = ts;
    }
    Object.assign(m, { dir, press, back });
    padMenuMemory.set(slot, m);
  }
  for (const slot of [...padMenuMemory.keys()]) if (!present.has(slot)) padMenuMemory.delete(slot);
  return out;
}

// The screen inputs at work. In a screen: B leaves it, A presses the focused control, a move
// moves the focus (on a slider or a list, left and right step its value). In a dialogue A turns
// the line. In play nothing: there the pad's buttons are the game's.
function padInScreens(input) {
  if (!input.dir && !input.press && !input.back) return;
  const root = openScreen();
  if (!root) {
    if (input.press && dialogActive) {
      noteInputKind("pad");
      nextDialogue();
    }
    return;
  }
  noteInputKind("pad");
  if (input.back) closeOpenScreen();
  else if (input.press) pressFocused();
  else if (!(focusInside(root) && stepFocusedValue(input.dir))) moveFocus(input.dir);
}

// The controls screen's monitor: the first action, in action order, that the player's pad holds.
function notePadActivity(index, pad) {
  const bindings = settings.padBindings[PLAYERS[index]] || {};
  const action = CONTROL_ACTIONS.find((a) => padBindingOn(pad, bindings[a]));
  if (action) lastPadActivity[index] = "GAME入力OK：" + CONTROL_LABELS[action];
}

function settingsModalShown() {
  const modal = document.getElementById("settingsModal");
  return !!modal && modal.classList.contains("show");
}

// One poll, every animation frame.
function pollGamepads(ts) {
  if (typeof navigator.getGamepads !== "function") return;
  const pads = readGamepads();
  const screenShown = settingsModalShown();
  if (screenShown) updatePadStatus();
  const menuInput = padMenuInputs(pads, ts);
  if (controlCapture && controlCapture.kind === "pad") {
    if (pollPadCapture(pads)) return;
  }
  const [p1, p2] = resolvePadAssignments(pads);
  if (screenShown) {
    if (p1 && padIsConnected(p1.pad)) notePadActivity(0, p1.pad);
    if (p2 && padIsConnected(p2.pad)) notePadActivity(1, p2.pad);
  }
  if (p1) playPad(0, p1.pad, boardP, ts);
  if (p2 && gameMode === "local2p") playPad(1, p2.pad, boardC, ts);
  // after play, so that a press that closes a screen into play is already known there as held
  padInScreens(menuInput);
}

let padLoopStarted = false;

// The layer's own frame loop for the pads. The next frame is asked for first, so one poll that
// throws cannot stop it; the first such error is logged once.
function startGamepadLoop() {
  if (padLoopStarted) return;
  padLoopStarted = true;
  const frame = (ts) => {
    requestAnimationFrame(frame);
    try {
      pollGamepads(ts);
    } catch (err) {
      if (!window.__orvelPadErrorShown) {
        window.__orvelPadErrorShown = true;
        console.error(PAD_ERROR_TAG, err);
      }
    }
  };
  requestAnimationFrame(frame);
}

// Pads coming and going, and the window or page coming back, start the input memory afresh.
function addControlListeners() {
  window.addEventListener("gamepadconnected", (e) => {
    clearInputMemory();
    const pad = e && e.gamepad;
    const id = pad && typeof pad.id === "string" ? pad.id : "";
    lastPadActivity[0] = "接続：" + (id || "Gamepad");
    if (settings.padIdP1 === "") {
      settings.padIdP1 = id;
      saveSettings();
    }
    refreshPadChoiceLists();
    updatePadStatus();
  });
  window.addEventListener("gamepaddisconnected", () => {
    clearInputMemory();
    // what the monitors last saw may name the pad that left: each shows what comes next
    lastPadActivity[0] = "";
    lastPadActivity[1] = "";
    refreshPadChoiceLists();
    updatePadStatus();
  });
  window.addEventListener("focus", () => clearInputMemory());
  document.addEventListener("visibilitychange", () => {
    if (document.visibilityState === "visible") clearInputMemory();
  });
  watchSettingsModal();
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
