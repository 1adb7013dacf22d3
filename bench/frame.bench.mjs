// Cost of one frame of both boards, update + draw, in Chromium, on busy boards mid-cascade.
// Prints the median and p99 over many frames in ms and as a share of a 60 Hz frame (16.7 ms), and
// the p99 as a ratio to the 1.5 ms budget of a frame. Frames are the page's own: its frame loop
// runs on the display's animation frames as in the game, and one frame is timed in the page from
// the start of its first animation-frame callback to the end of its last.
//   "script": the callbacks as they run (canvas work may be deferred to the frame's paint);
//   "raster": the same plus reading one pixel back from each canvas at the end of the frame,
//             which forces the canvases to finish drawing inside the measured time (an upper bound);
//   "thread": the callbacks again, in a run traced by the browser, as the main thread's own running
//             time in them (the trace's thread time): the frame's work without the waits for a
//             core that the clock counts (tracing itself adds a little);
//   "own core": "script" again with the page's main thread given a core of its own and every
//             other thread of the browser kept off it (Linux), as on a machine with cores to spare.
// Then, for the page alone, "back-to-back": the same four calls made in one long loop with no
// frame between them. There the main thread
// never idles, and on a machine with few cores the renderer's other threads (compositing,
// compiling, collecting) take it from the loop mid-frame: its p99 measures the machine more
// than the drawing.
// "page": the page alone (the upgrade layer and the game's own scripts are not loaded);
// "game": the whole game in a free battle against the CPU, every effect of the upgrade layer on
// (each clear's pop, stars, pictures and sound; the HUD and the gamepad poll in every frame).
// Under each figure of frames, on Linux, how long the page's main thread ran meanwhile and how
// long it waited, runnable, for a core (frames are timed by the clock, waits included).
// Served cross-origin isolated so that performance.now() has fine resolution.
//   node bench/frame.bench.mjs [frames]       (needs build/install: make install-tree)
/* global boardP, boardC, COLS, ICONS, images, gameStarted:writable, transitioning:writable */
/* global dialogActive:writable, handleLose:writable */
import { startGame, VIEWPORTS } from "../drive/game.mjs";
import { PAGE_ONLY } from "../drive/page-alone.mjs";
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
const WARMUP = 200;
const FRAME_MS = 1000 / 60;
const BUDGET_P99_MS = 1.5;
const RESTART_FRAMES = 90;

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

// In the page: window.__restartBusy(whole) puts the busy grid on both boards, as just after a
// lock; in the whole game it also puts the pairs back at their spawn and keeps the CPU from its
// skills.
function installRestart(rows) {
  window.__restartBusy = (whole) => {
    for (const b of [boardP, boardC]) {
      window.fx.setGrid(b, rows);
      b.pendingClear = null;
      b.gravityTimer = 1; // as just after a lock
      b.nextChain = 1;
      b.dropCounter = 0;
      if (whole) {
        Object.assign(b.active, { x: 3, y: -1, vx: 3, vy: -1, rot: 0 });
        b.allyGauge = 0;
      }
    }
    if (whole) boardC.cpuMainDue = 0; // never
  };
}

// The page's own frames on the busy boards, restarted every `restartFrames` frames, until `frames`
// frames are counted after `warmup`.
function pageFrames({ frames, warmup, raster, restartFrames, whole }) {
  const f = window.__frames;
  const kept = [gameStarted, transitioning, dialogActive, handleLose];
  gameStarted = true;
  transitioning = false;
  dialogActive = false;
  handleLose = () => {};
  // the boards in sight, as in a battle (the title screen over them makes every frame's
  // compositing several times dearer)
  const title = document.getElementById("titleScreen");
  const titleDisplay = title.style.display;
  title.style.display = "none";
  f.times = [];
  f.force = raster
    ? () => {
        boardP.ctx.getImageData(0, 0, 1, 1);
        boardC.ctx.getImageData(0, 0, 1, 1);
      }
    : null;
  let n = 0;
  let clearing = 0;
  let settling = 0;
  return new Promise((done) => {
    f.restart = () => {
      if (f.counting) {
        if (boardP.pendingClear) clearing++;
        else if (boardP.gravityTimer > 0) settling++;
      }
      if (f.times.length >= frames) {
        f.restart = null;
        f.counting = false;
        [gameStarted, transitioning, dialogActive, handleLose] = kept;
        title.style.display = titleDisplay;
        const canvas = [boardP.cvs.width, boardP.cvs.height]; // as drawn in the frames
        done({ times: f.times.slice(0, frames), clearing, settling, isolated: crossOriginIsolated, canvas });
        return;
      }
      if (n++ % restartFrames === 0) window.__restartBusy(whole);
      f.counting = n > warmup;
    };
  });
}

// The back-to-back loop: the page's frame loop cannot run while it does.
function measure({ frames, warmup, frameMs, restartFrames }) {
  const restart = () => window.__restartBusy(false);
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
      if (i % restartFrames === 0) restart(); // keep the boards mid-cascade: 1.5 s of settling and clearing
      const t0 = performance.now();
      boardP.update(frameMs);
      boardC.update(frameMs);
      boardP.draw();
      boardC.draw();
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

function print(device, kind, r, dpr, budget) {
  const sorted = r.times.slice().sort((a, b) => a - b);
  const p99 = quantile(sorted, 0.99);
  console.log(
    `${device.padEnd(13)} ${kind.padEnd(17)}  median ${fmt(quantile(sorted, 0.5))}  ` +
      `p99 ${p99.toFixed(3)} ms (${((p99 / FRAME_MS) * 100).toFixed(1)} %` +
      `${budget ? `; ${(p99 / BUDGET_P99_MS).toFixed(2)} of ${BUDGET_P99_MS} ms` : ""})  ` +
      `max ${sorted[sorted.length - 1].toFixed(3)} ms  ` +
      `[${sorted.length} frames: ${r.clearing} clearing, ${r.settling} settling; canvas ${r.canvas.join("x")} at dpr ${dpr}` +
      `${r.isolated ? "" : "; timer not isolated, coarse"}]`,
  );
}

printLoad();
const game = await startGame();
try {
  for (const device of ["desktop", "phonePortrait"]) {
    for (const whole of [false, true]) {
      const block = whole ? [] : PAGE_ONLY;
      const page = await game.open({ device, seed: 7, init: frameClock, clock: false, isolated: true, block });
      // Let the orb pictures finish loading so that draw does its full work.
      await page.waitForFunction(() => images.filter(Boolean).length === ICONS.length, null, { timeout: 5000 });
      if (whole) {
        // a free battle against the CPU, as a player starts one
        for (const button of ["#menuFree", "#freeCpu", "#startFree"]) await page.click(button);
        await page.waitForFunction(() => gameStarted);
      }
      await page.evaluate(installHelpers);
      await page.evaluate(installRestart, BUSY);
      const dpr = VIEWPORTS[device].deviceScaleFactor || 1;
      const who = whole ? "game" : "page";
      for (const kind of ["script", "raster", "thread", "own core"]) {
        const mainThread = watchMainThread();
        const args = {
          frames: FRAMES,
          warmup: WARMUP,
          raster: kind === "raster",
          restartFrames: RESTART_FRAMES,
          whole,
        };
        const r = await (kind === "thread"
          ? tracedFrames(game.browser, page, pageFrames, args)
          : kind === "own core"
            ? withOwnCore(() => page.evaluate(pageFrames, args))
            : page.evaluate(pageFrames, args));
        if (!r) {
          console.log(`${device.padEnd(13)} ${who} ${kind}  not measured: needs Linux, two cores and taskset`);
          continue;
        }
        print(device, `${who} ${kind}`, r, dpr, true);
        const waits = mainThreadLine(mainThread());
        if (waits && kind !== "thread") console.log(`${"".padEnd(33)}while it ran: ${waits}`);
      }
      if (!whole) {
        const r = await page.evaluate(measure, {
          frames: FRAMES,
          warmup: WARMUP,
          frameMs: FRAME_MS,
          restartFrames: RESTART_FRAMES,
        });
        print(device, `${who} back-to-back`, r, dpr, false);
      }
      await page.context().close();
    }
  }
} finally {
  await game.close();
}
