// Input: the moves every input ends in, the keyboard, the skill cards by touch and mouse, the
// gamepads in play, and the keys and the pad in the screens (moving the focus, pressing, going
// back, turning a dialogue line). A key or a pad press during a capture goes to the controls screen.
/* global boardC, boardP, dialogActive, gameStarted, nextDialogue, transitioning -- the page */
/* global currentMode, gamepadState, isActiveUntil, lastPadActivity, paused, saveSettings, settings -- 10-state */
/* global closeOpenScreen, focusInside, logFirstError, moveFocus, noteInputKind, openScreen, pressFocused,
   stepFocusedValue, storyScreenShown, swallowKey -- 12-page-kit */
/* global playSfx -- 14-effects-sound */
/* global axisValue, buttonOn, clearInputMemory, connectedPads, CONTROL_ACTIONS, CONTROL_LABELS, PAD_PLAY_THRESHOLD,
   padBindingOn, padIsConnected, PLAYERS, readGamepads, resolvePadAssignments -- 18-bindings */
/* global activateAllySkill, activateMainSkill, refuseSkill -- 30-skills */
/* global skipDialogue, togglePause -- 40-modes */
/* global cancelCaptureByEscape, keyToCapture, pollPadCapture, refreshPadChoiceLists, settingsModalShown,
   updatePadStatus, watchSettingsModal -- 50-controls-screen */

// Held pad inputs that repeat, and their interval in ms; every other action fires once per press.
const PAD_REPEAT_MS = { left: 110, right: 110, down: 48 };

// The order in which one pad's actions fire within a frame.
const PAD_FIRE_ORDER = ["left", "right", "down", "rotR", "rotL", "ally", "main", "pause"];

const MOVE_SFX_GAIN = 0.22;

// The arrow keys as focus moves in a screen.
const ARROW_DIRECTIONS = { ArrowUp: "up", ArrowDown: "down", ArrowLeft: "left", ArrowRight: "right" };

// Keys that open a focused list for a choice.
const LIST_OPEN_KEYS = new Set(["Enter", "NumpadEnter", "Space"]);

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

// P1's two cards (found by their state lines) and the action each fires. The right side's cards
// are the CPU's, or a second player's who plays by keys or a pad: a tap on them does nothing.
const SKILL_CARD_TAPS = [
  ["skillLeftMainState", "main"],
  ["skillLeftAllyState", "ally"],
];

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

// movePlayer, softDropPlayer, rotatePlayer: the page's own moves of the left board (its keys and
// touch buttons call them by name) go through the layer's.
function movePlayerBoard(below, dx) {
  moveBoard(boardP, dx);
}

function softDropPlayerBoard() {
  softDropBoard(boardP);
}

function rotatePlayerBoard(below, dir) {
  rotateBoard(boardP, dir);
}

// ---- keyboard ----

// The player's first action, in action order, bound to the key code; null when none is.
function keyboardAction(player, code) {
  const keys = settings.keyBindings[player];
  if (!keys || typeof code !== "string" || code === "") return null;
  for (const action of CONTROL_ACTIONS) if (keys[action] === code) return action;
  return null;
}

// The keys of a screen: an arrow moves the focus among its controls, Escape leaves it as its back
// button does (and only cancels a pad capture waiting on the controls screen). Tab, Enter and Space
// keep the meaning they have on any page. True when the key was the screen's.
function screenKey(e) {
  if (!openScreen()) return false;
  if (e.code === "Escape") {
    swallowKey(e);
    if (e.repeat) return true;
    if (!cancelCaptureByEscape()) closeOpenScreen();
    return true;
  }
  if (LIST_OPEN_KEYS.has(e.code) && document.activeElement instanceof HTMLSelectElement) {
    swallowKey(e);
    if (!e.repeat) pressFocused();
    return true;
  }
  const dir = ARROW_DIRECTIONS[e.code];
  if (!dir) return false;
  if (arrowMovesControl(document.activeElement, dir)) {
    // a slider with coarser steps than its own goes by those, as it does by the pad
    if (document.activeElement.dataset.step) {
      swallowKey(e);
      stepFocusedValue(dir);
    } else e.stopImmediatePropagation();
    return true;
  }
  swallowKey(e);
  moveFocus(dir);
  return true;
}

// A slider takes left and right as steps of its value. A list keeps its choice: every arrow moves
// the focus off it, and Enter or Space open it for a choice.
function arrowMovesControl(node, dir) {
  return node instanceof HTMLInputElement && node.type === "range" && (dir === "left" || dir === "right");
}

function onKeyDown(e) {
  noteInputKind("key");
  if (keyToCapture(e)) return;
  // the page's own handler advances an open dialogue; Escape skips it
  if (dialogActive) {
    if (e.code === "Escape") {
      swallowKey(e);
      if (!e.repeat) skipDialogue();
    }
    return;
  }
  // the story script's own select, left up over the title, takes its keys itself
  if (storyScreenShown()) return;
  if (screenKey(e)) return;
  const p1 = keyboardAction("p1", e.code);
  const p2 = currentMode().twoPlayers ? keyboardAction("p2", e.code) : null;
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

// ---- gamepads in play ----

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
// the line and B skips the dialogue. In play nothing: there the pad's buttons are the game's.
function padInScreens(input) {
  if (!input.dir && !input.press && !input.back) return;
  const root = openScreen();
  if (!root) {
    if (dialogActive && (input.press || input.back)) {
      noteInputKind("pad");
      if (input.back) skipDialogue();
      else nextDialogue();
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

// One poll, every animation frame.
function pollGamepads(ts) {
  if (typeof navigator.getGamepads !== "function") return;
  const pads = readGamepads();
  const screenShown = settingsModalShown();
  if (screenShown) updatePadStatus();
  const menuInput = padMenuInputs(pads, ts);
  if (pollPadCapture(pads)) return;
  const [p1, p2] = resolvePadAssignments(pads);
  if (screenShown) {
    if (p1 && padIsConnected(p1.pad)) notePadActivity(0, p1.pad);
    if (p2 && padIsConnected(p2.pad)) notePadActivity(1, p2.pad);
  }
  if (p1) playPad(0, p1.pad, boardP, ts);
  if (p2 && currentMode().twoPlayers) playPad(1, p2.pad, boardC, ts);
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
      logFirstError("__orvelPadErrorShown", PAD_ERROR_TAG, err);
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
