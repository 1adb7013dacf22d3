// Soak: every mode played for a long stretch of game time, the fake clock driving the page's own
// frame loop and timers as fast as the machine allows. Scripted players press the keys a player
// presses (moves toward a planned drop, turns, soft drops, skills, pauses, restarts), answer the
// dialogues and results, and start the mode again from the title when it ends.
//
//   SOAK_MINUTES=60 node --test tests/browser/soak.test.mjs     (make soak; make test runs 4 minutes)
//   SOAK_MODES=endless,local2p                                    one or several modes only
//
// Pass: no page error, no console error, the DOM's node count and the game's JS objects (measured
// after a garbage collection: the nodes every ten game seconds, the objects up to ten times in each
// compared stretch) no more than 5 % apart between the first and the last ten minutes of an hour (a
// sixth of a shorter run, a minute at least) after a warm-up (the first minute, and until a first
// result has shown), and no effect element left once the game rests.
//
// The game's objects are read from a heap snapshot: everything the scripts made (objects, closures,
// arrays, strings, numbers), without the engine's compiled code and hidden classes and without its
// own bounded caches held from its root list (the number-to-string cache grows once to 64 KB, late).
// The used heap as the engine reports it, code and caches included, is logged next to it: over an
// hour it creeps up by a few per cent while the engine compiles code paths a match reaches only now
// and then, then levels off.
/* global boardP, boardC, chooseCpuPlan, gameStarted, transitioning, dialogActive */
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startGame, pauseClock } from "../../drive/game.mjs";
import { storedSettings } from "../../drive/settings.mjs";

const MINUTES = Math.max(4, Number(process.env.SOAK_MINUTES || 4));
const MODES = [
  // the story's select: the first hero, at its next stage (or its first, once its story is cleared)
  { name: "story", entry: ["#menuStory", ".story-hero", ".story-stage.next", ".story-stage"] },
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
const FLAT = 0.05;
// Heap snapshot node kinds made by scripts; "code", "object shape", "native", "hidden" and
// "synthetic" belong to the engine and the renderer (the DOM is counted on its own).
const SCRIPT_KINDS = new Set([
  "object",
  "closure",
  "array",
  "string",
  "concatenated string",
  "sliced string",
  "number",
  "symbol",
  "bigint",
  "regexp",
]);

// Bytes of the game's JS objects in a heap snapshot taken now (the snapshot collects garbage first).
async function scriptHeapBytes(cdp) {
  const chunks = [];
  const collect = (e) => chunks.push(e.chunk);
  cdp.on("HeapProfiler.addHeapSnapshotChunk", collect);
  try {
    await cdp.send("HeapProfiler.takeHeapSnapshot", { reportProgress: false });
  } finally {
    cdp.off("HeapProfiler.addHeapSnapshotChunk", collect);
  }
  const snap = JSON.parse(chunks.join(""));
  const meta = snap.snapshot.meta;
  const nf = meta.node_fields.length;
  const ef = meta.edge_fields.length;
  const [typeAt, nameAt, sizeAt, edgesAt] = ["type", "name", "self_size", "edge_count"].map((k) =>
    meta.node_fields.indexOf(k),
  );
  const [edgeTypeAt, edgeToAt] = ["type", "to_node"].map((k) => meta.edge_fields.indexOf(k));
  const kinds = meta.node_types[typeAt];
  const internal = meta.edge_types[edgeTypeAt].indexOf("internal");
  // the engine's caches: what its strong root list holds directly
  const engine = new Set();
  for (let i = 0, e = 0; i < snap.nodes.length; i += nf) {
    const count = snap.nodes[i + edgesAt];
    const roots =
      kinds[snap.nodes[i + typeAt]] === "synthetic" && snap.strings[snap.nodes[i + nameAt]] === "(Strong root list)";
    if (roots) {
      for (let j = 0; j < count; j++) {
        const edge = e + j * ef;
        if (snap.edges[edge + edgeTypeAt] === internal) engine.add(snap.edges[edge + edgeToAt]);
      }
    }
    e += count * ef;
  }
  let bytes = 0;
  for (let i = 0; i < snap.nodes.length; i += nf) {
    if (SCRIPT_KINDS.has(kinds[snap.nodes[i + typeAt]]) && !engine.has(i)) bytes += snap.nodes[i + sizeAt];
  }
  return bytes;
}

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
  // a click on what the player can see: a screen already left takes none
  const click = (sel) => {
    const node = document.querySelector(sel);
    const visible = !!node && node.getClientRects().length > 0;
    if (visible) node.click();
    return visible;
  };
  const plans = new Map();
  const stats = { pauses: 0, restarts: 0, results: 0, entries: 0, skills: 0, played: 0 };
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
    // Until the first result the players only drop, so that one comes within the warm-up (a good
    // run of the endless mode could outlast a short soak) and every measured minute has one behind it.
    if (stats.results === 0 && window.OrvelSale.mode !== "story") {
      press(keys.down);
      return;
    }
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
    stats.played = Math.round(playMs);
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
  const sorted = list.filter((v) => v !== null).sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};

for (const [i, mode] of MODES.entries()) {
  test(`soak: ${mode.name}, ${MINUTES} game minutes`, async () => {
    const errors = [];
    const consoleErrors = [];
    const storage = mode.level ? storedSettings({ cpuLevel: mode.level }) : undefined;
    const page = await game.open({ seed: 100 + i, storage, errors, consoleErrors });
    await pauseClock(page);
    const cdp = await page.context().newCDPSession(page);
    await page.evaluate(installPlayers, { entry: mode.entry, seed: 7 + i });
    const samples = [];
    // a sixth of the run at each end (ten minutes of an hour, a game minute at least), compared by
    // their medians: one sample may catch a chain's effects or an open panel, a leak moves them all
    const span = Math.max(6, Math.round(MINUTES));
    const snapshotEvery = Math.ceil(span / 10);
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
        if (!warm && !samples.length) continue;
        // the snapshot is slow: taken only where the comparison reads it, ten times at most at each end
        const fromEnd = (minute - 1) * 6 + s - (MINUTES * 6 - span); // 0 at the last span's first sample
        const at = samples.length < span ? samples.length : fromEnd;
        const objects = at >= 0 && at % snapshotEvery === 0 ? await scriptHeapBytes(cdp) : null;
        samples.push({ minute, heap, nodes, objects });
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

    const first = samples.slice(0, span);
    const last = samples.slice(-span);
    assert.ok(
      samples.length >= 2 * span,
      `${samples.length / 6} game minutes measured after the warm-up; the comparison needs ${(2 * span) / 6}`,
    );
    const drift = (k) => median(last.map((s) => s[k])) / median(first.map((s) => s[k])) - 1;
    const mb = (k) =>
      `${(median(first.map((s) => s[k])) / 1e6).toFixed(3)} → ${(median(last.map((s) => s[k])) / 1e6).toFixed(3)} MB`;
    const pc = (k) => `${(drift(k) * 100).toFixed(1)} %`;
    console.log(
      `# ${mode.name}: ${MINUTES} min; game objects ${mb("objects")} (${pc("objects")}), ` +
        `used heap ${mb("heap")} (${pc("heap")}), DOM nodes ${median(first.map((s) => s.nodes))} → ` +
        `${median(last.map((s) => s.nodes))} (${pc("nodes")}); ${JSON.stringify(stats)}`,
    );
    // a match was in play for a good part of the run (the rest: menus, results, dialogues, pauses)
    assert.ok(stats.played >= (MINUTES * 60000) / 4, `the scripted players played ${stats.played} ms`);
    assert.equal(left, 0, "no effect element left behind");
    const series = (k) => JSON.stringify(samples.filter((s) => s[k] !== null).map((s) => s[k]));
    assert.ok(Math.abs(drift("objects")) <= FLAT, `the game's JS objects flat: ${series("objects")}`);
    assert.ok(Math.abs(drift("nodes")) <= FLAT, `DOM nodes flat: ${series("nodes")}`);
    assert.deepEqual([errors.map(String), consoleErrors], [[], []]);
    await page.context().close();
  });
}
