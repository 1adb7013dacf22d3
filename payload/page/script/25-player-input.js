// The page's own player input on the left board: keyboard and the on-screen touch buttons.
// The handlers call movePlayer, softDropPlayer and rotatePlayer by their global names at each
// press, so replacements of these names take effect here too.
/* global boardP, dialogActive, gameStarted, transitioning -- 05-match-state */
/* global nextDialogue -- call-back: 50-match */

const HOLD_REPEAT_MOVE_MS = 110;
const HOLD_REPEAT_DROP_MS = 60;

function playerMayAct() {
  return gameStarted && !transitioning && !dialogActive;
}

function movePlayer(dx) {
  if (!playerMayAct()) return;
  const a = boardP.active;
  if (a && boardP.canMove(a.x + dx, a.y, a)) a.x += dx;
}

// One row down when there is room; never locks, scores nothing and leaves the fall timer alone.
function softDropPlayer() {
  if (!playerMayAct()) return;
  const a = boardP.active;
  if (a && boardP.canMove(a.x, a.y + 1, a)) a.y += 1;
}

function rotatePlayer(dir) {
  if (!playerMayAct()) return;
  boardP.tryRotate(dir);
}

window.addEventListener("keydown", (e) => {
  if (dialogActive) {
    if (e.code === "Space" || e.code === "Enter") {
      e.preventDefault();
      nextDialogue();
    }
    return;
  }
  if (!gameStarted || transitioning) return;
  if (e.code === "ArrowLeft") movePlayer(-1);
  else if (e.code === "ArrowRight") movePlayer(1);
  else if (e.code === "ArrowDown") softDropPlayer();
  else if (e.key === "z" || e.key === "Z") rotatePlayer(1);
  else if (e.key === "x" || e.key === "X") rotatePlayer(-1);
});

// A button that acts once when pressed and then every `repeat` ms until released or left.
function bindHoldButton(id, action, repeat = 120) {
  const btn = document.getElementById(id);
  if (!btn) return;
  let timer = null;
  const stop = () => {
    if (timer !== null) clearInterval(timer);
    timer = null;
  };
  const start = (e) => {
    e.preventDefault();
    action();
    stop();
    timer = setInterval(action, repeat);
  };
  btn.addEventListener("touchstart", start, { passive: false });
  btn.addEventListener("mousedown", start);
  for (const type of ["touchend", "touchcancel", "mouseup", "mouseleave"]) btn.addEventListener(type, stop);
}

// A button that acts once per click and once per touch; the touch suppresses the click that
// would follow it, so one tap acts once.
function bindTapButton(id, action) {
  const btn = document.getElementById(id);
  if (!btn) return;
  const once = (e) => {
    e.preventDefault();
    action();
  };
  btn.addEventListener("touchstart", once, { passive: false });
  btn.addEventListener("click", once);
}

bindHoldButton("btnLeft", () => movePlayer(-1), HOLD_REPEAT_MOVE_MS);
bindHoldButton("btnRight", () => movePlayer(1), HOLD_REPEAT_MOVE_MS);
bindHoldButton("btnDown", () => softDropPlayer(), HOLD_REPEAT_DROP_MS);
bindTapButton("btnRotL", () => rotatePlayer(-1));
bindTapButton("btnRotR", () => rotatePlayer(1));
