// Cost of one frame of the game while both boards play out a 9-link chain with every effect of
// the upgrade layer on, at desktop size and on a phone in portrait (device pixel ratio 2). Prints
// the median and p99 over the frames of the chains in ms, and the p99 as a ratio to the frame's
// 1.5 ms budget. Under each figure, on Linux, how long the page's main thread ran meanwhile and
// how long it waited, runnable, for a core: frames are timed by the clock, so a frame during
// which the thread was made to wait (the browser's compositing and raster threads want cores
// too) counts the wait.
//
// The whole game runs (page, upgrade layer, the sandbox's stand-ins for the game's own files) in
// a free battle against the CPU started from the title menu, on the real clock at the display's
// frame rate, served cross-origin isolated so that performance.now() has fine resolution.
// One frame is every animation-frame callback of one frame, timed in the page from the start of
// the first to the end of the last: both boards' update (clears, chain bonus, the garbage
// exchange, effect elements and sounds of each clear) and draw, the HUD refresh, the gamepad
// poll. Timers that run between frames (effects taken off, the gauge's tick) are not in it.
// The figures:
//   "script":   the callbacks as they run (the canvases' raster and the page's style and layout
//               come after the frame and are not counted);
//   "rendered": the same plus, at the end of the frame, the page's style and layout and the raster
//               of the six canvases forced inside the measured time (an upper bound);
//   "thread":   the callbacks again, in a run traced by the browser, as the main thread's own
//               running time in them (the trace's thread time): the frame's work without the waits
//               for a core that the clock counts (tracing itself adds a little);
//   "own core": "script" again with the page's main thread given a core of its own and every other
//               thread of the browser kept off it (Linux), as on a machine with cores to spare:
//               on two cores the browser's compositing and raster threads otherwise share the main
//               thread's core, and a frame timed by the clock counts its waits for it.
// The chain: the grid below on both boards, restarted as after a lock, the pairs back at their
// spawn, once both chains and their garbage exchange are over and 30 frames have passed; only
// frames from a restart to the end of both chains are counted. The CPU fires no skill (its MAIN
// skill's due time is cleared and both gauges emptied at each restart), so every chain is the
// same 9 links. Each clear plays its sound file (the sandbox's stand-ins).
//   node bench/chain-frame.bench.mjs [frames per figure]   (needs build/install: make install-tree)
/* global boardP, boardC, COLS, ICONS, images, gameStarted */
import { startGame, VIEWPORTS } from "../drive/game.mjs";
import { installHelpers } from "../drive/boards.mjs";
import {
  printLoad,
  quantile,
  watchMainThread,
  mainThreadLine,
  frameClock,
  tracedFrames,
  withOwnCore,
} from "./lib/measure.mjs";

const FRAMES = Number(process.argv[2]) || 1800;
const BUDGET_P99_MS = 1.5;
const AFTER_CHAIN_FRAMES = 30; // falling frames between the end of both chains and the restart
const MAX_SECONDS = 240; // a figure ends after this long whatever it has gathered

// Clears as a 9-link chain and leaves the grid empty: each link's group of four falls into
// place when the one before it clears.
const CHAIN9 = [
  "......",
  "4.....",
  "3.....",
  "0..3..",
  "0..3..",
  "3..3..",
  "35.2..",
  "30.2..",
  "20.33.",
  "242323",
  "245434",
  "245544",
];

// Plays chains on both boards until `frames` frames of chains are counted; returns the links of
// each chain seen.
function startChains({ rows, frames, render, afterChain, maxSeconds }) {
  const f = window.__frames;
  const boards = [boardP, boardC];
  f.times = [];
  // the page's style and layout and the six canvases' raster, inside the frame
  f.force = render
    ? () => {
        void document.body.getBoundingClientRect();
        for (const b of boards) {
          for (const ctx of [b.ctx, b.next1, b.next2]) if (ctx) ctx.getImageData(0, 0, 1, 1);
        }
      }
    : null;
  const links = [];
  let runLinks = [0, 0];
  let idle = afterChain; // frames since both chains ended; -1 while they run
  const deadline = performance.now() + maxSeconds * 1000;
  const busy = (b) => b.pendingClear || b.gravityTimer > 0 || b.chainAttackPending;
  const restart = () => {
    for (const b of boards) {
      window.fx.setGrid(b, rows);
      Object.assign(b.active, { x: 3, y: -1, vx: 3, vy: -1, rot: 0 });
      b.pendingClear = null;
      b.nextChain = 1;
      b.gravityTimer = 1; // as just after a lock
      b.dropCounter = 0;
      b.allyGauge = 0;
    }
    boardC.cpuMainDue = 0; // never
    runLinks = [0, 0];
    idle = -1;
  };
  return new Promise((done) => {
    f.restart = () => {
      boards.forEach((b, i) => {
        if (b.pendingClear) runLinks[i] = Math.max(runLinks[i], b.pendingClear.chain);
      });
      if (idle < 0 && !boards.some(busy)) {
        if (f.counting) links.push(...runLinks);
        idle = 0;
      }
      if (idle >= 0 && idle++ >= afterChain) {
        if (f.times.length >= frames || performance.now() > deadline) {
          f.restart = null;
          f.counting = false;
          done({ links, times: f.times.slice(0, frames), isolated: crossOriginIsolated });
          return;
        }
        restart();
      }
      f.counting = idle < 0;
    };
  });
}

const fmt = (ms) => `${ms.toFixed(3)} ms`;

printLoad();
const game = await startGame();
try {
  for (const device of ["desktop", "phonePortrait"]) {
    const page = await game.open({ device, seed: 7, init: frameClock, clock: false, isolated: true });
    await page.evaluate(installHelpers);
    await page.waitForFunction(() => images.filter(Boolean).length === ICONS.length, null, { timeout: 5000 });
    // A free battle against the CPU, as a player starts one.
    for (const button of ["#menuFree", "#freeCpu", "#startFree"]) await page.click(button);
    await page.waitForFunction(() => gameStarted);
    const dpr = VIEWPORTS[device].deviceScaleFactor || 1;
    for (const kind of ["script", "rendered", "thread", "own core"]) {
      const mainThread = watchMainThread();
      const args = {
        rows: CHAIN9,
        frames: FRAMES,
        render: kind === "rendered",
        afterChain: AFTER_CHAIN_FRAMES,
        maxSeconds: MAX_SECONDS,
      };
      const traced = kind === "thread";
      const r = await (traced
        ? tracedFrames(game.browser, page, startChains, args)
        : kind === "own core"
          ? withOwnCore(() => page.evaluate(startChains, args))
          : page.evaluate(startChains, args));
      if (!r) {
        console.log(`${device.padEnd(13)} ${kind}  not measured: needs Linux, two cores and taskset`);
        continue;
      }
      const sorted = r.times.slice().sort((a, b) => a - b);
      const p99 = quantile(sorted, 0.99);
      const links = [...new Set(r.links)].join("/");
      console.log(
        `${device.padEnd(13)} ${kind.padEnd(8)}  median ${fmt(quantile(sorted, 0.5))}  ` +
          `p99 ${fmt(p99)} (${(p99 / BUDGET_P99_MS).toFixed(2)} of ${BUDGET_P99_MS} ms)  ` +
          `max ${fmt(sorted[sorted.length - 1])}  [${sorted.length} frames of ${r.links.length / 2} chains ` +
          `of ${links} links on both boards; dpr ${dpr}${r.isolated || traced ? "" : "; timer not isolated, coarse"}]`,
      );
      const waits = mainThreadLine(mainThread());
      if (waits && !traced) console.log(`${"".padEnd(24)}while it ran: ${waits}`);
    }
    await page.context().close();
  }
} finally {
  await game.close();
}
