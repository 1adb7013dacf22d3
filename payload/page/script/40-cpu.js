// The CPU opponent: its per-frame step on the right-hand board and the placement search.
/* global COLS, MATCH_N, ROT_OFFSETS, ROWS -- 00-constants */
/* global getStageConfig -- 10-story-data */
/* global Board, rand -- 20-board */
/* global buildClearSetWithAdjacentGarbage, findClusters, settleAll -- 30-grid-rules */

// The step never acts more often than this, whatever the personality asks.
const CPU_MIN_INTERVAL = 70;
// Share of rotateChance that becomes an extra turn on a step with nothing to correct.
const CPU_EXTRA_TURN_FACTOR = 0.18;
// Every garbage orb that a simulated clear removes is worth this much, in every style.
const CPU_GARBAGE_CLEAR_VALUE = 240;
// The plan when there is none yet.
const CPU_DEFAULT_PLAN = { x: 3, rot: 0 };

// Weight sets of the evaluation, one per CPU style (a table: one style a line).
// prettier-ignore
const CPU_STYLE_WEIGHTS = {
  practice: { clear: 760, chain: 700, potential: 36, adjacency: 36, height: 38, sumHeight: 10, bump: 18, holes: 80, danger: 230, center: 5 },
  speed: { clear: 1150, chain: 900, potential: 32, adjacency: 34, height: 34, sumHeight: 9, bump: 16, holes: 70, danger: 210, center: 7 },
  harass: { clear: 1350, chain: 1000, potential: 38, adjacency: 38, height: 40, sumHeight: 10, bump: 18, holes: 76, danger: 225, center: 6 },
  balance: { clear: 980, chain: 1200, potential: 48, adjacency: 42, height: 42, sumHeight: 12, bump: 22, holes: 90, danger: 260, center: 6 },
  chain: { clear: 940, chain: 2100, potential: 88, adjacency: 60, height: 42, sumHeight: 12, bump: 22, holes: 88, danger: 260, center: 6 },
  guard: { clear: 900, chain: 1650, potential: 64, adjacency: 50, height: 72, sumHeight: 18, bump: 34, holes: 140, danger: 460, center: 8 },
  boss: { clear: 1280, chain: 2600, potential: 105, adjacency: 70, height: 70, sumHeight: 18, bump: 34, holes: 150, danger: 500, center: 9 },
};

// Points for a same-kind group on the evaluated grid, by its size (1, 2, 3, 4 or more).
const CPU_POTENTIAL_POINTS = [0, 0, 2, 7, 12];

function styleWeights(style) {
  return Object.prototype.hasOwnProperty.call(CPU_STYLE_WEIGHTS, style)
    ? CPU_STYLE_WEIGHTS[style]
    : CPU_STYLE_WEIGHTS.balance;
}

function cloneGrid(grid) {
  return grid.map((row) => row.slice());
}

function offset(rot, i) {
  return i === 0 ? [0, 0] : ROT_OFFSETS[((rot % 4) + 4) % 4].slice();
}

// Whether the pair fits with its pivot at (ax, ay) and the given rotation; cells above the field are free.
function canPlace(grid, piece, ax, ay, rot) {
  const [dx, dy] = ROT_OFFSETS[((rot % 4) + 4) % 4];
  return cpuCellFree(grid, ax, ay) && cpuCellFree(grid, ax + dx, ay + dy);
}

function cpuCellFree(grid, x, y) {
  return x >= 0 && x < COLS && y < ROWS && (y < 0 || grid[y][x] == null);
}

// The row where a pair dropped straight down from row -1 comes to rest.
function dropY(grid, piece, x, rot) {
  let y = -1;
  while (canPlace(grid, piece, x, y + 1, rot)) y++;
  return y;
}

// Writes both orbs of the pair into the grid; a cell above the field is left out.
function placePiece(grid, piece, x, y, rot) {
  const [dx, dy] = ROT_OFFSETS[((rot % 4) + 4) % 4];
  if (y >= 0) grid[y][x] = piece.cells[0];
  if (y + dy >= 0) grid[y + dy][x + dx] = piece.cells[1];
}

// Per column: 12 minus the row of its topmost orb, 0 when empty.
function columnHeights(grid) {
  const heights = [];
  for (let x = 0; x < COLS; x++) {
    let h = 0;
    for (let y = 0; y < ROWS; y++) {
      if (grid[y][x] != null) {
        h = ROWS - y;
        break;
      }
    }
    heights.push(h);
  }
  return heights;
}

// Empty cells below the topmost orb of each column.
function countHoles(grid) {
  let holes = 0;
  for (let x = 0; x < COLS; x++) {
    let seen = false;
    for (let y = 0; y < ROWS; y++) {
      if (grid[y][x] != null) seen = true;
      else if (seen) holes++;
    }
  }
  return holes;
}

// Same-kind character orbs side by side: one point for a match to the right, one for a match below.
function sameAdjacency(grid) {
  let n = 0;
  for (let y = 0; y < ROWS; y++) {
    for (let x = 0; x < COLS; x++) {
      const v = grid[y][x];
      if (v == null || v === 6) continue;
      if (x + 1 < COLS && grid[y][x + 1] === v) n++;
      if (y + 1 < ROWS && grid[y + 1][x] === v) n++;
    }
  }
  return n;
}

// Calls fn(size) for every 4-connected group of one kind of character orb (garbage never groups).
// The search evaluates many grids per frame, so this works on shared flat scratch arrays.
const CPU_FILL_SEEN = new Uint8Array(ROWS * COLS);
const CPU_FILL_STACK = new Int32Array(ROWS * COLS);
function forEachGroupSize(grid, fn) {
  CPU_FILL_SEEN.fill(0);
  for (let start = 0; start < ROWS * COLS; start++) {
    const v = grid[(start / COLS) | 0][start % COLS];
    if (v == null || v === 6 || CPU_FILL_SEEN[start]) continue;
    CPU_FILL_SEEN[start] = 1;
    CPU_FILL_STACK[0] = start;
    let top = 1;
    let size = 0;
    while (top > 0) {
      const i = CPU_FILL_STACK[--top];
      const x = i % COLS;
      const y = (i / COLS) | 0;
      size++;
      if (x > 0 && !CPU_FILL_SEEN[i - 1] && grid[y][x - 1] === v)
        ((CPU_FILL_SEEN[i - 1] = 1), (CPU_FILL_STACK[top++] = i - 1));
      if (x < COLS - 1 && !CPU_FILL_SEEN[i + 1] && grid[y][x + 1] === v)
        ((CPU_FILL_SEEN[i + 1] = 1), (CPU_FILL_STACK[top++] = i + 1));
      if (y > 0 && !CPU_FILL_SEEN[i - COLS] && grid[y - 1][x] === v)
        ((CPU_FILL_SEEN[i - COLS] = 1), (CPU_FILL_STACK[top++] = i - COLS));
      if (y < ROWS - 1 && !CPU_FILL_SEEN[i + COLS] && grid[y + 1][x] === v)
        ((CPU_FILL_SEEN[i + COLS] = 1), (CPU_FILL_STACK[top++] = i + COLS));
    }
    fn(size);
  }
}

// Points for every 4-connected group of one kind of character orb, whatever its size.
function potentialGroups(grid) {
  let points = 0;
  forEachGroupSize(grid, (size) => {
    points += CPU_POTENTIAL_POINTS[Math.min(size, 4)];
  });
  return points;
}

// The points of potentialGroups, or -1 when a group is large enough to clear: one group search
// serves as the cascade's cheap test before the full one and, for the grid the cascade leaves,
// as its evaluation's count.
function potentialUnlessClearing(grid) {
  let points = 0;
  let clearing = false;
  forEachGroupSize(grid, (size) => {
    if (size >= MATCH_N) clearing = true;
    points += CPU_POTENTIAL_POINTS[Math.min(size, 4)];
  });
  return clearing ? -1 : points;
}

// Plays out up to `depth` clears of the cascade on a copy of the grid. `potential` is the left
// grid's potentialGroups when the cascade stopped for want of a group to clear, else -1.
function resolveGridForEval(sourceGrid, depth) {
  const grid = cloneGrid(sourceGrid);
  let chains = 0;
  let clearedNormal = 0;
  let clearedGarbage = 0;
  let potential = -1;
  for (let i = 0; i < depth; i++) {
    potential = potentialUnlessClearing(grid);
    if (potential >= 0) break;
    const clusters = findClusters(grid);
    if (!clusters.length) break;
    chains++;
    for (const key of buildClearSetWithAdjacentGarbage(grid, clusters)) {
      const [x, y] = key.split(",").map(Number);
      const v = grid[y][x];
      if (v == null) continue;
      if (v === 6) clearedGarbage++;
      else clearedNormal++;
      grid[y][x] = null;
    }
    settleAll(grid);
  }
  return { grid, chains, clearedNormal, clearedGarbage, potential };
}

// Scores one settled grid for the given CPU personality.
function evaluateGridAdvanced(grid, cfg) {
  const c = cfg || {};
  const depth = c.depth || 1;
  const w = styleWeights(c.style);
  const sim = resolveGridForEval(grid, depth);
  const g = sim.grid;
  const heights = columnHeights(g);
  let maxH = 0;
  let sumH = 0;
  let bump = 0;
  for (let x = 0; x < COLS; x++) {
    maxH = Math.max(maxH, heights[x]);
    sumH += heights[x];
    if (x + 1 < COLS) bump += Math.abs(heights[x] - heights[x + 1]);
  }
  let danger = 0;
  for (let y = 0; y < 3; y++) {
    for (let x = 0; x < COLS; x++) if (g[y][x] != null) danger++;
  }
  return (
    sim.clearedNormal * w.clear +
    sim.clearedGarbage * CPU_GARBAGE_CLEAR_VALUE +
    sim.chains * w.chain +
    (sim.potential >= 0 ? sim.potential : potentialGroups(g)) * w.potential +
    sameAdjacency(g) * w.adjacency -
    maxH * w.height -
    sumH * w.sumHeight -
    bump * w.bump -
    countHoles(g) * w.holes -
    danger * w.danger
  );
}

// Whether a pair resting with its pivot at (x, y) keeps an orb above the field; such a lock loses.
function leavesOrbAbove(x, y, rot) {
  return y < 0 || y + ROT_OFFSETS[((rot % 4) + 4) % 4][1] < 0;
}

// Picks the target column and rotation for a new pair: every straight drop, scored; or, by mistake, a random one.
// A drop that leaves an orb above the field ranks below every drop that fits inside it, whatever their scores.
function chooseCpuPlan(grid, piece, cfg) {
  const c = cfg || {};
  if (Math.random() < (c.mistake || 0)) return { x: rand(COLS), rot: rand(4) };
  const w = styleWeights(c.style);
  let best = { x: CPU_DEFAULT_PLAN.x, rot: CPU_DEFAULT_PLAN.rot, score: -Infinity, above: true };
  for (let rot = 0; rot < 4; rot++) {
    for (let x = -1; x <= COLS; x++) {
      const y = dropY(grid, piece, x, rot);
      if (!canPlace(grid, piece, x, y, rot)) continue;
      const above = leavesOrbAbove(x, y, rot);
      if (above && !best.above) continue;
      const g = cloneGrid(grid);
      placePiece(g, piece, x, y, rot);
      settleAll(g);
      const score = evaluateGridAdvanced(g, c) + (6 - Math.abs(x - 2.5)) * w.center + 5 * Math.random();
      if (score > best.score || (best.above && !above)) best = { x, rot, score, above };
    }
  }
  return { x: best.x, rot: best.rot, score: best.score };
}

// One CPU step: at most one corrective turn or sideways move per interval, else a random turn and soft drop.
Board.prototype.cpuAI = function (dt) {
  const piece = this.active;
  if (!piece) return;
  const cfg = (getStageConfig() || {}).cpu || {};
  this.cpuTimer -= dt;
  if (this.cpuTimer > 0) return;
  this.cpuTimer = Math.max(CPU_MIN_INTERVAL, Number(cfg.moveInterval) || 0);

  if (this.cpuPlanId !== piece.id) {
    this.cpuPlan = chooseCpuPlan(this.grid, piece, cfg);
    this.cpuPlanId = piece.id;
  }
  const plan = this.cpuPlan || CPU_DEFAULT_PLAN;

  if (piece.rot !== plan.rot && this.tryRotate(1)) return;
  if (piece.x < plan.x && this.canMove(piece.x + 1, piece.y, piece)) {
    piece.x += 1;
    return;
  }
  if (piece.x > plan.x && this.canMove(piece.x - 1, piece.y, piece)) {
    piece.x -= 1;
    return;
  }
  if (Math.random() < CPU_EXTRA_TURN_FACTOR * (cfg.rotateChance || 0)) this.tryRotate(1);
  if (Math.random() < (cfg.softDropChance || 0) && this.canMove(piece.x, piece.y + 1, piece)) piece.y += 1;
};
