// The upgrade layer's rules over the page's: CPU levels, the loss line, status effects on the boards, the chain bonus,
// and the garbage exchange (gathering, offsetting, the warning's grace, landing, garbage rows).
/* global fx, freshPair, OrvelSale, boardP, boardC, stage, getStageConfig, DIALOG_DATA, transitioning:writable,
   gameStarted:writable, dialogActive:writable, movePlayer,
   chooseCpuPlan, dropY, leavesOrbAbove:writable */
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startGame } from "../../drive/game.mjs";
import { openLayer, startStoryBattle, quietBattle } from "../../drive/layer.mjs";
import { storedSettings } from "../../drive/settings.mjs";
import { sfx } from "../../drive/audio.mjs";
import { click, freeBattle } from "../../drive/play.mjs";

// Cascades for boardP (bottom rows last): one clear of four; two and three links.
const SINGLE = ["0000.."];
const CHAIN2 = ["1.....", "01....", "01....", "001..."];
const CHAIN3 = ["2.....", "12....", "012...", "012...", "001..."];
// Character orbs with no group, for garbage to land on.
const FIELD = ["123450", "234501", "345012"];

let game;
before(async () => {
  game = await startGame();
});
after(() => game?.close());

// A story battle with the CPU's own steps switched off, so the boards do only what a test makes them do.
async function battle({ level, story, stage = 1 } = {}) {
  const storage = level === undefined ? undefined : storedSettings({ cpuLevel: level });
  const page = await openLayer(game, { storage, story });
  await quietBattle(page, { stage }, { effectLayers: true });
  return page;
}

test("the CPU level scales the stage's CPU record within its limits, and the badge names both; the stage table stays as it is", async () => {
  const record = { moveInterval: 600, mistake: 0.1, fallSpeed: 0.3, depth: 1, attackPower: 0.5, style: "chain" };
  // [level, the story's CPU record, expected scaled record, the battle's CPU badge: level, name, style]
  const cases = [
    [
      1,
      { ...record, style: "guard" },
      { moveInterval: 720, mistake: 0.3, fallSpeed: 0.354, depth: 1, attackPower: 0.6, style: "guard" },
      "CPU Lv.1 やさしい ・ 守備型",
    ],
    [
      5,
      record,
      { moveInterval: 408, mistake: 0.005, fallSpeed: 0.258, depth: 2, attackPower: 0.61, style: "chain" },
      "CPU Lv.5 てんかい級 ・ 連鎖型",
    ],
    [
      2,
      { moveInterval: 500, mistake: 0.3, fallSpeed: 0.4, depth: 3, attackPower: 2, style: "speed" },
      { moveInterval: 590, mistake: 0.4, fallSpeed: 0.432, depth: 3, attackPower: 1.8, style: "speed" },
      "CPU Lv.2 ふつう弱め ・ 速攻型",
    ],
    [
      5,
      { fallSpeed: 0.1, style: "harass" },
      { moveInterval: 204, mistake: 0.005, fallSpeed: 0.15, depth: 2, attackPower: 1.22, style: "harass" },
      "CPU Lv.5 てんかい級 ・ 妨害型",
    ],
    [
      3,
      undefined,
      { moveInterval: 300, mistake: 0.005, fallSpeed: 0.3, depth: 1, attackPower: 1 },
      "CPU Lv.3 ふつう ・ 万能型",
    ],
    [
      9,
      { moveInterval: 50, fallSpeed: 0.9, depth: 9, attackPower: 3, mistake: 0.9 },
      { moveInterval: 70, mistake: 0.62, fallSpeed: 0.52, depth: 5, attackPower: 2.25 },
      null, // (the badge shows the stored number beside row 3's name)
    ],
    [
      4,
      { moveInterval: "400", depth: "deep", fallSpeed: null, style: "boss" },
      { moveInterval: 328, mistake: 0.005, fallSpeed: 0.279, depth: 2, attackPower: 1.1, style: "boss" },
      "CPU Lv.4 つよい ・ ボス型",
    ],
  ];
  for (const [level, cpu, want, badge] of cases) {
    const story = (cpu) => {
      window.OrvelStory = { getStageConfig: () => ({ stage: 4, enemyName: "湖の番人", cpu }) };
    };
    const page = await openLayer(game, {
      storage: storedSettings({ cpuLevel: level }),
      story,
      storyArg: cpu,
    });
    const r = await page.evaluate(() => {
      const round = (c) =>
        Object.fromEntries(Object.entries(c).map(([k, v]) => [k, typeof v === "number" ? +v.toFixed(6) : v]));
      const inMenu = getStageConfig();
      OrvelSale.prepareStoryLoadout({ stage: 1 });
      const inStory = getStageConfig();
      window.startBattle();
      return {
        menu: inMenu.enemyName,
        story: [inStory.enemyName, round(inStory.cpu)],
        fall: +boardC.fallSpeed.toFixed(6),
        table: DIALOG_DATA.stages[0].cpu.moveInterval,
        badge: document.getElementById("cpuBadge").textContent,
      };
    });
    assert.equal(r.menu, "レルカ・ピピン", "outside the story the page's own record");
    assert.deepEqual(r.story, ["湖の番人", want], `level ${level}`);
    assert.equal(r.fall, want.fallSpeed, "the CPU's board falls at the scaled speed");
    assert.equal(r.table, 470);
    if (badge) assert.equal(r.badge, badge);
    await page.context().close();
  }
});

test("attack sizes: the CPU's power by level and stage, the player unscaled", async () => {
  // [level, stage record's power or null for the page's stage 2 (power 1.0), board, expected units]
  const cases = [
    [5, null, "C", 4],
    [3, null, "C", 3],
    [1, 0.5, "C", 2],
    [5, null, "P", 3],
  ];
  for (const [level, power, side, want] of cases) {
    const story =
      power === null
        ? undefined
        : (power) => {
            window.OrvelStory = { getStageConfig: () => ({ stage: 2, cpu: { attackPower: power } }) };
          };
    const page = await openLayer(game, {
      storage: storedSettings({ cpuLevel: level }),
      story,
      storyArg: power,
    });
    await quietBattle(page, { stage: 2 });
    const sent = await page.evaluate(
      ({ side, rows }) => {
        const [from, to] = side === "C" ? [boardC, boardP] : [boardP, boardC];
        fx.cascade(from, rows);
        fx.until(() => fx.settled(from) && fx.settled(to));
        return to.incomingSmall;
      },
      { side, rows: SINGLE },
    );
    assert.equal(sent, want, `level ${level}, ${side}`);
    await page.context().close();
  }
});

test("a chain scores its bonus per link and sends its gathered attack once, after its last link", async () => {
  const page = await battle();
  // [rows, expected score, expected units]
  const cases = [
    [SINGLE, 40, 3],
    [CHAIN2, 40 + 40 + 90, 3 + 5],
    [CHAIN3, 3 * 40 + 90 + 235, 3 + 5 + 8],
  ];
  for (const [rows, score, units] of cases) {
    const r = await page.evaluate((rows) => {
      boardP.score = 0;
      boardC.incomingSmall = 0;
      fx.cascade(boardP, rows);
      const seen = new Set();
      fx.until(() => {
        seen.add(boardC.incomingSmall);
        return fx.settled(boardP);
      });
      return {
        score: boardP.score,
        shown: document.getElementById("scoreP").textContent,
        seen: [...seen],
        left: fx.rows(boardP).join("").replace(/\./g, ""),
      };
    }, rows);
    assert.deepEqual(r, { score, shown: String(score), seen: [0, units], left: "" }, rows.join("/"));
  }
});

test("offsetting: an attack first cancels the attacker's own warning, only the rest flies", async () => {
  const page = await battle();
  // [own warning, rows, expected own warning after, sent, cancel text, own gauge, opponent's gauge,
  // both gauges before (0 when not given)]; a gauge stops at 100
  const cases = [
    [0, CHAIN2, 0, 8, null, 99.92, 100, 92],
    [0, CHAIN2, 0, 8, null, 7.92, 17.28],
    [10, CHAIN3, 0, 6, "CANCEL!", 5.94, 12.96],
    [5, SINGLE, 2, 0, "FULL CANCEL!", 0, 0],
  ];
  for (const [warning, rows, left, sent, text, gaugeP, gaugeC, gauge0 = 0] of cases) {
    const r = await page.evaluate(
      ({ warning, rows, gauge0 }) => {
        for (const b of [boardP, boardC]) Object.assign(b, { allyGauge: gauge0, incomingSmall: 0 });
        boardP.incomingSmall = warning;
        boardP.garbageGracePieceId = warning > 0 ? boardP.active.id : null;
        document.getElementById("vfxP").replaceChildren();
        fx.cascade(boardP, rows);
        fx.until(() => fx.settled(boardP));
        const pops = [...document.querySelectorAll("#vfxP .cancel-pop")].map((p) => p.textContent);
        return {
          left: boardP.incomingSmall,
          grace: boardP.garbageGracePieceId,
          sent: boardC.incomingSmall,
          pops,
          gauges: [+boardP.allyGauge.toFixed(4), +boardC.allyGauge.toFixed(4)],
        };
      },
      { warning, rows, gauge0 },
    );
    assert.equal(r.left, left);
    assert.equal(r.grace === null, left === 0, "a warning offset to nothing ends its grace");
    assert.equal(r.sent, sent);
    assert.deepEqual(r.pops, text ? [text] : []);
    assert.deepEqual(r.gauges, [gaugeP, gaugeC]);
  }
  const pops = () => page.evaluate(() => document.querySelectorAll(".cancel-pop").length);
  await page.clock.runFor(759);
  assert.equal(await pops(), 1, "the last case's pop shows for 760 ms");
  await page.clock.runFor(1);
  assert.equal(await pops(), 0, "the pop is gone");
});

test("the warning meters: large units of 6 and small pips, waiting from 1, danger from 24, the tooltip", async () => {
  const page = await openLayer(game);
  await quietBattle(page, { stage: 1 }, { hold: "PC" });
  const tip = (n, large, small) =>
    `予告 ${n}個（大${large}＋小${small}）／現在の組が着地し、その連鎖が終わるまで相殺可能`;
  // warning → [large count, pips on, state classes, tooltip]
  const SHOWN = {
    0: ["0", "......", "", "予告なし"],
    1: ["0", "o.....", "waiting", tip(1, 0, 1)],
    5: ["0", "ooooo.", "waiting", tip(5, 0, 5)],
    6: ["1", "......", "waiting", tip(6, 1, 0)],
    23: ["3", "ooooo.", "waiting", tip(23, 3, 5)],
    24: ["4", "......", "danger waiting", tip(24, 4, 0)],
    25: ["4", "o.....", "danger waiting", tip(25, 4, 1)],
  };
  // each step sets both warnings (left, right), then one frame of the HUD redraws the meters
  const steps = [
    [23, 0],
    [24, 1],
    [25, 5],
    [23, 24],
    [6, 25],
    [0, 23],
    [5, 6],
  ];
  for (const [p, c] of steps) {
    await page.evaluate(
      ([p, c]) => {
        boardP.incomingSmall = p;
        boardC.incomingSmall = c;
      },
      [p, c],
    );
    await page.clock.runFor(17);
    const got = await page.evaluate(() =>
      ["P", "C"].map((side) => {
        const meter = document.getElementById("garbageMeter" + side);
        return [
          meter.querySelector(".large-garbage b").textContent,
          [...meter.querySelectorAll(".small-pips i")].map((i) => (i.classList.contains("on") ? "o" : ".")).join(""),
          ["danger", "waiting"].filter((k) => meter.classList.contains(k)).join(" "),
          meter.title,
        ];
      }),
    );
    assert.deepEqual(got, [SHOWN[p], SHOWN[c]], `warnings ${p} and ${c}`);
  }
});

test("a warning lands only after the pair that was falling locks and its cascade ends; later attacks join it", async () => {
  const page = await battle();
  const r = await page.evaluate(
    ({ FIELD, SINGLE }) => {
      fx.setGrid(boardC, FIELD);
      const pair = boardC.active;
      fx.cascade(boardP, SINGLE);
      fx.until(() => fx.settled(boardP));
      const first = { warning: boardC.incomingSmall, grace: boardC.garbageGracePieceId === pair.id };
      fx.cascade(boardP, SINGLE);
      fx.until(() => fx.settled(boardP));
      const second = { warning: boardC.incomingSmall, grace: boardC.garbageGracePieceId === pair.id };
      // many frames while the pair is still falling: nothing lands
      boardC.fallSpeed = 100;
      fx.frames(200);
      const waiting = { garbage: fx.count(boardC, 6), locked: boardC.garbageGraceLocked };
      while (boardC.canMove(pair.x, pair.y + 1, pair)) pair.y++;
      boardC.fixPiece();
      const locked = {
        locked: boardC.garbageGraceLocked,
        garbage: fx.count(boardC, 6),
        settling: boardC.gravityTimer > 0,
      };
      // frame by frame: no garbage while the lock's cascade settles or clears
      let whileSettling = 0;
      fx.until(() => {
        if (boardC.pendingClear || boardC.gravityTimer > 0)
          whileSettling = Math.max(whileSettling, fx.count(boardC, 6));
        return boardC.incomingSmall === 0;
      });
      locked.whileSettling = whileSettling;
      return { first, second, waiting, locked, landed: fx.count(boardC, 6), grace: boardC.garbageGracePieceId };
    },
    { FIELD, SINGLE },
  );
  assert.deepEqual(r.first, { warning: 3, grace: true });
  assert.deepEqual(r.second, { warning: 6, grace: true });
  assert.deepEqual(r.waiting, { garbage: 0, locked: false });
  assert.deepEqual(r.locked, { locked: true, garbage: 0, settling: true, whileSettling: 0 });
  assert.equal(r.landed, 6);
  assert.equal(r.grace, null);
  // seen and heard as it lands: the attack's flash at once, the garbage's hit 55 ms later, one sound
  const vfx = () =>
    page.evaluate(() => [...document.querySelectorAll("#vfxC img")].map((i) => [i.className, i.getAttribute("src")]));
  const flash = ["vfx-image vfx-attack", "assets/vfx/vfx_attack_flash.png"];
  const hit = ["vfx-image vfx-garbage", "assets/vfx/vfx_garbage_hit.png"];
  const landed = await vfx();
  await page.clock.runFor(54);
  const before = await vfx();
  await page.clock.runFor(1);
  assert.deepEqual([landed, before, await vfx()], [[flash], [flash], [flash, hit]]);
  assert.deepEqual(await sfx(page, "attack.wav"), { players: 1, plays: 1, volume: 0.78 * 0.9 });
});

test("nothing flies or lands while the game is held: in a pause, at a battle's end, in a dialogue", async () => {
  const page = await battle();
  // [what holds the game, and lets it go]
  const holds = [
    ["pause", () => click(page, "#btnPauseNew"), () => click(page, "#pauseResume")],
    ["end", () => page.evaluate(() => (transitioning = true)), () => page.evaluate(() => (transitioning = false))],
    ["dialogue", () => page.evaluate(() => (dialogActive = true)), () => page.evaluate(() => (dialogActive = false))],
  ];
  for (const [name, hold, release] of holds) {
    await hold();
    // a finished chain's attack ready to fly from the left; on the right a warning ready to land
    await page.evaluate(
      ({ FIELD }) => {
        Object.assign(boardP, { chainAttackUnits: 3, chainAttackPending: true, pendingClear: null, gravityTimer: 0 });
        fx.setGrid(boardC, FIELD);
        Object.assign(boardC, { incomingSmall: 2, garbageGracePieceId: boardC.active.id, garbageGraceLocked: true });
        Object.assign(boardC, { pendingClear: null, gravityTimer: 0 });
      },
      { FIELD },
    );
    await page.clock.runFor(500);
    const held = await page.evaluate(() => [boardC.incomingSmall, fx.count(boardC, 6)]);
    await release();
    await page.clock.runFor(50);
    // the attack joins the warning, and all of it lands
    const going = await page.evaluate(() => [boardC.incomingSmall, fx.count(boardC, 6)]);
    assert.deepEqual(
      [held, going],
      [
        [2, 0],
        [0, 5],
      ],
      name,
    );
  }
});

test("a board loses only when a pair locks with an orb above the field", async () => {
  const page = await battle();
  const r = await page.evaluate(() => {
    // Columns 0 and 1 full to the top: orbs rest in row 0, and the game goes on.
    const full = [
      "01....",
      "10....",
      "01....",
      "10....",
      "01....",
      "10....",
      "01....",
      "10....",
      "01....",
      "10....",
      "01....",
      "10....",
    ];
    fx.setGrid(boardP, full);
    const pair = fx.place(boardP, 3, 0, 0, [2, 3]);
    boardP.fallSpeed = 0.05;
    const n = fx.until(() => boardP.active !== pair, 1000);
    const rested = { locked: n >= 0, lost: transitioning };
    // A pair lying flat in row 0, over two columns full below it, locks there: the game goes on.
    fx.setGrid(boardP, ["01....", ...full.slice(1).map((row, r) => row.slice(0, 2) + (r % 2 ? "23" : "32") + "..")]);
    const flat = fx.place(boardP, 2, 0, 1, [4, 5]);
    fx.until(() => boardP.active !== flat, 1000);
    const flatRow0 = { row0: fx.rows(boardP)[0], lost: transitioning };
    return { rested, flatRow0 };
  });
  assert.deepEqual(r.rested, { locked: true, lost: false });
  assert.deepEqual(r.flatRow0, { row0: "0145..", lost: false });

  // A pair with one orb above the field loses at its own lock, not at the next pair's: the
  // satellite above (over column 3 full below row 0, or full to the top) or the pivot above.
  // [what stands above, column 3 full from row, the pair's row, its rotation]
  const above = [
    ["the satellite", 1, 0, 0],
    ["the satellite, over a column full to the top", 0, 0, 0],
    ["the pivot", 1, -1, 2],
  ];
  const lost = await page.evaluate((above) => {
    const message = document.getElementById("message");
    return above.map(([, from, y, rot]) => {
      // the match in play again after the last case's loss
      [transitioning, gameStarted, message.textContent] = [false, true, ""];
      fx.setGrid(
        boardP,
        Array.from({ length: 12 }, (_, r) => (r >= from ? "..." + (r % 2) + ".." : "......")),
      );
      const pair = fx.place(boardP, 3, y, rot, [4, 5]);
      fx.until(() => boardP.active !== pair, 200);
      return [transitioning, message.textContent];
    });
  }, above);
  assert.deepEqual(
    lost,
    above.map(() => [true, "ステージ1 リトライ！"]),
    above.map(([name]) => name).join(", "),
  );
});

// In the page: window.freshPair(board) empties the board, ends its effects and its cascade, and
// deals a pair of orbs 0 and 1 at column 3, row 2.
function installFreshPair() {
  window.freshPair = (b) => {
    fx.setGrid(b, []);
    for (const k of [
      "wallUntil",
      "freezeUntil",
      "rotationSealUntil",
      "speedUntil",
      "chainBuffUntil",
      "reverseMoveUntil",
      "reverseRotateUntil",
    ])
      b[k] = 0;
    b.pendingClear = null;
    b.gravityTimer = 0;
    return fx.place(b, 3, 2, 0, [0, 1]);
  };
}

async function effectsBattle() {
  const page = await battle();
  await page.evaluate(installFreshPair);
  return page;
}

test("a wall keeps a pair within columns 1-4 and locks it beside the wall, but lets it drop in from above the field", async () => {
  const page = await effectsBattle();
  const r = await page.evaluate(() => {
    const until = performance.now() + 10000;
    let a = freshPair(boardP);
    boardP.wallUntil = until;
    for (let i = 0; i < 4; i++) movePlayer(-1);
    const leftmost = a.x;
    for (let i = 0; i < 6; i++) movePlayer(1);
    const rightmost = a.x;
    boardP.tryRotate(1); // the satellite would touch column 5: the turn kicks the pair a column left
    const turned = { x: a.x, rot: a.rot };
    a = freshPair(boardP);
    boardP.wallUntil = until;
    fx.place(boardP, 4, 5, 1, [2, 3]);
    boardP.dropCounter = 1e6;
    boardP.update(16);
    const locked = [boardP.grid[5][4], boardP.grid[5][5]];
    a = freshPair(boardP);
    boardP.wallUntil = until;
    fx.place(boardP, 0, 0, 0, [2, 3]); // the satellite in row -1
    boardP.dropCounter = 1e6;
    boardP.update(16);
    const entered = { x: a.x, y: a.y, ended: transitioning };
    boardP.dropCounter = 1e6;
    boardP.update(16);
    return {
      leftmost,
      rightmost,
      turned,
      locked,
      entered,
      // in the field, it locks at its next fall step
      then: { ended: transitioning, lockedAt: [boardP.grid[0][0], boardP.grid[1][0]], newPair: boardP.active !== a },
    };
  });
  assert.deepEqual(r, {
    leftmost: 1,
    rightmost: 4,
    turned: { x: 3, rot: 1 },
    locked: [2, 3],
    entered: { x: 0, y: 1, ended: false },
    then: { ended: false, lockedAt: [3, 2], newPair: true },
  });
});

test("a freeze holds a pair still and unturned; a seal lets it fall but not turn", async () => {
  const page = await effectsBattle();
  const r = await page.evaluate(() => {
    const now = performance.now();
    const a = freshPair(boardP);
    boardP.freezeUntil = now + 2000;
    fx.frames(100);
    const frozen = { y: a.y, turned: boardP.tryRotate(1), rot: a.rot };
    boardP.freezeUntil = 0;
    boardP.rotationSealUntil = now + 12000;
    fx.frames(40);
    return { frozen, sealed: { fell: a.y > 2, turned: boardP.tryRotate(1), rot: a.rot } };
  });
  assert.deepEqual(r, { frozen: { y: 2, turned: false, rot: 0 }, sealed: { fell: true, turned: false, rot: 0 } });
});

test("the speed effect divides the fall interval while it lasts and leaves the fall speed as it was", async () => {
  const page = await effectsBattle();
  const r = await page.evaluate(() => {
    const now = performance.now();
    // the frames of 16 ms a pair takes to fall a row of 5.9348 s under a factor (null: no speed
    // effect; undefined: the effect without a factor of its own); the row takes 5934.8 ms / factor
    boardC.fallSpeed = 1e6; // the other board's pair hangs through the long run of frames
    const framesToFall = (factor) => {
      const a = freshPair(boardP);
      boardP.fallSpeed = 5.9348;
      boardP.dropCounter = 0;
      boardP.speedUntil = factor === null ? 0 : now + 8000;
      boardP.speedFactor = factor;
      return fx.until(() => a.y === 3, 500);
    };
    return {
      none: framesToFall(null),
      twice: framesToFall(2),
      half: framesToFall(0.5),
      unset: framesToFall(undefined),
      fallSpeed: boardP.fallSpeed,
    };
  });
  // 1.85 when the effect names no factor: 200.5 frames' time (1.84 would take 202 frames, 1.86 200)
  assert.deepEqual(r, { none: 371, twice: 186, half: 371, unset: 201, fallSpeed: 5.9348 });
});

test("the chain modifier sizes the attack, never the bonus", async () => {
  const page = await effectsBattle();
  const r = await page.evaluate(
    ({ SINGLE }) => {
      const now = performance.now();
      const sentFor = (mod) => {
        freshPair(boardP);
        boardP.chainBuffUntil = mod ? now + 20000 : 0;
        boardP.chainBuffValue = mod;
        boardP.score = 0;
        boardC.incomingSmall = 0;
        document.getElementById("vfxP").replaceChildren();
        fx.cascade(boardP, SINGLE);
        fx.until(() => fx.settled(boardP));
        const pops = [...document.querySelectorAll("#vfxP .chain-pop")].map((n) => n.textContent);
        return { sent: boardC.incomingSmall, score: boardP.score, pops };
      };
      return { minusOne: sentFor(-1), plusOne: sentFor(1), none: sentFor(0) };
    },
    { SINGLE },
  );
  // the effect shows the link as it counts for the attack, and the orbs it cleared
  assert.deepEqual(r, {
    minusOne: { sent: 0, score: 40, pops: ["NO ATTACK"] },
    plusOne: { sent: 5, score: 40, pops: ["1→2 CHAIN!"] },
    none: { sent: 3, score: 40, pops: ["CLEAR! +40"] },
  });
});

test("the CPU's steps are turned around while its controls are reversed, and stand still while frozen", async () => {
  const page = await battle();
  const r = await page.evaluate(() => {
    const now = performance.now();
    // One CPU step toward a plan, from column 3, rotation 0.
    const step = (plan, effects) => {
      boardC.controlMode = "cpu";
      fx.setGrid(boardC, []);
      const a = fx.place(boardC, 3, 4, 0);
      Object.assign(boardC, { reverseMoveUntil: 0, reverseRotateUntil: 0, freezeUntil: 0, cpuTimer: 0 }, effects);
      boardC.cpuPlan = plan;
      boardC.cpuPlanId = a.id;
      boardC.cpuAI(16);
      boardC.controlMode = "none";
      return [a.x, a.rot];
    };
    return [
      step({ x: 5, rot: 0 }, {}),
      step({ x: 5, rot: 0 }, { reverseMoveUntil: now + 6000 }),
      step({ x: 0, rot: 0 }, { reverseMoveUntil: now + 6000 }),
      step({ x: 3, rot: 1 }, {}),
      step({ x: 3, rot: 1 }, { reverseRotateUntil: now + 6000 }),
      step({ x: 5, rot: 1 }, { freezeUntil: now + 2000 }),
    ];
  });
  assert.deepEqual(r, [
    [4, 0],
    [2, 0],
    [4, 0],
    [3, 1],
    [3, 3],
    [3, 0],
  ]);
});

test("a clear set off by a skill's conversion scores but sends nothing, until the cascade ends", async () => {
  const page = await battle();
  const r = await page.evaluate(
    ({ CHAIN2, SINGLE }) => {
      boardP.score = 0;
      boardP.suppressSkillAttack = true;
      fx.cascade(boardP, CHAIN2);
      fx.until(() => fx.settled(boardP));
      const during = [boardP.score, boardC.incomingSmall, boardP.suppressSkillAttack];
      fx.cascade(boardP, SINGLE);
      fx.until(() => fx.settled(boardP));
      return { during, after: boardC.incomingSmall };
    },
    { CHAIN2, SINGLE },
  );
  assert.deepEqual(r, { during: [170, 0, false], after: 3 });
});

test("the story's test switch turns the player's attack into ten garbage rows: not the CPU's, nor outside the story", async () => {
  const story = () => {
    window.OrvelStory = { secretGarbageCheat: true };
  };
  const page = await battle({ story });
  const r = await page.evaluate(
    ({ SINGLE }) => {
      boardC.fallSpeed = 100; // the CPU's pair hangs where it is
      boardP.fallSpeed = 100;
      // The CPU's attack is not the player's: a warning as ever.
      fx.cascade(boardC, SINGLE);
      fx.until(() => fx.settled(boardC));
      const cpuAttack = { rows: fx.rows(boardP).join(""), warning: boardP.incomingSmall };
      Object.assign(boardP, { incomingSmall: 0, garbageGracePieceId: null, allyGauge: 0 });
      const attack = () => {
        fx.cascade(boardP, SINGLE);
        fx.until(() => fx.settled(boardP) || transitioning);
      };
      // A clear blinking on the CPU's board when the rows rise.
      fx.setGrid(boardC, ["11....", "11...."]);
      boardC.startClear(1);
      boardC.pendingClear.timer = 1e6;
      attack();
      const raised = { rows: fx.rows(boardC), warning: boardC.incomingSmall, gauge: boardP.allyGauge };
      boardC.pendingClear.timer = 1;
      fx.until(() => !boardC.pendingClear && boardC.gravityTimer <= 0, 200);
      const cleared = fx.rows(boardC);
      // An orb still settling when the rows rise.
      fx.setGrid(boardC, ["3.....", "......"]);
      boardC.gravityTimer = 1e6;
      attack();
      const settling = boardC.gravityTimer > 0;
      boardC.gravityTimer = 1;
      fx.until(() => boardC.gravityTimer <= 0 && !boardC.pendingClear, 200);
      const landed = fx.rows(boardC).slice(0, 2);
      // With an orb in its row 0, the first row raised loses.
      fx.setGrid(boardC, ["4.....", ...Array(11).fill("......")]);
      attack();
      return {
        cpuAttack,
        raised,
        cleared,
        settling,
        landed,
        lost: transitioning,
        message: document.getElementById("message").textContent,
      };
    },
    { SINGLE },
  );
  const garbage = Array(10).fill("GGGGGG");
  assert.deepEqual(r.cpuAttack, { rows: ".".repeat(72), warning: 3 });
  assert.deepEqual(r.raised, { rows: ["11....", "11....", ...garbage], warning: 0, gauge: 36 });
  // The blinking group rose with its orbs and cleared them with the garbage beside them.
  assert.deepEqual(r.cleared, ["......", "......", "..GGGG", ...garbage.slice(1)]);
  assert.deepEqual([r.settling, r.landed], [true, ["......", "3....."]]);
  assert.deepEqual([r.lost, r.message], [true, "ステージ1 クリア！"]);

  // outside the story the switch does nothing: a free battle's attack is a warning
  await page.evaluate(() => window.OrvelSale.openMenu());
  await freeBattle(page, "freecpu");
  const free = await page.evaluate(
    ({ SINGLE }) => {
      boardC.controlMode = "none";
      boardC.fallSpeed = 100;
      fx.cascade(boardP, SINGLE);
      fx.until(() => fx.settled(boardP));
      return { mode: OrvelSale.mode, rows: fx.rows(boardC).join(""), warning: boardC.incomingSmall };
    },
    { SINGLE },
  );
  assert.deepEqual([free.mode, free.rows.includes("G"), free.warning], ["freecpu", false, 3]);
});

test("one error in a board's frame does not stop the game; a speed effect is undone even then", async () => {
  // the real clock: the fake one stops at the first error a frame throws
  const page = await openLayer(game, { clock: false });
  await startStoryBattle(page, { stage: 1 });
  const r = await page.evaluate(() => {
    boardP.speedUntil = performance.now() + 8000;
    boardP.speedFactor = 2;
    boardP.fallSpeed = 0.3;
    const pair = boardP.active;
    boardP.active = null;
    boardP.dropCounter = 1e6;
    let thrown = null;
    try {
      boardP.update(16);
    } catch (e) {
      thrown = e.constructor.name;
    }
    boardP.active = pair;
    return { thrown, fallSpeed: boardP.fallSpeed };
  });
  assert.deepEqual(r, { thrown: "TypeError", fallSpeed: 0.3 });
  const frames = await page.evaluate(async () => {
    let n = 0;
    const draw = boardC.draw;
    boardC.draw = function () {
      n++;
      return draw.call(this);
    };
    boardP.update = function () {
      delete boardP.update; // the next frames run the board's own frame again
      throw new Error("one bad frame");
    };
    const start = performance.now();
    while (n < 10 && performance.now() - start < 10000) await new Promise((done) => setTimeout(done, 50));
    return n;
  });
  assert.ok(frames >= 10, `the frame loop goes on (${frames} frames)`);
  assert.deepEqual(
    page.errors.map((e) => e.message),
    ["one bad frame"],
  );
});

test("the CPU never chooses a drop that loses while one that fits exists", async () => {
  const page = await battle();
  // A tall board: row 0 is free everywhere and row 1 in columns 4-5. Scored on the grid alone, a
  // drop onto the full columns looks best, because the orb it leaves above the field is not counted.
  const rows = [
    "......",
    "0123..",
    "123401",
    "234012",
    "340123",
    "401234",
    "012340",
    "123401",
    "234012",
    "340123",
    "401234",
    "012340",
  ];
  const r = await page.evaluate((rows) => {
    fx.setGrid(boardC, rows);
    const piece = { cells: [5, 5], rot: 0 };
    const above = leavesOrbAbove;
    const picks = () => {
      const out = [];
      for (let i = 0; i < 20; i++) {
        const p = chooseCpuPlan(boardC.grid, piece, { style: "balance", mistake: 0 });
        out.push(above(p.x, dropY(boardC.grid, piece, p.x, p.rot), p.rot));
      }
      return out;
    };
    const now = picks();
    leavesOrbAbove = () => false; // the search as it was: every drop ranked on its score alone
    const before = picks();
    leavesOrbAbove = above;
    return { now, before };
  }, rows);
  assert.ok(!r.now.includes(true), "every plan fits inside the field");
  assert.ok(r.before.every(Boolean), "the fixture shows the fault: scored alone, a losing drop wins");
});
