// The gameplay tasks: the PARTNER gauge over time, the CPU's skill use, the 3-minute clock and the
// skill HUD. Each runs on its own schedule, apart from the boards' frames and from each other, and
// each is guarded: its first error is logged once under its tag and it keeps running.
// Calls back into the modes when the 3-minute clock runs out (the run's result).
/* global boardC, boardP, dialogActive, gameStarted:writable, transitioning:writable -- the page */
/* global allyGaugeLastTick:writable, currentMode, isVsCpu, paused, resultOpen, soloTimeLeft:writable,
   soloTimerLastTick:writable -- 10-state */
/* global clamp, formatTime, logFirstError, setText -- 12-page-kit */
/* global GAUGE_FULL -- 25-exchange */
/* global activateAllySkill, activateMainSkill, characterAt, endStatusEffects, skillOf, STATUS_EFFECTS, updateSkillUi
   -- 30-skills */
/* global showSoloResult -- call-back: 40-modes */

// Gauge points per second of play.
const ALLY_TIME_GAIN_PER_SEC = 1.35;

// The tasks: how often each runs (ms; the HUD runs every frame), its console tag and its once-flag.
const RUNTIME_TASKS = {
  gauge: { every: 100, tag: "[Orvel PARTNER GAUGE]", flag: "__orvelGaugeRuntimeErrorShown" },
  cpuSkill: { every: 180, tag: "[Orvel CPU SKILL AI]", flag: "__orvelCpuSkillRuntimeErrorShown" },
  soloTimer: { every: 100, tag: "[Orvel 3MIN TIMER]", flag: "__orvelSoloTimerRuntimeErrorShown" },
  hud: { tag: "[Orvel GAMEPLAY HUD]", flag: "__orvelGameplayHudErrorShown" },
};

// The most time one tick may count: a runtime that runs the timers rarely slows the game's clocks
// instead of making them jump.
const GAUGE_MAX_STEP_MS = 250;
const SOLO_TIMER_MAX_STEP_MS = 500;

// The CPU's MAIN skill: when one that only helps its own board fires anyway, and the waits
// between attempts.
const CPU_SELF_HELP_DEADLINE_MS = 35000;
const CPU_MAIN_RETRY_MS = 2500;
const CPU_MAIN_WAIT_MS = 1800;

// Runs one task's work; its first error goes to the console once, later ones are swallowed.
function runGuarded(task, work) {
  try {
    work();
  } catch (error) {
    logFirstError(task.flag, task.tag, error);
  }
}

function matchInPlay() {
  return gameStarted && !transitioning && !paused && !dialogActive;
}

function allyGaugeRuntimeTick() {
  runGuarded(RUNTIME_TASKS.gauge, () => {
    const now = performance.now();
    const dt = clamp(now - allyGaugeLastTick, 0, GAUGE_MAX_STEP_MS);
    allyGaugeLastTick = now;
    if (!matchInPlay() || resultOpen) return;
    const gain = (dt / 1000) * ALLY_TIME_GAIN_PER_SEC;
    for (const board of [boardP, boardC]) {
      if (board.enabled) board.allyGauge = clamp(board.allyGauge + gain, 0, GAUGE_FULL);
    }
  });
}

function cpuSkillRuntimeTick() {
  runGuarded(RUNTIME_TASKS.cpuSkill, () => cpuSkillAi(performance.now()));
}

// The CPU's decision at time ts: its PARTNER skill as soon as the gauge is full; its MAIN skill
// once due, except that a skill that only helps its own board waits for something to clear.
function cpuSkillAi(ts) {
  if (!isVsCpu()) return;
  if (!boardC.enabled || boardC.controlMode !== "cpu" || !matchInPlay()) return;
  if (boardC.allyGauge >= GAUGE_FULL) activateAllySkill(boardC);
  const due = boardC.cpuMainDue;
  if (boardC.mainSkillUsed || !due || ts < due) return;
  const firesWhen = skillOf(characterAt(boardC.mainCharIndex).id, "main").cpuFiresWhen;
  const late = ts - boardC.matchStartTs > CPU_SELF_HELP_DEADLINE_MS;
  if (!firesWhen || late || firesWhen(boardC)) {
    if (!activateMainSkill(boardC)) boardC.cpuMainDue = ts + CPU_MAIN_RETRY_MS;
  } else {
    boardC.cpuMainDue = ts + CPU_MAIN_WAIT_MS;
  }
}

function soloTimerRuntimeTick() {
  runGuarded(RUNTIME_TASKS.soloTimer, () => {
    const now = performance.now();
    const elapsed = clamp(now - soloTimerLastTick, 0, SOLO_TIMER_MAX_STEP_MS);
    soloTimerLastTick = now;
    if (!currentMode().clockMs || !matchInPlay() || resultOpen) return;
    soloTimeLeft = Math.max(0, (Number(soloTimeLeft) || 0) - elapsed);
    setText("soloTimer", formatTime(soloTimeLeft));
    if (soloTimeLeft > 0) return;
    soloTimeLeft = 0;
    gameStarted = false;
    transitioning = true;
    showSoloResult();
  });
}

// The next frame is asked for first, so that no error can end the loop. The frame a match is seen
// to have ended, its effects end with it, and the HUD shows none over what follows.
let hudInPlay = false;
function gameplayHudLoop() {
  requestAnimationFrame(gameplayHudLoop);
  runGuarded(RUNTIME_TASKS.hud, () => {
    const inPlay = gameStarted && !transitioning;
    if (inPlay) updateSkillUi();
    else if (hudInPlay) endStatusEffects();
    hudInPlay = inPlay;
  });
}

// Started once at load; the tasks run for the life of the page.
function startRuntimeTasks() {
  setInterval(allyGaugeRuntimeTick, RUNTIME_TASKS.gauge.every);
  setInterval(cpuSkillRuntimeTick, RUNTIME_TASKS.cpuSkill.every);
  setInterval(soloTimerRuntimeTick, RUNTIME_TASKS.soloTimer.every);
  requestAnimationFrame(gameplayHudLoop);
}

// Called when a pause ends, with its length: the game stood still, so its clocks move on by as
// much. Every effect that was running when the pause began keeps the time it had left, and the
// match's start and the CPU's MAIN due time move with them; effects that had ended stay ended.
function shiftPausedTime(ms) {
  const length = Number(ms);
  if (!Number.isFinite(length) || length <= 0) return;
  const pauseStart = performance.now() - length;
  for (const board of [boardP, boardC]) {
    for (const effect of STATUS_EFFECTS) {
      const until = board[effect.until];
      if (until > pauseStart) board[effect.until] = until + length;
    }
    if (board.cpuMainDue > 0) board.cpuMainDue += length;
    board.matchStartTs += length;
  }
}
