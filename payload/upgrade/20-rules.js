// The page's rules changed for the full game: CPU levels scale the stage's CPU, a board loses only
// when a pair locks above the field, status effects hold back movement, turns, falling and the
// CPU's steps, and chains score a bonus and show their effect.
/* global bgm, boardC, boardP, COLS, FALL_INIT, gameStarted, getStageConfig, handleLose, transitioning, updateScores
   -- the page */
/* global currentMode, isActiveUntil, isPlainRecord, numberOr, ownEntry, paused, safeCopy, setBoardFields, settings
   -- 10-state */
/* global clamp -- 12-page-kit */
/* global triggerChainVfx -- 14-effects-sound */
/* global storyStageConfig -- 16-story-interface */

// CPU strength by level: factors on the stage CPU's record.
const CPU_LEVELS = {
  1: { name: "やさしい", interval: 1.42, mistake: 0.2, fall: 1.18, depth: -1, power: 0.8 },
  2: { name: "ふつう弱め", interval: 1.18, mistake: 0.1, fall: 1.08, depth: 0, power: 0.9 },
  3: { name: "ふつう", interval: 1.0, mistake: 0, fall: 1.0, depth: 0, power: 1.0 },
  4: { name: "つよい", interval: 0.82, mistake: -0.055, fall: 0.93, depth: 1, power: 1.1 },
  5: { name: "てんかい級", interval: 0.68, mistake: -0.1, fall: 0.86, depth: 1, power: 1.22 },
};
const DEFAULT_CPU_LEVEL = 3;

const STYLE_LABELS = {
  practice: "練習型",
  speed: "速攻型",
  harass: "妨害型",
  balance: "万能型",
  chain: "連鎖型",
  guard: "守備型",
  boss: "ボス型",
};

// Limits of the scaled CPU record, and the values a stage record without them starts from.
const CPU_SCALE = {
  moveInterval: { base: 300, min: 70, max: 720 },
  mistake: { base: 0, min: 0.005, max: 0.62 },
  fallSpeed: { base: 0.3, min: 0.15, max: 0.52 },
  depth: { base: 1, min: 1, max: 5 },
  attackPower: { base: 1, min: 0.6, max: 2.25 },
};

// Chain bonus points: per link past the first, and again per link past the second.
const CHAIN_BONUS_2 = 90;
const CHAIN_BONUS_3 = 55;

// How much faster a board under the speed effect falls, unless the skill gave its own factor.
const SPEED_FACTOR_DEFAULT = 1.85;

function cpuLevelRow(level = settings.cpuLevel) {
  return ownEntry(CPU_LEVELS, level) || CPU_LEVELS[DEFAULT_CPU_LEVEL];
}

// getStageConfig: the stage record with its CPU scaled by the level; in story mode the story
// script's record first, else the page's.
function scaledStageConfig(below) {
  let base = currentMode().story ? storyStageConfig() : null;
  if (!base) base = below();
  const record = safeCopy(base);
  const src = isPlainRecord(record.cpu) ? record.cpu : {};
  const row = cpuLevelRow();
  const cpu = safeCopy(src);
  const from = (field) => numberOr(src[field], CPU_SCALE[field].base);
  const lim = (field, v) => clamp(v, CPU_SCALE[field].min, CPU_SCALE[field].max);
  cpu.moveInterval = Math.round(lim("moveInterval", from("moveInterval") * row.interval));
  cpu.mistake = lim("mistake", (Number(src.mistake) || 0) + row.mistake);
  cpu.fallSpeed = lim("fallSpeed", from("fallSpeed") * row.fall);
  cpu.depth = lim("depth", from("depth") + row.depth);
  cpu.attackPower = lim("attackPower", from("attackPower") * row.power);
  record.cpu = cpu;
  return record;
}

// The music volume handed to the page: always a finite number in 0-1.
function musicVolume(volume) {
  const v = Number(volume) * Number(settings.bgmVol);
  return Number.isFinite(v) ? clamp(v, 0, 1) : 0;
}

// playLoop: the music at the music volume setting.
function scaledPlayLoop(below, src, volume) {
  const v = musicVolume(volume);
  below(src, v);
  if (bgm) {
    try {
      bgm.volume = v;
    } catch {}
  }
}

function isFrozen(board) {
  return isActiveUntil(board.freezeUntil);
}

// Whether either orb of the pair lies above the field where it stands now.
function pairAboveField(board, pair) {
  for (let i = 0; i < 2; i++) if (pair.y + board.pieceOffset(pair.rot, i)[1] < 0) return true;
  return false;
}

function chainBonus(chain) {
  return Math.max(0, chain - 1) * CHAIN_BONUS_2 + Math.max(0, chain - 2) * CHAIN_BONUS_3;
}

function getChainModifier(board) {
  return isActiveUntil(board.chainBuffUntil) ? board.chainBuffValue : 0;
}

// getGarbageCount: the page's own garbage never flies; the exchange sizes and sends every attack.
function noPageGarbage() {
  return 0;
}

// Board reset: the fall speed of the mode, and the layer's fields of a new match.
function resetForMode(below) {
  below.call(this);
  const fall = currentMode().rightFall;
  if (this === boardP) this.fallSpeed = FALL_INIT;
  else if (this === boardC && fall === "player") this.fallSpeed = FALL_INIT;
  else if (this === boardC && fall === "stage") this.fallSpeed = getStageConfig().cpu.fallSpeed;
  setBoardFields(this, false);
}

// Board lock: a pair locked with an orb above the field loses the match; a lock of the warning's
// grace pair lets the warning land once its cascade ends.
function fixPieceWithLoss(below) {
  const pair = this.active;
  const id = pair ? pair.id : null;
  const above = pair ? pairAboveField(this, pair) : false;
  below.call(this);
  if (above && gameStarted && !transitioning) {
    handleLose(this.isCPU);
    return;
  }
  if (this.incomingSmall > 0 && id !== null && id === this.garbageGracePieceId) {
    this.garbageGraceLocked = true;
  }
}

// Board check: an orb in the top row no longer loses; only a lock above the field does.
function noTopRowLoss() {
  return false;
}

// Board move test: a wall closes the outer columns.
function canMoveByWalls(below, ax, ay, piece) {
  if (!below.call(this, ax, ay, piece)) return false;
  if (isActiveUntil(this.wallUntil) && !droppingIntoField(this, ax, ay, piece)) {
    for (let i = 0; i < 2; i++) {
      const col = ax + this.pieceOffset(piece.rot, i)[0];
      if (col === 0 || col === COLS - 1) return false;
    }
  }
  return true;
}

// A pair with a cell still above the field may fall straight on past a wall: locked up there it
// would end the match at once, whatever the board holds. Inside the field the wall holds it.
function droppingIntoField(board, ax, ay, piece) {
  if (ax !== piece.x || ay !== piece.y + 1) return false;
  for (let i = 0; i < 2; i++) if (piece.y + board.pieceOffset(piece.rot, i)[1] < 0) return true;
  return false;
}

// Board turn: none while frozen or sealed.
function rotateUnlessSealed(below, dir) {
  if (isFrozen(this) || isActiveUntil(this.rotationSealUntil)) return false;
  return below.call(this, dir);
}

// Board clear start: a cascade that is over sends attacks again.
function startClearWithSkills(below, chain) {
  below.call(this, chain);
  if (!this.pendingClear && this.suppressSkillAttack) this.suppressSkillAttack = false;
}

// Board frame: none for a board out of play, paused or frozen; under the speed effect the pair
// falls faster for the frame.
function updateWithEffects(below, dt) {
  if (!this.enabled || paused) return;
  if (isFrozen(this)) return;
  if (!isActiveUntil(this.speedUntil)) {
    below.call(this, dt);
    return;
  }
  const saved = this.fallSpeed;
  const fast = saved / Math.max(1, this.speedFactor || SPEED_FACTOR_DEFAULT);
  this.fallSpeed = fast;
  try {
    below.call(this, dt);
  } finally {
    // a reset inside the frame has set a speed of its own; keep that one
    if (this.fallSpeed === fast) this.fallSpeed = saved;
  }
}

// Board CPU step: only the right board's CPU, and its moves and turns reversed by the effects.
function cpuStepWithEffects(below, dt) {
  if (this !== boardC || this.controlMode !== "cpu" || paused || isFrozen(this)) return;
  const before = this.active;
  const x0 = before ? before.x : 0;
  const rot0 = before ? before.rot : 0;
  below.call(this, dt);
  const pair = this.active;
  if (!pair || pair !== before) return;
  const turned = pair.rot !== rot0;
  // a column change that came with a turn is the turn's kick, which stays
  if (!turned && pair.x !== x0 && isActiveUntil(this.reverseMoveUntil)) {
    const d = pair.x - x0;
    pair.x = x0;
    if (this.canMove(x0 - d, pair.y, pair)) pair.x = x0 - d;
  }
  if (turned && isActiveUntil(this.reverseRotateUntil)) {
    const clockwise = (pair.rot - rot0 + 4) % 4 === 1;
    pair.rot = rot0;
    this.tryRotate(clockwise ? -1 : 1);
  }
}

// Board clear: the chain bonus and the chain effect of each link.
function applyClearWithBonus(below) {
  const pending = this.pendingClear;
  const chain = pending ? pending.chain : 0;
  // The link is counted as it was when it began to blink: a skill that empties its orbs meanwhile
  // takes nothing from the chain (the page's clear skips the cells already empty).
  const normal = pending ? pending.clusters.reduce((n, group) => n + group.length, 0) : 0;
  below.call(this);
  if (!pending) return;
  const effective = Math.max(0, chain + getChainModifier(this));
  const bonus = chainBonus(chain);
  if (bonus > 0) {
    this.score += bonus;
    updateScores();
  }
  triggerChainVfx(this, effective, normal, chain);
}
