// Cost of one frame of both boards, update + draw, in Chromium, on busy boards mid-cascade.
// Prints the median and p99 over many frames in ms and as a share of a 60 Hz frame (16.7 ms), and
// the p99 as a ratio to the 1.5 ms budget of a frame:
//   "script": the four calls as the frame loop makes them (canvas work may be deferred);
//   "raster": the same plus reading one pixel back from each canvas, which forces the canvases
//             to finish drawing inside the measured time (an upper bound).
// The page runs alone (the upgrade layer and the game's own scripts are not loaded), served
// cross-origin isolated so that performance.now() has fine resolution.
//   node bench/frame.bench.mjs [frames]       (needs build/install: make install-tree)
/* global boardP, boardC, COLS, ICONS, images, gameStarted:writable, transitioning:writable */
/* global dialogActive:writable, handleLose:writable */
import { startGame, VIEWPORTS } from "../tests/browser/lib/harness.mjs";
import { openIsolatedPage, printLoad, quantile } from "./lib/page.mjs";

const FRAMES = Number(process.argv[2]) || 3000;
const WARMUP = 200;
const FRAME_MS = 1000 / 60;
const BUDGET_P99_MS = 1.5;

// Eight full rows under a few floating orbs: six groups of four clear at once, garbage beside
// them goes too, and what stood above falls and settles; restarted every 1.5 s.
const BUSY = [
  "......",
  "......",
  "5.4.3.",
  "......",
  "001122",
  "001122",
  "334455",
  "334455",
  "0G1G2G",
  "G3G4G5",
  "123450",
  "234501",
];

function measure({ frames, warmup, frameMs, rows, raster }) {
  const boards = [boardP, boardC];
  const toCell = (ch) => (ch === "." ? null : ch === "G" ? 6 : Number(ch));
  const restart = () => {
    for (const b of boards) {
      b.grid = rows.map((row) => [...row].map(toCell));
      b.cellOffsetY = rows.map(() => new Array(COLS).fill(0));
      b.pendingClear = null;
      b.gravityTimer = 1; // as just after a lock
      b.nextChain = 1;
      b.dropCounter = 0;
    }
  };
  const kept = [gameStarted, transitioning, dialogActive, handleLose];
  gameStarted = true;
  transitioning = false;
  dialogActive = false;
  handleLose = () => {};
  const times = [];
  let clearing = 0;
  let settling = 0;
  try {
    restart();
    for (let i = 0; i < warmup + frames; i++) {
      if (i % 90 === 0) restart(); // keep the boards mid-cascade: 1.5 s of settling and clearing
      const t0 = performance.now();
      boardP.update(frameMs);
      boardC.update(frameMs);
      boardP.draw();
      boardC.draw();
      if (raster) {
        boardP.ctx.getImageData(0, 0, 1, 1);
        boardC.ctx.getImageData(0, 0, 1, 1);
      }
      const t1 = performance.now();
      if (i >= warmup) {
        times.push(t1 - t0);
        if (boardP.pendingClear) clearing++;
        else if (boardP.gravityTimer > 0) settling++;
      }
    }
  } finally {
    [gameStarted, transitioning, dialogActive, handleLose] = kept;
  }
  return { times, clearing, settling, isolated: crossOriginIsolated, canvas: [boardP.cvs.width, boardP.cvs.height] };
}

const fmt = (ms) => `${ms.toFixed(3)} ms (${((ms / FRAME_MS) * 100).toFixed(1)} %)`;

printLoad();
const game = await startGame();
try {
  for (const device of ["desktop", "phonePortrait"]) {
    const page = await openIsolatedPage(game, { device, seed: 7 });
    // Let the orb pictures finish loading so that draw does its full work.
    await page.waitForFunction(() => images.filter(Boolean).length === ICONS.length, null, { timeout: 5000 });
    const dpr = VIEWPORTS[device].deviceScaleFactor || 1;
    for (const raster of [false, true]) {
      const r = await page.evaluate(measure, { frames: FRAMES, warmup: WARMUP, frameMs: FRAME_MS, rows: BUSY, raster });
      const sorted = r.times.slice().sort((a, b) => a - b);
      const p99 = quantile(sorted, 0.99);
      console.log(
        `${device.padEnd(13)} ${raster ? "raster" : "script"}  median ${fmt(quantile(sorted, 0.5))}  ` +
          `p99 ${p99.toFixed(3)} ms (${((p99 / FRAME_MS) * 100).toFixed(1)} %; ${(p99 / BUDGET_P99_MS).toFixed(2)} of ` +
          `${BUDGET_P99_MS} ms)  ` +
          `max ${sorted[sorted.length - 1].toFixed(3)} ms  ` +
          `[${FRAMES} frames: ${r.clearing} clearing, ${r.settling} settling; canvas ${r.canvas.join("x")} at dpr ${dpr}` +
          `${r.isolated ? "" : "; timer not isolated, coarse"}]`,
      );
    }
  }
} finally {
  await game.close();
}
