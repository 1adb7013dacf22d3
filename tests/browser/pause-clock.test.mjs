// The game's clocks across modes and pauses: the 3-minute countdown and its end, the gauge's rise
// with time, status effects and the CPU's skill timing kept whole through a pause, and the tasks
// that stay idle in the modes they do not serve.
/* global boardP, boardC, gameStarted */
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startGame } from "../../drive/game.mjs";
import { openLayer } from "../../drive/layer.mjs";
import { freeBattle, soloGame, click, shown } from "../../drive/play.mjs";

let game;
before(async () => {
  game = await startGame();
});
after(() => game?.close());

const text = (page, id) => page.evaluate((id) => document.getElementById(id).textContent, id);
// The player's pair hangs where it is, so that a long run never ends by topping out.
const holdPlayer = (page) => page.evaluate(() => (boardP.fallSpeed = 1e9));

// Records every change of the 3-minute clock's text, with the time it came (the clock is written in
// its task's ticks, 100 ms apart); clockShown(page) answers them as [ms after `from`, text].
const recordClock = (page) =>
  page.evaluate(() => {
    const node = document.getElementById("soloTimer");
    window.__clock = [];
    let last = node.textContent;
    new MutationObserver(() => {
      if (node.textContent !== last) window.__clock.push([performance.now(), (last = node.textContent)]);
    }).observe(node, {
      childList: true,
      characterData: true,
      subtree: true,
    });
  });
const clockShown = (page, from) => page.evaluate((from) => window.__clock.map(([t, s]) => [t - from, s]), from);
const runTo = async (page, t) => page.clock.runFor(Math.max(0, t - (await page.evaluate(() => performance.now()))));

// A 3-minute run that begins `offset` ms after a tick of the clock's task (its 最初から pressed
// then), so that the ticks fall on known times of play; answers the run's start.
async function runOnTick(page, offset) {
  await soloGame(page, "time180");
  await holdPlayer(page);
  await recordClock(page);
  const start = await page.evaluate(() => boardP.matchStartTs);
  await page.clock.runFor(1100);
  const [[first, text]] = await clockShown(page, start);
  assert.equal(text, "2:59");
  assert.ok(first >= 1000 && first < 1100, `2:59 at the clock's first tick a second in, not ${first} ms`);
  const tick = start + first + 100;
  await runTo(page, tick + offset);
  await page.evaluate(() => window.OrvelSale.restart());
  await page.evaluate(() => (window.__clock = []));
  await holdPlayer(page);
  return tick + offset;
}

test("the 3-minute clock: 3:00, then 2:59 a second later; a pause stops it; a late tick counts 500 ms; TIME UP at 0:00", async () => {
  // begun 1 ms after a tick, the clock counts 99 ms at its first tick, then 100 ms at each: the
  // whole seconds of play are counted at 1099 ms, 2099 ms …
  const page = await openLayer(game);
  const start = await runOnTick(page, 1);
  assert.equal(await text(page, "soloTimer"), "3:00");
  await runTo(page, start + 2150);
  // a pause of 20 s: only the play counts
  await click(page, "#btnPauseNew");
  await runTo(page, start + 22150);
  assert.equal(await text(page, "soloTimer"), "2:58", "paused time is not counted");
  await click(page, "#pauseResume");
  // 3099 ms counted, then a tick 5 s late (the runtime ran no timer meanwhile: a hidden window)
  await runTo(page, start + 23099);
  await page.clock.fastForward(5000);
  assert.equal(await text(page, "soloTimer"), "2:57", "3599 ms counted: no jump");
  await runTo(page, start + 204600);
  const end = await page.evaluate(() => ({
    title: document.querySelector("#resultModal.show #resultPanel .result-title")?.textContent,
    playing: gameStarted,
  }));
  // every second of play from 2:59 to 0:00, each at its tick; after the pause 20 s later, and
  // after the late tick 4.5 s later again (4099 ms counted at the fifth tick after it)
  const want = [];
  for (let s = 1; s <= 180; s++) {
    const left = 180 - s;
    const at = s * 1000 + 99 + (s > 2 ? 20000 : 0) + (s > 3 ? 4500 : 0);
    want.push([at, `${Math.floor(left / 60)}:${String(left % 60).padStart(2, "0")}`]);
  }
  assert.deepEqual(await clockShown(page, start), want);
  // 1 ms left at the tick before the last (0:01) is not yet the end
  assert.deepEqual(end, { title: "TIME UP!", playing: false });
});

test("a late tick of the 3-minute clock counts 500 ms of play, not 499 nor its whole wait", async () => {
  // begun on a tick: 3000 ms counted at the tick 3 s on, 3500 ms at the late one, 4000 ms (2:56)
  // at the fifth tick after it
  const page = await openLayer(game);
  const start = await runOnTick(page, 0);
  await runTo(page, start + 3000);
  assert.equal(await text(page, "soloTimer"), "2:57");
  await page.clock.fastForward(5000);
  assert.equal(await text(page, "soloTimer"), "2:57", "no jump");
  await runTo(page, start + 9000);
  assert.deepEqual((await clockShown(page, start)).slice(-1), [[8500, "2:56"]]);
});

test("an error in the 3-minute clock's task is logged once under its tag, and the clock counts on", async () => {
  const page = await openLayer(game);
  const start = await runOnTick(page, 0);
  await runTo(page, start + 500);
  // the clock's text cannot be written for 3 s
  await page.evaluate(() => {
    const node = document.getElementById("soloTimer");
    Object.defineProperty(node, "textContent", {
      configurable: true,
      get: () => "3:00",
      set() {
        throw new Error("clock cannot be written");
      },
    });
    window.__mend = () => delete node.textContent;
  });
  await runTo(page, start + 3500);
  await page.evaluate(() => window.__mend());
  await runTo(page, start + 3600);
  const logged = page.consoleErrors.filter((t) => t.startsWith("[Orvel"));
  assert.equal(logged.length, 1, logged.join(" | "));
  assert.match(logged[0], /^\[Orvel 3MIN TIMER\] .*clock cannot be written/);
  assert.equal(await page.evaluate(() => window.__orvelSoloTimerRuntimeErrorShown), true);
  assert.deepEqual(page.errors, []);
  assert.equal(await text(page, "soloTimer"), "2:57", "3.6 s counted meanwhile");
});

test("the endless mode shows no time and its clock stays idle", async () => {
  const page = await openLayer(game);
  await soloGame(page, "endless");
  await holdPlayer(page);
  await page.clock.runFor(5000);
  assert.equal(await text(page, "soloTimer"), "∞");
  assert.equal(await shown(page, "#resultModal.show"), false);
});

test("the gauge rises with play only: not while paused", async () => {
  const page = await openLayer(game);
  await freeBattle(page, "freecpu");
  await holdPlayer(page);
  const gauge = () => page.evaluate(() => +boardP.allyGauge.toFixed(3));
  const start = await gauge();
  await page.clock.runFor(2000);
  const played = await gauge();
  await click(page, "#btnPauseNew");
  await page.clock.runFor(10000);
  const paused = await gauge();
  await click(page, "#pauseResume");
  await page.clock.runFor(1000);
  const resumed = await gauge();
  assert.ok(Math.abs(played - start - 2.7) < 0.15, `2 s of play: +${played - start}`);
  assert.equal(paused, played);
  assert.ok(Math.abs(resumed - paused - 1.35) < 0.15, `1 s after the pause: +${resumed - paused}`);
});

test("a pause keeps status effects and the CPU's timing whole", async () => {
  const page = await openLayer(game);
  await freeBattle(page, "freecpu");
  await holdPlayer(page);
  const before = await page.evaluate(() => {
    const now = performance.now();
    boardP.rotationSealUntil = now + 12000;
    boardP.blindUntil = now + 15000;
    boardP.blindStrength = "large";
    boardP.freezeUntil = now - 1; // already over: stays over
    boardC.cpuMainDue = now + 5000; // due while the game is paused
    return { now, start: boardC.matchStartTs };
  });
  await click(page, "#btnPauseNew");
  await page.clock.runFor(20000);
  // the HUD stands still with the game: the blind still covers the board behind the pause
  assert.deepEqual(
    [await text(page, "effectListLeft"), await page.evaluate(() => document.getElementById("visionMaskP").className)],
    ["回転封印 12s視界妨害 15s", "vision-mask active large"],
  );
  await click(page, "#pauseResume");
  const r = await page.evaluate((before) => {
    const now = performance.now();
    return {
      seal: Math.round(boardP.rotationSealUntil - now),
      frozen: boardP.freezeUntil > now,
      due: Math.round(boardC.cpuMainDue - now),
      started: Math.round(boardC.matchStartTs - before.start),
      list: document.getElementById("effectListLeft").textContent,
    };
  }, before);
  // the clicks themselves let a few frames pass
  assert.ok(r.seal > 11800 && r.seal <= 12000, `seal left ${r.seal} ms`);
  assert.equal(r.frozen, false);
  assert.ok(r.due > 4800 && r.due <= 5000, `MAIN due in ${r.due} ms`);
  assert.ok(Math.abs(r.started - 20000) < 200, `match start moved by ${r.started} ms`);
  await page.clock.runFor(100);
  assert.match(await text(page, "effectListLeft"), /回転封印 12s/);
});

test("local two-player: no CPU fires the right side's skills, and its cards show P2's keys", async () => {
  const page = await openLayer(game);
  await freeBattle(page, "local2p");
  await holdPlayer(page);
  await page.evaluate(() => {
    boardC.fallSpeed = 1e9;
    boardC.allyGauge = 100;
    boardC.cpuMainDue = performance.now() - 1;
  });
  await page.clock.runFor(3000);
  const r = await page.evaluate(() => ({
    used: boardC.mainSkillUsed,
    gauge: Math.floor(boardC.allyGauge),
    main: document.getElementById("skillRightMainState").textContent,
    ally: document.getElementById("skillRightAllyState").textContent,
    banners: document.querySelectorAll(".skill-banner").length,
  }));
  assert.deepEqual(r, { used: false, gauge: 100, main: "F / Y / △ ・ READY", ally: "R / X / □ ・ 100%", banners: 0 });
});
