// The modes as a player starts them from the title: board flags, start message and music per mode,
// the free battle's stage, the versus and solo results with the best-score rule, "もう一度", and
// what leaving or restarting does to what a match's end still has pending.
/* global boardP, boardC, stage, gameStarted, transitioning, dialogActive, handleLose, getStageConfig */
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startGame } from "../../drive/game.mjs";
import { openLayer } from "../../drive/layer.mjs";
import { freeBattle, soloGame, storyBattle, click, frame, shown } from "../../drive/play.mjs";
import { music, sfx, audioLog } from "../../drive/audio.mjs";
import { RECORDS_KEY } from "../../drive/settings.mjs";

let game;
before(async () => {
  game = await startGame();
});
after(async () => {
  await game?.close();
});

// The layer's own modes and defaults: every character free and the page's story, as without the
// game's story script.
const open = (options = {}) => openLayer(game, { story: "empty", ...options });

const state = (page) =>
  page.evaluate(() => ({
    mode: window.OrvelSale.mode,
    stage,
    gameStarted,
    transitioning,
    dialog: dialogActive,
    left: [boardP.enabled, boardP.controlMode, boardP.fallSpeed],
    right: [boardC.enabled, boardC.controlMode, boardC.fallSpeed],
    solo: document.body.classList.contains("mode-solo"),
    title: getComputedStyle(document.getElementById("titleScreen")).display,
    message:
      document.getElementById("message").style.display === "block"
        ? document.getElementById("message").textContent
        : null,
    result: document.getElementById("resultModal").classList.contains("show"),
  }));

test("each mode from the title: the boards, the start message, the music and the one-board class", async () => {
  // [mode, how a player starts it, expected state, music track, its base volume]
  const rows = [
    [
      "freecpu",
      (p) => freeBattle(p, "freecpu"),
      { left: [true, "human", 0.3], right: [true, "cpu"], solo: false, message: "FREE BATTLE START!", stage: 4 },
      "audio/battle/bgm4.mp3",
      0.55,
    ],
    [
      "local2p",
      (p) => freeBattle(p, "local2p"),
      { left: [true, "human", 0.3], right: [true, "human", 0.3], solo: false, message: "LOCAL 2P START!", stage: 4 },
      "audio/battle/bgm4.mp3",
      0.55,
    ],
    [
      "endless",
      (p) => soloGame(p, "endless"),
      { left: [true, "human", 0.3], right: [false, "none"], solo: true, message: "READY!" },
      "audio/solo_bgm.mp3",
      0.5,
    ],
    [
      "time180",
      (p) => soloGame(p, "time180"),
      { left: [true, "human", 0.3], right: [false, "none"], solo: true, message: "READY!" },
      "audio/solo_bgm.mp3",
      0.5,
    ],
  ];
  const page = await open();
  for (const [mode, start, want, track, base] of rows) {
    await page.evaluate(() => window.OrvelSale.openMenu());
    await start(page);
    const s = await state(page);
    assert.equal(s.mode, mode);
    assert.deepEqual(s.left, want.left, mode + ": left board");
    assert.deepEqual(s.right.slice(0, 2), want.right.slice(0, 2), mode + ": right board");
    if (want.right[2] !== undefined) assert.equal(s.right[2], want.right[2], mode + ": both boards fall at 0.3 s");
    assert.equal(s.solo, want.solo, mode + ": mode-solo");
    assert.equal(s.message, want.message, mode);
    assert.equal(s.gameStarted, true, mode);
    assert.equal(s.title, "none", mode);
    if (want.stage) assert.equal(s.stage, want.stage, mode);
    const m = await music(page);
    assert.equal(m.src, track, mode);
    assert.ok(Math.abs(m.volume - base * 0.72) < 1e-9, `${mode}: music at ${m.volume}`);
  }

  // the story without a story script: the page's prologue, then a battle against stage 1
  await page.evaluate(() => window.OrvelSale.openMenu());
  await click(page, "#menuStory");
  const prologue = await state(page);
  assert.deepEqual([prologue.mode, prologue.title, prologue.dialog, prologue.stage], ["story", "none", true, 1]);
  await storyBattle(page);
  const battle = await state(page);
  assert.deepEqual(battle.left, [true, "human", 0.3]);
  assert.deepEqual(battle.right.slice(0, 2), [true, "cpu"]);
  assert.equal(battle.message, "ステージ1 開始！");
  assert.equal((await music(page)).src, "audio/battle/bgm1.mp3");
  await page.context().close();
});

test("a free battle is fought on the opponent's roster stage, with that stage's CPU and music", async () => {
  const page = await open();
  // [right main, stage, CPU style of the stage]
  for (const [main2, want, style] of [
    [0, 1, "practice"],
    [1, 1, "practice"],
    [3, 3, "harass"],
    [7, 7, "boss"],
  ]) {
    await freeBattle(page, "freecpu", { main2 });
    const got = await page.evaluate(() => ({ stage, style: getStageConfig().cpu.style }));
    assert.equal(got.stage, want, `opponent ${main2}`);
    assert.equal(got.style, style);
    assert.equal((await music(page)).src, `audio/battle/bgm${want}.mp3`);
    await click(page, "#btnPauseNew");
    await click(page, "#pauseMenu");
  }
  await page.context().close();
});

test("the versus result opens 520 ms after the loss; もう一度 keeps the mode, the characters and the stage", async () => {
  const page = await open();
  await freeBattle(page, "freecpu", { main1: 2, ally1: 3, main2: 6, ally2: 7 });
  await page.evaluate(() => handleLose(true));
  assert.equal((await state(page)).message, "P1 WIN！");
  await page.evaluate(() => handleLose(false)); // a second report of the same end
  await page.clock.runFor(519);
  assert.equal((await state(page)).result, false, "not before 520 ms");
  await page.clock.runFor(1);
  const result = await page.evaluate(() => ({
    title: document.querySelector("#resultPanel .result-title").textContent,
    sub: document.querySelector("#resultPanel .result-sub").textContent,
    emblem: document.querySelector("#resultPanel .result-emblem").getAttribute("src"),
    alt: document.querySelector("#resultPanel .result-emblem").alt,
    sparkle: document.querySelector("#resultPanel .result-sparkle").getAttribute("src"),
    buttons: [...document.querySelectorAll("#resultPanel button")].map((b) => [b.id, b.textContent, b.className]),
  }));
  const roster = await page.evaluate(() => window.OrvelSale.roster.map((c) => c.name));
  assert.deepEqual(result, {
    title: "P1 WIN",
    sub: "WINNER：" + roster[2],
    emblem: "assets/result/result_win.png",
    alt: "P1 WIN",
    sparkle: "assets/vfx/vfx_win_sparkle.png",
    buttons: [
      ["resultAgain", "もう一度", "sale-btn primary"],
      ["resultMenu", "メインメニュー", "sale-btn secondary"],
    ],
  });
  assert.equal((await music(page)).src, "audio/result_bgm.mp3");
  assert.equal((await sfx(page, "win.wav")).plays, 1);

  await page.clock.runFor(2000);
  assert.equal((await sfx(page, "win.wav")).plays, 1, "the second loss opened nothing");
  await click(page, "#resultAgain");
  const again = await state(page);
  assert.deepEqual([again.mode, again.stage, again.result, again.gameStarted], ["freecpu", 6, false, true]);
  assert.equal(again.message, "FREE BATTLE START!");
  const chars = await page.evaluate(() => [
    boardP.mainCharIndex,
    boardP.allyCharIndex,
    boardC.mainCharIndex,
    boardC.allyCharIndex,
  ]);
  assert.deepEqual(chars, [2, 3, 6, 7]);
  assert.equal((await music(page)).src, "audio/battle/bgm6.mp3");
  await page.context().close();
});

test("the versus titles and emblems by who lost and the mode", async () => {
  // [mode, right side lost, title, emblem, sound]
  const rows = [
    ["freecpu", false, "CPU WIN", "result_lose.png", "result.wav"],
    // either of two players at the screen wins: the winner's emblem and the winning sound
    ["local2p", false, "P2 WIN", "result_win.png", "win.wav"],
    ["local2p", true, "P1 WIN", "result_win.png", "win.wav"],
  ];
  const page = await open();
  for (const [mode, rightLost, title, emblem, sound] of rows) {
    await page.evaluate(() => window.OrvelSale.openMenu());
    const plays = (await sfx(page, sound)).plays;
    await freeBattle(page, mode, { main1: 1, main2: 5 });
    await page.evaluate((r) => handleLose(r), rightLost);
    await page.clock.runFor(600);
    const got = await page.evaluate((key) => ({
      title: document.querySelector("#resultPanel .result-title").textContent,
      sub: document.querySelector("#resultPanel .result-sub").textContent,
      emblem: document.querySelector("#resultPanel .result-emblem").getAttribute("src"),
    }));
    const names = await page.evaluate(() => window.OrvelSale.roster.map((c) => c.name));
    assert.equal(got.title, title, mode);
    assert.equal(got.sub, "WINNER：" + names[rightLost ? 1 : 5]);
    assert.ok(got.emblem.endsWith(emblem));
    assert.equal((await sfx(page, sound)).plays, plays + 1, `${mode}: ${sound}`);
  }
  await page.context().close();
});

test("the solo result: a best only when strictly greater, saved at once; もう一度 starts a new run", async () => {
  // [mode, stored records, score, new record, emblem, sound, best shown, stored afterwards]
  const rows = [
    ["endless", null, 0, false, "result_lose.png", "lose.wav", 0, null],
    ["endless", { endless: 500, time180: 900 }, 500, false, "result_lose.png", "lose.wav", 500, null],
    [
      "endless",
      { endless: 500, time180: 900 },
      620,
      true,
      "result_new_record.png",
      "win.wav",
      620,
      { endless: 620, time180: 900 },
    ],
    ["time180", { endless: 500 }, 40, true, "result_new_record.png", "win.wav", 40, { endless: 500, time180: 40 }],
  ];
  for (const [mode, stored, score, isNew, emblem, sound, best, after] of rows) {
    const storage = stored ? { [RECORDS_KEY]: stored } : undefined;
    const page = await open({ storage });
    await soloGame(page, mode);
    await page.evaluate((s) => {
      boardP.score = s;
      handleLose(false);
    }, score);
    const got = await page.evaluate(
      (key) => ({
        shown: document.getElementById("resultModal").classList.contains("show"),
        title: document.querySelector("#resultPanel .result-title").textContent,
        score: document.querySelector("#resultPanel .result-score").textContent,
        sub: document.querySelector("#resultPanel .result-sub").innerText,
        record: !!document.querySelector("#resultPanel .result-sub .new-record"),
        emblem: document.querySelector("#resultPanel .result-emblem").getAttribute("src"),
        alt: document.querySelector("#resultPanel .result-emblem").alt,
        stored: localStorage.getItem(key),
      }),
      RECORDS_KEY,
    );
    const name = `${mode} ${score} against ${JSON.stringify(stored)}`;
    assert.equal(got.shown, true, name + ": opens at once");
    // every run here ends by the board topping out, in the 3-minute mode with time left
    assert.equal(got.title, "GAME OVER");
    assert.equal(got.score, String(score));
    assert.equal(got.sub, (isNew ? "NEW RECORD!\n" : "") + "BEST " + best, name);
    assert.equal(got.record, isNew);
    assert.ok(got.emblem.endsWith(emblem), name);
    assert.equal(got.alt, "");
    assert.equal((await sfx(page, sound)).plays, 1, name);
    assert.deepEqual(got.stored === null ? null : JSON.parse(got.stored), after ?? stored, name + ": storage");

    await click(page, "#soloAgain");
    const s = await state(page);
    assert.deepEqual([s.mode, s.result, s.gameStarted, s.message], [mode, false, true, "READY!"]);
    assert.equal(await page.evaluate(() => boardP.score), 0);
    if (mode === "time180") assert.equal(await page.textContent("#soloTimer"), "3:00");
    await page.context().close();
  }
});

test("a 3-minute run that tops out with time left ends in GAME OVER, the clock still showing the time", async () => {
  const page = await open();
  await soloGame(page, "time180");
  await page.clock.runFor(5000);
  // a full field of orbs that never make a group: the next pair cannot come in
  const rows = Array.from({ length: 12 }, (_, r) => (r % 2 ? "012345" : "345012"));
  await page.evaluate((rows) => window.fx.setGrid(boardP, rows), rows);
  for (let i = 0; i < 100 && !(await shown(page, "#resultModal.show")); i++) await page.keyboard.press("ArrowDown");
  await page.clock.runFor(2000);
  const got = await page.evaluate(() => ({
    title: document.querySelector("#resultPanel .result-title").textContent,
    clock: document.getElementById("soloTimer").textContent,
  }));
  assert.equal(got.title, "GAME OVER");
  assert.match(got.clock, /^2:5\d$/, "time was left");
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test("leaving for the menu, or starting a match, cancels the pending versus result and the story's follow-up", async () => {
  // free battle: lost, then left through the pause during the 520 ms wait
  let page = await open();
  await freeBattle(page, "freecpu");
  await page.evaluate(() => handleLose(false));
  await page.clock.runFor(100);
  await click(page, "#btnPauseNew");
  await click(page, "#pauseMenu");
  await page.clock.runFor(2000);
  let s = await state(page);
  assert.deepEqual([s.mode, s.result, s.title, s.gameStarted], ["menu", false, "flex", false]);
  assert.equal((await music(page)).src, "audio/menu_bgm.mp3");
  assert.equal((await sfx(page, "result.wav")).plays, 0);

  // free battle: lost, then restarted from the pause during the wait
  await freeBattle(page, "freecpu");
  await page.evaluate(() => handleLose(true));
  await page.clock.runFor(200);
  await click(page, "#btnPauseNew");
  await click(page, "#pauseRestart");
  await page.clock.runFor(1000);
  s = await state(page);
  assert.deepEqual([s.mode, s.result, s.gameStarted, s.transitioning], ["freecpu", false, true, false]);
  await page.context().close();

  // story: lost, then left during the page's 950 ms wait: no retry dialogue over or under the title
  page = await open();
  await storyBattle(page);
  await page.evaluate(() => handleLose(false));
  await page.clock.runFor(300);
  await click(page, "#btnPauseNew");
  await click(page, "#pauseMenu");
  await page.clock.runFor(2000);
  s = await state(page);
  assert.deepEqual([s.mode, s.dialog, s.title], ["menu", false, "flex"]);
  assert.equal(await shown(page, "#dialogOverlay"), false);
  assert.equal((await music(page)).src, "audio/menu_bgm.mp3");
  // and the next battle runs
  await freeBattle(page, "freecpu");
  const y0 = await page.evaluate(() => boardP.active.y);
  await page.clock.runFor(1000);
  assert.ok((await page.evaluate(() => boardP.active.y)) > y0, "the next battle's pair falls");
  await page.context().close();
});

test("every mode's restart, by 最初から and by もう一度: the clock, the boards' counters and the first second afresh", async () => {
  // [mode, how a player starts it, how the match is restarted]
  const start = {
    freecpu: (p) => freeBattle(p, "freecpu"),
    local2p: (p) => freeBattle(p, "local2p"),
    endless: (p) => soloGame(p, "endless"),
    time180: (p) => soloGame(p, "time180"),
    story: (p) => storyBattle(p),
  };
  // the last click restarts the match, and the clock stands still from it until the test runs it
  const restart = {
    最初から: async (p) => {
      await click(p, "#btnPauseNew");
      await p.click("#pauseRestart");
    },
    もう一度: async (p) => {
      await p.evaluate(() => handleLose(false));
      await p.clock.runFor(600);
      await p.click((await shown(p, "#soloAgain")) ? "#soloAgain" : "#resultAgain");
    },
  };
  const rows = [
    ["freecpu", "最初から", "FREE BATTLE START!"],
    ["freecpu", "もう一度", "FREE BATTLE START!"],
    ["local2p", "最初から", "LOCAL 2P START!"],
    ["local2p", "もう一度", "LOCAL 2P START!"],
    ["endless", "最初から", "READY!"],
    ["endless", "もう一度", "READY!"],
    ["time180", "最初から", "READY!"],
    ["time180", "もう一度", "READY!"],
    ["story", "最初から", "ステージ1 開始！"],
  ];
  // what the boards count in a match, both sides (the right one only where it plays)
  const counters = (page) =>
    page.evaluate(() =>
      [boardP, boardC].map((b) => ({
        score: b.score,
        gauge: Math.floor(b.allyGauge * 100) / 100,
        main: b.mainSkillUsed,
        warning: b.incomingSmall,
        frozen: b.freezeUntil > performance.now(),
        orbs: window.fx.rows(b).join("").replace(/\./g, "").length,
      })),
    );
  const page = await open();
  for (const [mode, way, message] of rows) {
    const name = `${mode}, ${way}`;
    await page.evaluate(() => window.OrvelSale.openMenu());
    await start[mode](page);
    await page.evaluate(() => (boardP.fallSpeed = boardC.fallSpeed = 1e9));
    await page.clock.runFor(5000);
    await page.evaluate(() => {
      for (const b of [boardP, boardC]) {
        b.score = 700;
        b.allyGauge = 60;
        b.mainSkillUsed = true;
        b.incomingSmall = 12;
        b.freezeUntil = performance.now() + 60000;
        window.fx.setGrid(b, ["......", "1.2.3."]);
      }
    });
    await restart[way](page);
    if (mode === "story") await storyBattle(page); // the stage's intro again, then its battle
    const s = await state(page);
    assert.deepEqual([s.mode, s.gameStarted, s.result, s.message], [mode, true, false, message], name);
    const both = mode === "endless" || mode === "time180" ? 1 : 2;
    const fresh = { score: 0, gauge: 0, main: false, warning: 0, frozen: false, orbs: 0 };
    assert.deepEqual((await counters(page)).slice(0, both), Array(both).fill(fresh), name + ": the counters");
    const clock = { time180: "3:00", endless: "∞" }[mode];
    if (clock) assert.equal(await page.textContent("#soloTimer"), clock, name + ": the clock");
    // the first second of play counts as a whole second, from the restart
    await page.evaluate(() => (boardP.fallSpeed = boardC.fallSpeed = 1e9));
    await page.clock.runFor(999);
    if (clock) assert.equal(await page.textContent("#soloTimer"), clock, name + ": 999 ms after the restart");
    await page.clock.runFor(101);
    if (clock)
      assert.equal(await page.textContent("#soloTimer"), mode === "time180" ? "2:59" : "∞", name + ": 1.1 s after");
    const gauges = (await counters(page)).slice(0, both).map((c) => c.gauge);
    for (const g of gauges) assert.ok(Math.abs(g - 1.35 * 1.1) <= 0.14, `${name}: the gauge at ${g} 1.1 s after`);
  }
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test("restart does nothing in the menu; in a match it resets the boards and plays on", async () => {
  const page = await open();
  await frame(page);
  const before = await page.evaluate(async () => {
    await window.__afterSounds();
    return window.__players.length;
  });
  await page.evaluate(() => window.OrvelSale.restart());
  await frame(page);
  const s = await state(page);
  assert.deepEqual(
    [s.mode, s.gameStarted, s.title, s.message, s.left[0], s.right[0]],
    ["menu", false, "flex", null, false, false],
  );
  assert.equal(
    await page.evaluate(async () => {
      await window.__afterSounds();
      return window.__players.length;
    }),
    before,
    "no sound, no music change",
  );

  await soloGame(page, "endless");
  await page.evaluate(() => {
    boardP.score = 777;
  });
  const track = await music(page);
  const players = async (src) => (await audioLog(page)).filter((p) => p.src === src).length;
  const made = await players(track.src);
  await page.clock.runFor(2000);
  await page.evaluate(() => window.OrvelSale.restart());
  const r = await state(page);
  assert.equal(r.message, "READY!");
  assert.equal(await page.evaluate(() => boardP.score), 0);
  const now = await music(page);
  assert.equal(now.src, track.src);
  // the same player, neither made again nor started again
  assert.deepEqual([await players(track.src), now.plays], [made, 1], "the solo music plays on, not from the start");

  // a restart asked for while paused ends the pause: the new run moves and its music plays
  await click(page, "#btnPauseNew");
  await page.evaluate(() => window.OrvelSale.restart());
  assert.equal(await shown(page, "#pauseModal"), false);
  const y = await page.evaluate(() => boardP.active.y);
  await page.clock.runFor(1500);
  assert.ok((await page.evaluate(() => boardP.active.y)) > y, "not left paused");
  assert.equal((await music(page))?.src, "audio/solo_bgm.mp3");
  await page.context().close();
});
