// Cost of one CPU placement search (chooseCpuPlan) in Chromium, at cascade depth 1 to 5, on varied
// mid-game grids. Prints the median and p99 per depth in ms, and at depth 5 the p99 as a ratio to
// its 0.5 ms budget; the search runs inside one frame.
// The grids come from the CPU playing against itself from an empty grid (a share of random
// targets, garbage turned in now and then, cascades played out), snapshot after 8 to 40 pairs.
// The page runs alone, served cross-origin isolated so that performance.now() has fine resolution.
//   node bench/cpu-search.bench.mjs [grids]       (needs build/install: make install-tree)
/* global ROWS, COLS, chooseCpuPlan, cloneGrid, dropY, canPlace, placePiece, settleAll, resolveGridForEval */
import { startGame } from "../drive/game.mjs";
import { PAGE_ONLY } from "../drive/page-alone.mjs";
import { printLoad, quantile } from "./lib/measure.mjs";

const GRIDS = Number(process.argv[2]) || 300;
const REPEATS = 5; // searches per grid and depth
const DEPTHS = [1, 2, 3, 4, 5];
const TARGET_P99_MS = 0.5; // at depth 5

function measure({ grids, repeats, depths }) {
  const pair = () => ({ cells: [Math.floor(Math.random() * 6), Math.floor(Math.random() * 6)] });
  // Mid-game grids: the CPU plays pairs onto one grid; a snapshot every few pairs; a fresh grid
  // when the stack gets near the top.
  const snapshots = [];
  let grid = null;
  let placed = 0;
  while (snapshots.length < grids) {
    if (!grid || placed > 40 || grid[2].some((c) => c !== null)) {
      grid = Array.from({ length: ROWS }, () => new Array(COLS).fill(null));
      placed = 0;
    }
    const p = pair();
    const plan = chooseCpuPlan(grid, p, { style: "chain", depth: 3, mistake: 0.25 });
    const y = dropY(grid, p, plan.x, plan.rot);
    if (canPlace(grid, p, plan.x, y, plan.rot)) placePiece(grid, p, plan.x, y, plan.rot);
    settleAll(grid);
    grid = resolveGridForEval(grid, 20).grid;
    placed++;
    if (placed % 7 === 0) {
      // an attack: a few character orbs turn into garbage
      const cells = [];
      grid.forEach((row, r) => row.forEach((v, c) => v !== null && v !== 6 && cells.push([r, c])));
      for (let i = 0; i < 3 && cells.length; i++) {
        const [r, c] = cells.splice(Math.floor(Math.random() * cells.length), 1)[0];
        grid[r][c] = 6;
      }
    }
    if (placed >= 8 && placed % 2 === 0) snapshots.push(cloneGrid(grid));
  }
  const filled = snapshots.map((g) => g.flat().filter((v) => v !== null).length);
  // warm up every depth before measuring any, so the first one measured does not pay for the JIT
  for (const depth of depths) for (const g of snapshots) chooseCpuPlan(g, pair(), { style: "boss", depth, mistake: 0 });
  // depths take turns, round by round, so a busy moment of the machine does not land on one alone
  const out = {};
  for (const depth of depths) out[depth] = [];
  for (let rep = 0; rep < repeats; rep++) {
    for (const depth of depths) {
      const cfg = { style: "boss", depth, mistake: 0 };
      for (const g of snapshots) {
        const p = pair();
        const t0 = performance.now();
        chooseCpuPlan(g, p, cfg);
        const t1 = performance.now();
        out[depth].push(t1 - t0);
      }
    }
  }
  return { out, filled, isolated: crossOriginIsolated };
}

printLoad();
const game = await startGame();
try {
  const page = await game.open({ seed: 5, clock: false, isolated: true, block: PAGE_ONLY });
  const r = await page.evaluate(measure, { grids: GRIDS, repeats: REPEATS, depths: DEPTHS });
  const filled = r.filled.slice().sort((a, b) => a - b);
  console.log(
    `${GRIDS} grids, ${filled[0]}-${filled[filled.length - 1]} orbs (median ${quantile(filled, 0.5)}), ` +
      `${REPEATS} searches each per depth, style boss${r.isolated ? "" : "; timer not isolated, coarse"}`,
  );
  for (const depth of DEPTHS) {
    const sorted = r.out[depth].slice().sort((a, b) => a - b);
    const p99 = quantile(sorted, 0.99);
    console.log(
      `depth ${depth}  median ${quantile(sorted, 0.5).toFixed(3)} ms  p99 ${p99.toFixed(3)} ms  ` +
        `max ${sorted[sorted.length - 1].toFixed(3)} ms` +
        (depth === 5 ? `  (${(p99 / TARGET_P99_MS).toFixed(2)} of the ${TARGET_P99_MS} ms budget)` : ""),
    );
  }
} finally {
  await game.close();
}
