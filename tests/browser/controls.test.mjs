// Controls in play: the keyboard taking over from the page's own handler, bindings per player, the
// moves under status effects, gamepads (assignment, thresholds, repeats, edges, input memory) and
// the pad loop's guard.
/* global fx, OrvelSale, boardP, boardC, transitioning:writable, dialogIndex, startAdventure */
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startGame } from "../../drive/game.mjs";
import { openLayer, quietBattle } from "../../drive/layer.mjs";
import { scriptedGamepads, pads, PAD_A, PAD_B } from "../../drive/gamepads.mjs";
import { storedSettings, savedSettings } from "../../drive/settings.mjs";
import { display } from "../../drive/display.mjs";

let game;
before(async () => {
  game = await startGame();
});
after(() => game?.close());

// A story battle where only the test moves the pairs: the CPU's steps off, both pairs hanging still
// in the open middle of their boards.
async function battle({ settings, padIds } = {}) {
  const page = await openLayer(game, {
    storage: settings ? storedSettings(settings) : undefined,
    init: padIds ? scriptedGamepads : undefined,
    initArg: padIds,
  });
  await quietBattle(page, { stage: 1 }, { hold: "PC", fall: 1000, at: [2, 3] });
  return page;
}

const pairOf = (page, side = "P") =>
  page.evaluate((side) => {
    const a = (side === "P" ? boardP : boardC).active;
    return { x: a.x, y: a.y, rot: a.rot };
  }, side);

const HOME = { x: 2, y: 3, rot: 0 };

async function placeHome(page) {
  await page.evaluate(() => {
    for (const b of [boardP, boardC]) {
      fx.place(b, 2, 3, 0);
      b.reverseMoveUntil = b.reverseRotateUntil = b.freezeUntil = 0;
    }
  });
}

// Runs the clock frame by frame and records the left pair after every frame, with the frame's time.
async function trace(page, ms) {
  await page.evaluate((ms) => {
    const rows = (window.__trace = []);
    const end = performance.now() + ms;
    const frame = (ts = performance.now()) => {
      const a = boardP.active;
      rows.push([ts, a.x, a.y, a.rot]);
      if (performance.now() < end) requestAnimationFrame(frame);
    };
    frame();
  }, ms);
  await page.clock.runFor(ms);
  return page.evaluate(() => window.__trace);
}

// The times at which column `i` of a trace changed.
function changeTimes(rows, i) {
  const out = [];
  for (let k = 1; k < rows.length; k++) if (rows[k][i] !== rows[k - 1][i]) out.push(rows[k][0]);
  return out;
}

const gaps = (times) => times.slice(1).map((t, k) => t - times[k]);

test("one key press is one move: the layer acts, the page's own handler does not act again", async () => {
  const page = await battle();
  // whether the browser's own course for a key (an arrow scrolling the page, Space pressing the
  // focused button) was stopped: a key that plays stops it, any other leaves it
  await page.evaluate(() => {
    window.__kept = "browser";
    const stop = KeyboardEvent.prototype.preventDefault;
    KeyboardEvent.prototype.preventDefault = function () {
      window.__kept = "stopped";
      return stop.call(this);
    };
  });
  // [key, expected pair after one press, the browser's course]
  const cases = [
    ["ArrowLeft", { ...HOME, x: 1 }, "stopped"],
    ["ArrowRight", { ...HOME, x: 3 }, "stopped"],
    ["ArrowDown", { ...HOME, y: 4 }, "stopped"],
    ["KeyZ", { ...HOME, rot: 1 }, "stopped"],
    ["KeyX", { ...HOME, rot: 3 }, "stopped"],
    ["KeyQ", HOME, "browser"], // P2's keys are inert outside local two-player mode
    ["KeyA", HOME, "browser"],
    ["KeyM", HOME, "browser"], // bound to nothing
  ];
  for (const [key, want, course] of cases) {
    await placeHome(page);
    await page.evaluate(() => (window.__kept = "browser"));
    await page.keyboard.press(key);
    assert.deepEqual(await pairOf(page), want, key);
    assert.deepEqual(await pairOf(page, "C"), HOME, key + " leaves the right board alone");
    assert.equal(await page.evaluate(() => window.__kept), course, key);
  }
  // The touch buttons call the page's moves by name, so they reach the layer's moves too.
  await placeHome(page);
  await page.evaluate(() => {
    boardP.reverseMoveUntil = performance.now() + 5000;
    const btn = document.getElementById("btnLeft");
    btn.dispatchEvent(new MouseEvent("mousedown"));
    btn.dispatchEvent(new MouseEvent("mouseup"));
  });
  assert.deepEqual(await pairOf(page), { ...HOME, x: 3 }, "the touch button goes through the reversed move");
  assert.deepEqual(page.errors, []);
});

test("a key bound to two actions of one player performs only the first in action order", async () => {
  const page = await battle({
    settings: { keyBindings: { p1: { right: "KeyJ", left: "KeyJ", rotR: "KeyK", down: "KeyK", main: "KeyL" } } },
  });
  await page.keyboard.press("KeyJ");
  assert.deepEqual(await pairOf(page), { ...HOME, x: 1 }, "left comes before right");
  await placeHome(page);
  await page.keyboard.press("KeyK");
  assert.deepEqual(await pairOf(page), { ...HOME, y: 4 }, "down comes before the right turn");
  // the keys given up keep nothing of their old meaning (each alone: two moves could cancel out)
  for (const key of ["ArrowLeft", "ArrowRight", "ArrowDown", "KeyZ"]) {
    await placeHome(page);
    await page.keyboard.press(key);
    assert.deepEqual(await pairOf(page), HOME, key);
  }
});

test("status effects on a human board: reversed moves and turns, and a freeze that holds every input, by keys, pad and the page's buttons", async () => {
  const page = await battle({ padIds: [PAD_A] });
  // [effect field, input, expected pair]
  const cases = [
    ["reverseMoveUntil", "ArrowLeft", { ...HOME, x: 3 }],
    ["reverseMoveUntil", "ArrowRight", { ...HOME, x: 1 }],
    ["reverseMoveUntil", "ArrowDown", { ...HOME, y: 4 }],
    ["reverseRotateUntil", "KeyZ", { ...HOME, rot: 3 }],
    ["reverseRotateUntil", "ArrowLeft", { ...HOME, x: 1 }],
    ["freezeUntil", "ArrowLeft", HOME],
    ["freezeUntil", "ArrowDown", HOME],
    ["freezeUntil", "KeyZ", HOME],
    ["freezeUntil", "pad left", HOME],
    ["reverseMoveUntil", "pad left", { ...HOME, x: 3 }],
    // the page's own buttons under the pair (a tap turns, a press moves or drops once)
    ["reverseRotateUntil", "#btnRotR", { ...HOME, rot: 3 }],
    ["freezeUntil", "#btnRotL", HOME],
    ["freezeUntil", "#btnDown", HOME],
  ];
  for (const [field, input, want] of cases) {
    await placeHome(page);
    await page.evaluate((field) => (boardP[field] = performance.now() + 5000), field);
    if (input.startsWith("#")) {
      await page.evaluate((id) => {
        const button = document.querySelector(id);
        const tap = id.startsWith("#btnRot");
        for (const type of tap ? ["click"] : ["mousedown", "mouseup"])
          button.dispatchEvent(new MouseEvent(type, { bubbles: true, cancelable: true }));
      }, input);
    } else if (input === "pad left") {
      await pads.press(page, 0, 14);
      await page.clock.runFor(50);
      await pads.release(page, 0, 14);
      await page.clock.runFor(50);
    } else {
      await page.keyboard.press(input);
    }
    assert.deepEqual(await pairOf(page), want, `${field}: ${input}`);
  }
  // the effect runs out and the keys act as bound again
  await placeHome(page);
  await page.evaluate(() => (boardP.reverseMoveUntil = performance.now() + 100));
  await page.clock.runFor(200);
  await page.keyboard.press("ArrowLeft");
  assert.deepEqual(await pairOf(page), { ...HOME, x: 1 });
});

test("outside a running match the keys move nothing, and the dialogue still takes its keys", async () => {
  const page = await openLayer(game);
  const before = await page.evaluate(() => [boardP.active.x, boardP.active.y, boardP.active.rot]);
  for (const key of ["ArrowLeft", "ArrowDown", "KeyZ", "KeyX"]) await page.keyboard.press(key);
  assert.deepEqual(
    await page.evaluate(() => [boardP.active.x, boardP.active.y, boardP.active.rot]),
    before,
    "title menu",
  );

  await page.evaluate(() => startAdventure());
  const line = () => page.evaluate(() => [dialogIndex, document.getElementById("dialogText").textContent]);
  const first = await line();
  await page.keyboard.press("ArrowLeft");
  assert.deepEqual(await line(), first, "an arrow does not advance the dialogue");
  await page.keyboard.press("Enter");
  const second = await line();
  assert.equal(second[0], first[0] + 1, "Enter advances");
  await page.keyboard.press("Space");
  assert.equal((await line())[0], first[0] + 2, "Space advances");

  const page2 = await battle();
  await page2.evaluate(() => (transitioning = true));
  await page2.keyboard.press("ArrowLeft");
  await page2.keyboard.press("KeyZ");
  assert.deepEqual(await pairOf(page2), HOME, "a battle that is ending");
  assert.deepEqual([page.errors, page2.errors], [[], []]);
});

test("pad assignment: P1 chooses first, a player never takes the other's pad", async () => {
  const same = "Test Pad C (Vendor 4242)";
  // [name, pads present, control settings, a button held on a slot, expected [P1 slot, P2 slot]]
  const cases = [
    ["one pad, both on: P2 waits", [PAD_A], { padEnabledP2: true }, null, [0, null]],
    ["one pad, P1 off: P2 gets it", [PAD_A], { padEnabledP1: false, padEnabledP2: true }, null, [null, 0]],
    ["two pads, both on", [PAD_A, PAD_B], { padEnabledP2: true }, null, [0, 1]],
    ["two pads, P2 off", [PAD_A, PAD_B], {}, null, [0, null]],
    ["automatic, one player: the pad in use first", [PAD_A, PAD_B], {}, [1, 3], [1, null]],
    ["automatic, P2 on: P2's press takes nothing from P1", [PAD_A, PAD_B], { padEnabledP2: true }, [1, 3], [0, 1]],
    ["automatic, P2 on: a pad in use among P2's", [PAD_A, PAD_B, PAD_B], { padEnabledP2: true }, [2, 3], [0, 2]],
    ["automatic: the remembered id before the pad in use", [PAD_A, PAD_B], { padIdP1: PAD_A }, [1, 3], [0, null]],
    [
      "same model, a slot each by choice",
      [same, same],
      { padEnabledP2: true, padP1: "1", padP2: "0", padIdP1: same, padIdP2: same },
      null,
      [1, 0],
    ],
    [
      "P2's slot taken by P1: P2 takes another, by remembered id first",
      [same, PAD_A, PAD_B],
      { padEnabledP2: true, padP1: "0", padP2: "0", padIdP2: PAD_B },
      null,
      [0, 2],
    ],
    [
      "a chosen slot that is empty: the remembered id, else the first free pad",
      [PAD_A, PAD_B],
      { padEnabledP2: true, padP1: "5", padIdP1: PAD_B, padP2: "7" },
      null,
      [1, 0],
    ],
    ["an empty slot and an entry without lists are passed over", [null, "broken", PAD_B], {}, null, [2, null]],
  ];
  for (const [name, ids, fields, held, want] of cases) {
    const page = await openLayer(game, { storage: storedSettings(fields), init: scriptedGamepads, initArg: ids });
    await page.evaluate(() => {
      const broken = window.__pads.slots.find((p) => p && p.id === "broken");
      if (broken) delete broken.axes;
    });
    if (held) await pads.press(page, held[0], held[1]);
    const info = await page.evaluate(() => OrvelSale.padDebug());
    assert.deepEqual([info.p1 && info.p1.index, info.p2 && info.p2.index], want, name);
    await page.context().close();
  }

  // in use, for the automatic choice: a button beyond 0.30 or pressed, a stick beyond ±0.42; one
  // player, two pads: [the second pad's input, taken back after, expected P1 slot]
  const page = await openLayer(game, { storage: storedSettings({}), init: scriptedGamepads, initArg: [PAD_A, PAD_B] });
  const inputs = [
    ["a button at 0.30 is not in use", () => pads.press(page, 1, 3, 0.3), () => pads.release(page, 1, 3), 0],
    ["a stick at 0.42 is not in use", () => pads.axis(page, 1, 0, 0.42), () => pads.axis(page, 1, 0, 0), 0],
    ["a stick at -0.43 is in use", () => pads.axis(page, 1, 0, -0.43), () => pads.axis(page, 1, 0, 0), 1],
  ];
  for (const [name, push, back, want] of inputs) {
    await push();
    assert.equal((await page.evaluate(() => OrvelSale.padDebug())).p1?.index, want, name);
    await back();
  }
  await page.context().close();
});

test("padDebug lists the usable connected pads and who has which", async () => {
  const page = await openLayer(game, {
    storage: storedSettings({ padEnabledP2: true }),
    init: scriptedGamepads,
    initArg: [PAD_A, null, PAD_B],
  });
  await page.evaluate(() => {
    window.__pads.slots[0].connected = false; // listed but reporting itself gone
    window.__pads.slots[2].mapping = "";
  });
  assert.deepEqual(await page.evaluate(() => OrvelSale.padDebug()), {
    connected: [{ index: 2, id: PAD_B, mapping: "" }],
    p1: { index: 0, id: PAD_A },
    p2: { index: 2, id: PAD_B },
    enabled: { p1: true, p2: true },
  });
});

test("a held pad move repeats every 110 ms, a held soft drop every 48 ms: each in the first frame that reaches it", async () => {
  // [display, its frame in ms, frames from one move to the next, from one drop to the next]: with
  // frames of 16.7 ms 110 ms take 7 frames and 48 ms 3; at 100 Hz the move's 110 ms and at 125 Hz the
  // drop's 48 ms end on a frame, which is then the one the repeat comes in
  const displays = [
    ["60 Hz", 16.7, 7, 3],
    ["100 Hz", 10, 11, 5],
    ["125 Hz", 8, 14, 6],
  ];
  for (const [name, frameMs, moveFrames, dropFrames] of displays) {
    const page = await battle({ padIds: [PAD_A] });
    await display(page, frameMs);
    await page.clock.runFor(100);
    // [button held, from the column, to the column]: to the right wall and back to the left one
    for (const [button, from, to] of [
      [15, 0, 5],
      [14, 5, 0],
    ]) {
      const way = `${name}: from column ${from} to ${to}`;
      await page.evaluate((x) => fx.place(boardP, x, 3, 0), from);
      const pushed = await page.evaluate(() => performance.now());
      await pads.press(page, 0, button);
      const rows = await trace(page, 600);
      await pads.release(page, 0, button);
      await page.clock.runFor(50);
      assert.deepEqual(rows.at(-1).slice(1), [to, 3, 0], `${way}, one column a move`);
      const moves = changeTimes(rows, 1);
      // the trace's first row is the push itself; the next is the display's first frame after it
      assert.equal(moves[0], rows[1][0], `${way}: the first move in the frame after the push`);
      assert.ok(moves[0] > pushed && moves[0] - pushed <= frameMs + 1e-6, `${way}: that frame is the next one`);
      assert.equal(moves.length, 5);
      for (const gap of gaps(moves)) assert.ok(Math.abs(gap - moveFrames * frameMs) < 1e-6, `${way}: gap ${gap}`);
    }

    await page.evaluate(() => fx.place(boardP, 2, 1, 0));
    await page.clock.runFor(50);
    await pads.axis(page, 0, 1, 0.9); // the stick down
    const drops = changeTimes(await trace(page, 400), 2);
    assert.ok(drops.length >= 7, `${name}: soft drops: ${drops.length}`);
    for (const gap of gaps(drops)) assert.ok(Math.abs(gap - dropFrames * frameMs) < 1e-6, `${name}: drop gap ${gap}`);
    await page.context().close();
  }
});

test("pad thresholds: a button beyond 0.30 or pressed, a stick beyond ±0.42", async () => {
  const page = await battle({ padIds: [PAD_A] });
  // [input: button or axis, index, value, whether the pad reports it pressed, expected column]
  const cases = [
    ["button", 14, 0.3, false, 2],
    ["button", 14, 0.31, false, 1],
    ["button", 14, 0.1, true, 1],
    // a pad that reports its buttons as bare numbers
    ["number", 14, 0.3, null, 2],
    ["number", 14, 0.31, null, 1],
    ["axis", 0, -0.42, null, 2],
    ["axis", 0, -0.43, null, 1],
    ["axis", 0, 0.43, null, 3],
    ["axis", 0, Number.NaN, null, 2],
    ["axis", 2, -1, null, 2], // a stick the left move is not bound to
  ];
  for (const [kind, index, value, pressed, want] of cases) {
    await placeHome(page);
    const bare = (v) => page.evaluate(([i, v]) => (window.__pads.slots[0].buttons[i] = v), [index, v]);
    if (kind === "button") await pads.press(page, 0, index, value, pressed);
    else if (kind === "number") await bare(value);
    else await pads.axis(page, 0, index, value);
    await page.clock.runFor(50);
    assert.equal((await pairOf(page)).x, want, `${kind} ${index} at ${value}`);
    if (kind === "button") await pads.release(page, 0, index);
    else if (kind === "number") await bare({ pressed: false, touched: false, value: 0 });
    else await pads.axis(page, 0, index, 0);
    await page.clock.runFor(50);
  }
});

test("a pad turn needs a release; the input memory starts afresh on focus, visibility, connection and reset", async () => {
  const page = await battle({ padIds: [] });
  await pads.connect(page, PAD_A); // P1 remembers the first pad that makes itself known
  const rot = async () => (await pairOf(page)).rot;
  await pads.press(page, 0, 0);
  await page.clock.runFor(500);
  assert.equal(await rot(), 1, "held for half a second: one turn");
  await pads.release(page, 0, 0);
  await page.clock.runFor(50);
  await pads.press(page, 0, 0);
  await page.clock.runFor(50);
  assert.equal(await rot(), 2, "released and pressed again: a second turn");

  // [what happens while the button stays held]
  const resets = [
    ["window focus", () => window.dispatchEvent(new Event("focus"))],
    ["page visible", () => document.dispatchEvent(new Event("visibilitychange"))],
    ["a pad connects", () => window.__pads.connect("Test Pad D (Vendor 9999)")],
    ["a pad disconnects", () => window.__pads.disconnect(1)],
    ["controls reset", () => OrvelSale.resetControls()],
  ];
  let want = 2;
  for (const [name, fn] of resets) {
    await page.evaluate(fn);
    await page.clock.runFor(200);
    want += 1;
    assert.equal(await rot(), want % 4, `${name}: the held button fires once more`);
    await page.clock.runFor(200);
    assert.equal(await rot(), want % 4, `${name}: and only once`);
  }
});

test("P1's pad drives the left board; with P1's pad off, P2's pad drives nothing outside local two-player mode", async () => {
  const page = await battle({ settings: { padEnabledP1: false, padEnabledP2: true }, padIds: [PAD_A] });
  assert.deepEqual(await page.evaluate(() => OrvelSale.padDebug().p2), { index: 0, id: PAD_A });
  await pads.press(page, 0, 14);
  await pads.press(page, 0, 0);
  await page.clock.runFor(300);
  assert.deepEqual([await pairOf(page), await pairOf(page, "C")], [HOME, HOME]);
});

test("skills fire from their keys and pad buttons; a held pad button fires once", async () => {
  const page = await battle({ padIds: [PAD_A] });
  // a full gauge and a warning for P1's PARTNER skill to shrink
  const arm = () =>
    page.evaluate(() => {
      boardP.allyGauge = 100;
      boardP.incomingSmall = 12;
    });
  const gauge = () => page.evaluate(() => Math.floor(boardP.allyGauge));
  await arm();
  await pads.press(page, 0, 2);
  await page.clock.runFor(50);
  assert.equal(await gauge(), 0, "the pad's PARTNER button fires");
  await arm();
  await page.clock.runFor(300);
  assert.equal(await gauge(), 100, "held, it does not fire again");
  await pads.release(page, 0, 2);
  await page.clock.runFor(50);
  await pads.press(page, 0, 2);
  await page.clock.runFor(50);
  assert.equal(await gauge(), 0, "pressed again, it does");
  await pads.release(page, 0, 2);

  await arm();
  await page.keyboard.press("KeyC");
  assert.equal(await gauge(), 0, "the PARTNER key");
  await page.keyboard.press("KeyV");
  assert.equal(await page.evaluate(() => boardP.mainSkillUsed), true, "the MAIN key");
  assert.deepEqual(page.errors, []);
});

test("a connecting pad is remembered for P1 when P1 has none; the pad loop logs its first error once and runs on", async () => {
  const page = await openLayer(game, { init: scriptedGamepads, initArg: [] });
  await pads.connect(page, PAD_A);
  assert.equal((await savedSettings(page)).padIdP1, PAD_A);
  await pads.connect(page, PAD_B);
  assert.equal((await savedSettings(page)).padIdP1, PAD_A, "an id already remembered stays");

  const page2 = await battle({ padIds: [PAD_A] });
  await page2.evaluate(() => {
    const real = navigator.getGamepads;
    window.__restore = () => Object.defineProperty(navigator, "getGamepads", { value: real, configurable: true });
    Object.defineProperty(navigator, "getGamepads", {
      configurable: true,
      value: () => {
        throw new Error("pad list unreadable");
      },
    });
  });
  await page2.clock.runFor(300);
  await page2.evaluate(() => window.__restore());
  await pads.press(page2, 0, 14);
  await page2.clock.runFor(50);
  assert.equal((await pairOf(page2)).x, 1, "the loop polls again once the list reads");
  const logged = page2.consoleErrors.filter((t) => t.startsWith("[Orvel PAD]"));
  assert.equal(logged.length, 1, logged.join("\n"));
  assert.match(logged[0], /pad list unreadable/);
  assert.equal(await page2.evaluate(() => window.__orvelPadErrorShown), true);
  assert.deepEqual(page2.errors, []);
});

test("bindings of odd shapes handed in by another script neither act nor throw", async () => {
  const page = await battle({ padIds: [PAD_A] });
  // The published settings share their binding records with the game; a later script may write there.
  await page.evaluate(() => {
    const s = OrvelSale.settings;
    s.keyBindings.p1.left = { code: "ArrowLeft" };
    s.keyBindings.p1.right = 39;
    s.padBindings.p1.left = { any: [null, 5, { type: "axis", index: {} }, { any: [{ type: "button", index: 14 }] }] };
    s.padBindings.p1.right = { type: "button", index: "15" };
    s.padBindings.p1.down = Object.create(null);
  });
  // each alone, so that a left and a right cannot cancel out
  for (const key of ["ArrowLeft", "ArrowRight"]) {
    await placeHome(page);
    await page.keyboard.press(key);
    assert.deepEqual(await pairOf(page), HOME, key);
  }
  for (const b of [14, 15, 13]) {
    await placeHome(page);
    await pads.press(page, 0, b);
    await page.clock.runFor(200);
    assert.deepEqual(await pairOf(page), HOME, "pad button " + b);
  }
  assert.deepEqual(page.errors, []);
  assert.deepEqual(page.consoleErrors, []);
});
