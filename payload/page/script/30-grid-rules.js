// Rules of play after a lock: gravity, groups and clears, chains, scores, garbage and the loss test.
// A board that tops out calls the match's handleLose.
/* global COLS, MATCH_N, ROWS, TILE -- 00-constants */
/* global boardC, boardP -- 05-match-state */
/* global getStageConfig -- 10-story-data */
/* global AFTER_CLEAR_MS, Board, CLEAR_BLINK_MS, updateScores -- 20-board */
/* global handleLose -- call-back: 50-match */

const GARBAGE = 6;
const NORMAL_POINTS = 10;
const GARBAGE_POINTS = 3;

// Garbage orbs sent per chain number (index 0 is chain 1); beyond the table each link adds 10.
const GARBAGE_COUNT_TABLE = [3, 5, 8, 12, 17, 23, 30, 38, 48];
const GARBAGE_PAST_TABLE_STEP = 10;

const NEIGHBOURS = [
  [0, -1],
  [0, 1],
  [-1, 0],
  [1, 0],
];

function isCharacterOrb(v) {
  return v !== null && v !== GARBAGE;
}

// Groups of MATCH_N or more side-connected character orbs of one kind, in order of their
// first cell, scanning rows top to bottom and each row left to right.
function findClusters(grid) {
  const seen = [];
  for (let r = 0; r < ROWS; r++) seen.push(new Array(COLS).fill(false));
  const clusters = [];
  for (let r = 0; r < ROWS; r++) {
    for (let c = 0; c < COLS; c++) {
      const v = grid[r][c];
      if (!isCharacterOrb(v) || seen[r][c]) continue;
      const group = [];
      const stack = [[c, r]];
      seen[r][c] = true;
      while (stack.length) {
        const [x, y] = stack.pop();
        group.push([x, y]);
        for (const [dx, dy] of NEIGHBOURS) {
          const nx = x + dx;
          const ny = y + dy;
          if (nx < 0 || nx >= COLS || ny < 0 || ny >= ROWS) continue;
          if (seen[ny][nx] || grid[ny][nx] !== v) continue;
          seen[ny][nx] = true;
          stack.push([nx, ny]);
        }
      }
      if (group.length >= MATCH_N) clusters.push(group);
    }
  }
  return clusters;
}

// Every cell of the groups plus the garbage orbs right beside them, as "column,row" keys.
function buildClearSetWithAdjacentGarbage(grid, clusters) {
  const set = new Set();
  for (const group of clusters) {
    for (const [c, r] of group) {
      set.add(c + "," + r);
      for (const [dx, dy] of NEIGHBOURS) {
        const nx = c + dx;
        const ny = r + dy;
        if (nx < 0 || nx >= COLS || ny < 0 || ny >= ROWS) continue;
        if (grid[ny][nx] === GARBAGE) set.add(nx + "," + ny);
      }
    }
  }
  return set;
}

// One gravity step: every orb with a gap anywhere below it falls one row. Calls moved(c, r)
// for each orb that moved from row r - 1 into row r.
function gravityStepWith(grid, moved) {
  let any = false;
  for (let c = 0; c < COLS; c++) {
    for (let r = ROWS - 1; r >= 1; r--) {
      if (grid[r][c] === null && grid[r - 1][c] !== null) {
        grid[r][c] = grid[r - 1][c];
        grid[r - 1][c] = null;
        if (moved) moved(c, r);
        any = true;
      }
    }
  }
  return any;
}

function applyGravityStep(grid) {
  return gravityStepWith(grid, null);
}

// Lets every orb fall as far as it can: what gravity steps repeated until nothing moves leave,
// done in one pass per column (each column's orbs close up at its bottom, in their order).
function settleAll(grid) {
  for (let c = 0; c < COLS; c++) {
    let to = ROWS - 1;
    for (let r = ROWS - 1; r >= 0; r--) {
      const v = grid[r][c];
      if (v === null) continue;
      if (r !== to) {
        grid[to][c] = v;
        grid[r][c] = null;
      }
      to--;
    }
  }
}

function shuffle(arr) {
  for (let i = arr.length - 1; i >= 1; i--) {
    const j = Math.floor(Math.random() * (i + 1));
    const t = arr[i];
    arr[i] = arr[j];
    arr[j] = t;
  }
  return arr;
}

function getGarbageCount(chain, attackerIsCPU) {
  const base =
    chain <= GARBAGE_COUNT_TABLE.length
      ? GARBAGE_COUNT_TABLE[chain - 1]
      : GARBAGE_COUNT_TABLE[GARBAGE_COUNT_TABLE.length - 1] +
        (chain - GARBAGE_COUNT_TABLE.length) * GARBAGE_PAST_TABLE_STEP;
  let power = 1;
  if (attackerIsCPU) {
    const cpu = getStageConfig().cpu;
    power = (cpu && cpu.attackPower) || 1;
  }
  return Math.max(1, Math.round(base * power)); // halves round up
}

Board.prototype.applyGravityAnimated = function () {
  const offsets = this.cellOffsetY;
  return gravityStepWith(this.grid, (c, r) => {
    offsets[r][c] = (offsets[r - 1][c] || 0) - TILE;
    offsets[r - 1][c] = 0;
  });
};

Board.prototype.startClear = function (chain) {
  const clusters = findClusters(this.grid);
  if (clusters.length === 0) return;
  this.pendingClear = { clusters, timer: CLEAR_BLINK_MS, chain };
};

Board.prototype.applyClear = function () {
  const { clusters, chain } = this.pendingClear;
  const set = buildClearSetWithAdjacentGarbage(this.grid, clusters);
  let normal = 0;
  let garbage = 0;
  for (const key of set) {
    const [c, r] = key.split(",").map(Number);
    const v = this.grid[r][c];
    if (v === null) continue;
    if (v === GARBAGE) garbage++;
    else normal++;
    this.grid[r][c] = null;
    this.cellOffsetY[r][c] = 0;
  }
  this.score += normal * NORMAL_POINTS + garbage * GARBAGE_POINTS;
  updateScores();

  const count = getGarbageCount(chain, this.isCPU);
  if (count > 0) {
    const opponent = this === boardC ? boardP : boardC;
    opponent.corruptRandomPieces(count);
  }

  this.nextChain = chain + 1;
  this.gravityTimer = AFTER_CLEAR_MS;
  this.pendingClear = null;
};

Board.prototype.corruptRandomPieces = function (count) {
  const cells = [];
  for (let r = 0; r < ROWS; r++) {
    for (let c = 0; c < COLS; c++) {
      if (isCharacterOrb(this.grid[r][c])) cells.push([c, r]);
    }
  }
  shuffle(cells);
  const n = Math.min(count, cells.length);
  for (let i = 0; i < n; i++) {
    const [c, r] = cells[i];
    this.grid[r][c] = GARBAGE;
    this.cellOffsetY[r][c] = 0;
  }
};

Board.prototype.checkGameOver = function () {
  if (this.grid[0].some((v) => v !== null)) {
    handleLose(this.isCPU);
    return true;
  }
  return false;
};
