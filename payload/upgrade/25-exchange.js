// The garbage exchange: a chain's gathered attack first offsets the attacker's own warning, the
// rest becomes the opponent's warning, and a warning turns into garbage orbs only after the pair
// that was falling when it began has locked and everything that set off has settled. Also the
// PARTNER gauge's gains from garbage sent and received, and the warning meters.
// Calls back into the skills' HUD when the story's garbage cheat fills the gauge.
/* global boardC, boardP, COLS, dialogActive, gameStarted, GARBAGE, handleLose, transitioning -- the page */
/* global currentMode, isSoloMode, isVsCpu, kept, paused -- 10-state */
/* global boardFrame, boardVfxLayer, clamp, el, pulseClass -- 12-page-kit */
/* global playSfx, spawnBoardVfx -- 14-effects-sound */
/* global storyGarbageCheat -- 16-story-interface */
/* global getChainModifier -- 20-rules */
/* global updateSkillUi -- call-back: 30-skills */

const CHEAT_GARBAGE_ROWS = 10;
const CHEAT_GAUGE_GAIN = 36;
const DANGER_WARNING = 24;
const CANCEL_POP_MS = 760;
const GARBAGE_HIT_DELAY_MS = 55;
const VFX_ATTACK_FLASH = "assets/vfx/vfx_attack_flash.png";
const VFX_GARBAGE_HIT = "assets/vfx/vfx_garbage_hit.png";

// Small garbage units in one large unit of the warning meter.
const SMALL_PER_LARGE = 6;

// The PARTNER gauge: full at GAUGE_FULL; points per small unit of garbage sent and received.
const GAUGE_FULL = 100;
const ALLY_DEALT_GAIN_PER_SMALL = 0.99;
const ALLY_TAKEN_GAIN_PER_SMALL = 2.16;

function getOpponent(board) {
  if (isSoloMode()) return null;
  if (board === boardP) return boardC;
  if (board === boardC) return boardP;
  return null;
}

function raiseGauge(board, points) {
  board.allyGauge = clamp(board.allyGauge + points, 0, GAUGE_FULL);
}

// Garbage units a link of the chain sends: the page's own count (the stage CPU's power in a
// battle against the CPU).
function attackSmallForChain(chain, board) {
  if (chain <= 0) return 0;
  return kept.getGarbageCount(chain, board === boardC && isVsCpu());
}

// The exchange's place in the boards' rules, installed by the start-up after the rules: each
// frame of a board in a match first sends a finished chain's attack and lands a warning whose
// grace is over; each link of a chain gathers its attack; landed garbage is seen and heard.
// Board frame, over the rules' own: the gathered attack flies once its chain is over, and a
// warning whose grace pair has locked lands.
function updateWithExchange(below, dt) {
  if (this.enabled && !paused && gameStarted && !transitioning && !dialogActive) {
    flushCompletedChainAttack(this);
    commitIncomingAfterGrace(this);
  }
  below.call(this, dt);
}

// Board clear, over the rules' own: each link's attack is gathered.
function applyClearWithAttack(below) {
  const pending = this.pendingClear;
  below.call(this);
  if (!pending || isSoloMode() || this.suppressSkillAttack) return;
  const effective = Math.max(0, pending.chain + getChainModifier(this));
  const units = effective > 0 ? attackSmallForChain(effective, this) : 0;
  if (units > 0) {
    this.chainAttackUnits += units;
    this.chainAttackPending = true;
  }
}

// Board garbage landing: its effects.
function corruptWithEffects(below, count) {
  below.call(this, count);
  if (count > 0) landGarbageEffects(this);
}

// Sends the gathered attack once the chain is over: no clear pending and no settling running.
function flushCompletedChainAttack(board) {
  if (!board.chainAttackPending) return;
  if (board.pendingClear || board.gravityTimer > 0) return;
  const units = Math.max(0, Math.floor(board.chainAttackUnits));
  board.chainAttackUnits = 0;
  board.chainAttackPending = false;
  if (units > 0) resolveAttack(board, units);
}

function resolveAttack(source, units) {
  const target = getOpponent(source);
  if (!target || units <= 0) return;
  if (currentMode().story && source === boardP && storyGarbageCheat()) {
    raiseGauge(source, CHEAT_GAUGE_GAIN);
    addGarbageRows(target, CHEAT_GARBAGE_ROWS);
    updateGarbageUi(boardP);
    updateGarbageUi(boardC);
    updateSkillUi(true);
    return;
  }
  const cancelled = Math.min(source.incomingSmall, units);
  if (cancelled > 0) {
    source.incomingSmall -= cancelled;
    units -= cancelled;
    if (source.incomingSmall <= 0) clearGarbageGrace(source);
    showCancel(source, units === 0 ? "FULL CANCEL!" : "CANCEL!");
  }
  if (units > 0) {
    raiseGauge(source, units * ALLY_DEALT_GAIN_PER_SMALL);
    receiveIncoming(target, units);
  }
  updateGarbageUi(boardP);
  updateGarbageUi(boardC);
}

function receiveIncoming(board, units) {
  if (units <= 0) return;
  const before = board.incomingSmall;
  board.incomingSmall = before + units;
  raiseGauge(board, units * ALLY_TAKEN_GAIN_PER_SMALL);
  if (before <= 0 || board.garbageGracePieceId == null) armGarbageGrace(board);
  pulseClass(boardFrame(board), "board-hit");
}

// A warning waits for the pair that was falling when it began; later attacks join the same wait.
function armGarbageGrace(board) {
  if (board.incomingSmall <= 0) {
    clearGarbageGrace(board);
    return;
  }
  if (board.garbageGracePieceId != null) return;
  board.garbageGracePieceId = board.active ? board.active.id : null;
  board.garbageGraceLocked = false;
}

function clearGarbageGrace(board) {
  board.garbageGracePieceId = null;
  board.garbageGraceLocked = false;
}

// Every frame in play: the warning lands once its pair has locked and its cascade has ended.
function commitIncomingAfterGrace(board) {
  if (board.incomingSmall <= 0) {
    clearGarbageGrace(board);
    return;
  }
  armGarbageGrace(board);
  if (!board.garbageGraceLocked) return;
  if (board.pendingClear || board.gravityTimer > 0) return;
  const count = Math.max(0, Math.floor(board.incomingSmall));
  board.incomingSmall = 0;
  clearGarbageGrace(board);
  if (count > 0) board.corruptRandomPieces(count);
  updateGarbageUi(board);
}

// What a player sees and hears when garbage lands on a board.
function landGarbageEffects(board) {
  pulseClass(boardFrame(board), "board-hit");
  spawnBoardVfx(board, VFX_ATTACK_FLASH, "vfx-attack");
  setTimeout(() => spawnBoardVfx(board, VFX_GARBAGE_HIT, "vfx-garbage"), GARBAGE_HIT_DELAY_MS);
  playSfx("attack", 0.9);
}

// Raises whole rows of garbage from below. A row 0 that holds an orb loses at once. A clear that
// is blinking moves up with its orbs, a falling pair that the stack reaches is pushed up with it,
// and a settling phase that was running goes on.
function addGarbageRows(board, rows) {
  for (let i = 0; i < rows; i++) {
    if (board.grid[0].some((v) => v !== null)) {
      handleLose(board === boardC);
      return;
    }
    board.grid.shift();
    board.cellOffsetY.shift();
    board.grid.push(new Array(COLS).fill(GARBAGE));
    board.cellOffsetY.push(new Array(COLS).fill(0));
    liftPendingClear(board);
    liftPairOffOrbs(board);
  }
  pulseClass(boardFrame(board), "board-hit");
  spawnBoardVfx(board, VFX_GARBAGE_HIT, "vfx-garbage");
}

// The rising stack pushes the falling pair up with it: left where it was, the pair would lock over
// the orbs now in its cells and they would be lost.
function liftPairOffOrbs(board) {
  const pair = board.active;
  if (!pair) return;
  for (let i = 0; i < 2; i++) {
    const [dx, dy] = board.pieceOffset(pair.rot, i);
    const r = pair.y + dy;
    if (r >= 0 && board.grid[r][pair.x + dx] !== null) {
      pair.y -= 1;
      if (typeof pair.vy === "number") pair.vy -= 1;
      return;
    }
  }
}

function liftPendingClear(board) {
  const pending = board.pendingClear;
  if (!pending) return;
  pending.clusters = pending.clusters
    .map((group) => group.map(([c, r]) => [c, r - 1]).filter(([, r]) => r >= 0))
    .filter((group) => group.length > 0);
  if (pending.clusters.length > 0) return;
  // every orb of the clear went over the top: the cascade settles and looks again at the same link
  board.pendingClear = null;
  board.gravityTimer = Math.max(board.gravityTimer || 0, 1);
}

// The count each meter shows; the HUD refreshes every frame, the meter changes only with its count.
const meterShows = new WeakMap();

function updateGarbageUi(board) {
  const meter = el(board === boardP ? "garbageMeterP" : "garbageMeterC");
  if (!meter) return;
  const n = Math.max(0, board.incomingSmall);
  if (meterShows.get(meter) === n) return;
  meterShows.set(meter, n);
  const large = Math.floor(n / SMALL_PER_LARGE);
  const small = n % SMALL_PER_LARGE;
  const count = meter.querySelector(".large-garbage b");
  if (count) count.textContent = String(large);
  meter.querySelectorAll(".small-pips i").forEach((pip, i) => pip.classList.toggle("on", i < small));
  meter.classList.toggle("danger", n >= DANGER_WARNING);
  meter.classList.toggle("waiting", n > 0);
  meter.title =
    n > 0 ? `予告 ${n}個（大${large}＋小${small}）／現在の組が着地し、その連鎖が終わるまで相殺可能` : "予告なし";
}

function showCancel(board, text) {
  const layer = boardVfxLayer(board);
  if (!layer) return;
  const pop = document.createElement("div");
  pop.className = "cancel-pop";
  pop.textContent = text;
  layer.appendChild(pop);
  setTimeout(() => pop.remove(), CANCEL_POP_MS);
}
