// The gameplay tasks: the PARTNER gauge over time, the CPU's skill use, the 3-minute clock and the HUD.

const ALLY_TIME_GAIN_PER_SEC = 1.35;
const ALLY_DEALT_GAIN_PER_SMALL = 0.99;
const ALLY_TAKEN_GAIN_PER_SMALL = 2.16;

function startRuntimeTasks() {}

// Called when a pause ends, with its length: the game stood still, so its clocks move on by as much.
function shiftPausedTime(ms) {}
