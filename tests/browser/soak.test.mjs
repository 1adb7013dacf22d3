// Soak: every mode played for a long stretch of game time, the fake clock driving the page's own
// frame loop and timers as fast as the machine allows. Scripted players press the keys a player
// presses (moves toward a planned drop, turns, soft drops, skills, pauses, restarts), answer the
// dialogues and results, and start the mode again from the title when it ends.
//
//   SOAK_MINUTES=60 node --test tests/browser/soak.test.mjs     (make soak; make test runs 4 minutes)
//   SOAK_MODES=endless,local2p                                    one or several modes only
//
// Pass: no page error, no console error, the DOM's node count and the JS heap (each measured after a
// garbage collection, every ten game seconds) no more than 5 % apart between the first and the last
// ten minutes of an hour (a sixth of a shorter run, a minute at least) after a warm-up (the first
// minute, and until a first result has shown), and no effect element left once the game rests.
/* global boardP, boardC, chooseCpuPlan, gameStarted, transitioning, dialogActive */
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startGame, pauseClock } from "./lib/harness.mjs";

const MINUTES = Math.max(4, Number(process.env.SOAK_MINUTES || 4));
const SETTINGS_KEY = "orvel_sale_settings_v1";
const MODES = [
  { name: "story", entry: ["#menuStory"] },
  ...[1, 2, 3, 4, 5].map((level) => ({
    name: `freecpu level ${level}`,
    level,
    entry: ["#menuFree", "#freeCpu", "#startFree"],
  })),
  { name: "local2p", entry: ["#menuFree", "#free2p", "#startFree"] },
  { name: "endless", entry: ["#menuSolo", "#soloEndless"] },
  { name: "time180", entry: ["#menuSolo", "#solo180"] },
].filter((m) => !process.env.SOAK_MODES || process.env.SOAK_MODES.split(",").some((w) => m.name.startsWith(w)));
const EFFECTS = ".vfx-image, .chain-pop, .cancel-pop, .vfx-star, .skill-banner";
// The hour's bound. A short run (make test) still sees the engine compiling code and filling its own
// bounded buffers (resource and frame timings) after the warm-up, which moves the heap by a few per
// cent and then stops; it is held to a looser bound, the DOM to the same.
const FLAT = MINUTES >= 30 ? 0.05 : 0.1;

// The scripted players, run inside the page on its own timers (so on the fake clock).
function installPlayers({ entry, seed }) {
  let a = seed >>> 0;
  const random = () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  const shown = (sel) => {
    const node = document.querySelector(sel);
    return !!node && getComputedStyle(node).display !== "none";
  };
  const press = (code) => {
    window.dispatchEvent(new KeyboardEvent("keydown", { code, key: code, bubbles: true, cancelable: true }));
    window.dispatchEvent(new KeyboardEvent("keyup", { code, key: code, bubbles: true, cancelable: true }));
  };
  const click = (sel) => {
    const node = document.querySelector(sel);
    if (node) node.click();
    return !!node;
  };
  const plans = new Map();
  const stats = { pauses: 0, restarts: 0, results: 0, entries: 0, skills: 0 };
  window.__soak = stats;
  let idleSince = performance.now();
  let nextPause = 30000 + random() * 30000;
  let nextRestart = 150000 + random() * 60000;
  let pausedAt = 0;
  let playMs = 0;
  let lastTick = performance.now();

  // One move of a human board's pair toward its planned drop.
  const steer = (board, player) => {
    const keys = window.OrvelSale.controls.keys[player];
    const pair = board.active;
    if (!pair) return;
    if (!plans.has(pair.id)) {
      plans.clear();
      plans.set(pair.id, chooseCpuPlan(board.grid, pair, { style: "balance", depth: 2, mistake: 0.08 }));
    }
    const plan = plans.get(pair.id);
    if (pair.rot !== plan.rot) press(random() < 0.5 ? keys.rotR : keys.rotL);
    else if (pair.x < plan.x) press(keys.right);
    else if (pair.x > plan.x) press(keys.left);
    else press(keys.down);
    if (random() < 0.01) {
      press(random() < 0.5 ? keys.main : keys.ally);
      stats.skills++;
    }
  };

  setInterval(() => {
    if (window.__soakStop) return;
    const now = performance.now();
    const dt = now - lastTick;
    lastTick = now;
    const mode = window.OrvelSale.mode;
    if (shown("#resultModal.show") || document.querySelector("#resultModal.show")) {
      stats.results++;
      if (random() < 0.8) click("#resultAgain") || click("#soloAgain");
      else click("#resultMenu") || click("#soloMenu");
      return;
    }
    if (document.querySelector("#pauseModal.show")) {
      if (now - pausedAt > 2000) {
        if (now > nextRestart) {
          nextRestart = now + 150000 + random() * 60000;
          stats.restarts++;
          click("#pauseRestart");
        } else press(window.OrvelSale.controls.keys.p1.pause);
      }
      return;
    }
    if (dialogActive) {
      if (random() < 0.5) press("Enter");
      return;
    }
    if (mode === "menu") {
      if (now - idleSince > 500) {
        idleSince = now;
        stats.entries++;
        for (const sel of entry) click(sel);
      }
      return;
    }
    if (!gameStarted || transitioning) {
      // the story at rest after its last stage: back to the title, and in again
      if (now - idleSince > 5000 && mode === "story") {
        idleSince = now;
        window.OrvelSale.openMenu();
      }
      return;
    }
    idleSince = now;
    playMs += dt;
    if (playMs > nextPause) {
      nextPause = playMs + 30000 + random() * 30000;
      pausedAt = now;
      stats.pauses++;
      press(window.OrvelSale.controls.keys.p1.pause);
      return;
    }
    steer(boardP, "p1");
    if (mode === "local2p") steer(boardC, "p2");
  }, 100);
}

let game;
before(async () => {
  game = await startGame();
});
after(() => game?.close());

const median = (list) => {
  const sorted = [...list].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};

for (const [i, mode] of MODES.entries()) {
  test(`soak: ${mode.name}, ${MINUTES} game minutes`, async () => {
    const errors = [];
    const consoleErrors = [];
    const storage = mode.level ? { [SETTINGS_KEY]: { cpuLevel: mode.level, controlsVersion: 4 } } : undefined;
    const page = await game.open({ seed: 100 + i, storage, errors, consoleErrors });
    await pauseClock(page);
    const cdp = await page.context().newCDPSession(page);
    await page.evaluate(installPlayers, { entry: mode.entry, seed: 7 + i });
    const samples = [];
    for (let minute = 1; minute <= MINUTES; minute++) {
      for (let s = 0; s < 6; s++) {
        await page.clock.runFor(10000);
        await cdp.send("HeapProfiler.collectGarbage");
        const heap = (await cdp.send("Runtime.getHeapUsage")).usedSize;
        const nodes = (await cdp.send("Memory.getDOMCounters")).nodes;
        // warm-up: the first game minute fills what is made once on first use (orb pictures, sound
        // players, compiled code), and a result panel's contents are first written when it opens (the
        // story has none: its stages end in the page's dialogues)
        const warm = minute > 1 && (mode.name === "story" || (await page.evaluate(() => window.__soak.results > 0)));
        if (warm || samples.length) samples.push({ minute, heap, nodes });
      }
      assert.deepEqual(errors.map(String), [], `page errors by minute ${minute}`);
      assert.deepEqual(consoleErrors, [], `console errors by minute ${minute}`);
    }
    const stats = await page.evaluate(() => ({ ...window.__soak, mode: window.OrvelSale.mode }));
    // the game at rest: back on the title, every effect's timer run out
    await page.evaluate(() => {
      window.__soakStop = true;
      window.OrvelSale.openMenu();
    });
    await page.clock.runFor(3000);
    const left = await page.evaluate((sel) => document.querySelectorAll(sel).length, EFFECTS);

    // a sixth of the run at each end (ten minutes of an hour, a game minute at least), compared by
    // their medians: one sample may catch a chain's effects or an open panel, a leak moves them all
    const span = Math.max(6, Math.round(MINUTES));
    const first = samples.slice(0, span);
    const last = samples.slice(-span);
    assert.ok(
      samples.length >= 2 * span,
      `${samples.length / 6} game minutes measured after the warm-up; the comparison needs ${(2 * span) / 6}`,
    );
    const drift = (k) => median(last.map((s) => s[k])) / median(first.map((s) => s[k])) - 1;
    console.log(
      `# ${mode.name}: ${MINUTES} min; heap ${(samples[0].heap / 1e6).toFixed(2)} → ${(samples.at(-1).heap / 1e6).toFixed(2)} MB ` +
        `(${(drift("heap") * 100).toFixed(1)} %), nodes ${samples[0].nodes} → ${samples.at(-1).nodes} ` +
        `(${(drift("nodes") * 100).toFixed(1)} %); ${JSON.stringify(stats)}`,
    );
    assert.ok(stats.entries + stats.results + stats.pauses > 0, "the scripted players played");
    assert.equal(left, 0, "no effect element left behind");
    assert.ok(Math.abs(drift("heap")) <= FLAT, `JS heap flat: ${JSON.stringify(samples.map((s) => s.heap))}`);
    assert.ok(Math.abs(drift("nodes")) <= FLAT, `DOM nodes flat: ${JSON.stringify(samples.map((s) => s.nodes))}`);
    assert.deepEqual([errors.map(String), consoleErrors], [[], []]);
    await page.context().close();
  });
}
