// The board and its falling pair: reset, spawn and fall, moves, rotation with kicks, lock,
// pair ids, the page's own keyboard and touch buttons, and drawing.
/* global fx, boardP, boardC, pairSeq, makePair, images, movePlayer, softDropPlayer, rotatePlayer */
/* global stage:writable, handleLose:writable, nextDialogue:writable, gameStarted:writable, transitioning:writable, dialogActive:writable */
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startGame, pauseClock } from "../../drive/game.mjs";
import { openBoards, installHelpers } from "../../drive/boards.mjs";
import { openPageAlone, PAGE_ONLY } from "../../drive/page-alone.mjs";

let game;
before(async () => {
  game = await startGame();
});
after(async () => {
  await game?.close();
});

// Solid stand-ins for the orb pictures, run in the page: value v is red v * 40.
function standInPictures() {
  for (let v = 0; v <= 6; v++) {
    const c = document.createElement("canvas");
    c.width = c.height = 8;
    const g = c.getContext("2d");
    g.fillStyle = `rgb(${v * 40}, 200, 100)`;
    g.fillRect(0, 0, 8, 8);
    images[v] = c;
  }
}

test("a reset board is empty with three queued pairs, and its new pair needs one fall step to reach row 0", async () => {
  const page = await openBoards(game);
  const r = await page.evaluate(() =>
    fx.inPlay(() => {
      stage = 7;
      const b = boardP;
      Object.assign(b, {
        score: 9,
        dropCounter: 5,
        gravityTimer: 3,
        cpuTimer: 4,
        nextChain: 6,
        cpuPlan: {},
        cpuPlanId: 2,
      });
      b.pendingClear = { clusters: [], timer: 1, chain: 1 };
      fx.setGrid(b, ["G12345"]);
      b.cellOffsetY[11][0] = -7;
      b.reset();
      boardC.reset();
      const fields = {
        grid: fx.rows(b).join(""),
        offsetsZero: b.cellOffsetY.flat().every((v) => v === 0),
        queue: b.queue.length,
        ...(({
          score,
          dropCounter,
          gravityTimer,
          cpuTimer,
          nextChain,
          cpuPlan,
          cpuPlanId,
          pendingClear,
          fallSpeed,
        }) => ({
          score,
          dropCounter,
          gravityTimer,
          cpuTimer,
          nextChain,
          cpuPlan,
          cpuPlanId,
          pendingClear,
          fallSpeed,
        }))(b),
        cpuFallSpeed: boardC.fallSpeed,
      };
      const a = b.active;
      const spawn = { x: a.x, y: a.y, vx: a.vx, vy: a.vy, rot: a.rot };
      const cellsOk = [a, ...b.queue].every((p) => p.cells.length === 2 && p.cells.every((v) => v >= 0 && v <= 5));
      // Each orb is floor(r × 6) of its own random draw: the ends of [0, 1) give kinds 0 and 5, never garbage.
      const kept = Math.random;
      const draws = [0, 0.9999, 0.5, 0.1];
      Math.random = () => draws.shift();
      const dealt = [makePair().cells, makePair().cells];
      Math.random = kept;
      const ys = [];
      b.update(300); // not strictly more than 0.3 s: no step yet
      ys.push(a.y);
      b.update(1);
      ys.push(a.y, b.dropCounter);
      b.update(5000); // a very long frame still moves one row
      ys.push(a.y, b.dropCounter);
      return { fields, spawn, cellsOk, dealt, ys };
    }),
  );
  assert.deepEqual(r.fields, {
    grid: ".".repeat(72),
    offsetsZero: true,
    queue: 3,
    score: 0,
    dropCounter: 0,
    gravityTimer: 0,
    cpuTimer: 0,
    nextChain: 1,
    cpuPlan: null,
    cpuPlanId: null,
    pendingClear: null,
    fallSpeed: 0.3,
    cpuFallSpeed: 0.22, // the stage's CPU personality
  });
  assert.deepEqual(r.spawn, { x: 3, y: -1, vx: 3, vy: -1, rot: 0 });
  assert.ok(r.cellsOk, "pairs hold two character orbs, never garbage");
  assert.deepEqual(r.dealt, [
    [0, 5],
    [3, 0],
  ]);
  assert.deepEqual(r.ys, [-1, 0, 0, 1, 0]);
});

test("two resets use eight pair ids and the boards never share one", async () => {
  const page = await openBoards(game);
  const r = await page.evaluate(() => {
    const ids = (b) => [b.active.id, ...b.queue.map((p) => p.id)];
    const start = pairSeq;
    boardP.reset();
    const first = ids(boardP);
    boardP.reset();
    const second = ids(boardP);
    boardC.reset();
    const other = ids(boardC);
    return { start, first, second, other, used: pairSeq - start };
  });
  const n = r.start;
  assert.equal(r.used, 12);
  assert.deepEqual(r.first, [n + 1, n + 2, n + 3, n + 4]);
  assert.deepEqual(r.second, [n + 5, n + 6, n + 7, n + 8]);
  assert.deepEqual(r.other, [n + 9, n + 10, n + 11, n + 12]);
});

test("rotation turns in place, kicks sideways, lifts, or refuses without a change", async () => {
  const page = await openBoards(game);
  // [name, bottom rows, pair {x, y, rot}, dir, expected]
  const cases = [
    ["right wall, clockwise", [], { x: 5, y: 5, rot: 0 }, 1, { ok: true, x: 4, y: 5, rot: 1 }],
    ["left wall, counter-clockwise", [], { x: 0, y: 5, rot: 0 }, -1, { ok: true, x: 1, y: 5, rot: 3 }],
    ["free turn in place", [], { x: 2, y: 5, rot: 3 }, 1, { ok: true, x: 2, y: 5, rot: 0 }],
    [
      "one-cell gap in a full bottom row: lifted and moved left",
      ["12.345"],
      { x: 2, y: 11, rot: 0 },
      1,
      { ok: true, x: 1, y: 10, rot: 1 },
    ],
    [
      "side kick passes over a column",
      [".1.1..", ".2.2.."],
      { x: 2, y: 11, rot: 0 },
      1,
      { ok: true, x: 4, y: 11, rot: 1 },
    ],
    [
      "lying on an orb, turned to point down: one column left before one right",
      ["..1..."],
      { x: 2, y: 10, rot: 1 },
      1,
      { ok: true, x: 1, y: 10, rot: 2 },
    ],
    [
      "lying on three orbs, turned to point down: two columns left before two right",
      [".111.."],
      { x: 2, y: 10, rot: 1 },
      1,
      { ok: true, x: 0, y: 10, rot: 2 },
    ],
    [
      "lying on the floor, turned to point down: lifted, left kick first",
      [],
      { x: 2, y: 11, rot: 1 },
      1,
      { ok: true, x: 1, y: 10, rot: 2 },
    ],
    [
      "deep well, clockwise: fits nowhere",
      ["12.345", "23.451"],
      { x: 2, y: 11, rot: 0 },
      1,
      { ok: false, x: 2, y: 11, rot: 0 },
    ],
    [
      "deep well, counter-clockwise: fits nowhere",
      ["12.345", "23.451"],
      { x: 2, y: 11, rot: 0 },
      -1,
      { ok: false, x: 2, y: 11, rot: 0 },
    ],
  ];
  const results = await page.evaluate((cases) => {
    return cases.map(([, rows, p, dir]) => {
      fx.setGrid(boardP, rows);
      const a = fx.place(boardP, p.x, p.y, p.rot);
      const ok = boardP.tryRotate(dir);
      return { ok, x: a.x, y: a.y, rot: a.rot };
    });
  }, cases);
  cases.forEach(([name, , , , want], i) => assert.deepEqual(results[i], want, name));
});

test("moves and soft drop act only in play, stop at walls and orbs, and soft drop never locks", async () => {
  const page = await openBoards(game);
  const r = await page.evaluate(() => {
    fx.setGrid(boardP, ["....1."]);
    const a = fx.place(boardP, 3, 9, 0);
    movePlayer(-1); // not in play
    softDropPlayer();
    rotatePlayer(1);
    const held = { x: a.x, y: a.y, rot: a.rot };
    // Input ignores the board's phase: the waiting pair moves during a clear as well.
    boardP.pendingClear = { clusters: [], timer: 500, chain: 1 };
    return fx.inPlay(() => {
      movePlayer(1); // to column 4 above the orb in row 11
      const right = a.x;
      movePlayer(1);
      movePlayer(1); // the right wall
      const wall = a.x;
      movePlayer(-1); // column 4 again
      boardP.dropCounter = 123;
      for (let i = 0; i < 10; i++) softDropPlayer();
      const landed = {
        x: a.x,
        y: a.y,
        id: boardP.active.id,
        counter: boardP.dropCounter,
        grid: fx.rows(boardP).join(""),
      };
      fx.place(boardP, 4, 0, 0);
      movePlayer(-1); // the satellite in row -1 never blocks
      softDropPlayer();
      const satAbove = { x: a.x, y: a.y };
      return { held, right, wall, landed, satAbove };
    });
  });
  assert.deepEqual(r.held, { x: 3, y: 9, rot: 0 });
  assert.equal(r.right, 4);
  assert.equal(r.wall, 5);
  assert.equal(r.landed.y, 10, "stops on the orb below");
  assert.equal(r.landed.counter, 123);
  assert.equal(r.landed.grid, ".".repeat(66) + "....1.", "soft drop locked nothing");
  assert.deepEqual(r.satAbove, { x: 3, y: 1 });
});

test("a pair never goes under orbs still falling after a clear, so its lock loses none of them", async () => {
  const page = await openBoards(game);
  const r = await page.evaluate(() =>
    fx.inPlay(() => {
      // 3 and 4 rest on a group of four; the pair was dropped beside it while the group blinked
      fx.cascade(boardP, [".3....", ".4....", ".00...", ".00..."]);
      boardP.fallSpeed = 1e6; // only the inputs move the pair
      const a = fx.place(boardP, 0, 11, 0, [1, 2]);
      fx.until(() => !!boardP.pendingClear);
      fx.until(() => !boardP.pendingClear);
      const hovering = fx.rows(boardP).slice(8);
      // no pair cell inside the field may have an orb above it in its column
      const under = () =>
        [0, 1].some((i) => {
          const [dx, dy] = boardP.pieceOffset(a.rot, i);
          const c = a.x + dx;
          for (let r = a.y + dy - 1; r >= 0; r--) if (boardP.grid[r][c] !== null) return true;
          return false;
        });
      movePlayer(1); // into the emptied cells under 3 and 4
      const moved = [a.x, a.y];
      rotatePlayer(1);
      const turnedUnder = under();
      fx.until(() => fx.settled(boardP));
      boardP.fallSpeed = 0.3;
      boardP.dropCounter = 1e6;
      boardP.update(16);
      const locked = boardP.active !== a;
      const rows = fx.rows(boardP).slice(8);
      // Row 0 too: an orb still falling from the top row (which the upgrade layer lets orbs reach)
      // takes its column below it, beside the pair.
      fx.setGrid(boardP, ["....3.", ...Array(11).fill("......")]);
      const b = fx.place(boardP, 3, 5, 0);
      movePlayer(1);
      const besideTop = [b.x];
      rotatePlayer(1); // the satellite cannot turn into column 4: kicked one column left
      besideTop.push([b.x, b.rot]);
      return { hovering, moved, turnedUnder, locked, rows, besideTop };
    }),
  );
  assert.deepEqual(r.besideTop, [3, [2, 1]], "the orb in row 0 blocks its column");
  assert.deepEqual(r.hovering, [".3....", ".4....", "......", "......"], "the clear left 3 and 4 hovering");
  assert.deepEqual(r.moved, [0, 11], "the move under them is refused");
  assert.equal(r.turnedUnder, false, "a turn takes no kick under them either");
  assert.equal(r.locked, true);
  const orbs = r.rows.join("").replace(/\./g, "").length;
  assert.equal(orbs, 4, `no orb lost: ${r.rows.join(" / ")}`);
});

test("a pair locks only at a fall step, keeps its drawn offset, and drops a cell above the field", async () => {
  const page = await openBoards(game);
  const r = await page.evaluate(() =>
    fx.inPlay(() => {
      fx.setGrid(boardP, []);
      const a = fx.place(boardP, 2, 11, 1, [1, 2]);
      a.vy = 10.5; // still sliding down when it locks
      const nextId = boardP.queue[0].id;
      boardP.update(300);
      const before = fx.rows(boardP).join("");
      boardP.update(1);
      const n = boardP.active;
      const lock = {
        bottom: fx.rows(boardP)[11],
        offsets: boardP.cellOffsetY[11].slice(2, 4),
        gravityTimer: boardP.gravityTimer,
        nextChain: boardP.nextChain,
        active: [n.id === nextId, n.x, n.y, n.vx, n.vy],
        queue: [boardP.queue.length, boardP.queue[2].id === pairSeq],
      };
      // Satellite above the field: a column filled up to row 1.
      fx.setGrid(boardP, ["......", ...Array(11).fill("...5..")]);
      boardP.gravityTimer = 0;
      fx.place(boardP, 3, 0, 0, [4, 3]);
      boardP.dropCounter = 0;
      boardP.update(301);
      const top = fx.rows(boardP).slice(0, 2);
      const count3 = fx.rows(boardP).join("").split("3").length - 1;
      // Each rotation locks its satellite on its own side of the pivot (pivot 1, satellite 2).
      const shapes = [
        [0, 2, 11],
        [1, 2, 11],
        [2, 2, 10],
        [3, 2, 11],
      ].map(([rot, x, y]) => {
        fx.setGrid(boardP, []);
        boardP.gravityTimer = 0;
        fx.place(boardP, x, y, rot, [1, 2]);
        boardP.dropCounter = 0;
        boardP.update(301);
        return fx.rows(boardP).slice(10).join("/");
      });
      return { before, lock, top, count3, shapes };
    }),
  );
  assert.deepEqual(r.shapes, ["..2.../..1...", "....../..12..", "..1.../..2...", "....../.21..."]);
  assert.equal(r.before, ".".repeat(72), "no lock before the fall step");
  assert.deepEqual(r.lock, {
    bottom: "..12..",
    offsets: [-20, -20], // drawn half a row higher, it slides on from there
    gravityTimer: 120,
    nextChain: 1,
    active: [true, 3, -1, 3, -1], // the next queued pair, at the spawn
    queue: [3, true], // a new pair appended
  });
  assert.deepEqual(r.top, ["...4..", "...5.."]);
  assert.equal(r.count3, 0, "the satellite above the field is discarded");
});

test("an orb in row 0 loses on the next frame, before any clear", async () => {
  const page = await openBoards(game);
  const calls = await page.evaluate(() => {
    const calls = [];
    const kept = handleLose;
    handleLose = (isCPU) => calls.push(isCPU);
    try {
      return fx.inPlay(() => {
        for (const b of [boardP, boardC]) {
          b.reset();
          // A lock that completes a group of four reaching row 0.
          fx.setGrid(b, [
            "......",
            "...1..",
            "...1..",
            "...1..",
            "...2..",
            "...3..",
            "...4..",
            "...5..",
            "...2..",
            "...3..",
            "...4..",
            "...5..",
          ]);
          fx.place(b, 3, -1, 0, [1, 1]);
          b.cpuAI = () => {};
          b.dropCounter = 0;
          b.update(b.fallSpeed * 1000 + 1); // falls into row 0
          b.update(b.fallSpeed * 1000 + 1); // blocked: locks there
          calls.push(b.grid[0][3], b.gravityTimer);
          b.update(16);
          calls.push(b.pendingClear, b.gravityTimer);
        }
        return calls;
      });
    } finally {
      handleLose = kept;
    }
  });
  assert.deepEqual(calls, [1, 120, false, null, 120, 1, 120, true, null, 120]);
});

test("a held board changes nothing in any phase; the CPU's step runs only while falling, after a lock on the new pair", async () => {
  const page = await openBoards(game);
  const r = await page.evaluate(() => {
    const b = boardC;
    const steps = [];
    b.cpuAI = (dt) => steps.push([dt, b.active.id]);
    const losses = [];
    const keptLose = handleLose;
    handleLose = (isCPU) => losses.push(isCPU);
    const state = () =>
      JSON.stringify([fx.rows(b), b.active, b.dropCounter, b.gravityTimer, b.pendingClear, b.nextChain]);
    // [phase, set-up]
    const phases = [
      ["falling", () => (b.dropCounter = b.fallSpeed * 1000)],
      ["settling", () => (b.gravityTimer = 10)],
      ["clearing", () => (b.pendingClear = { clusters: [[[0, 11]]], timer: 10, chain: 1 })],
      ["orb in row 0", () => (b.grid[0][0] = 2)],
    ];
    // [gameStarted, transitioning, dialogActive]
    const holds = [
      [false, false, false],
      [true, true, false],
      [true, false, true],
    ];
    const changed = [];
    const saved = [gameStarted, transitioning, dialogActive];
    try {
      for (const flags of holds) {
        for (const [name, setUp] of phases) {
          b.reset();
          fx.setGrid(b, ["1.....", "......", "1111.."]);
          setUp();
          const before = state();
          [gameStarted, transitioning, dialogActive] = flags;
          b.update(5000);
          if (state() !== before) changed.push(`${flags} ${name}`);
        }
      }
    } finally {
      [gameStarted, transitioning, dialogActive] = saved;
    }
    const held = { changed, losses: losses.slice(), steps: steps.slice() };

    const order = fx.inPlay(() => {
      b.reset();
      fx.setGrid(b, []);
      const a = fx.place(b, 3, 5, 0);
      b.dropCounter = 0;
      b.update(16); // falling, no step due
      fx.place(b, 3, 11, 0);
      b.dropCounter = b.fallSpeed * 1000;
      const nextId = b.queue[0].id;
      b.update(17); // the fall step locks; the step then sees the next pair
      b.update(18); // settling
      b.pendingClear = { clusters: [], timer: 500, chain: 1 };
      b.update(19); // clearing
      return { steps: steps.slice(), ids: [a.id, nextId] };
    });
    handleLose = keptLose;
    return { held, order };
  });
  assert.deepEqual(r.held, { changed: [], losses: [], steps: [] });
  const [first, next] = r.order.ids;
  assert.deepEqual(r.order.steps, [
    [16, first],
    [17, next],
  ]);
});

test("the keyboard moves, drops and turns the left pair in play, and Space or Enter advance a dialogue", async () => {
  const page = await openBoards(game);
  await pauseClock(page);
  await page.evaluate(() => {
    fx.setGrid(boardP, []);
    fx.setGrid(boardC, []);
    boardP.fallSpeed = boardC.fallSpeed = 1e9;
    fx.place(boardP, 3, 5, 0);
    gameStarted = true;
  });
  const state = () => page.evaluate(() => [boardP.active.x, boardP.active.y, boardP.active.rot]);
  // [key, expected x, y, rot after it]
  const steps = [
    ["ArrowLeft", 2, 5, 0],
    ["ArrowRight", 3, 5, 0],
    ["ArrowDown", 3, 6, 0],
    ["z", 3, 6, 1],
    ["Shift+Z", 3, 6, 2],
    ["x", 3, 6, 1],
    ["Shift+X", 3, 6, 0],
  ];
  for (const [key, ...want] of steps) {
    await page.keyboard.press(key);
    assert.deepEqual(await state(), want, key);
  }
  await page.evaluate(() => {
    gameStarted = false;
  });
  await page.keyboard.press("ArrowLeft");
  assert.deepEqual(await state(), [3, 6, 0], "keys do nothing outside a battle");

  await page.evaluate(() => {
    window.advanced = 0;
    window.prevented = [];
    nextDialogue = () => window.advanced++;
    addEventListener("keydown", (e) => window.prevented.push(e.defaultPrevented));
    dialogActive = true;
    gameStarted = true;
  });
  for (const key of ["Space", "Enter", "ArrowLeft", "z"]) await page.keyboard.press(key);
  const d = await page.evaluate(() => ({ advanced: window.advanced, prevented: window.prevented }));
  assert.deepEqual(d, { advanced: 2, prevented: [true, true, false, false] });
  assert.deepEqual(await state(), [3, 6, 0], "no moves while a dialogue is open");
});

test("hold buttons act at once and repeat until released; rotate buttons turn once per tap", async () => {
  const page = await openBoards(game, { device: "phonePortrait" });
  await pauseClock(page);
  await page.evaluate(() => {
    fx.setGrid(boardP, []);
    fx.setGrid(boardC, []);
    boardP.fallSpeed = boardC.fallSpeed = 1e9;
    gameStarted = true;
    document.getElementById("titleScreen").style.display = "none";
  });
  const cdp = await page.context().newCDPSession(page);
  const centre = async (id) => {
    const box = await page.locator("#" + id).boundingBox();
    return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
  };
  const press = {
    async touch(id) {
      const p = await centre(id);
      await cdp.send("Input.dispatchTouchEvent", { type: "touchStart", touchPoints: [p] });
    },
    async mouse(id) {
      const p = await centre(id);
      await page.mouse.move(p.x, p.y);
      await page.mouse.down();
    },
  };
  const release = {
    touch: () => cdp.send("Input.dispatchTouchEvent", { type: "touchEnd", touchPoints: [] }),
    cancel: () => cdp.send("Input.dispatchTouchEvent", { type: "touchCancel", touchPoints: [] }),
    mouse: () => page.mouse.up(),
    leave: () => page.mouse.move(1, 1),
  };
  // [button, press with, release with, repeat ms, start pair {x, y}, field, step per action]
  const cases = [
    ["btnLeft", "touch", "touch", 110, { x: 5, y: 5 }, "x", -1],
    ["btnRight", "touch", "touch", 110, { x: 0, y: 5 }, "x", 1],
    ["btnDown", "touch", "touch", 60, { x: 3, y: 0 }, "y", 1],
    ["btnLeft", "mouse", "mouse", 110, { x: 5, y: 5 }, "x", -1],
    ["btnDown", "mouse", "leave", 60, { x: 3, y: 0 }, "y", 1],
    ["btnRight", "touch", "cancel", 110, { x: 0, y: 5 }, "x", 1],
  ];
  for (const [id, how, stop, repeat, start, field, step] of cases) {
    const name = `${id} by ${how}, released by ${stop}`;
    await page.evaluate((s) => fx.place(boardP, s.x, s.y, 0), start);
    const moved = async () => ((await page.evaluate((f) => boardP.active[f], field)) - start[field]) / step;
    await press[how](id);
    assert.equal(await moved(), 1, name + ": acts on press");
    await page.clock.runFor(repeat - 1);
    assert.equal(await moved(), 1, name + ": not before the repeat");
    await page.clock.runFor(1);
    assert.equal(await moved(), 2, name + ": first repeat");
    await page.clock.runFor(repeat);
    assert.equal(await moved(), 3, name + ": second repeat");
    await release[stop]();
    await page.clock.runFor(repeat * 5);
    assert.equal(await moved(), 3, name + ": stops on release");
  }

  // One tap turns once (the touch suppresses the click that would follow); so does a click. A touch
  // turns as it lands, before it is lifted.
  await page.evaluate(() => fx.place(boardP, 2, 5, 0));
  const rot = () => page.evaluate(() => boardP.active.rot);
  await press.touch("btnRotR");
  assert.equal(await rot(), 1, "turned on the touch");
  await release.touch();
  assert.equal(await rot(), 1, "the lift adds no turn");
  await page.tap("#btnRotL");
  assert.equal(await rot(), 0);
  await page.tap("#btnRotL");
  assert.equal(await rot(), 3);
  await page.tap("#btnRotR");
  assert.equal(await rot(), 0);
  await page.evaluate(() => document.getElementById("btnRotL").click());
  assert.equal(await rot(), 3);
  await page.evaluate(() => document.getElementById("btnRotR").click());
  assert.equal(await rot(), 0);
});

test("draw puts orbs at their cells and offsets, the pair at its drawn place, previews, and matches the display's pixels", async () => {
  const page = await openBoards(game, { device: "phonePortrait" });
  await pauseClock(page);
  const r = await page.evaluate(() => {
    // Solid colour stand-ins for the orb pictures: value v is red v * 40.
    for (let v = 0; v <= 6; v++) {
      const c = document.createElement("canvas");
      c.width = c.height = 8;
      const g = c.getContext("2d");
      g.fillStyle = `rgb(${v * 40}, 200, 100)`;
      g.fillRect(0, 0, 8, 8);
      images[v] = c;
    }
    delete images[5]; // a picture that never loaded draws nothing
    fx.setGrid(boardP, ["5.....", "G1...."]);
    boardP.cellOffsetY[11][1] = -40; // sliding down from row 10
    const a = fx.place(boardP, 4, 3, 1, [2, 3]); // satellite to the right
    a.vx = 4;
    a.vy = 3;
    boardP.queue[0].cells = [4, 0];
    boardP.draw();
    const cvs = boardP.cvs;
    const rect = cvs.getBoundingClientRect();
    const sx = cvs.width / 240;
    const sy = cvs.height / 480;
    const at = (ctx, x, y, kx = sx, ky = sy) => {
      const d = ctx.getImageData(Math.floor(x * kx), Math.floor(y * ky), 1, 1).data;
      return d[3] === 0 ? "empty" : d[0];
    };
    const ctx = boardP.ctx;
    const cell = (c, r) => at(ctx, c * 40 + 20, r * 40 + 20);
    const n1 = boardP.next1;
    const nk = n1.canvas.width / 80;
    return {
      size: [cvs.width, cvs.height],
      want: [Math.round(rect.width * devicePixelRatio), Math.round(rect.height * devicePixelRatio)],
      garbage: cell(0, 11),
      missingPicture: cell(0, 10),
      // After one frame the slide offset is -40 × 0.55 = -22: the orb covers y 420-456.
      sliding: [at(ctx, 60, 424), at(ctx, 60, 462)],
      offsetAfter: Math.round(boardP.cellOffsetY[11][1] * 1000) / 1000,
      pair: [cell(4, 3), cell(5, 3), cell(4, 2)],
      preview: [at(n1, 40, 62, nk, nk), at(n1, 40, 25, nk, nk), at(n1, 5, 5, nk, nk)],
      // The drawn pair eases 0.36 of the way per frame and snaps once within 0.01.
      eased: (() => {
        a.vx = 4 - 0.015;
        a.vy = 2;
        boardP.draw();
        return [a.vx, Math.round(a.vy * 1000) / 1000];
      })(),
    };
  });
  assert.deepEqual(r.size, r.want);
  assert.ok(r.size[0] > 240, "a 2x display gets more pixels than the logical size");
  assert.equal(r.garbage, 240);
  assert.equal(r.missingPicture, "empty");
  assert.deepEqual(r.sliding, [40, "empty"]);
  assert.equal(r.offsetAfter, -22);
  assert.deepEqual(r.eased, [4, 2.36]);
  assert.deepEqual(r.pair, [80, 120, "empty"]);
  assert.deepEqual(r.preview, [160, 0, "empty"], "queue[0]: pivot low, satellite above");
});

test("a clearing group blinks by the wall clock; the garbage beside it and other orbs do not", async () => {
  const page = await openBoards(game);
  // Half-transparent stand-in pictures, so that drawing an orb over itself shows in its alpha.
  const peak = await page.evaluate(() => {
    for (let v = 0; v <= 6; v++) {
      const c = document.createElement("canvas");
      c.width = c.height = 8;
      const g = c.getContext("2d");
      g.fillStyle = "rgba(0, 0, 255, 0.5)";
      g.fillRect(0, 0, 8, 8);
      images[v] = c;
    }
    // A wall-clock time at which sin(t / 120) is 1, a little ahead.
    const k = Math.ceil((Date.now() + 5000) / 120 / (2 * Math.PI));
    return Math.round(120 * (Math.PI / 2 + 2 * Math.PI * k));
  });
  const alphas = async () =>
    page.evaluate(() => {
      fx.setGrid(boardP, ["2.....", "1111G."]);
      fx.place(boardP, 3, -1, 0);
      boardP.pendingClear = {
        clusters: [
          [
            [0, 11],
            [1, 11],
            [2, 11],
            [3, 11],
          ],
        ],
        timer: 300,
        chain: 1,
      };
      boardP.draw();
      const ctx = boardP.ctx;
      const a = (c, r) =>
        ctx.getImageData(
          Math.floor(((c * 40 + 20) * ctx.canvas.width) / 240),
          Math.floor(((r * 40 + 20) * ctx.canvas.height) / 480),
          1,
          1,
        ).data[3];
      return { group: a(2, 11), garbage: a(4, 11), other: a(0, 10) };
    });
  // [wall-clock time, alpha of a group orb: 0.5 drawn over 0.5 at opacity 1, then at about 0]
  const cases = [
    [peak, 191],
    [peak + 377, 128], // half a period of 754 ms later
  ];
  for (const [t, group] of cases) {
    await page.clock.pauseAt(t);
    const got = await alphas();
    assert.ok(Math.abs(got.group - group) <= 2, `group alpha ${got.group} at ${t}, want ${group}`);
    assert.ok(Math.abs(got.garbage - 128) <= 2 && Math.abs(got.other - 128) <= 2, JSON.stringify(got));
  }
});

test("a canvas is painted again only when what it shows changed; a preview only when its pair changed", async () => {
  const page = await openBoards(game, { device: "phonePortrait" });
  await pauseClock(page);
  const r = await page.evaluate((standIn) => {
    new Function(`(${standIn})()`)();
    const b = boardP;
    fx.setGrid(b, ["1.....", "23...."]);
    fx.place(b, 2, 5, 0, [1, 2]);
    const canvases = [b.ctx, b.next1, b.next2];
    // The top left pixel lies in the gap around an orb: only a paint clears a mark put there.
    const mark = (ctx) => {
      ctx.save();
      ctx.setTransform(1, 0, 0, 1, 0, 0);
      ctx.fillStyle = "rgb(1, 2, 3)";
      ctx.fillRect(0, 0, 1, 1);
      ctx.restore();
    };
    const painted = (ctx) => ctx.getImageData(0, 0, 1, 1).data[3] === 0;
    // Red and blue at the centre of a cell.
    const colour = (c, r) => {
      const d = b.ctx.getImageData(
        Math.floor(((c * 40 + 20) * b.cvs.width) / 240),
        Math.floor(((r * 40 + 20) * b.cvs.height) / 480),
        1,
        1,
      ).data;
      return [d[0], d[2]];
    };
    // Frames until the pair has eased into place and no orb slides any more.
    const settle = () => {
      for (let i = 0; i < 100; i++) b.draw();
    };
    const blue = document.createElement("canvas");
    blue.width = blue.height = 8;
    blue.getContext("2d").fillStyle = "rgb(0, 0, 255)";
    blue.getContext("2d").fillRect(0, 0, 8, 8);
    // [change, read after the frame]
    const cases = [
      ["nothing", () => {}],
      ["the pair moves a column", () => (b.active.x = 3)],
      ["the pair turns", () => (b.active.rot = 1)],
      ["a grid cell", () => (b.grid[11][5] = 4), () => colour(5, 11)],
      ["an orb slides", () => (b.cellOffsetY[11][0] = -30)],
      ["a group starts to clear", () => (b.pendingClear = { clusters: [[[0, 11]]], timer: 300, chain: 1 })],
      ["the group still blinks", () => {}],
      ["the clear ends", () => (b.pendingClear = null)],
      ["the second queued pair", () => (b.queue[1].cells = [5, 5])],
      ["a picture is replaced", () => (images[2] = blue), () => [colour(0, 11), colour(1, 11)]],
      ["the pair locks and the queue moves on", () => b.fixPiece()],
      ["the backing store is resized by someone else", () => (b.cvs.width = 10), () => colour(1, 11)],
      // a lost context comes back blank: each canvas is painted again, whatever it showed
      [
        "the contexts come back after a loss",
        () => canvases.forEach((ctx) => ctx.canvas.dispatchEvent(new Event("contextrestored"))),
      ],
    ];
    return fx.inPlay(() =>
      cases.map(([name, change, read]) => {
        settle();
        canvases.forEach(mark);
        change();
        b.draw();
        return [name, canvases.map(painted), read ? read() : null];
      }),
    );
  }, standInPictures.toString());
  // [board, first preview, second preview] painted again
  const want = {
    nothing: [false, false, false],
    "the pair moves a column": [true, false, false],
    "the pair turns": [true, false, false],
    "a grid cell": [true, false, false],
    "an orb slides": [true, false, false],
    "a group starts to clear": [true, false, false],
    "the group still blinks": [true, false, false],
    "the clear ends": [true, false, false],
    "the second queued pair": [false, false, true],
    "a picture is replaced": [true, true, true],
    "the pair locks and the queue moves on": [true, true, true],
    "the backing store is resized by someone else": [true, false, false],
    "the contexts come back after a loss": [true, true, true],
  };
  for (const [name, got] of r) assert.deepEqual(got, want[name], name);
  const read = Object.fromEntries(r.map(([name, , value]) => [name, value]));
  assert.deepEqual(read["a grid cell"], [160, 100], "the new orb is drawn");
  assert.deepEqual(
    read["a picture is replaced"],
    [
      [0, 255],
      [120, 100],
    ],
    "the new picture, and the others kept",
  );
  assert.deepEqual(read["the backing store is resized by someone else"], [120, 100], "sized back and painted");
});

test("a resized canvas is painted at its new size, whether its box or only its scale changed", async () => {
  // [device, new viewport or style of an element, what changes]
  const cases = [
    ["phonePortrait", { viewport: { width: 844, height: 390 } }, "portrait to landscape: the canvas's box"],
    ["desktop", { viewport: { width: 900, height: 900 } }, "a 900 px window: only the board row's scale"],
    ["desktop", { style: [".board-wrap", { width: "180px", height: "360px" }] }, "the board's box, same window"],
    ["desktop", { style: [".boards", { transform: "scale(0.75)" }] }, "the board row's scale, same window"],
  ];
  for (const [device, change, name] of cases) {
    // The real clock: the page's own frame loop draws the boards.
    const page = await openBoards(game, { device, clock: false });
    // The canvas's pixel size and its displayed size × ratio; the red of the orb in column 0 of
    // the bottom row and the alpha of the empty cell beside it.
    const state = () =>
      page.evaluate(() => {
        const cvs = boardP.cvs;
        const rect = cvs.getBoundingClientRect();
        const at = (x, y) =>
          boardP.ctx.getImageData(Math.floor((x * cvs.width) / 240), Math.floor((y * cvs.height) / 480), 1, 1).data;
        return {
          size: [cvs.width, cvs.height],
          display: [Math.round(rect.width * devicePixelRatio), Math.round(rect.height * devicePixelRatio)],
          bottomRow: [at(20, 460)[0], at(60, 460)[3]],
        };
      });
    await page.evaluate((standIn) => {
      new Function(`(${standIn})()`)();
      fx.setGrid(boardP, ["3....."]);
    }, standInPictures.toString());
    // A frame of the loop paints the orb.
    await page.waitForFunction(() => {
      const cvs = boardP.cvs;
      return (
        boardP.ctx.getImageData(Math.floor(cvs.width / 12), Math.floor((cvs.height * 23) / 24), 1, 1).data[0] === 120
      );
    });
    const first = await state();
    if (change.viewport) await page.setViewportSize(change.viewport);
    else await page.evaluate(([sel, style]) => Object.assign(document.querySelector(sel).style, style), change.style);
    await page.waitForFunction(() => {
      const rect = boardP.cvs.getBoundingClientRect();
      return boardP.cvs.width === Math.round(rect.width * devicePixelRatio);
    });
    const after = await state();
    assert.deepEqual(first.size, first.display, name + ": at the start");
    assert.deepEqual(first.bottomRow, [120, 0], name + ": at the start");
    assert.notDeepEqual(after.size, first.size, name + ": the size changed");
    assert.deepEqual(after.size, after.display, name);
    // Resizing a canvas blanks it: the orb must be painted again, in the new pixels.
    assert.deepEqual(after.bottomRow, [120, 0], name + ": painted again");
    await page.context().close();
  }
});

test("orb pictures are scaled smoothly to fill their square, through a plain canvas where the runtime has no OffscreenCanvas, and not drawn below a pixel", async () => {
  // The orb in column 0 of the bottom row fills logical x 2-38 and y 442-478 of the 240 × 480 board.
  // [x, y, red there or "empty"], in the canvas's pixels: its edges at the board's own size (1 px
  // inside, 1 px outside); at 7 px across or tall it is 1 px wide or tall; at 2 px it would be 0.3 px,
  // which no picture can be scaled to; on a board 2400 px tall it is 180 px tall
  const own = [
    [1, 460, "empty"],
    [2, 460, 120],
    [37, 460, 120],
    [38, 460, "empty"],
    [20, 441, "empty"],
    [20, 442, 120],
    [20, 477, 120],
    [20, 478, "empty"],
  ];
  // The first preview (80 × 80 px) shows its pair upright: the pivot fills x 23-57 and y 38-72, the
  // satellite above it y 18-52; read at the board's own size.
  const preview = [
    [40, 17, "empty"],
    [40, 18, 120],
    [40, 71, 120],
    [40, 72, "empty"],
    [22, 62, "empty"],
    [23, 62, 120],
    [56, 62, 120],
    [57, 62, "empty"],
  ];
  // [OffscreenCanvas there, the left board's displayed size (null: its own), reads]
  const steps = [
    [true, null, own],
    [
      true,
      { width: "7px", height: "480px" },
      [
        [0, 460, 120],
        [1, 460, "empty"],
      ],
    ],
    [
      true,
      { width: "2px", height: "480px" },
      [
        [0, 460, "empty"],
        [1, 460, "empty"],
      ],
    ],
    [
      true,
      { width: "240px", height: "7px" },
      [
        [20, 6, 120],
        [20, 5, "empty"],
      ],
    ],
    [
      true,
      { width: "240px", height: "2px" },
      [
        [20, 0, "empty"],
        [20, 1, "empty"],
      ],
    ],
    [false, null, own],
    [false, { width: "240px", height: "2400px" }, [[20, 2385, 120]]],
  ];
  const errors = [];
  // the real clock: the page's own frame loop measures the canvas and draws
  const page = await openBoards(game, { errors, clock: false });
  for (const [offscreen, size, reads] of steps) {
    const way = `${offscreen ? "" : "no "}OffscreenCanvas, ${JSON.stringify(size)}`;
    await page.evaluate(
      ([standIn, offscreen, size]) => {
        window.__offscreen ??= OffscreenCanvas;
        if (offscreen) window.OffscreenCanvas = window.__offscreen;
        else delete window.OffscreenCanvas;
        // new pictures, scaled again; an 80 px picture of 1 px black and white stripes (the orb in
        // column 3 of row 5) turns grey when scaled smoothly to 36 px, and keeps near black and
        // white pixels when scaled roughly or not smoothed
        new Function(`(${standIn})()`)();
        const c = document.createElement("canvas");
        c.width = c.height = 80;
        const g = c.getContext("2d");
        for (let x = 0; x < 80; x++) {
          g.fillStyle = x % 2 ? "#fff" : "#000";
          g.fillRect(x, 0, 1, 80);
        }
        images[4] = c;
        Object.assign(boardP.cvs.style, size || { width: "", height: "" });
      },
      [standInPictures.toString(), offscreen, size],
    );
    await page.waitForFunction(() => {
      const rect = boardP.cvs.getBoundingClientRect();
      const cvs = boardP.cvs;
      return (
        cvs.width === Math.round(rect.width * devicePixelRatio) &&
        cvs.height === Math.round(rect.height * devicePixelRatio)
      );
    });
    const r = await page.evaluate(
      ([reads, preview]) => {
        fx.setGrid(boardP, ["...4..", "......", "......", "......", "......", "......", "3....."]);
        Object.assign(boardP.queue[0], { cells: [3, 3], rot: 0 });
        let error = null;
        try {
          boardP.draw();
        } catch (e) {
          error = String(e);
        }
        const at = ([x, y], ctx = boardP.ctx) => {
          const d = ctx.getImageData(x, y, 1, 1).data;
          return d[3] === 0 ? "empty" : d[0];
        };
        const grey = [];
        for (let x = 122; x < 158; x++) grey.push(at([x, 220]));
        fx.setGrid(boardP, []);
        const next = preview.map((p) => at(p, boardP.next1));
        return { error, got: reads.map((p) => at(p)), grey, next, size: [boardP.cvs.width, boardP.cvs.height] };
      },
      [reads, preview],
    );
    assert.equal(r.error, null, way);
    assert.deepEqual(
      r.got,
      reads.map(([, , want]) => want),
      way,
    );
    if (!size) {
      assert.deepEqual(r.size, [240, 480], way);
      assert.deepEqual(
        r.next,
        preview.map(([, , want]) => want),
        `${way}: the preview`,
      );
      assert.ok(
        r.grey.every((v) => v >= 64 && v <= 192),
        `${way}: the stripes scaled: ${r.grey}`,
      );
    }
  }
  assert.deepEqual(errors, []);
});

test("while the document is parsed drawing reads no layout and paints only once the title is gone; the first frames shown size the canvases to their boxes", async () => {
  // [device, the title gone before the page's script runs (the page alone), so that the boards
  // paint while the document is still parsed]
  const cases = [
    ["desktop", false],
    ["phonePortrait", false],
    ["desktop", true],
  ];
  for (const [device, titleGone] of cases) {
    const name = `${device}${titleGone ? ", the title gone while parsing" : ""}`;
    // Before any script of the page: note the document's state at every read of a box, and at every
    // paint of a board or a preview.
    const init = (titleGone) => {
      window.__boxReads = [];
      const read = Element.prototype.getBoundingClientRect;
      Element.prototype.getBoundingClientRect = function () {
        window.__boxReads.push(document.readyState);
        return read.call(this);
      };
      window.__paints = [];
      const clear = CanvasRenderingContext2D.prototype.clearRect;
      CanvasRenderingContext2D.prototype.clearRect = function (...args) {
        if (/^(player|cpu|next[PC][12])$/.test(this.canvas.id)) window.__paints.push(document.readyState);
        return clear.apply(this, args);
      };
      if (!titleGone) return;
      new MutationObserver((records, observer) => {
        const title = document.getElementById("titleScreen");
        if (!title) return;
        title.style.display = "none";
        observer.disconnect();
      }).observe(document, { childList: true, subtree: true });
    };
    const page = await game.open({
      device,
      clock: false,
      init,
      initArg: titleGone,
      block: titleGone ? PAGE_ONLY : undefined,
    });
    // the boards lie under the title, unrendered, until it goes
    if (!titleGone) await page.evaluate(() => window.OrvelSale.hideTitle());
    await page.waitForFunction(() =>
      [boardP, boardC].every((b) => {
        const rect = b.cvs.getBoundingClientRect();
        return rect.width > 0 && b.cvs.width === Math.round(rect.width * devicePixelRatio);
      }),
    );
    const [reads, paints] = await page.evaluate(() => [window.__boxReads, window.__paints]);
    assert.ok(reads.length > 0, `${name}: the boxes were read once the page was built`);
    assert.ok(!reads.includes("loading"), `${name}: read while parsing: ${reads}`);
    // under the title nothing is painted before the page has loaded; with the title gone, at once
    assert.equal(paints.includes("loading"), titleGone, `${name}: painted while parsing: ${paints}`);
    await page.context().close();
  }
});

test("an orb picture that finishes loading after the board was drawn appears without any other change", async () => {
  let release;
  const held = new Promise((ok) => (release = ok));
  const { page, context } = await openPageAlone(game, {
    waitUntil: "domcontentloaded",
    route: [
      [
        "**/assets/icons/zerith.png",
        async (route) => {
          await held;
          await route.continue();
        },
      ],
    ],
  });
  try {
    await page.evaluate(installHelpers);
    const alpha = () =>
      page.evaluate(() => {
        boardP.draw();
        const ctx = boardP.ctx;
        return ctx.getImageData(
          Math.floor((20 * ctx.canvas.width) / 240),
          Math.floor((460 * ctx.canvas.height) / 480),
          1,
          1,
        ).data[3];
      });
    const before = await page.evaluate(() => {
      fx.setGrid(boardP, ["0....."]);
      return images[0] === undefined;
    });
    assert.ok(before, "the picture is still loading");
    assert.equal(await alpha(), 0, "nothing drawn for a picture not loaded");
    release();
    await page.waitForFunction(() => images[0] !== undefined);
    assert.ok((await alpha()) > 0, "the orb appears once its picture has loaded");
  } finally {
    await context.close();
  }
});
