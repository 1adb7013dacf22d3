// Every screen by keys alone and by a pad alone: the focus each screen opens with and hands back,
// arrows, Tab, Enter, Space and Escape on the real keyboard; the D-pad, the stick, A, B and Start on
// a scripted pad in the standard layout; the ring a player sees on the focused control.
/* global boardP, boardC, gameStarted, dialogActive, dialogIndex, handleLose, fx */
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startGame } from "../../drive/game.mjs";
import { openLayer } from "../../drive/layer.mjs";
import { scriptedGamepads, pads, PAD_A } from "../../drive/gamepads.mjs";
import { freeBattle, soloGame, storyBattle, click, frame, shown } from "../../drive/play.mjs";
import { savedSettings, storedSettings } from "../../drive/settings.mjs";
import { display } from "../../drive/display.mjs";

let game;
before(async () => {
  game = await startGame();
});
after(() => game?.close());

// The focused control, named by its id or its place in the character select; null for none.
const focused = (page) =>
  page.evaluate(() => {
    const a = document.activeElement;
    if (!a || a === document.body) return null;
    if (a.dataset.index !== undefined) return "card" + a.dataset.index;
    if (a.dataset.slot !== undefined) return "slot" + a.dataset.slot;
    return a.id || a.className;
  });

const openModals = (page) => page.evaluate(() => [...document.querySelectorAll(".sale-modal.show")].map((m) => m.id));

async function keys(page, ...list) {
  for (const k of list) {
    await page.keyboard.press(k);
    await frame(page);
  }
}

// One push of a pad button on slot 0: down for two polls, then up.
async function tap(page, button) {
  await pads.press(page, 0, button);
  await frame(page);
  await pads.release(page, 0, button);
  await frame(page);
}

const PAD = { A: 0, B: 1, START: 9, UP: 12, DOWN: 13, LEFT: 14, RIGHT: 15 };

// ---- keys ----

test("the pause by keys: つづける has the focus, Tab or the arrows reach 最初から and メインメニュー, Escape resumes", async () => {
  const page = await openLayer(game);
  await freeBattle(page, "freecpu");
  // [keys pressed in the open pause, the mode after them, whether a new match began, the focus after]
  const cases = [
    [["Enter"], "freecpu", false, null],
    [["Escape"], "freecpu", false, null],
    [["Tab", "Space"], "freecpu", true, null],
    [["ArrowDown", "Enter"], "freecpu", true, null],
    [["Tab", "Tab", "Enter"], "menu", false, "menuFree"],
    [["ArrowDown", "ArrowDown", "Space"], "menu", false, "menuFree"],
  ];
  for (const [list, mode, restarted, after] of cases) {
    if ((await page.evaluate(() => window.OrvelSale.mode)) === "menu") await freeBattle(page, "freecpu");
    await page.evaluate(() => (boardP.score = 77));
    await keys(page, "Escape");
    assert.deepEqual([await openModals(page), await focused(page)], [["pauseModal"], "pauseResume"], list.join(" "));
    await keys(page, ...list);
    const state = await page.evaluate(() => ({
      mode: window.OrvelSale.mode,
      score: boardP.score,
      running: gameStarted,
      modals: [...document.querySelectorAll(".sale-modal.show")].map((m) => m.id),
    }));
    assert.deepEqual(
      [state.mode, state.score === 0, state.modals, await focused(page)],
      [mode, restarted, [], after],
      list.join(" "),
    );
    assert.equal(state.running, mode !== "menu", list.join(" "));
  }
  // with the pause closed the arrows are the game's again
  await freeBattle(page, "freecpu");
  await keys(page, "Escape", "Escape");
  const x = await page.evaluate(() => boardP.active.x);
  await keys(page, "ArrowLeft");
  assert.equal(await page.evaluate(() => boardP.active.x), x - 1);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test("the title, the choices and the character select by keys: arrows through the grids, Escape back, the focus handed back", async () => {
  const page = await openLayer(game, { story: "empty" });
  // [keys, the focus after them, the modals up after them]; the title's cards stand two by two: at
  // a row's end right and left go on to the next card and back to the one before, never round, and
  // up and down with nothing that way stay
  const steps = [
    [["Tab"], "menuStory", []],
    [["ArrowLeft"], "menuStory", []],
    [["ArrowUp"], "menuStory", []],
    [["ArrowRight"], "menuFree", []],
    [["ArrowRight"], "menuSolo", []],
    [["ArrowDown"], "menuSolo", []],
    [["ArrowLeft"], "menuFree", []],
    [["ArrowDown"], "menuSettings", []],
    [["ArrowRight"], "menuSettings", []],
    [["ArrowLeft"], "menuSolo", []],
    [["ArrowUp", "ArrowRight"], "menuFree", []],
    [["ArrowUp"], "menuFree", []],
    [["Enter"], "freeCpu", ["modeModal"]],
    [["ArrowRight"], "free2p", ["modeModal"]],
    [["Escape"], "menuFree", []],
    [["Space"], "freeCpu", ["modeModal"]],
    // the select opens on the character of the slot being picked, P1 MAIN
    [["Enter"], "card0", ["charModal"]],
    [["ArrowRight", "ArrowRight"], "card2", ["charModal"]],
    [["Enter"], "card2", ["charModal"]],
    [["ArrowDown"], "card6", ["charModal"]],
    // the second row's first card: left goes back to the first row's last, right on again
    [["ArrowLeft", "ArrowLeft", "ArrowLeft"], "card3", ["charModal"]],
    [["ArrowRight"], "card4", ["charModal"]],
    [["Escape"], "freeCpu", ["modeModal"]],
    [["ArrowRight", "Enter"], "card2", ["charModal"]],
    [["Shift+Tab"], "card1", ["charModal"]],
    [["Escape", "Escape"], "menuFree", []],
  ];
  for (const [list, want, modals] of steps) {
    await keys(page, ...list);
    assert.deepEqual([await focused(page), await openModals(page)], [want, modals], list.join(" "));
  }
  const names = await page.evaluate(() => window.OrvelSale.roster.map((c) => c.name));
  assert.equal(await page.evaluate(() => document.querySelector(".pick-pill b").textContent), names[2], "P1 MAIN");
  // up to the slot row above the grid, the CPU's MAIN, a pick for it, down to 対戦スタート
  await keys(page, "Enter", "Enter", "ArrowUp");
  assert.equal(await focused(page), "slot2");
  await keys(page, "Enter", "ArrowDown", "ArrowDown", "Enter");
  assert.equal(await page.evaluate(() => document.querySelector('.pick-pill[data-slot="2"] b').textContent), names[6]);
  await keys(page, "ArrowDown", "ArrowLeft");
  assert.equal(await focused(page), "startFree");
  await keys(page, "Enter");
  assert.deepEqual(
    await page.evaluate(() => [window.OrvelSale.mode, gameStarted, document.activeElement === document.body]),
    ["freecpu", true, true],
  );
  assert.deepEqual(await page.evaluate(() => [boardP.mainCharIndex, boardC.mainCharIndex]), [2, 6]);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test("settings, guide and controls screen by keys: a slider moved by its arrows, Escape back to the button that led on", async () => {
  const page = await openLayer(game);
  // [keys, the focus after them, the screen's heading ("" for none), the modals up]
  const steps = [
    [["Tab", "ArrowDown", "ArrowRight"], "menuSettings", "", []],
    [["Enter"], "cpuLevelRange", "設定・遊び方", ["settingsModal"]],
    [["ArrowRight"], "cpuLevelRange", "設定・遊び方", ["settingsModal"]],
    [["ArrowDown", "ArrowLeft", "ArrowLeft"], "bgmRange", "設定・遊び方", ["settingsModal"]],
    [["ArrowDown", "ArrowDown"], "controlsConfigBtn", "設定・遊び方", ["settingsModal"]],
    [["Enter"], "padPower1", "操作ボタン設定", ["settingsModal"]],
    [["Escape"], "controlsConfigBtn", "設定・遊び方", ["settingsModal"]],
    [["ArrowDown", "ArrowLeft"], "guideBtn", "設定・遊び方", ["settingsModal"]],
    [["Space"], "guideBack", "操作説明", ["settingsModal"]],
    [["Escape"], "guideBtn", "設定・遊び方", ["settingsModal"]],
    [["Escape"], "menuSettings", "", []],
  ];
  for (const [list, want, heading, modals] of steps) {
    await keys(page, ...list);
    const h2 = await page.evaluate(() =>
      document.getElementById("settingsModal").classList.contains("show")
        ? document.querySelector("#settingsPanel h2").textContent
        : "",
    );
    assert.deepEqual([await focused(page), h2, await openModals(page)], [want, heading, modals], list.join(" "));
  }
  const s = await savedSettings(page);
  assert.deepEqual([s.cpuLevel, s.bgmVol < 0.72 && s.bgmVol >= 0.6], [4, true], "the level up, the music down");
  // a key capture takes Escape as its cancel, and the screen stays
  await keys(page, "Enter", "ArrowDown", "ArrowDown", "ArrowDown", "Enter", "Tab", "Tab", "Tab");
  assert.equal(await focused(page), "bind-btn bind-key", "P1 左へ移動 KEY");
  await keys(page, "Enter", "Escape");
  assert.deepEqual([await openModals(page), await focused(page)], [["settingsModal"], "bind-btn bind-key"]);
  assert.equal(await page.textContent("#settingsPanel h2"), "操作ボタン設定");
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test("the pause opened from its button by keys hands the focus back to it; a dialogue keeps Tab off the page behind", async () => {
  const page = await openLayer(game, { story: "empty" });
  await freeBattle(page, "freecpu");
  // [keys that reach the PAUSE button and open the pause, keys that close it]
  const ways = [
    [["Tab", "Enter"], ["Escape"]],
    [["Space"], ["Enter"]],
  ];
  for (const [open, close] of ways) {
    await keys(page, ...open);
    assert.deepEqual([await openModals(page), await focused(page)], [["pauseModal"], "pauseResume"], open.join(" "));
    await keys(page, ...close);
    assert.deepEqual([await openModals(page), await focused(page)], [[], "btnPauseNew"], close.join(" "));
  }
  // in the story's dialogue Tab finds nothing behind it, and Enter still turns the line
  await page.evaluate(() => window.OrvelSale.openMenu());
  await click(page, "#menuStory");
  assert.deepEqual(await page.evaluate(() => [dialogActive, dialogIndex]), [true, 0]);
  for (let i = 0; i < 4; i++) {
    await keys(page, "Tab");
    const where = await page.evaluate(() => {
      const a = document.activeElement;
      return a === document.body || !a ? null : a.id || a.className;
    });
    assert.equal(where, null, `Tab ${i + 1}`);
  }
  await keys(page, "Enter");
  assert.deepEqual(await page.evaluate(() => [dialogActive, dialogIndex]), [true, 1]);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test("the guide opens at its top, and up or down with no control that way scrolls it, by keys and by the pad", async () => {
  const page = await openLayer(game, { init: scriptedGamepads, initArg: [PAD_A], device: "desktop900x700" });
  const scroll = () =>
    page.evaluate(() => {
      const panel = document.getElementById("settingsPanel");
      return { top: Math.round(panel.scrollTop), room: panel.scrollHeight - panel.clientHeight };
    });
  // Runs a push and waits for the panel's scroll to end: a smooth scroll runs on the browser's own time.
  const scrolled = async (push) => {
    await page.evaluate(() => {
      window.__scrollEnded = false;
      const panel = document.getElementById("settingsPanel");
      panel.addEventListener("scrollend", () => (window.__scrollEnded = true), { once: true });
    });
    await push();
    await page.waitForFunction(() => window.__scrollEnded, null, { polling: 10 });
  };
  // [how: the inputs that open the guide from the title, one push down, one push up]
  const ways = [
    [
      "keys",
      ["Tab", "ArrowDown", "ArrowRight", "Enter", "ArrowDown", "ArrowDown", "ArrowDown", "ArrowLeft", "Enter"],
      () => keys(page, "ArrowDown"),
      () => keys(page, "ArrowUp"),
    ],
    ["pad", null, () => tap(page, PAD.DOWN), () => tap(page, PAD.UP)],
  ];
  for (const [how, open, down, up] of ways) {
    if (open) await keys(page, ...open);
    else {
      for (const b of [PAD.B, PAD.B, PAD.B]) await tap(page, b); // back to the title
      await page.evaluate(() => window.OrvelSale.openMenu());
      await frame(page);
      for (const b of [PAD.DOWN, PAD.RIGHT, PAD.A, PAD.DOWN, PAD.DOWN, PAD.DOWN, PAD.LEFT, PAD.A]) await tap(page, b);
    }
    assert.equal(await page.textContent("#settingsPanel h2"), "操作説明", how);
    assert.equal(await focused(page), "guideBack", how);
    const first = await scroll();
    assert.ok(first.room > 100, `${how}: the guide is taller than its panel (${first.room})`);
    assert.equal(first.top, 0, `${how}: opened at its top`);
    await scrolled(down);
    const lower = (await scroll()).top;
    assert.ok(lower > 0, `${how}: down scrolls`);
    await scrolled(up);
    assert.ok((await scroll()).top < lower, `${how}: up scrolls back`);
    assert.equal(await focused(page), "guideBack", `${how}: the focus stays`);
  }
  assert.deepEqual(page.errors, []);
  await page.context().close();

  // with reduced motion a scroll is done at once: a push sideways with no control that way scrolls nothing
  const still = await openLayer(game, { device: "desktop900x700", storage: storedSettings({ reducedMotion: true }) });
  await keys(
    still,
    "Tab",
    "ArrowDown",
    "ArrowRight",
    "Enter",
    "ArrowDown",
    "ArrowDown",
    "ArrowDown",
    "ArrowLeft",
    "Enter",
  );
  await keys(still, "ArrowDown");
  const top = () => still.evaluate(() => Math.round(document.getElementById("settingsPanel").scrollTop));
  const lower = await top();
  assert.ok(lower > 0, "down scrolls at once");
  for (const k of ["ArrowRight", "ArrowLeft"]) {
    await keys(still, k);
    assert.equal(await top(), lower, k);
  }
  await still.context().close();
});

test("a screen opened by keys or the pad puts its first focus on a control in view, at every window size", async () => {
  const SIZES = {
    "1400x900": { viewport: { width: 1400, height: 900 } },
    "1280x720": { viewport: { width: 1280, height: 720 } },
    "390x844": { viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true },
    "844x390": { viewport: { width: 844, height: 390 }, hasTouch: true, isMobile: true },
  };
  // The focused control, and whether it is in sight: wholly in the window, and the control itself
  // is what lies at its centre (not covered, not scrolled out of its panel).
  const sight = () =>
    page.evaluate(() => {
      const a = document.activeElement;
      const r = a.getBoundingClientRect();
      const inWindow = r.top >= 0 && r.left >= 0 && r.bottom <= innerHeight && r.right <= innerWidth;
      const hit = document.elementFromPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
      return [a.id || a.className, inWindow && !!hit && a.contains(hit)];
    });
  let page;
  for (const [size, device] of Object.entries(SIZES)) {
    page = await openLayer(game, { device, init: scriptedGamepads, initArg: [PAD_A] });
    const byKey =
      (selector, key = "Enter") =>
      async () => {
        await page.focus(selector);
        await keys(page, key);
      };
    // [the screen, how it is opened, the control that takes the focus]
    const screens = [
      ["settings", byKey("#menuSettings"), "cpuLevelRange"],
      ["the guide", byKey("#guideBtn"), "guideBack"],
      ["the controls screen", byKey("#guideControls", "Space"), "padPower1"],
      ["settings again", byKey("#controlsBack"), "controlsConfigBtn"],
      [
        "the guide by the pad",
        async () => {
          await page.focus("#guideBtn");
          await tap(page, PAD.A);
        },
        "guideBack",
      ],
      [
        "the free-battle choice",
        async () => {
          await page.evaluate(() => window.OrvelSale.openMenu());
          await byKey("#menuFree")();
        },
        "freeCpu",
      ],
      ["the character select", byKey("#freeCpu"), "char-card selected"],
      [
        "the pause",
        async () => {
          await byKey("#startFree")();
          await keys(page, "Escape");
        },
        "pauseResume",
      ],
      [
        "the result",
        async () => {
          await keys(page, "Escape");
          await page.evaluate(() => handleLose(true));
          await page.clock.runFor(600);
        },
        "resultAgain",
      ],
    ];
    for (const [screen, open, control] of screens) {
      await open();
      assert.deepEqual(await sight(), [control, true], `${size}: ${screen}`);
      if (screen.startsWith("the guide")) {
        assert.equal(
          await page.evaluate(() => document.getElementById("settingsPanel").scrollTop),
          0,
          `${size}: ${screen} at its top`,
        );
      }
    }
    assert.deepEqual(page.errors, []);
    await page.context().close();
  }
});

test("both result screens by keys: もう一度 has the focus, the arrows reach メインメニュー, Escape leaves nothing", async () => {
  const page = await openLayer(game);
  // [how the match starts, its result's buttons]
  for (const [start, again, menu] of [
    [() => freeBattle(page, "freecpu"), "resultAgain", "resultMenu"],
    [() => soloGame(page, "endless"), "soloAgain", "soloMenu"],
  ]) {
    await start();
    await page.evaluate(() => handleLose(true));
    await page.clock.runFor(600);
    assert.deepEqual([await openModals(page), await focused(page)], [["resultModal"], again]);
    await keys(page, "Escape");
    assert.deepEqual(
      [await openModals(page), await focused(page)],
      [["resultModal"], again],
      "Escape: the result stays",
    );
    await keys(page, "ArrowRight");
    assert.equal(await focused(page), menu);
    await keys(page, "ArrowLeft", "Enter");
    assert.deepEqual(
      await page.evaluate(() => [gameStarted, document.activeElement === document.body]),
      [true, true],
      "もう一度: a new match, the focus handed back to the game",
    );
    await page.evaluate(() => handleLose(true));
    await page.clock.runFor(600);
    await keys(page, "Tab", "Space");
    assert.equal(await page.evaluate(() => window.OrvelSale.mode), "menu", "メインメニュー: the title");
  }
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test("leaving a match for the title by keys or the pad hands the focus back to the card that led to it", async () => {
  const page = await openLayer(game, { init: scriptedGamepads, initArg: [PAD_A], story: "empty" });
  const toResult = async () => {
    await page.evaluate(() => handleLose(true));
    await page.clock.runFor(600);
  };
  // [the match and how the player came to it (each from where the last left the focus), how they
  // leave it for the title, the card focused then]
  const pauseMenuByKeys = () => keys(page, "Escape", "ArrowDown", "ArrowDown", "Enter");
  const cases = [
    ["a free battle, clicked", () => freeBattle(page, "freecpu"), pauseMenuByKeys, "menuFree"],
    [
      "local 2P, clicked",
      () => freeBattle(page, "local2p"),
      async () => {
        await toResult();
        for (const b of [PAD.RIGHT, PAD.A]) await tap(page, b);
      },
      "menuFree",
    ],
    [
      "endless by keys",
      () => keys(page, "ArrowDown", "ArrowLeft", "Enter", "Enter"),
      async () => {
        await toResult();
        await keys(page, "ArrowRight", "Enter");
      },
      "menuSolo",
    ],
    [
      "3 minutes by the pad",
      async () => {
        for (const b of [PAD.A, PAD.RIGHT, PAD.A]) await tap(page, b);
      },
      async () => {
        for (const b of [PAD.START, PAD.DOWN, PAD.DOWN, PAD.A]) await tap(page, b);
      },
      "menuSolo",
    ],
    ["the story, clicked", () => storyBattle(page), pauseMenuByKeys, "menuStory"],
    [
      "a free battle by keys, by way of the settings",
      () =>
        keys(
          page,
          "ArrowDown",
          "ArrowRight",
          "Enter",
          "Escape",
          "ArrowUp",
          "Enter",
          "Enter",
          ...Array(8).fill("Tab"),
          "Enter",
        ),
      () => keys(page, "Escape", "ArrowDown", "ArrowDown", "Space"),
      "menuFree",
    ],
  ];
  for (const [match, start, leave, card] of cases) {
    await start();
    assert.equal(await page.evaluate(() => gameStarted), true, match);
    await leave();
    assert.deepEqual([await page.evaluate(() => window.OrvelSale.mode), await focused(page)], ["menu", card], match);
  }
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test("the focus ring: every kind of control shows it when reached by keys or the pad, none after a click", async () => {
  const page = await openLayer(game, { init: scriptedGamepads, initArg: [PAD_A] });
  const ring = () =>
    page.evaluate(() => {
      const a = document.activeElement;
      const s = getComputedStyle(a);
      return [a.id || a.className, s.outlineStyle, s.outlineWidth, s.outlineColor];
    });
  const RING = ["solid", "3px", "rgb(111, 243, 255)"];
  // [how the control is reached, the control]
  const cases = [
    [["Tab"], "menuStory"],
    [["Tab", "Tab", "Tab", "Enter"], "cpuLevelRange"],
    [["ArrowDown", "ArrowDown", "ArrowDown"], "controlsConfigBtn"],
    [["Enter"], "padPower1"],
    [["Tab", "Tab"], "padSelect1"],
    [["Tab"], "bind-btn bind-key"],
  ];
  for (const [list, want] of cases) {
    await keys(page, ...list);
    assert.deepEqual(await ring(), [want, ...RING], list.join(" "));
  }
  // a click leaves no ring; the pad's next move brings it back
  await click(page, "#controlsDone");
  await click(page, "#menuFree");
  const clicked = await page.evaluate(() => [
    document.activeElement.id,
    document.activeElement.matches(":focus-visible"),
  ]);
  assert.deepEqual(clicked, ["freeCpu", false]);
  await tap(page, PAD.RIGHT);
  assert.deepEqual(await ring(), ["free2p", ...RING]);
  // in a match, the HUD's pause button reached by Tab
  await click(page, "#freeBack");
  await freeBattle(page, "freecpu");
  await keys(page, "Tab");
  assert.deepEqual(await ring(), ["btnPauseNew", ...RING]);
  await page.context().close();
});

// ---- pad ----

test("a pad alone: the title's first card on the first press, story stage 1 through its dialogue, battle and clear, and back", async () => {
  const page = await openLayer(game, { init: scriptedGamepads, initArg: [PAD_A], story: "empty" });
  const line = () => page.evaluate(() => [dialogActive, dialogIndex]);
  await tap(page, PAD.A);
  assert.deepEqual([await focused(page), await page.evaluate(() => window.OrvelSale.mode)], ["menuStory", "menu"]);
  await tap(page, PAD.A);
  assert.deepEqual(await line(), [true, 0], "the prologue");
  // one push turns one line, however long it is held
  await pads.press(page, 0, PAD.A);
  await page.clock.runFor(1500);
  assert.deepEqual(await line(), [true, 1]);
  await pads.release(page, 0, PAD.A);
  await frame(page);
  // the D-pad and the stick turn no line
  await tap(page, PAD.DOWN);
  await tap(page, PAD.RIGHT);
  await pads.axis(page, 0, 1, 0.9);
  await page.clock.runFor(600);
  await pads.axis(page, 0, 1, 0);
  await frame(page);
  assert.deepEqual(await line(), [true, 1], "no line turned by a direction");
  for (let i = 0; i < 100 && (await page.evaluate(() => dialogActive)); i++) await tap(page, PAD.A);
  assert.deepEqual(await page.evaluate(() => [gameStarted, dialogActive]), [true, false], "the battle");
  // the A that closed the last line turned no pair
  assert.equal(await page.evaluate(() => boardP.active.rot), 0);
  // in the battle A turns the pair and the D-pad moves it: the pad is the game's
  const pair = () => page.evaluate(() => [boardP.active.x, boardP.active.rot]);
  const [x0] = await pair();
  await tap(page, PAD.A);
  await tap(page, PAD.LEFT);
  assert.deepEqual(await pair(), [x0 - 1, 1]);
  assert.equal(await focused(page), null, "no control took the focus");
  // the stage is won (the CPU's field is filled to the top); its clear dialogue, turned by A
  await page.evaluate(() => fx.setGrid(boardC, Array(12).fill("GGGGGG")));
  await page.clock.runFor(2500);
  assert.equal(await page.evaluate(() => document.getElementById("dialogStageLabel").textContent), "STAGE 1 CLEAR");
  for (
    let i = 0;
    i < 100 &&
    (await page.evaluate(() => !document.getElementById("dialogStageLabel").textContent.startsWith("STAGE 2")));
    i++
  )
    await tap(page, PAD.A);
  assert.match(await page.evaluate(() => document.getElementById("dialogStageLabel").textContent), /^STAGE 2/);
  for (let i = 0; i < 100 && (await page.evaluate(() => dialogActive)); i++) await tap(page, PAD.A);
  // Start pauses with つづける focused; down twice and A: the title, its first card focused
  await tap(page, PAD.START);
  assert.deepEqual([await openModals(page), await focused(page)], [["pauseModal"], "pauseResume"]);
  await tap(page, PAD.DOWN);
  await tap(page, PAD.DOWN);
  assert.equal(await focused(page), "pauseMenu");
  await tap(page, PAD.A);
  assert.deepEqual(
    [await page.evaluate(() => window.OrvelSale.mode), await shown(page, "#titleScreen"), await focused(page)],
    ["menu", true, "menuStory"],
  );
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test("a pad in the screens: D-pad and stick move once per push and repeat after a delay, A presses, B goes back", async () => {
  const page = await openLayer(game, { init: scriptedGamepads, initArg: [PAD_A] });
  // [input, the focus after it, the modals up after it]
  const steps = [
    [["dpad", PAD.DOWN], "menuStory", []], // the first press only finds the first card
    [["dpad", PAD.RIGHT], "menuFree", []],
    [["stick", 1, 0.9], "menuSettings", []],
    [["stick", 0, -0.9], "menuSolo", []],
    [["stick", 1, -0.3], "menuSolo", []], // inside the dead zone
    [["dpad", PAD.UP], "menuStory", []],
    [["dpad", PAD.RIGHT], "menuFree", []],
    [["dpad", PAD.A], "freeCpu", ["modeModal"]],
    [["dpad", PAD.A], "card0", ["charModal"]],
    [["dpad", PAD.B], "freeCpu", ["modeModal"]],
    [["dpad", PAD.B], "menuFree", []],
    [["dpad", PAD.DOWN], "menuSettings", []],
    [["dpad", PAD.A], "cpuLevelRange", ["settingsModal"]],
    [["dpad", PAD.LEFT], "cpuLevelRange", ["settingsModal"]], // a step of the slider
    [["dpad", PAD.DOWN], "bgmRange", ["settingsModal"]],
    [["dpad", PAD.B], "menuSettings", []],
  ];
  for (const [[kind, which, value], want, modals] of steps) {
    if (kind === "dpad") await tap(page, which);
    else {
      await pads.axis(page, 0, which, value);
      await frame(page);
      await pads.axis(page, 0, which, 0);
      await frame(page);
    }
    assert.deepEqual([await focused(page), await openModals(page)], [want, modals], `${kind} ${which} ${value ?? ""}`);
  }
  assert.equal(await page.evaluate(() => window.OrvelSale.settings.cpuLevel), 2, "the level one down");

  // held down: one move in the frame after the push, the next in the first frame 400 ms after it, then
  // one in the first frame 150 ms after the last; with frames of 16.7 ms that is 24 frames, then 9; at
  // 100 Hz both end on a frame, 40 frames, then 15
  await click(page, "#menuSettings");
  for (const [name, frameMs, delayFrames, everyFrames] of [
    ["60 Hz", 16.7, 24, 9],
    ["100 Hz", 10, 40, 15],
  ]) {
    await page.evaluate(() => document.getElementById("cpuLevelRange").focus());
    await display(page, frameMs);
    await frame(page);
    // the focused control after every frame, with the frame's time
    await page.evaluate(() => {
      window.__moves = [];
      let last = document.activeElement;
      const watch = (ts) => {
        if (document.activeElement !== last) window.__moves.push(ts);
        last = document.activeElement;
        if (window.__moves.length < 4) requestAnimationFrame(watch);
      };
      requestAnimationFrame(watch);
    });
    const pushed = await page.evaluate(() => performance.now());
    await pads.press(page, 0, PAD.DOWN);
    await page.clock.runFor(400 + 3 * 150);
    await pads.release(page, 0, PAD.DOWN);
    const at = await page.evaluate(() => window.__moves);
    assert.equal(at.length, 4, `${name}: ${JSON.stringify(at)}`);
    // the display's first frame after the push (the push may fall on a frame's own time)
    assert.ok(
      at[0] > pushed && at[0] - pushed <= frameMs + 1e-6,
      `${name}: the first move in the frame after the push`,
    );
    const want = [delayFrames, everyFrames, everyFrames].map((n) => n * frameMs);
    const got = [at[1] - at[0], at[2] - at[1], at[3] - at[2]];
    assert.ok(
      got.every((g, i) => Math.abs(g - want[i]) < 1e-6),
      `${name}: moves ${got.join(", ")} ms apart, not ${want.join(", ")}`,
    );
  }

  // B on the guide and the controls screen goes back to the settings, on the button that led there
  for (const [open, back] of [
    ["#guideBtn", "guideBtn"],
    ["#controlsConfigBtn", "controlsConfigBtn"],
  ]) {
    await page.evaluate((s) => document.querySelector(s).click(), open);
    await frame(page);
    await tap(page, PAD.B);
    assert.deepEqual([await page.textContent("#settingsPanel h2"), await focused(page)], ["設定・遊び方", back]);
  }
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test("a pad's press in play is the game's, and one that closes a screen acts there once; B resumes, a result stays", async () => {
  const page = await openLayer(game, { init: scriptedGamepads, initArg: [PAD_A] });
  await freeBattle(page, "freecpu");
  await page.evaluate(() => {
    boardC.controlMode = "none";
    boardP.fallSpeed = 1e6;
  });
  const rot = () => page.evaluate(() => boardP.active.rot);
  // [the press on the open pause, whether it resumes]
  for (const [button, name] of [
    [PAD.A, "A on つづける"],
    [PAD.B, "B"],
    [PAD.START, "Start"],
  ]) {
    const r0 = await rot();
    await tap(page, PAD.START);
    assert.deepEqual([await openModals(page), await focused(page)], [["pauseModal"], "pauseResume"], name);
    await pads.press(page, 0, button);
    await page.clock.runFor(300);
    assert.deepEqual(
      [await openModals(page), await rot()],
      [[], r0],
      name + ": resumed, and the held button turned nothing",
    );
    await pads.release(page, 0, button);
    await frame(page);
  }
  // the press of the game's own buttons in play leaves the focus and the screens alone
  await tap(page, PAD.DOWN);
  await tap(page, PAD.B);
  assert.deepEqual([await focused(page), await openModals(page), await rot()], [null, [], 3]);
  // on a result B does nothing, A presses もう一度
  await page.evaluate(() => handleLose(true));
  await page.clock.runFor(600);
  await tap(page, PAD.B);
  assert.deepEqual([await openModals(page), await focused(page)], [["resultModal"], "resultAgain"]);
  await tap(page, PAD.A);
  assert.deepEqual(await page.evaluate(() => [gameStarted, window.OrvelSale.mode]), [true, "freecpu"]);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test("binding capture takes the pad's press: a D-pad push is bound, not a move; A then goes on from the same button", async () => {
  const page = await openLayer(game, { init: scriptedGamepads, initArg: [PAD_A] });
  await click(page, "#menuSettings");
  await click(page, "#controlsConfigBtn");
  await page.evaluate(() => document.querySelector('.bind-pad[data-player="p1"][data-action="ally"]').focus());
  const ally = () =>
    page.evaluate(() => ({
      label: document.querySelector('.bind-pad[data-player="p1"][data-action="ally"] b').textContent,
      focused: document.activeElement.matches('.bind-pad[data-player="p1"][data-action="ally"]'),
      capturing: !!document.querySelector(".bind-btn.capturing"),
    }));
  await tap(page, PAD.A);
  assert.deepEqual(await ally(), { label: "X / □", focused: true, capturing: true }, "A starts the capture");
  await tap(page, PAD.DOWN);
  assert.deepEqual(await ally(), { label: "十字 ↓", focused: true, capturing: false }, "the push is bound");
  await tap(page, PAD.DOWN);
  assert.equal(await page.evaluate(() => document.activeElement.dataset.action), "main", "then it moves again");
  assert.deepEqual(page.errors, []);
  await page.context().close();
});
