// The gameplay tasks in story battles: the PARTNER gauge rising with play time (and only then),
// the CPU firing its skills by itself, and an error inside one task that stays inside it.
// The skill HUD's elements are added by the test (drive/match.mjs); the battle screen builds them in the game.
/* global boardP, boardC, fx, gameStarted, transitioning, dialogActive, __banners, __state */
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startGame } from "../../drive/game.mjs";
import { openMatchPage, startMatch } from "../../drive/match.mjs";

let game;
let page;
before(async () => {
  game = await startGame();
  page = await openMatchPage(game);
});
after(async () => {
  await game?.close();
});

const vs = (enemy, enemyAlly = "zerith") => ({ main: "ovina", ally: "dovela", enemy, enemyAlly });

const now = (p = page) => p.evaluate(() => performance.now());

// Runs the clock up to `t` (ms of performance.now()).
async function runTo(t, p = page) {
  await p.clock.runFor(Math.max(0, Math.ceil(t - (await now(p)))));
}

const banners = (p = page) => p.evaluate(() => __banners.map((b) => ({ type: b.type, at: b.at, state: b.state })));

// The CPU task's ticks come every 180 ms from one of them, read off a PARTNER banner in a match
// of its own (a banner appears in the tick that fires it); until the clock next jumps, as a
// runtime that runs its timers late makes it: cpuTicks().after(t) is the tick at or after t.
async function cpuTicks() {
  await startMatch(page, vs("relka", "relka"));
  await page.evaluate(() => (boardC.allyGauge = 100));
  await page.clock.runFor(200);
  const [{ at }] = await banners();
  return { after: (t) => at + Math.ceil((t - at) / 180) * 180 };
}

test("the gauge rises 0.135 at each 100 ms tick of play: from 99 full at the eighth, the CPU's PARTNER at its next tick", async () => {
  const ticks = await cpuTicks();
  const { start } = await startMatch(page, vs("relka"));
  // the first tick counts from the match's start, 1.35 points a second: when it came
  await page.clock.runFor(100);
  const first = start + Math.round((await page.evaluate(() => boardP.allyGauge)) / 0.00135);
  await runTo(first + 1);
  await page.evaluate(() => {
    boardP.allyGauge = 99;
    boardC.allyGauge = 99;
  });
  // the CPU's gauge rises alike, until its PARTNER spends it at the CPU's first tick once full
  const seen = [];
  for (let tick = 1; tick <= 8; tick++) {
    await runTo(first + tick * 100 + 1);
    seen.push(await page.evaluate(() => [+boardP.allyGauge.toFixed(9), +boardC.allyGauge.toFixed(9)]));
  }
  const want = [99.135, 99.27, 99.405, 99.54, 99.675, 99.81, 99.945];
  assert.deepEqual(
    seen.slice(0, 7),
    want.map((g) => [g, g]),
  );
  assert.equal(seen[7][0], 100, "full at the eighth tick");
  await runTo(first + 800 + 200);
  const fired = (await banners()).map((b) => [b.type, b.at]);
  assert.equal(await page.evaluate(() => boardP.allyGauge), 100, "the player's full gauge stays at 100");
  assert.deepEqual(fired, [["PARTNER", ticks.after(first + 800)]], "at the CPU's first tick once full");
});

test("the gauge rises only in play: not in the menu, after a battle's end, nor in the dialogue that follows; the end ends every effect", async () => {
  const fresh = await openMatchPage(game);
  const gaugesAfter = async (ms) => {
    await fresh.evaluate(() => {
      boardP.allyGauge = 50;
      boardC.allyGauge = 50;
    });
    await fresh.clock.runFor(ms);
    return fresh.evaluate(() => ({
      gauges: [boardP.allyGauge, boardC.allyGauge],
      flags: [gameStarted, transitioning, dialogActive],
    }));
  };
  const menu = await gaugesAfter(3000);
  assert.deepEqual(menu, { gauges: [50, 50], flags: [false, false, false] }, "menu");

  await startMatch(fresh, vs("relka"));
  // the player's column 3 is full to the top: the first fall step of its pair loses the battle,
  // while a rotation seal on it has 12 s to run
  await fresh.evaluate(() => {
    boardP.rotationSealUntil = performance.now() + 12000;
    boardP.fallSpeed = 0.3;
    fx.setGrid(
      boardP,
      Array.from({ length: 12 }, (_, r) => (r % 2 ? "...1.." : "...2..")),
    );
  });
  const until = async (flag) => {
    for (let i = 0; i < 200 && !(await fresh.evaluate(flag)); i++) await fresh.clock.runFor(10);
  };
  await fresh.clock.runFor(20);
  const sealed = await fresh.evaluate(() => __state().effectsLeft);
  await until(() => transitioning);
  const ended = await gaugesAfter(800);
  assert.deepEqual(ended, { gauges: [50, 50], flags: [false, true, false] }, "battle over");
  // the HUD's frame that sees the end ends the effects, and lists none over what follows
  const effects = await fresh.evaluate(() => [boardP.rotationSealUntil, __state().effectsLeft]);
  assert.deepEqual([sealed, effects], [["回転封印 12s"], [0, []]]);
  await until(() => dialogActive); // the retry opens the stage's dialogue
  const dialogue = await gaugesAfter(3000);
  assert.deepEqual(dialogue, { gauges: [50, 50], flags: [false, false, true] }, "dialogue");

  // the dialogue read to its end starts the battle again, with empty gauges that rise with play
  await fresh.evaluate(() => {
    for (let i = 0; i < 50 && dialogActive; i++) document.getElementById("dialogOverlay").click();
  });
  await fresh.clock.runFor(2000);
  const play = await fresh.evaluate(() => [gameStarted, boardP.allyGauge, boardC.allyGauge]);
  assert.equal(play[0], true);
  for (const g of play.slice(1)) assert.ok(Math.abs(g - 2.7) <= 0.14, `2 s of play gave ${g}`);
});

test("a gauge task that runs late counts at most 250 ms", async () => {
  await startMatch(page, vs("relka"));
  await page.clock.runFor(1000);
  const g0 = await page.evaluate(() => boardP.allyGauge);
  // the runtime runs the timers only once in 5 s (a hidden window)
  await page.clock.fastForward(5000);
  const g1 = await page.evaluate(() => boardP.allyGauge);
  assert.ok(Math.abs(g1 - g0 - 0.3375) < 1e-9, `a 5 s gap gave ${g1 - g0}`);
});

test("a CPU whose MAIN skill hinders the opponent fires it 12-23 s into the match, at its first tick at or after the due time", async () => {
  const ticks = await cpuTicks();
  for (const enemy of ["relka", "elsira", "dovela"]) {
    const { start, due } = await startMatch(page, vs(enemy));
    assert.ok(due - start >= 12000 && due - start < 23000, `${enemy}: due ${due - start} ms after the start`);
    await runTo(due - 300);
    assert.deepEqual(await banners(), [], `${enemy}: nothing before the due time`);
    await runTo(due + 300);
    assert.deepEqual(
      (await banners()).map((b) => [b.type, b.at]),
      [["MAIN", ticks.after(due)]],
      enemy,
    );
  }
  // a due time on a tick itself, and a millisecond either side of it: [ms after the tick, fired ms after it]
  for (const [offset, fired] of [
    [0, 0],
    [1, 180],
    [-1, 0],
  ]) {
    await startMatch(page, vs("relka"));
    const tick = ticks.after((await now()) + 1);
    await page.evaluate((due) => (boardC.cpuMainDue = due), tick + offset);
    await runTo(tick + 200);
    assert.deepEqual(
      (await banners()).map((b) => [b.type, b.at - tick]),
      [["MAIN", fired]],
      `due ${offset} ms after a tick`,
    );
  }
});

test("ovina as the CPU keeps her MAIN skill until 35 s, checking every 1.8 s, unless she has something to clear", async () => {
  const ticks = await cpuTicks();
  const { start, due } = await startMatch(page, vs("ovina"));
  // her looks: the first tick at or after the due time, then every 1800 ms (ten ticks)
  const look = ticks.after(due);
  await runTo(look + 1);
  assert.equal(await page.evaluate(() => boardC.cpuMainDue), look + 1800, "the next look");
  const late = look + Math.floor((start + 35000 - look) / 1800 + 1) * 1800; // the first look past 35 s
  await runTo(late - 1);
  const early = await page.evaluate(() => [__banners.length, boardC.incomingSmall, boardC.mainSkillUsed]);
  assert.deepEqual(early, [0, 0, false], "nothing before 35 s");
  await runTo(late + 1);
  assert.deepEqual(
    (await banners()).map((b) => [b.type, b.at]),
    [["MAIN", late]],
    "at her first look past 35 s",
  );

  // at a look: [what she has, ms since the match's start, whether she fires]; a warning is held
  // back for a pair that never comes, so that no garbage lands to give her another reason
  const cases = [
    ["nothing to clear", {}, 35000, false],
    ["nothing to clear", {}, 35001, true],
    ["a warning of 5", { warning: 5 }, 20000, false],
    ["a warning of 6", { warning: 6 }, 20000, true],
    ["one garbage orb", { rows: ["1G...."] }, 20000, false],
    ["two garbage orbs", { rows: ["G1G..."] }, 20000, true],
  ];
  for (const [name, board, since, fires] of cases) {
    await startMatch(page, vs("ovina"));
    const tick = ticks.after((await now()) + 1);
    await page.evaluate(
      ({ tick, since, board }) => {
        if (board.rows) fx.setGrid(boardC, board.rows);
        if (board.warning) Object.assign(boardC, { incomingSmall: board.warning, garbageGracePieceId: -1 });
        boardC.matchStartTs = tick - since;
        boardC.cpuMainDue = tick;
      },
      { tick, since, board },
    );
    await runTo(tick + 1);
    const got = await page.evaluate(() => ({ fired: __banners.map((b) => b.type), due: boardC.cpuMainDue }));
    const want = fires ? { fired: ["MAIN"], due: tick } : { fired: [], due: tick + 1800 };
    assert.deepEqual(got, want, `${name}, ${since} ms in`);
  }
});

test("bimmo as the CPU: two garbage orbs make him fire; after 35 s with none his MAIN is refused, tried again every 2.5 s", async () => {
  const ticks = await cpuTicks();
  // like ovina, he waits for something to clear: [board, whether he fires]
  for (const [rows, fires] of [
    [["1G...."], false],
    [["G1G..."], true],
  ]) {
    await startMatch(page, vs("bimmo"));
    const tick = ticks.after((await now()) + 1);
    await page.evaluate(
      ({ tick, rows }) => {
        fx.setGrid(boardC, rows);
        boardC.cpuMainDue = tick;
      },
      { tick, rows },
    );
    await runTo(tick + 1);
    const got = await page.evaluate(() => ({ fired: __banners.map((b) => b.type), due: boardC.cpuMainDue }));
    assert.deepEqual(got, fires ? { fired: ["MAIN"], due: tick } : { fired: [], due: tick + 1800 }, rows[0]);
  }

  const { start, due } = await startMatch(page, vs("bimmo"));
  const look = ticks.after(due);
  const late = look + Math.floor((start + 35000 - look) / 1800 + 1) * 1800; // his first look past 35 s
  await runTo(late + 1);
  const first = await page.evaluate(() => [__banners.length, boardC.mainSkillUsed, boardC.cpuMainDue]);
  assert.deepEqual(first, [0, false, late + 2500], "refused: the next try 2.5 s on");
  // the try at the first tick at or after it (14 ticks on), refused again
  await runTo(late + 2520 + 1);
  assert.equal(await page.evaluate(() => boardC.cpuMainDue), late + 2520 + 2500);
  // two of his orbs turn into garbage: the next try converts them
  await page.evaluate(() => {
    let n = 0;
    for (let r = 11; r >= 0 && n < 2; r--) {
      for (let c = 0; c < 6 && n < 2; c++) {
        if (boardC.grid[r][c] !== null && boardC.grid[r][c] !== 6) {
          boardC.grid[r][c] = 6;
          n++;
        }
      }
    }
  });
  await runTo(late + 5040 + 1);
  const [b] = await banners();
  assert.deepEqual([b?.type, b?.at], ["MAIN", late + 5040]);
  assert.ok(!b.state.cpu.rows.join("").includes("G"), "both garbage orbs converted");
});

// [task, tag, once-flag, the fault as the page meets it]
const FAULTS = [
  [
    "HUD",
    "[Orvel GAMEPLAY HUD]",
    "__orvelGameplayHudErrorShown",
    () => {
      const card = document.getElementById("skillLeftAllyState");
      Object.defineProperty(card, "textContent", {
        configurable: true,
        get: () => "",
        set() {
          throw new Error("card cannot be written");
        },
      });
      window.__mend = () => delete card.textContent;
    },
  ],
  [
    "PARTNER gauge",
    "[Orvel PARTNER GAUGE]",
    "__orvelGaugeRuntimeErrorShown",
    () => {
      Object.defineProperty(boardP, "allyGauge", {
        configurable: true,
        get: () => 40,
        set() {
          throw new Error("gauge cannot be stored");
        },
      });
      window.__mend = () => {
        delete boardP.allyGauge;
        boardP.allyGauge = 40;
      };
    },
  ],
  [
    "CPU skill use",
    "[Orvel CPU SKILL AI]",
    "__orvelCpuSkillRuntimeErrorShown",
    () => {
      Object.defineProperty(boardC, "mainCharIndex", {
        configurable: true,
        get() {
          throw new Error("character unknown");
        },
      });
      boardC.cpuMainDue = performance.now();
      window.__mend = () => {
        delete boardC.mainCharIndex;
        boardC.mainCharIndex = 1;
      };
    },
  ],
];

test("an error inside one task is logged once under its tag; that task keeps its schedule and the others go on", async () => {
  for (const [task, tag, flag, fault] of FAULTS) {
    const p = await openMatchPage(game);
    await startMatch(p, vs("relka", "zerith"));
    await p.clock.runFor(500);
    const before = await p.evaluate(() => ({ pair: boardC.active.id, y: boardC.active.y, gauge: boardC.allyGauge }));
    await p.evaluate(fault);
    await p.clock.runFor(3000);
    const during = await p.evaluate(
      (flag) => ({
        flag: window[flag],
        pair: boardC.active.id,
        y: boardC.active.y,
        gauge: boardC.allyGauge,
        card: document.getElementById("skillRightAllyState").textContent,
      }),
      flag,
    );
    const logged = p.consoleErrors.filter((t) => t.startsWith("[Orvel"));
    assert.equal(logged.length, 1, `${task}: ${logged.join(" | ")}`);
    assert.ok(logged[0].startsWith(tag + " "), `${task}: ${logged[0]}`);
    assert.equal(during.flag, true, task);
    assert.deepEqual(p.errors, [], `${task}: nothing escapes to the page`);
    // the frame loop goes on: the CPU's pair moves or a new one is dealt
    assert.ok(during.pair !== before.pair || during.y > before.y, `${task}: the CPU's board stood still`);
    if (task !== "PARTNER gauge") {
      assert.ok(during.gauge > before.gauge + 3.9, `${task}: the gauge rose ${during.gauge - before.gauge}`);
    }
    if (task !== "HUD") assert.match(during.card, /^AUTO ・ \d+%$/, `${task}: the HUD goes on`);

    // mended, the failed task works again at its next run, without a second message
    await p.evaluate(() => {
      window.__mend();
      boardP.allyGauge = 40;
      boardC.allyGauge = 100;
      boardC.cpuMainDue = performance.now();
    });
    await p.clock.runFor(400);
    const mended = await p.evaluate(() => ({
      fired: __banners.map((b) => b.type),
      gauge: boardP.allyGauge,
      left: document.getElementById("skillLeftAllyState").textContent,
      right: document.getElementById("skillRightMainState").textContent,
    }));
    assert.deepEqual(mended.fired, ["PARTNER", "MAIN"], task);
    assert.ok(mended.gauge > 40, `${task}: the gauge rises again`);
    assert.match(mended.left, /^C \/ X \/ □ ・ 40%$/, task);
    assert.equal(mended.right, "USED", task);
    // the HUD's own frame loop runs again: a gauge changed by nothing else shows on its card
    await p.evaluate(() => {
      boardP.allyGauge = 73;
    });
    await p.clock.runFor(50);
    const card = await p.evaluate(() => document.getElementById("skillLeftAllyState").textContent);
    assert.match(card, /・ 73%$/, `${task}: the HUD loop goes on`);
    assert.equal(p.consoleErrors.filter((t) => t.startsWith("[Orvel")).length, 1, task);
  }
});
