// The CPU opponent: the placement search and the step that steers the right-hand board's pair.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
/* global ROWS, COLS, styleWeights, dropY, canPlace, cloneGrid, placePiece, settleAll, evaluateGridAdvanced,
   resolveGridForEval, columnHeights, countHoles, sameAdjacency, potentialGroups, offset, chooseCpuPlan:writable,
   getStageConfig:writable, boardC, fx */
import { startGame } from "../../drive/game.mjs";
import { openBoards } from "../../drive/boards.mjs";

let game;
let page;
before(async () => {
  game = await startGame();
  // the page alone: the upgrade layer and the game's own scripts would wrap the CPU step
  page = await openBoards(game, { seed: 11 });
});
after(() => game?.close());

// Page helpers installed once per test: an empty grid, every candidate's score before the random
// term, and a scripted Math.random.
async function withHelpers(fn, arg) {
  return page.evaluate(
    ([src, a]) => {
      const h = {
        empty: () => Array.from({ length: ROWS }, () => new Array(COLS).fill(null)),
        candidates(grid, piece, cfg) {
          const w = styleWeights(cfg.style);
          const out = [];
          for (let rot = 0; rot < 4; rot++) {
            for (let x = -1; x <= COLS; x++) {
              const y = dropY(grid, piece, x, rot);
              if (!canPlace(grid, piece, x, y, rot)) continue;
              const g = cloneGrid(grid);
              placePiece(g, piece, x, y, rot);
              settleAll(g);
              out.push({ rot, x, y, score: evaluateGridAdvanced(g, cfg) + (6 - Math.abs(x - 2.5)) * w.center });
            }
          }
          return out.sort((p, q) => q.score - p.score);
        },
        // Math.random answering from a list, then `rest` for ever; returns a function restoring it.
        script(values, rest) {
          const real = Math.random;
          let i = 0;
          Math.random = () => (i < values.length ? values[i++] : rest);
          return () => (Math.random = real);
        },
      };
      return new Function("h", "a", `return (${src})(h, a);`)(h, a);
    },
    [fn.toString(), arg],
  );
}

const STYLES = ["practice", "speed", "harass", "balance", "chain", "guard", "boss"];

test("grid measures and the simulated cascade on small fixtures", async () => {
  const r = await withHelpers((h) => {
    const a = fx.grid(["0....4", ".....4", "00.G11", "01.G11"]);
    // zeros clear with the garbage beside them; the ones that fall then make a second clear
    const b = fx.grid(["1.....", "11....", "00G...", "001..."]);
    const before = JSON.stringify(b);
    const sim = [1, 2, 3].map((d) => {
      const s = resolveGridForEval(b, d);
      return [s.chains, s.clearedNormal, s.clearedGarbage, fx.text(s.grid).slice(10).join("/")];
    });
    const wall = fx.grid(new Array(11).fill("G....."));
    // groups reached only by a step left (the twos, and three fives: 7), a step up (the threes' U)
    // and a cross with a tail (the fours): 12 each; a pair of ones 2; two single fives at the ends
    // of rows 0 and 1, next in reading order but not side by side: nothing
    const shapes = fx.grid([
      ".....5",
      "5...5.",
      "...55.",
      ".4....",
      "444...",
      ".4....",
      ".4....",
      ".4....",
      "..23.3",
      "2223.3",
      "...333",
      "11.1..",
    ]);
    // a: the ones clear with the garbage, the zeros that close up then clear, and the cascade
    // stops with a pair of fours and a single one left; the group count it stopped on is the one
    // the evaluation uses, and one cut short by its depth has none
    const leftOf = (d) => {
      const s = resolveGridForEval(a, d);
      return [s.chains, s.potential, potentialGroups(s.grid)];
    };
    return {
      left: [leftOf(3), leftOf(2)],
      heights: columnHeights(a),
      holes: countHoles(a),
      adjacency: sameAdjacency(a),
      potential: [potentialGroups(a), potentialGroups(shapes)],
      sim,
      untouched: JSON.stringify(b) === before,
      evals: [
        evaluateGridAdvanced(b, { style: "balance", depth: 2 }),
        evaluateGridAdvanced(b, { style: "balance" }),
        evaluateGridAdvanced(b, { style: "no-such-style", depth: 0 }),
        evaluateGridAdvanced(wall, { style: "balance" }),
      ],
    };
  });
  assert.deepEqual(r.heights, [4, 2, 0, 2, 2, 4]);
  assert.equal(r.holes, 1);
  assert.equal(r.adjacency, 7, "garbage beside garbage never counts");
  assert.deepEqual(r.potential, [21, 45], "a 4-group 12, a 3-group 7, a pair 2, singles and garbage nothing");
  assert.deepEqual(r.sim, [
    [1, 4, 1, "1...../111..."],
    [2, 8, 1, "....../......"],
    [2, 8, 1, "....../......"],
  ]);
  assert.ok(r.untouched, "the simulation works on a copy");
  assert.deepEqual(r.left, [
    [2, 2, 2],
    [2, -1, 2],
  ]);
  // depth 2: 8 cleared x 980 + 1 garbage x 240 + 2 chains x 1200 on an empty grid
  // depth 1 (missing or 0, any unknown style as balance): 3920 + 240 + 1200 + 12x48 + 3x42 - 2x42 - 4x12 - 2x22
  // eleven garbage orbs in column 0: - 11x42 - 11x12 - 11x22 - 2 in the top rows x 260
  assert.deepEqual(r.evals, [10480, 5886, 5886, -1356]);
});

// The weight sets: [clear, chain, potential, adjacency, height, sumHeight, bump, holes, danger, center].
const WEIGHTS = {
  practice: [760, 700, 36, 36, 38, 10, 18, 80, 230, 5],
  speed: [1150, 900, 32, 34, 34, 9, 16, 70, 210, 7],
  harass: [1350, 1000, 38, 38, 40, 10, 18, 76, 225, 6],
  balance: [980, 1200, 48, 42, 42, 12, 22, 90, 260, 6],
  chain: [940, 2100, 88, 60, 42, 12, 22, 88, 260, 6],
  guard: [900, 1650, 64, 50, 72, 18, 34, 140, 460, 8],
  boss: [1280, 2600, 105, 70, 70, 18, 34, 150, 500, 9],
};

test("every style scores with its own weights: each term of the evaluation and the centre bonus", async () => {
  const r = await withHelpers((h, styles) => {
    // no clear, row 0 counted like any other: a pair of threes in row 0 over empty columns, a
    // garbage column from row 0 with a gap in row 1, a single four over a hole
    const still = fx.grid(["G33...", "......", ...new Array(8).fill("G....."), "G..4..", "G....."]);
    // two clears of 8 orbs with one garbage orb, then nothing left
    const cascade = fx.grid(["1.....", "11....", "00G...", "001..."]);
    const out = {};
    for (const style of styles) {
      const restore = h.script([], 0); // no random term
      const plan = chooseCpuPlan(h.empty(), { cells: [0, 1] }, { style, mistake: 0 });
      restore();
      out[style] = [
        evaluateGridAdvanced(still, { style }),
        evaluateGridAdvanced(cascade, { style, depth: 2 }),
        plan.score,
      ];
    }
    return out;
  }, STYLES);
  for (const style of STYLES) {
    const [clear, chain, potential, adjacency, height, sumHeight, bump, holes, danger, center] = WEIGHTS[style];
    assert.deepEqual(
      r[style],
      [
        // potential 2, adjacency 1, heights 12 12 12 2 0 0 (sum 38, bumps 12), holes 1 + 11 + 11 + 1,
        // 4 orbs in rows 0-2
        2 * potential + adjacency - 12 * height - 38 * sumHeight - 12 * bump - 24 * holes - 4 * danger,
        8 * clear + 240 + 2 * chain,
        // flat on the floor in columns 4 and 5: heights 0 0 0 0 1 1, one bump; pivot column 4
        -height - 2 * sumHeight - bump + 4.5 * center,
      ],
      style,
    );
  }
});

test("on an empty grid the first pair goes flat against a wall, the side picked at random", async () => {
  const r = await withHelpers((h, styles) => {
    const piece = { cells: [0, 1] };
    const byStyle = {};
    for (const style of styles) {
      const c = h.candidates(h.empty(), piece, { style });
      byStyle[style] = { top: c.slice(0, 2), third: c[2], count: c.length, center: styleWeights(style).center };
    }
    const restore = h.script([], 0);
    const zeroRandom = chooseCpuPlan(h.empty(), piece, { style: "balance", mistake: 0 });
    restore();
    const restoreHalf = h.script([], 0.5);
    const halfRandom = chooseCpuPlan(h.empty(), piece, { style: "balance", mistake: 0 });
    restoreHalf();
    const picks = {};
    for (let i = 0; i < 200; i++) {
      const p = chooseCpuPlan(h.empty(), piece, { style: "balance", mistake: 0 });
      picks[p.x + "/" + p.rot] = (picks[p.x + "/" + p.rot] || 0) + 1;
    }
    return { byStyle, zeroRandom, halfRandom, picks };
  }, STYLES);

  const balance = r.byStyle.balance;
  assert.equal(balance.count, 22);
  assert.deepEqual(balance.top.map((c) => [c.x, c.rot, c.score]).sort(), [
    [1, 3, -61],
    [4, 1, -61],
  ]);
  assert.ok(balance.third.score <= -67, `third best ${balance.third.score}`);
  for (const style of STYLES) {
    const { top, third, center } = r.byStyle[style];
    assert.deepEqual(top.map((c) => `${c.x}/${c.rot}`).sort(), ["1/3", "4/1"], style);
    assert.equal(top[0].score, top[1].score, style);
    // the random term stays below 5, so nothing else can overtake
    assert.ok(top[0].score - third.score >= Math.max(5, center), `${style}: gap ${top[0].score - third.score}`);
  }
  // rot 1 is searched before rot 3; a tie keeps the first (strictly greater replaces)
  assert.deepEqual(r.zeroRandom, { x: 4, rot: 1, score: -61 });
  assert.deepEqual(r.halfRandom, { x: 4, rot: 1, score: -61 + 5 * 0.5 }, "the random term is 5 × r");
  assert.deepEqual(Object.keys(r.picks).sort(), ["1/3", "4/1"]);
});

test("three of a kind stacked in column 0: the flat drop beats the upright one by its centre bonus", async () => {
  const r = await withHelpers((h) => {
    const grid = h.empty();
    grid[9][0] = grid[10][0] = grid[11][0] = 2;
    const piece = { cells: [2, 5] };
    const c = h.candidates(grid, piece, { style: "balance" });
    const flat = c.find((k) => k.x === 1 && k.rot === 3);
    const upright = c.find((k) => k.x === 0 && k.rot === 0);
    // give the upright drop (the first candidate searched) the largest random term, every other one 0
    const restore = h.script([0.5, 0.999999], 0);
    const plan = chooseCpuPlan(grid, piece, { style: "balance", mistake: 0 });
    restore();
    return { best: c[0], flat, upright, plan, unchanged: grid[8][0] === null && grid[11][1] === null };
  });
  assert.equal(r.flat.score - r.upright.score, 6);
  assert.deepEqual([r.best.x, r.best.rot], [1, 3]);
  assert.deepEqual([r.plan.x, r.plan.rot], [1, 3]);
  assert.ok(r.unchanged, "the search must not write into the board's grid");
});

test("the search tries every rotation and column in order: a tie goes to the first searched, or by the random term", async () => {
  const r = await withHelpers((h) => {
    // two twos at the foot of column 0 beside a wall of garbage: the pair of twos upright in
    // column 0 clears, turned either way up (rot 0 or 2) to the same grid; nothing else clears
    const grid = fx.grid(["......", ".G....", ".G....", ".G....", ".G....", ".G....", "2G....", "2G...."]);
    const piece = { cells: [2, 2] };
    const plans = [0, 1e-9].map((step) => {
      let k = 0;
      const real = Math.random;
      Math.random = () => step * k++; // 0 always, or a little more at each call: the later tie wins
      try {
        const p = chooseCpuPlan(grid, piece, { style: "balance", mistake: 0 });
        return [p.x, p.rot];
      } finally {
        Math.random = real;
      }
    });
    const c = h.candidates(grid, piece, { style: "balance" });
    return { plans, top: c.slice(0, 3).map((k) => [k.x, k.rot, k.score]) };
  });
  assert.deepEqual(r.top.slice(0, 2).map(([x, rot]) => [x, rot]), [[0, 0], [0, 2]]); // prettier-ignore
  assert.equal(r.top[0][2], r.top[1][2]);
  assert.ok(r.top[1][2] - r.top[2][2] > 5, "the third is out of the random term's reach");
  assert.deepEqual(r.plans, [
    [0, 0],
    [0, 2],
  ]);
});

test("mistake 1 always gives a random target, any of the 24; mistake 0 always searches", async () => {
  const r = await withHelpers((h) => {
    const piece = { cells: [0, 1] };
    const random = new Set();
    let scored = 0;
    for (let i = 0; i < 400; i++) {
      const p = chooseCpuPlan(h.empty(), piece, { style: "balance", mistake: 1 });
      if ("score" in p) scored++;
      random.add(p.x + "/" + p.rot);
    }
    let searched = 0;
    for (let i = 0; i < 50; i++) {
      const p = chooseCpuPlan(h.empty(), piece, { style: "balance", mistake: 0 });
      if (Number.isFinite(p.score)) searched++;
    }
    return { random: [...random], scored, searched };
  });
  assert.equal(r.scored, 0);
  const all = [];
  for (let x = 0; x < 6; x++) for (let rot = 0; rot < 4; rot++) all.push(`${x}/${rot}`);
  assert.deepEqual(r.random.sort(), all.sort());
  assert.equal(r.searched, 50);
});

test("placing a pair: its offsets, where a drop rests and what it writes, row 0 included", async () => {
  const r = await withHelpers((h) => {
    const offsets = [0, 1, 2, 3].map((rot) => [offset(rot, 0), offset(rot, 1)]);
    const piece = { cells: [1, 2] };
    // [first filled row of columns 2 and 3, rot, pivot column]
    const cases = [
      [0, 0, 2],
      [0, 2, 2],
      [1, 0, 2],
      [1, 2, 2],
      [1, 1, 2],
    ];
    const drops = cases.map(([from, rot, x]) => {
      const grid = h.empty();
      for (let y = from; y < ROWS; y++) grid[y][2] = grid[y][3] = 6;
      const y = dropY(grid, piece, x, rot);
      const fits = canPlace(grid, piece, x, y, rot);
      const g = cloneGrid(grid);
      if (fits) placePiece(g, piece, x, y, rot);
      return [y, fits, fx.text(g)[0]];
    });
    return { offsets, drops };
  });
  assert.deepEqual(r.offsets, [
    [[0, 0], [0, -1]],
    [[0, 0], [1, 0]],
    [[0, 0], [0, 1]],
    [[0, 0], [-1, 0]],
  ]); // prettier-ignore
  assert.deepEqual(r.drops, [
    [-1, true, "..GG.."], // over a column filled to row 0: fits above the field and writes nothing
    [-1, false, "..GG.."], // pointing down, the satellite would be in row 0: no fit
    [0, true, "..1..."], // the pivot rests in row 0; the satellite above the field is left out
    [-1, true, "..2..."], // pointing down: the satellite in row 0, the pivot above
    [0, true, "..12.."], // lying in row 0: both written
  ]);
});

test("a drop that leaves an orb above the field ranks below every drop inside it; when all do, the best of them", async () => {
  const r = await withHelpers((h) => {
    const dy = [-1, 0, 1, 0];
    const full = (cols, from) => {
      const grid = h.empty();
      for (const x of cols) for (let y = from; y < ROWS; y++) grid[y][x] = 6;
      return grid;
    };
    const grids = {
      "column 0 filled to row 0": full([0], 0),
      "column 5 filled to row 0": full([5], 0),
      "rows 1-11 filled: only lying in row 0 fits": full([0, 1, 2, 3, 4, 5], 1),
      "no drop stays inside": (() => {
        const grid = full([0, 2, 4], 0);
        for (let y = 1; y < ROWS; y++) grid[y][1] = grid[y][3] = grid[y][5] = 6;
        return grid;
      })(),
    };
    const piece = { cells: [0, 1] };
    const out = {};
    for (const [name, grid] of Object.entries(grids)) {
      // sorted best first, ties in search order
      const all = h.candidates(grid, piece, { style: "balance" });
      const inside = all.filter((c) => c.y >= 0 && c.y + dy[c.rot] >= 0);
      const restore = h.script([], 0);
      const plan = chooseCpuPlan(grid, piece, { style: "balance", mistake: 0 });
      restore();
      const want = inside[0] || all[0];
      out[name] = {
        plan: [plan.x, plan.rot],
        want: [want.x, want.rot],
        inside: inside.length,
        bestIsAbove: !inside.includes(all[0]),
      };
    }
    return out;
  });
  for (const [name, { plan, want }] of Object.entries(r)) assert.deepEqual(plan, want, name);
  // the rule decides: in each case the best score belongs to a drop that leaves an orb above
  assert.deepEqual(
    Object.values(r).map((c) => [c.bestIsAbove, c.inside]),
    [
      [true, 18],
      [true, 18],
      [true, 10],
      [true, 0],
    ],
  );
});

// The step, driven on boardC with a personality of the test's choosing; `refuseTurns` makes the
// board refuse every turn. `setup` is a function run in the page, or a plain record.
async function steps(setup) {
  const src = typeof setup === "function" ? setup.toString() : `() => (${JSON.stringify(setup)})`;
  return page.evaluate((src) => {
    const s = new Function(`return (${src})();`)();
    const cpu = {
      style: "balance",
      moveInterval: 100,
      mistake: 0,
      rotateChance: 0,
      softDropChance: 0,
      fallSpeed: 0.3,
      depth: 1,
      ...s.cpu,
    };
    const realConfig = getStageConfig;
    const realRandom = Math.random;
    const realChoose = chooseCpuPlan;
    let searches = 0;
    try {
      getStageConfig = () => ({ ...realConfig(), cpu });
      chooseCpuPlan = (...args) => {
        searches++;
        return realChoose(...args);
      };
      const b = boardC;
      b.reset();
      if (s.pair) Object.assign(b.active, s.pair);
      if (s.refuseTurns) b.tryRotate = () => false;
      if (s.plan) {
        b.cpuPlan = s.plan;
        b.cpuPlanId = b.active.id;
      }
      let i = 0;
      if (s.random) Math.random = () => (i < s.random.length ? s.random[i++] : 0.999);
      const trace = [];
      for (const step of s.steps) {
        if (step === "lock") {
          b.fixPiece();
          continue;
        }
        b.cpuAI(step);
        trace.push([b.active.x, b.active.rot, b.active.y]);
      }
      return { trace, searches, timer: b.cpuTimer, planId: b.cpuPlanId, activeId: b.active.id };
    } finally {
      getStageConfig = realConfig;
      chooseCpuPlan = realChoose;
      Math.random = realRandom;
      delete boardC.tryRotate;
    }
  }, src);
}

test("a target the pair cannot reach leaves it where it is blocked: column 5 with rot 1, column 0 with rot 3", async () => {
  // [plan, [x, rot, y] after each step]
  const cases = [
    [
      { x: 5, rot: 1 },
      [
        [3, 1, -1],
        [4, 1, -1],
        [4, 1, -1],
        [4, 1, -1],
        [4, 1, -1],
      ],
    ],
    [
      { x: 0, rot: 3 },
      [
        [3, 1, -1],
        [3, 2, -1],
        [3, 3, -1],
        [2, 3, -1],
        [1, 3, -1],
        [1, 3, -1],
        [1, 3, -1],
      ],
    ],
  ];
  for (const [plan, want] of cases) {
    const r = await steps({ plan, steps: want.map(() => 100) });
    assert.deepEqual(r.trace, want, JSON.stringify(plan));
  }
});

test("the step acts once per interval, and an interval below 70 ms acts as 70", async () => {
  for (const [moveInterval, wait] of [
    [10, 70],
    [0, 70],
    [120, 120],
  ]) {
    const r = await page.evaluate(
      ([src, mi, w]) => new Function("mi", "w", `return (${src})(mi, w);`)(mi, w),
      [
        ((mi, w) => {
          const realConfig = getStageConfig;
          try {
            const cpu = {
              style: "balance",
              moveInterval: mi,
              mistake: 0,
              rotateChance: 0,
              softDropChance: 0,
              fallSpeed: 0.3,
            };
            getStageConfig = () => ({ ...realConfig(), cpu });
            const b = boardC;
            b.reset();
            b.cpuPlan = { x: 0, rot: 0 };
            b.cpuPlanId = b.active.id;
            const xs = [];
            b.cpuAI(0); // first step of a reset board acts at once
            xs.push(b.active.x, b.cpuTimer);
            b.cpuAI(w - 1);
            xs.push(b.active.x);
            b.cpuAI(1);
            xs.push(b.active.x, b.cpuTimer);
            b.cpuAI(w * 5); // a long frame ends only the running interval: one action, no overshoot carried
            xs.push(b.active.x, b.cpuTimer);
            return xs;
          } finally {
            getStageConfig = realConfig;
          }
        }).toString(),
        moveInterval,
        wait,
      ],
    );
    assert.deepEqual(r, [2, wait, 2, 1, wait, 0, wait], `moveInterval ${moveInterval}`);
  }
});

test("a pair put off its plan by the extra turn is turned back before any sideways move", async () => {
  // In place at the right wall; the extra turn (random 0 < 0.18) cannot fit in column 5 and kicks to column 4.
  const r = await steps(() => ({
    cpu: { rotateChance: 1 },
    pair: { x: 5 },
    plan: { x: 5, rot: 0 },
    random: [0, 0.999],
    steps: [100, 100, 100, 100, 100, 100],
  }));
  assert.deepEqual(
    r.trace.map(([x, rot]) => [x, rot]),
    [
      [4, 1],
      [4, 2],
      [4, 3],
      [4, 0],
      [5, 0],
      [5, 0],
    ],
  );
});

test("a refused turn does not hold the pair still; the extra turn and the soft drop are independent", async () => {
  // A turn that fits nowhere while the move left does: on a settled grid the kicks always find
  // room where a move does, so the board refuses every turn here.
  const blocked = await steps(() => ({
    refuseTurns: true,
    pair: { x: 2, y: 11, rot: 1 },
    plan: { x: 0, rot: 2 },
    steps: [100],
  }));
  assert.deepEqual(blocked.trace, [[1, 1, 11]]);
  // In place: one step both turns (extra) and drops a row.
  const both = await steps(() => ({
    cpu: { rotateChance: 1, softDropChance: 1 },
    pair: { y: 4 },
    plan: { x: 3, rot: 0 },
    random: [0, 0],
    steps: [100],
  }));
  assert.deepEqual(both.trace, [[3, 1, 5]]);
  // No pair: nothing at all, not even the timer.
  const idle = await page.evaluate(() => {
    const b = boardC;
    b.reset();
    const pair = b.active;
    b.active = null;
    try {
      b.cpuAI(100);
      return b.cpuTimer;
    } finally {
      b.active = pair;
    }
  });
  assert.equal(idle, 0);
});

test("the extra turn comes below 0.18 × rotateChance, the soft drop below softDropChance, neither at its chance", async () => {
  // [personality, the two random draws (turn, drop), turned, dropped]
  const cases = [
    [{ rotateChance: 1 }, [0.18 - 1e-9, 0.999], true, false],
    [{ rotateChance: 1 }, [0.18, 0.999], false, false],
    [{ rotateChance: 0.5 }, [0.09 - 1e-9, 0.999], true, false],
    [{ softDropChance: 0.5 }, [0.999, 0.5 - 1e-9], false, true],
    [{ softDropChance: 0.5 }, [0.999, 0.5], false, false],
    [{}, [0, 0], false, false], // chances of 0: never, whatever the draw
  ];
  for (const [cpu, random, turned, dropped] of cases) {
    const r = await steps({ cpu, random, pair: { y: 4 }, plan: { x: 3, rot: 0 }, steps: [100] });
    const [[, rot, y]] = r.trace;
    assert.deepEqual([rot !== 0, y !== 4], [turned, dropped], JSON.stringify([cpu, random]));
  }
});

test("on a step with nothing to correct, the soft drop moves the pair one row, never locking it", async () => {
  const r = await steps(() => ({ cpu: { softDropChance: 1 }, plan: { x: 3, rot: 0 }, steps: new Array(20).fill(100) }));
  const ys = r.trace.map(([, , y]) => y);
  assert.deepEqual(ys.slice(0, 3), [0, 1, 2]);
  assert.equal(ys[ys.length - 1], 11, "comes to rest on the floor and stays there");
});

test("the search runs once per pair, at the first step that sees it", async () => {
  const r = await steps(() => ({ steps: [100, 100, 100, 100, 100, "lock", 100, 100, 100] }));
  assert.equal(r.searches, 2);
  assert.equal(r.planId, r.activeId);
});
