// The page's own rules after a lock, the page alone: groups, gravity, clears and their score,
// chains and the cascade's timing, garbage counts and the attack on the other board.
/* global fx, boardP, boardC, Board, findClusters, applyGravityStep, settleAll, getGarbageCount, shuffle */
/* global stage:writable, getStageConfig:writable */
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startGame } from "../../drive/game.mjs";
import { openBoards } from "../../drive/boards.mjs";

let game;
let page;
before(async () => {
  game = await startGame();
  page = await openBoards(game);
});
after(async () => {
  await game?.close();
});

test("groups are four or more side-connected orbs of one kind, in scan order", async () => {
  // [name, bottom rows, groups as "column,row" lists, each by row then column]
  const cases = [
    ["L of four", ["1.....", "1.....", "11...."], [["0,9", "0,10", "0,11", "1,11"]]],
    ["line of four", ["..2222"], [["2,11", "3,11", "4,11", "5,11"]]],
    ["three", ["333..."], []],
    ["four touching at corners", ["4.4...", ".4.4.."], []],
    ["five garbage orbs", ["GGGGG."], []],
    [
      "two kinds side by side",
      ["1122..", "1122.."],
      [
        ["0,10", "1,10", "0,11", "1,11"],
        ["2,10", "3,10", "2,11", "3,11"],
      ],
    ],
    [
      "found in order of the first cell, top row first",
      ["....00", "11..00", "11...."],
      [
        ["4,9", "5,9", "4,10", "5,10"],
        ["0,10", "1,10", "0,11", "1,11"],
      ],
    ],
    ["row 0 takes part", ["5555..", ...Array(11).fill("......")], [["0,0", "1,0", "2,0", "3,0"]]],
  ];
  const found = await page.evaluate((cases) => {
    return cases.map(([, rows]) => {
      fx.setGrid(boardP, rows);
      const byRow = (a, b) => a[1] - b[1] || a[0] - b[0];
      return findClusters(boardP.grid).map((g) => g.sort(byRow).map(([c, r]) => c + "," + r));
    });
  }, cases);
  cases.forEach(([name, , want], i) => assert.deepEqual(found[i], want, name));
});

test("a gravity step moves every floating orb one row; settleAll lands them as steps would; the board's step slides them", async () => {
  const r = await page.evaluate(() => {
    fx.setGrid(boardP, ["1.....", "......", "2....3", "......", "G....."]);
    const steps = [];
    const g = boardP.grid.map((row) => row.slice());
    for (let i = 0; i < 4; i++) steps.push([applyGravityStep(g), fx.text(g).slice(7).join("/")]);
    const tall = boardP.grid.map((row) => row.slice());
    tall[0][2] = 4;
    settleAll(tall);
    const animated = [boardP.applyGravityAnimated()];
    const o1 = [boardP.cellOffsetY[8][0], boardP.cellOffsetY[7][0], boardP.cellOffsetY[11][0]];
    animated.push(boardP.applyGravityAnimated());
    const o2 = [boardP.cellOffsetY[9][0], boardP.cellOffsetY[8][0]];
    // settleAll lands every orb where gravity steps repeated until nothing moves would, on grids
    // with gaps of every height (the page's seeded random source)
    let sameAsSteps = 0;
    for (let n = 0; n < 300; n++) {
      const grid = boardP.grid.map((row) =>
        row.map(() => (Math.random() < 0.45 ? Math.floor(Math.random() * 7) : null)),
      );
      const stepped = grid.map((row) => row.slice());
      while (applyGravityStep(stepped));
      settleAll(grid);
      if (JSON.stringify(grid) === JSON.stringify(stepped)) sameAsSteps++;
    }
    return { steps, tall: fx.rows({ grid: tall }).slice(9), animated, o1, o2, sameAsSteps };
  });
  assert.deepEqual(r.steps, [
    [true, "....../1...../....../2....3/G....."],
    [true, "....../....../1...../2...../G....3"],
    [false, "....../....../1...../2...../G....3"],
    [false, "....../....../1...../2...../G....3"],
  ]);
  assert.deepEqual(r.tall, ["1.....", "2.....", "G.4..3"]);
  assert.equal(r.sameAsSteps, 300, "settleAll leaves what repeated gravity steps leave");
  assert.deepEqual(r.animated, [true, true]);
  assert.deepEqual(r.o1, [-40, 0, 0], "the moved orb is drawn where it was; its old cell is cleared");
  assert.deepEqual(r.o2, [-80, 0], "a second step before the slide ends adds another row");
});

test("a clear empties the groups and the garbage beside them and scores 10 and 3 each", async () => {
  // [name, bottom rows, score added, bottom rows after]
  const cases = [
    ["garbage beside a group", ["G1111."], 43, ["......"]],
    ["garbage two cells away stays", ["1111.G"], 40, [".....G"]],
    ["an orb of another kind beside a group stays", ["21111G"], 43, ["2....."]],
    ["garbage beside garbage does not spread", ["GG1111"], 43, ["G....."]],
    ["garbage touching two groups counts once", ["11G22.", "11.22."], 83, ["......", "......"]],
    ["4 normal and 2 garbage", ["G.....", "1111G."], 46, ["......", "......"]],
    ["five garbage alone never clear", ["GGGGG."], null, ["GGGGG."]],
  ];
  const results = await page.evaluate((cases) => {
    return cases.map(([, rows]) => {
      boardP.reset();
      fx.setGrid(boardP, rows);
      boardP.cellOffsetY[11][0] = -12;
      boardP.startClear(1);
      if (!boardP.pendingClear) return { added: null, rows: fx.rows(boardP).slice(12 - rows.length) };
      const timer = boardP.pendingClear.timer;
      boardP.applyClear();
      return {
        added: boardP.score,
        rows: fx.rows(boardP).slice(12 - rows.length),
        timer,
        after: [boardP.pendingClear, boardP.gravityTimer, boardP.nextChain],
        shown: document.getElementById("scoreP").textContent,
        offset: boardP.grid[11][0] === null ? boardP.cellOffsetY[11][0] : "kept",
      };
    });
  }, cases);
  cases.forEach(([name, , added, rows], i) => {
    const got = results[i];
    assert.equal(got.added, added, name);
    assert.deepEqual(got.rows, rows, name);
    if (added !== null) {
      assert.equal(got.timer, 620, name);
      assert.deepEqual(got.after, [null, 75, 2], name);
      assert.equal(got.shown, String(added), name);
      assert.ok(got.offset === 0 || got.offset === "kept", name);
    }
  });
});

test("a blinking group is checked again at the clear: emptied cells are skipped, garbage scores 3", async () => {
  const r = await page.evaluate(() => {
    boardP.reset();
    fx.setGrid(boardP, ["22....", "22...."]);
    boardP.startClear(1);
    boardP.grid[10][0] = null;
    boardP.grid[11][1] = 6; // turned to garbage by an attack while blinking
    boardP.applyClear();
    return { score: boardP.score, rows: fx.rows(boardP).slice(10) };
  });
  assert.deepEqual(r, { score: 23, rows: ["......", "......"] });
});

test("a lock's cascade: 120 ms to the first step, 58 ms steps, 620 ms blink, 75 ms after; chains count up", async () => {
  // Three clears in a row: the ones clear, the twos drop onto the two beside them, then the threes.
  const rows = [
    "......",
    "......",
    "3.....",
    "3.....",
    "3.....",
    "2.....",
    "2.....",
    "2.....",
    "1.....",
    "1.....",
    "13....",
    "12....",
  ];
  const run = (dt, until) =>
    page.evaluate(
      ({ rows, dt, until }) =>
        fx.inPlay(() => {
          const b = boardP;
          b.reset();
          fx.setGrid(b, rows);
          fx.place(b, 4, 9, 1, [4, 5]); // floats two rows above the floor
          const log = [];
          let t = 0;
          b.applyGravityAnimated = function () {
            const moved = Board.prototype.applyGravityAnimated.call(this);
            log.push(`g${t}${moved ? "+" : "-"}`);
            return moved;
          };
          b.startClear = function (chain) {
            Board.prototype.startClear.call(this, chain);
            log.push(`s${t}:${chain}${this.pendingClear ? "" : "x"}`);
          };
          b.applyClear = function () {
            log.push(`c${t}:${this.pendingClear.chain}`);
            Board.prototype.applyClear.call(this);
          };
          b.dropCounter = 0;
          b.fixPiece();
          while (t < until) {
            t += dt;
            b.update(dt);
          }
          const out = {
            log,
            score: b.score,
            rows: fx.rows(b).join("/"),
            nextChain: b.nextChain,
            dropCounter: b.dropCounter,
          };
          b.fixPiece();
          out.nextChainAfterLock = b.nextChain;
          // the board is shared with the later tests: the class's own methods again
          for (const m of ["applyGravityAnimated", "startClear", "applyClear"]) delete b[m];
          return out;
        }),
      { rows, dt, until },
    );

  const exact = await run(1, 3000);
  assert.deepEqual(exact.log, [
    "g120+", "g178+", "g236-", "s236:1", "c856:1",
    "g931+", "g989+", "g1047+", "g1105+", "g1163-", "s1163:2", "c1783:2",
    "g1858+", "g1916+", "g1974+", "g2032-", "s2032:3", "c2652:3",
    "g2727-", "s2727:4x",
  ]); // prettier-ignore
  assert.equal(exact.score, 120);
  assert.equal(exact.rows, [...Array(11).fill("......"), "....45"].join("/"));
  assert.equal(exact.nextChain, 4, "the next clear would be chain 4 until a lock");
  assert.equal(exact.nextChainAfterLock, 1);
  assert.equal(exact.dropCounter, 3000 - 2727, "the fall timer runs only once the board has settled");

  // Long frames: each wait ends on the first frame that reaches it, and the overshoot is dropped.
  const coarse = await run(50, 3300);
  assert.deepEqual(coarse.log, [
    "g150+", "g250+", "g350-", "s350:1", "c1000:1",
    "g1100+", "g1200+", "g1300+", "g1400+", "g1500-", "s1500:2", "c2150:2",
    "g2250+", "g2350+", "g2450+", "g2550-", "s2550:3", "c3200:3",
    "g3300-", "s3300:4x",
  ]); // prettier-ignore
});

test("garbage count by chain, scaled by the CPU's attack power with halves rounding up", async () => {
  // [chain, attacker is CPU, stage number or a CPU record, expected]
  const cases = [
    [1, false, 1, 3],
    [9, false, 1, 48],
    [10, false, 1, 58],
    [12, false, 1, 78],
    [3, false, 7, 8], // the player's attacks are never scaled
    [1, true, 1, 3], // 0.9: 2.7 → 3
    [2, true, 3, 6], // 1.25: 6.25 → 6
    [1, true, 7, 5], // 1.8: 5.4 → 5
    [2, true, { attackPower: 0.9 }, 5], // 4.5 → 5
    [1, true, { attackPower: 0.1 }, 1], // 0.3, but at least one
    [4, true, { attackPower: 0 }, 12],
    [4, true, {}, 12],
  ];
  const got = await page.evaluate((cases) => {
    const kept = getStageConfig;
    try {
      return cases.map(([chain, isCPU, where]) => {
        if (typeof where === "number") {
          getStageConfig = kept;
          stage = where;
        } else {
          getStageConfig = () => ({ ...kept(), cpu: where });
        }
        return getGarbageCount(chain, isCPU);
      });
    } finally {
      getStageConfig = kept;
      stage = 1;
    }
  }, cases);
  assert.deepEqual(
    got,
    cases.map((c) => c[3]),
  );
});

test("each clear turns that many orbs of the other board into garbage at once and shows its score in its own box", async () => {
  // [attacker, stage, chain, opponent's character orbs, expected new garbage]
  const cases = [
    ["boardP", 7, 1, 10, 3],
    ["boardC", 3, 2, 10, 6],
    ["boardC", 7, 1, 2, 2],
  ];
  const got = await page.evaluate((cases) => {
    const out = cases.map(([attacker, st, chain, orbs]) => {
      stage = st;
      const a = attacker === "boardP" ? boardP : boardC;
      const o = a === boardP ? boardC : boardP;
      a.reset();
      o.reset();
      fx.setGrid(a, ["3333.."]);
      const orbRows = "012345012345".slice(0, orbs).padEnd(12, ".");
      fx.setGrid(o, [orbRows.slice(0, 6), orbRows.slice(6)]);
      o.pendingClear = { clusters: [], timer: 300, chain: 1 }; // whatever phase the other board is in
      a.startClear(chain);
      a.applyClear();
      const shown = ["scoreP", "scoreC"].map((id) => document.getElementById(id).textContent);
      return [fx.rows(o).join("").split("G").length - 1, shown];
    });
    stage = 1;
    return out;
  }, cases);
  assert.deepEqual(
    got,
    cases.map((c) => [c[4], c[0] === "boardP" ? ["40", "0"] : ["0", "40"]]), // each board's score in its own box
  );
});

test("corruptRandomPieces turns up to count random character orbs into garbage and nothing else", async () => {
  // [bottom rows, count, expected garbage after]
  const cases = [
    [["1.G2.3", "..G..."], 10, 5],
    [["1.G2.3", "45G..."], 2, 4],
    [["..G...", "GG...."], 3, 3],
    [[], 4, 0],
  ];
  const got = await page.evaluate((cases) => {
    return cases.map(([rows, count]) => {
      fx.setGrid(boardP, rows);
      const before = fx.rows(boardP).join("");
      boardP.cellOffsetY.forEach((row) => row.fill(-9));
      boardP.corruptRandomPieces(count);
      const after = fx.rows(boardP).join("");
      const changedOk = [...after].every((ch, i) => ch === before[i] || (ch === "G" && /[0-5]/.test(before[i])));
      const turnedOffsets = [...after].every(
        (ch, i) => ch === before[i] || boardP.cellOffsetY[Math.floor(i / 6)][i % 6] === 0,
      );
      return { garbage: after.split("G").length - 1, changedOk, turnedOffsets };
    });
  }, cases);
  cases.forEach(([rows, count, want], i) =>
    assert.deepEqual(got[i], { garbage: want, changedOk: true, turnedOffsets: true }, `${rows} × ${count}`),
  );
});

test("shuffle is Fisher–Yates over the platform's random source", async () => {
  // [random values returned in turn, expected order of ["a", "b", "c", "d"]]
  const cases = [
    [
      [0, 0, 0],
      ["b", "c", "d", "a"],
    ],
    [
      [0.99, 0.99, 0.99],
      ["a", "b", "c", "d"],
    ],
    [
      [0.5, 0.5, 0.5],
      ["a", "d", "b", "c"],
    ],
  ];
  const got = await page.evaluate((cases) => {
    const kept = Math.random;
    try {
      return cases.map(([values]) => {
        const seq = values.slice();
        Math.random = () => seq.shift();
        const arr = ["a", "b", "c", "d"];
        const same = shuffle(arr) === arr;
        return { arr, same, left: seq.length };
      });
    } finally {
      Math.random = kept;
    }
  }, cases);
  cases.forEach(([values, want], i) => assert.deepEqual(got[i], { arr: want, same: true, left: 0 }, String(values)));
});
