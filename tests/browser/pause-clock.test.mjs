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

test("the 3-minute clock: 3:00, then 2:59 a second later; a pause stops it; the result at 0:00", async () => {
  const page = await openLayer(game);
  await soloGame(page, "time180");
  await holdPlayer(page);
  const started = await page.evaluate(() => performance.now());
  const seen = [await text(page, "soloTimer")];
  await page.clock.runFor(800);
  seen.push(await text(page, "soloTimer"));
  await page.clock.runFor(300); // the clock counts in ticks of 100 ms
  seen.push(await text(page, "soloTimer"));
  assert.deepEqual(seen, ["3:00", "3:00", "2:59"]);

  // from one change of the seconds to the next, a pause between them: only the play counts
  const now = () => page.evaluate(() => performance.now());
  const reach = async (want) => {
    for (let i = 0; i < 40 && (await text(page, "soloTimer")) !== want; i++) await page.clock.runFor(100);
    return now();
  };
  const at58 = await reach("2:58");
  const pausedAt = await now();
  await click(page, "#btnPauseNew");
  await page.clock.runFor(20000);
  assert.equal(await text(page, "soloTimer"), "2:58", "paused time is not counted");
  const resumedAt = await now();
  await click(page, "#pauseResume");
  const second = (await reach("2:57")) - at58 - (resumedAt - pausedAt);
  assert.ok(Math.abs(second - 1000) <= 200, `nor taken off afterwards: 2:58 to 2:57 in ${second} ms of play`);

  const shownTimes = new Set();
  for (let i = 0; i < 200 && !(await shown(page, "#resultModal.show")); i++) {
    await page.clock.runFor(1000);
    shownTimes.add(await text(page, "soloTimer"));
  }
  const end = await page.evaluate(() => ({
    at: performance.now(),
    clock: document.getElementById("soloTimer").textContent,
    title: document.querySelector("#resultPanel .result-title").textContent,
    playing: gameStarted,
  }));
  const played = end.at - started - 20000;
  assert.ok(Math.abs(played - 180000) <= 1500, `the run lasted ${played} ms of play`);
  assert.ok(shownTimes.has("0:01") && shownTimes.has("1:00"), [...shownTimes].join(" "));
  assert.deepEqual([end.clock, end.title, end.playing], ["0:00", "TIME UP!", false]);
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
    boardC.cpuMainDue = now + 30000;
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
  assert.ok(r.due > 29800 && r.due <= 30000, `MAIN due in ${r.due} ms`);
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
