// The gameplay tasks in story battles: the PARTNER gauge rising with play time (and only then),
// the CPU firing its skills by itself, and an error inside one task that stays inside it.
// The skill HUD's elements are added by the test (drive/match.mjs); the battle screen builds them in the game.
/* global boardP, boardC, fx, gameStarted, transitioning, dialogActive, __banners */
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

// Runs the clock until just after the gauge task's next tick (the player's gauge moves).
async function afterGaugeTick(p = page) {
  const gauge = () => p.evaluate(() => boardP.allyGauge);
  const g0 = await gauge();
  for (let i = 0; i < 30 && (await gauge()) === g0; i++) await p.clock.runFor(5);
}

const banners = (p = page) => p.evaluate(() => __banners.map((b) => ({ type: b.type, at: b.at, state: b.state })));

test("a gauge at 99 is full after about 0.75 s of play, and the CPU fires its PARTNER at its next tick", async () => {
  await startMatch(page, vs("relka"));
  await afterGaugeTick();
  const t0 = await page.evaluate(() => {
    boardP.allyGauge = 99;
    boardC.allyGauge = 99;
    return performance.now();
  });
  let full = null;
  let below = null;
  await page.clock.runFor(600);
  while ((await now()) - t0 < 1200) {
    await page.clock.runFor(10);
    const s = await page.evaluate(() => ({ t: performance.now(), p: boardP.allyGauge }));
    if (s.p < 100) below = s.t - t0;
    else if (full === null) full = s.t - t0;
  }
  const fired = await banners();
  assert.ok(below >= 700 && full <= 850, `still below 100 at ${below} ms, full at ${full} ms`);
  assert.deepEqual(
    fired.map((b) => b.type),
    ["PARTNER"],
  );
  const wait = fired[0].at - t0 - full;
  assert.ok(wait >= -10 && wait <= 180, `fired ${wait} ms after the gauge was seen full`);
  assert.equal(await page.evaluate(() => boardP.allyGauge), 100, "the player's full gauge stays at 100");
});

test("the gauge rises only in play: not in the menu, after a battle's end, nor in the dialogue that follows", async () => {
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
  // the player's column 3 is full to the top: the first fall step of its pair loses the battle
  await fresh.evaluate(() => {
    boardP.fallSpeed = 0.3;
    fx.setGrid(
      boardP,
      Array.from({ length: 12 }, (_, r) => (r % 2 ? "...1.." : "...2..")),
    );
  });
  const until = async (flag) => {
    for (let i = 0; i < 200 && !(await fresh.evaluate(flag)); i++) await fresh.clock.runFor(10);
  };
  await until(() => transitioning);
  const ended = await gaugesAfter(800);
  assert.deepEqual(ended, { gauges: [50, 50], flags: [false, true, false] }, "battle over");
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

test("a CPU whose MAIN skill hinders the opponent fires it 12-23 s into the match, at its first tick after the due time", async () => {
  for (const enemy of ["relka", "elsira", "dovela"]) {
    const { start, due } = await startMatch(page, vs(enemy));
    assert.ok(due - start >= 12000 && due - start < 23000, `${enemy}: due ${due - start} ms after the start`);
    await runTo(due - 300);
    assert.deepEqual(await banners(), [], `${enemy}: nothing before the due time`);
    await runTo(due + 300);
    const [b] = await banners();
    assert.equal(b?.type, "MAIN", enemy);
    assert.ok(b.at >= due && b.at <= due + 180, `${enemy}: fired ${b.at - due} ms after the due time`);
  }
});

test("ovina as the CPU keeps her MAIN skill until 35 s, checking every 1.8 s, unless she has something to clear", async () => {
  const waiting = await startMatch(page, vs("ovina"));
  await runTo(waiting.due + 200);
  const next = await page.evaluate(() => boardC.cpuMainDue);
  assert.ok(next - waiting.due >= 1800 && next - waiting.due <= 1980, `next look ${next - waiting.due} ms after due`);
  await runTo(waiting.start + 34900);
  const early = await page.evaluate(() => [__banners.length, boardC.incomingSmall, boardC.mainSkillUsed]);
  assert.deepEqual(early, [0, 0, false], "nothing before 35 s");
  await runTo(waiting.start + 37000);
  const [late] = await banners();
  assert.equal(late?.type, "MAIN");
  assert.ok(
    late.at - waiting.start > 35000 && late.at - waiting.start <= 36980,
    `fired at ${late.at - waiting.start} ms`,
  );

  const warned = await startMatch(page, vs("ovina"));
  await runTo(warned.due - 300);
  // a warning held back for a pair that never comes, so that no garbage lands to give her a reason
  await page.evaluate(() => Object.assign(boardC, { incomingSmall: 6, garbageGracePieceId: -1 }));
  await runTo(warned.due + 300);
  const [b] = await banners();
  assert.equal(b?.type, "MAIN", "a warning of 6");
  assert.ok(b.at >= warned.due && b.at <= warned.due + 180, `fired ${b.at - warned.due} ms after the due time`);
  assert.equal(b.state.cpu.warning, 0);
});

test("bimmo as the CPU: after 35 s with no garbage his MAIN skill is refused and tried again every 2.5 s", async () => {
  const { start } = await startMatch(page, vs("bimmo"));
  await runTo(start + 37000);
  const first = await page.evaluate(() => [
    __banners.length,
    boardC.mainSkillUsed,
    boardC.cpuMainDue - performance.now(),
  ]);
  assert.equal(first[0], 0);
  assert.equal(first[1], false);
  assert.ok(first[2] > 0 && first[2] <= 2500, `next try in ${first[2]} ms`);
  const due1 = await page.evaluate(() => boardC.cpuMainDue);
  await runTo(due1 + 200);
  const due2 = await page.evaluate(() => boardC.cpuMainDue);
  assert.ok(due2 - due1 >= 2500 && due2 - due1 <= 2680, `tried again ${due2 - due1} ms later`);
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
  await runTo(due2 + 200);
  const [b] = await banners();
  assert.equal(b?.type, "MAIN");
  assert.ok(b.at >= due2 && b.at <= due2 + 180);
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
