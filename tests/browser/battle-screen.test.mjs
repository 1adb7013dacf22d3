// The battle screen: the HUD and the stage built at start-up with every id, the HUD and the skill
// cards per mode, the match's four characters (story with and without the story script, solo), one
// lookup for a side's characters, outside names as text, and how the screens sit at every viewport.
/* global boardP, boardC, handleLose, showStageIntro, OrvelSale */
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startGame, VIEWPORTS } from "../../drive/game.mjs";
import { openLayer, startStoryBattle } from "../../drive/layer.mjs";
import { freeBattle, soloGame, storyBattle, click, frame, shown } from "../../drive/play.mjs";
import { scriptedGamepads, pads, PAD_A } from "../../drive/gamepads.mjs";
import { storedSettings } from "../../drive/settings.mjs";

let game;
before(async () => {
  game = await startGame();
});
after(async () => {
  await game?.close();
});

const IDS = [
  "playerName",
  "scoreP",
  "modeLabel",
  "stageLine",
  "stageNum",
  "enemyName",
  "cpuBadge",
  "soloInfo",
  "soloTimer",
  "rightScoreBox",
  "rightName",
  "scoreC",
  "btnPauseNew",
  "boardWrapP",
  "boardWrapC",
  "nextAreaP",
  "nextAreaC",
  "nameplateP",
  "nameplateC",
  "vfxP",
  "vfxC",
  "battleStage",
  "battleDecorLeft",
  "battleDecorRight",
  "garbageMeterP",
  "garbageMeterC",
  "visionMaskP",
  "visionMaskC",
  "wallMaskP",
  "wallMaskC",
];
for (const side of ["Left", "Right"]) {
  for (const part of ["Main", "MainLabel", "Sub", "SubLabel"]) IDS.push("decor" + side + part);
  for (const part of ["MainName", "MainState", "AllyName", "AllyState"]) IDS.push("skill" + side + part);
  IDS.push("allyGauge" + side, "effectList" + side);
}

const DEFAULT_HELP =
  "P1：← → / ↓ / Z・X 回転 / C 仲間 / V メイン\u3000｜\u3000P2：A D / S / Q・E 回転 / R 仲間 / F メイン\u3000｜\u3000PAD：A・B 回転 / X 仲間 / Y メイン\u3000｜\u3000ESC：ポーズ";

test("the battle screen as built at start-up: every id once, the order of the stage, the overlays and the cards", async () => {
  const page = await openLayer(game);
  const built = await page.evaluate((ids) => {
    const cls = (id) => document.getElementById(id)?.className;
    return {
      counts: ids.map((id) => [id, document.querySelectorAll("#" + id).length]),
      hud: [...document.querySelector(".hud > .battle-hud").children].map((n) => n.className),
      right: [...document.querySelector(".hud-side.right").children].map((n) => n.id || n.className),
      oldButtons: ["btnStart", "btnReset"].map((id) => !!document.getElementById(id)),
      stage: [...document.getElementById("battleStage").children].map((n) => [n.tagName, n.id, n.className]),
      centre: [...document.querySelector(".battle-center").children].map((n) => n.className),
      help: document.querySelector(".battle-center .help").textContent,
      wrapP: [...document.getElementById("boardWrapP").children].map((n) => n.id || n.className),
      classes: [
        "nameplateP",
        "vfxP",
        "garbageMeterP",
        "visionMaskP",
        "wallMaskC",
        "soloInfo",
        "soloTimer",
        "cpuBadge",
        "btnPauseNew",
      ].map(cls),
      meter: {
        label: document.querySelector("#garbageMeterP .garbage-label").textContent,
        icon: document.querySelector("#garbageMeterP .large-garbage img").getAttribute("src"),
        large: document.querySelector("#garbageMeterP .large-garbage").textContent,
        pips: document.querySelectorAll("#garbageMeterP .small-pips i").length,
        masks: [
          document.getElementById("visionMaskP").children.length,
          document.getElementById("wallMaskP").children.length,
        ],
      },
      cards: [...document.getElementById("battleDecorLeft").children].map((n) => n.className),
      states: ["skillLeftMainState", "skillLeftAllyState", "skillRightMainState", "skillRightAllyState"].map((id) => [
        document.getElementById(id).textContent,
        cls(id),
      ]),
      gauge: document.getElementById("allyGaugeRight").parentElement.className,
    };
  }, IDS);
  for (const [id, n] of built.counts) assert.equal(n, 1, id);
  assert.deepEqual(built.hud, ["hud-side left", "hud-center", "hud-side right"]);
  assert.deepEqual(built.right, ["soloInfo", "rightScoreBox", "hud-actions"]);
  assert.deepEqual(built.oldButtons, [false, false]);
  assert.deepEqual(built.stage, [
    ["ASIDE", "battleDecorLeft", "battle-decor left"],
    ["DIV", "", "battle-center"],
    ["ASIDE", "battleDecorRight", "battle-decor right"],
  ]);
  assert.deepEqual(built.centre, ["boards", "help"]);
  assert.equal(built.help, DEFAULT_HELP);
  assert.deepEqual(
    built.wrapP,
    ["board", "frameP", "spawnMarkP", "nameplateP", "vfxP", "garbageMeterP", "visionMaskP", "wallMaskP"].map((x) =>
      x === "board" ? "player" : x,
    ),
  );
  assert.deepEqual(built.classes, [
    "board-nameplate",
    "chain-vfx",
    "garbage-meter",
    "vision-mask",
    "justice-wall",
    "solo-placeholder",
    "solo-time",
    "cpu-badge",
    "hud-mini",
  ]);
  assert.deepEqual(built.meter, { label: "予告", icon: "assets/icons/ojama.png", large: "×0", pips: 6, masks: [1, 2] });
  // the first status pass at start-up marks the lists empty
  assert.deepEqual(built.cards, [
    "battle-side-card main skill-card",
    "battle-side-card sub skill-card",
    "effect-list empty",
  ]);
  // the skill interface's first refresh has written the key hints: the player's key and pad, the CPU's AUTO
  assert.deepEqual(built.states, [
    ["V / Y / △ ・ READY", "skill-state ready"],
    ["C / X / □ ・ 0%", "skill-state"],
    ["AUTO ・ READY", "skill-state ready"],
    ["AUTO ・ 0%", "skill-state"],
  ]);
  assert.equal(built.gauge, "ally-gauge");
  await page.context().close();
});

test("the help line names the keys and pad buttons bound, and in the solo modes P1's alone", async () => {
  const page = await openLayer(game, { init: scriptedGamepads, initArg: [PAD_A] });
  const help = () => page.textContent(".battle-center .help");
  const inMode = async (start) => {
    await page.evaluate(() => window.OrvelSale.openMenu());
    await start();
    return help();
  };
  // [how a player starts the mode, the line with the default bindings]
  const SOLO_HELP =
    "P1：← → / ↓ / Z・X 回転 / C 仲間 / V メイン\u3000｜\u3000PAD：A・B 回転 / X 仲間 / Y メイン\u3000｜\u3000ESC：ポーズ";
  const defaults = [
    [() => freeBattle(page, "freecpu"), DEFAULT_HELP],
    [() => freeBattle(page, "local2p"), DEFAULT_HELP],
    [() => soloGame(page, "endless"), SOLO_HELP],
    [() => soloGame(page, "time180"), SOLO_HELP],
    [() => storyBattle(page), DEFAULT_HELP],
  ];
  for (const [start, want] of defaults) assert.equal(await inMode(start), want);

  // rebinding as a player does on the controls screen: P1's right turn to K, P2's left to J, P1's
  // MAIN on the pad to RB (a capture takes a pad input on its next poll)
  await page.evaluate(() => window.OrvelSale.openMenu());
  await click(page, "#menuSettings");
  await click(page, "#controlsConfigBtn");
  await click(page, '#settingsPanel .bind-key[data-player="p1"][data-action="rotR"]');
  await page.keyboard.press("KeyK");
  await click(page, '#settingsPanel .bind-key[data-player="p2"][data-action="left"]');
  await page.keyboard.press("KeyJ");
  await click(page, '#settingsPanel .bind-pad[data-player="p1"][data-action="main"]');
  await pads.press(page, 0, 5);
  await frame(page);
  await pads.release(page, 0, 5);
  await click(page, "#controlsDone");
  assert.deepEqual(await page.evaluate(() => [OrvelSale.controls.keys.p1.rotR, OrvelSale.controls.keys.p2.left]), [
    "KeyK",
    "KeyJ",
  ]);
  const vsCpu = await inMode(() => freeBattle(page, "freecpu"));
  assert.equal(
    vsCpu,
    "P1：← → / ↓ / K・X 回転 / C 仲間 / V メイン\u3000｜\u3000P2：J D / S / Q・E 回転 / R 仲間 / F メイン\u3000｜\u3000PAD：A・B 回転 / X 仲間 / RB メイン\u3000｜\u3000ESC：ポーズ",
  );
  // two players whose pads differ: each pad named apart
  assert.equal(
    await inMode(() => freeBattle(page, "local2p")),
    "P1：← → / ↓ / K・X 回転 / C 仲間 / V メイン\u3000｜\u3000P2：J D / S / Q・E 回転 / R 仲間 / F メイン\u3000｜\u3000" +
      "P1 PAD：A・B 回転 / X 仲間 / RB メイン\u3000｜\u3000P2 PAD：A・B 回転 / X 仲間 / Y メイン\u3000｜\u3000ESC：ポーズ",
  );
  assert.equal(
    await inMode(() => soloGame(page, "endless")),
    "P1：← → / ↓ / K・X 回転 / C 仲間 / V メイン\u3000｜\u3000PAD：A・B 回転 / X 仲間 / RB メイン\u3000｜\u3000ESC：ポーズ",
  );
  // and what it names works: K turns P1's pair
  await page.evaluate(() => (boardP.fallSpeed = 1e9));
  const rot = await page.evaluate(() => boardP.active.rot);
  await page.keyboard.press("KeyK");
  assert.equal(await page.evaluate(() => boardP.active.rot), (rot + 1) % 4);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test("the help line wraps only between its entries, at every window width it shows at", async () => {
  // Each entry of the help line and whether it lies on one line: the tops of its characters, read
  // from the line's text as laid out, whatever the elements it is written in.
  const entryLines = (page) =>
    page.evaluate((sep) => {
      const help = document.querySelector(".battle-center .help");
      const walker = document.createTreeWalker(help, NodeFilter.SHOW_TEXT);
      const tops = [];
      for (let n = walker.nextNode(); n; n = walker.nextNode()) {
        for (let i = 0; i < n.length; i++) {
          const range = document.createRange();
          range.setStart(n, i);
          range.setEnd(n, i + 1);
          tops.push(Math.round(range.getClientRects()[0].top));
        }
      }
      let at = 0;
      const entries = help.textContent.split(sep).map((entry) => {
        const lines = new Set(tops.slice(at, at + entry.length)).size;
        at += entry.length + sep.length;
        return [entry, lines];
      });
      return { text: help.textContent, lines: new Set(tops).size, entries };
    }, "\u3000｜\u3000");
  // the second player's pad differs: local two-player names both pads, the longest line
  const storage = storedSettings({ padBindings: { p1: { main: { type: "button", index: 5 } } } });
  for (const [width, height] of [
    [1400, 900],
    [1280, 720],
    [1100, 800],
    [1024, 768],
    [960, 700],
  ]) {
    for (const mode of ["freecpu", "local2p"]) {
      const page = await openLayer(game, { device: { viewport: { width, height } }, storage });
      await freeBattle(page, mode);
      const got = await entryLines(page);
      assert.ok(got.lines > 1, `${width}x${height} ${mode}: the line wraps (${got.lines})`);
      for (const [entry, lines] of got.entries) assert.equal(lines, 1, `${width}x${height} ${mode}: ${entry}`);
      await page.context().close();
    }
  }
  // the text itself is the line's as it was
  const page = await openLayer(game);
  await freeBattle(page, "freecpu");
  assert.equal((await entryLines(page)).text, DEFAULT_HELP);
  await page.context().close();
});

// Whether what lies in the HUD and the stage (the HUD's bar, a card's looping state, a board) is
// rendered, read after the current task as the next frame would see it.
const painted = (page) =>
  page.evaluate(async () => {
    await null;
    const v = (s) => document.querySelector(s).checkVisibility({ visibilityProperty: true, opacityProperty: false });
    return [".battle-hud", "#battleDecorLeft", "#skillLeftMainState", "#player"].map(v);
  });

test("the battle screen is not rendered while the title covers it, whoever shows or hides the title", async () => {
  const page = await openLayer(game);
  const none = [false, false, false, false];
  const all = [true, true, true, true];
  assert.deepEqual(await painted(page), none, "under the title at start-up");
  await freeBattle(page);
  assert.deepEqual(await painted(page), all, "in a free battle");
  await page.evaluate(() => window.OrvelSale.openMenu());
  assert.deepEqual(await painted(page), none, "back at the menu");
  await storyBattle(page);
  assert.deepEqual(await painted(page), all, "the page's story took the title away");
  await page.evaluate(() => window.OrvelSale.showTitle());
  assert.deepEqual(await painted(page), none, "the story script put the title up");
  await page.evaluate(() => window.OrvelSale.hideTitle());
  assert.deepEqual(await painted(page), all, "and took it away");
  await page.context().close();
});

// Every measurement of a board's or a next pair's canvas, counted from before the page's scripts.
function countCanvasMeasures() {
  const measure = Element.prototype.getBoundingClientRect;
  window.__canvasMeasures = 0;
  Element.prototype.getBoundingClientRect = function () {
    if (this instanceof HTMLCanvasElement) window.__canvasMeasures++;
    return measure.call(this);
  };
}

// Waits until what lies in the HUD and the stage is rendered as `want` (see painted): the browser
// sees the title's box leave the viewport or come back over it in frames of its own, which the fake
// clock's frames are not. False when it never comes to that.
const renderedAs = (page, want) =>
  page
    .waitForFunction(
      (want) => {
        const v = (s) =>
          document.querySelector(s).checkVisibility({ visibilityProperty: true, opacityProperty: false });
        return [".battle-hud", "#battleDecorLeft", "#skillLeftMainState", "#player"].every((s, i) => v(s) === want[i]);
      },
      want,
      { polling: 10, timeout: 10000 },
    )
    .then(
      () => true,
      () => false,
    );

// Waits until the browser has laid the title out over the viewport again in a frame of its own, as
// the next way to take it away would find it after any frame: a fresh observer's first report comes
// from that frame. (Taken away again before any such frame, the title's box never seemed to come
// back, and a way seen only through its box would pass unseen.)
const titleLaidOutOver = (page) =>
  page.evaluate(
    () =>
      new Promise((done) => {
        const boxes = new IntersectionObserver((entries) => {
          if (!entries[entries.length - 1].isIntersecting) return;
          boxes.disconnect();
          done();
        });
        boxes.observe(document.getElementById("titleScreen"));
      }),
  );

test("the battle screen rests exactly while the title covers it, however the title was hidden; resting, no canvas is measured", async () => {
  const page = await openLayer(game, { init: countCanvasMeasures });
  const none = [false, false, false, false];
  const all = [true, true, true, true];
  const frames = (n) => page.clock.runFor(16 * n);
  await frames(60);
  const idle = await page.evaluate(() => window.__canvasMeasures);
  await frames(60);
  assert.equal(await page.evaluate(() => window.__canvasMeasures), idle, "an idle title second measures nothing");
  assert.deepEqual(await painted(page), none);
  // [how the story script might take the title away, and how it puts it back]
  const ways = [
    [
      "its hidden attribute, a rule of the page's style sheets making it count",
      () => {
        const rule = document.head.appendChild(document.createElement("style"));
        rule.id = "testRule";
        rule.textContent = "#titleScreen[hidden] { display: none !important }";
        document.getElementById("titleScreen").hidden = true;
      },
      () => {
        document.getElementById("titleScreen").hidden = false;
        document.getElementById("testRule").remove();
      },
    ],
    [
      "a class of its own",
      () => {
        const rule = document.head.appendChild(document.createElement("style"));
        rule.id = "testRule";
        rule.textContent = ".story-away { display: none !important }";
        document.getElementById("titleScreen").classList.add("story-away");
      },
      () => {
        document.getElementById("titleScreen").classList.remove("story-away");
        document.getElementById("testRule").remove();
      },
    ],
    [
      "a class on the body",
      () => {
        const rule = document.head.appendChild(document.createElement("style"));
        rule.id = "testRule";
        rule.textContent = "body.in-story #titleScreen { display: none !important }";
        document.body.classList.add("in-story");
      },
      () => {
        document.body.classList.remove("in-story");
        document.getElementById("testRule").remove();
      },
    ],
    [
      "taken out of the page",
      () => {
        window.__title = document.getElementById("titleScreen");
        window.__titleNext = window.__title.nextSibling;
        window.__title.remove();
      },
      () => document.body.insertBefore(window.__title, window.__titleNext),
    ],
    [
      "faded half out",
      () => (document.getElementById("titleScreen").style.opacity = "0.5"),
      () => {
        document.getElementById("titleScreen").style.opacity = "";
      },
    ],
  ];
  for (const [way, away, back] of ways) {
    await page.evaluate(`(${away})()`);
    await frames(1);
    assert.equal(await renderedAs(page, all), true, `${way}: drawn once the title is away`);
    const before = await page.evaluate(() => window.__canvasMeasures);
    await frames(2);
    assert.ok((await page.evaluate(() => window.__canvasMeasures)) > before, `${way}: the canvases are measured again`);
    await page.evaluate(`(${back})()`);
    assert.equal(await renderedAs(page, none), true, `${way}: resting once the title is back`);
    await titleLaidOutOver(page);
    await frames(1);
    assert.deepEqual(await painted(page), none, `${way}: back under the title`);
  }
  // put back by its class and taken away by the body's before the browser lays the page out again
  const [, [, classAway, classBack], [, bodyAway, bodyBack]] = ways;
  await page.evaluate(`(${classAway})()`);
  // a watch of the test's own, told after the screen's, says that the browser has seen the title's box away
  await page.evaluate(
    () =>
      new Promise((seen) => {
        const watch = new IntersectionObserver(([box]) => box.isIntersecting || (watch.disconnect(), seen()));
        watch.observe(document.getElementById("titleScreen"));
      }),
  );
  assert.equal(await renderedAs(page, all), true, "away by its class");
  await page.evaluate(`(async () => { (${classBack})(); await null; (${bodyAway})(); })()`);
  assert.equal(await renderedAs(page, all), true, "back by its class and away by the body's in one task: drawn");
  await page.evaluate(`(${bodyBack})()`);
  assert.equal(await renderedAs(page, none), true, "and resting once the title is back");
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test("the cell where each new pair comes into the field is marked faintly on both boards, under the board's own drawing", async () => {
  for (const device of ["desktop", "phonePortrait", "phoneLandscape"]) {
    const page = await openLayer(game, { device });
    await freeBattle(page, "freecpu");
    // each board: where the pair's pivot enters (its column, row 0) as a share of the canvas, the
    // mark's box as a share of the canvas, and what lies at the mark's centre
    const marks = await page.evaluate(() =>
      [
        ["P", boardP, "player"],
        ["C", boardC, "cpu"],
      ].map(([side, board, canvasId]) => {
        const c = document.getElementById(canvasId).getBoundingClientRect();
        const mark = document.getElementById("spawnMark" + side);
        const m = mark.getBoundingClientRect();
        const share = (v, from, size) => Math.round(((v - from) / size) * 1000) / 1000;
        const style = getComputedStyle(mark);
        return {
          pivot: [board.active.x / 6, 0],
          box: [
            share(m.left, c.left, c.width),
            share(m.top, c.top, c.height),
            share(m.right, c.left, c.width),
            share(m.bottom, c.top, c.height),
          ],
          under: document.elementFromPoint((m.left + m.right) / 2, (m.top + m.bottom) / 2).id,
          faint: style.pointerEvents === "none" && style.display !== "none" && Number(style.opacity) > 0,
        };
      }),
    );
    for (const mark of marks) {
      assert.deepEqual(mark.box, [mark.pivot[0], 0, Math.round((mark.pivot[0] + 1 / 6) * 1000) / 1000, 0.083], device);
      assert.ok(
        ["player", "cpu"].includes(mark.under),
        `${device}: the board's canvas lies over the mark (${mark.under})`,
      );
      assert.equal(mark.faint, true, device);
    }
    // the pair that comes in falls into the marked cell
    await page.evaluate(() => {
      boardP.fallSpeed = 0.05;
    });
    await page.clock.runFor(60);
    assert.deepEqual(await page.evaluate(() => [boardP.active.x / 6, boardP.active.y]), [marks[0].pivot[0], 0], device);
    await page.context().close();
  }
});

test("a match's effects end with it: no effect listed and no mask over its result or the clear dialogue", async () => {
  const page = await openLayer(game);
  const hudEffects = () =>
    page.evaluate(() => ({
      lists: ["effectListLeft", "effectListRight"].map((id) => document.getElementById(id).textContent),
      masks: ["visionMaskP", "visionMaskC", "wallMaskP", "wallMaskC"]
        .filter((id) => document.getElementById(id).classList.contains("active"))
        .join(" "),
    }));
  const cleared = { lists: ["", ""], masks: "" };
  // [the match, how it ends, what follows it]
  const ends = [
    ["a free battle", () => freeBattle(page), () => handleLose(false), "#resultModal.show"],
    ["a story battle", () => storyBattle(page), () => handleLose(true), "#dialogOverlay"],
  ];
  for (const [match, start, end, next] of ends) {
    await page.evaluate(() => window.OrvelSale.openMenu());
    await start();
    await page.evaluate(() => {
      const soon = performance.now() + 20000;
      Object.assign(boardP, { freezeUntil: soon, blindUntil: soon, blindStrength: "large" });
      Object.assign(boardC, { chainBuffUntil: soon, chainBuffValue: -1, wallUntil: soon });
    });
    await frame(page);
    const during = await hudEffects();
    assert.ok(
      during.lists.every((t) => t !== ""),
      `${match}: ${during.lists}`,
    );
    assert.equal(during.masks, "visionMaskP wallMaskC", match);
    await page.evaluate(`(${end})()`);
    await frame(page);
    assert.deepEqual(await hudEffects(), cleared, `${match}: as it ends`);
    await page.clock.runFor(1500);
    assert.ok(await shown(page, next), `${match}: ${next} is up`);
    assert.deepEqual(await hudEffects(), cleared, `${match}: over ${next}`);
  }
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

// The HUD and the right side's names, read as a player sees them.
const hud = (page) =>
  page.evaluate(() => {
    const t = (id) => document.getElementById(id).textContent;
    const d = (id) => document.getElementById(id).style.display;
    return {
      mode: t("modeLabel"),
      badge: d("cpuBadge") === "none" ? null : [d("cpuBadge"), t("cpuBadge")],
      soloInfo: d("soloInfo") !== "none",
      rightScore: d("rightScoreBox") !== "none",
      stageLine: d("stageLine") !== "none",
      stage: t("stageNum"),
      enemy: t("enemyName"),
      timer: t("soloTimer"),
      plates: [t("nameplateP"), t("nameplateC")],
      names: [t("playerName"), t("rightName")],
      labels: ["decorLeftMainLabel", "decorLeftSubLabel", "decorRightMainLabel", "decorRightSubLabel"].map(t),
      skills: ["skillLeftMainName", "skillLeftAllyName", "skillRightMainName", "skillRightAllyName"].map(t),
      pictures: ["decorLeftMain", "decorLeftSub", "decorRightMain", "decorRightSub"].map((id) => [
        document.getElementById(id).getAttribute("src"),
        document.getElementById(id).alt,
      ]),
      frames: ["frameP", "frameC"].map((id) => document.getElementById(id).getAttribute("src")),
      boards: [boardP.mainCharIndex, boardP.allyCharIndex, boardC.mainCharIndex, boardC.allyCharIndex],
    };
  });

test("the HUD, nameplates and skill cards per mode", async () => {
  const page = await openLayer(game, { story: "empty" });
  const roster = await page.evaluate(() => window.OrvelSale.roster);
  const n = roster.map((c) => c.name);
  const pic = (i, state) => [`assets/portraits/${roster[i].id}_${state}.png`, n[i]];

  const menu = await hud(page);
  assert.deepEqual([menu.mode, menu.badge, menu.stageLine, menu.soloInfo], ["MAIN MENU", null, false, false]);

  await freeBattle(page, "freecpu", { main1: 2, ally1: 3, main2: 6, ally2: 7 });
  // each character's [MAIN, PARTNER] skill names as the select's cards showed them
  const skillsOf = await page.evaluate(() =>
    [...document.querySelectorAll("#charPanel .char-card small")].map((s) =>
      [...s.querySelectorAll(".char-skill-name")].map((n) => n.textContent.trim()),
    ),
  );
  let h = await hud(page);
  assert.deepEqual(h, {
    mode: "FREE BATTLE · VS CPU",
    badge: ["inline-flex", "CPU Lv.3 ふつう ・ 守備型"],
    soloInfo: false,
    rightScore: true,
    stageLine: false,
    stage: "—",
    enemy: n[6],
    timer: "∞",
    plates: [n[2], "CPU：" + n[6]],
    names: [n[2], n[6]],
    labels: ["MAIN：" + n[2], "PARTNER：" + n[3], "MAIN：" + n[6], "PARTNER：" + n[7]],
    skills: [skillsOf[2][0], skillsOf[3][1], skillsOf[6][0], skillsOf[7][1]],
    pictures: [pic(2, "normal"), pic(3, "smile"), pic(6, "normal"), pic(7, "smile")],
    frames: [roster[2].frame, roster[6].frame],
    boards: [2, 3, 6, 7],
  });
  assert.equal(new Set(h.skills).size, 4, "four different skill names");
  assert.ok(h.skills.every((s) => s && s !== "MAIN SKILL" && s !== "PARTNER SKILL"));

  await page.evaluate(() => window.OrvelSale.openMenu());
  await freeBattle(page, "local2p", { main2: 1 });
  h = await hud(page);
  assert.deepEqual(
    [h.mode, h.badge, h.enemy, h.plates[1], h.labels[2]],
    ["FREE BATTLE · LOCAL 2P", null, "LOCAL 2P", n[1], "MAIN：" + n[1]],
  );

  for (const [mode, label, timer] of [
    ["endless", "SOLO · ENDLESS", "∞"],
    ["time180", "SOLO · 3 MIN SCORE ATTACK", "3:00"],
  ]) {
    await page.evaluate(() => window.OrvelSale.openMenu());
    await soloGame(page, mode);
    h = await hud(page);
    assert.deepEqual(
      [h.mode, h.badge, h.soloInfo, h.rightScore, h.stageLine, h.enemy, h.timer],
      [label, null, true, false, false, "ひとりプレイ", timer],
      mode,
    );
    assert.deepEqual(h.plates, [n[0], "SOLO"]);
    assert.deepEqual(h.labels, ["MAIN：" + n[0], "PARTNER：" + n[0], "SOLO", "—"]);
    assert.deepEqual(
      h.pictures.slice(2),
      [pic(1, "normal"), pic(2, "smile")],
      "the right column shows characters 1 and 2",
    );
  }
  await page.evaluate(() => window.OrvelSale.openMenu());
  assert.equal((await hud(page)).mode, "MAIN MENU");
  assert.equal(await page.evaluate(() => document.body.classList.contains("mode-solo")), false);
  await page.context().close();
});

test("the page's story: character 0 against the stage's opponent, partners from the stages around it", async () => {
  const page = await openLayer(game, { story: "empty" });
  const n = await page.evaluate(() => window.OrvelSale.roster.map((c) => c.name));
  await storyBattle(page);
  let h = await hud(page);
  assert.deepEqual(
    [h.mode, h.stageLine, h.stage, h.enemy, h.badge],
    ["STORY", true, "1", n[1], ["inline-flex", "CPU Lv.3 ふつう ・ 練習型"]],
  );
  assert.deepEqual(h.boards, [0, 0, 1, 2], "at stage 1 the left partner is the heroine herself");
  assert.deepEqual(h.plates, [n[0], n[1]]);
  // stage 7 as the story script would prepare it, without a loadout of its own
  await startStoryBattle(page, { stage: 7 });
  await frame(page);
  h = await hud(page);
  assert.deepEqual([h.stage, h.enemy, h.boards], ["7", n[7], [0, 6, 7, 6]]);
  await page.context().close();
});

test("one lookup for a side's characters: a story loadout without an opponent shows the same one everywhere", async () => {
  const page = await openLayer(game, {
    story: () => {
      window.OrvelStory = { getLoadout: () => ({ main: "tamiru", ally: "nobody" }) };
    },
  });
  const n = await page.evaluate(() => window.OrvelSale.roster.map((c) => c.name));
  await startStoryBattle(page, { stage: 2 });
  await frame(page);
  const h = await hud(page);
  // main tamiru; an unknown partner falls back to the main; the missing opponent is character 1
  assert.deepEqual(h.boards, [2, 2, 1, 1]);
  assert.deepEqual(
    [h.enemy, h.names[1], h.plates[1], h.labels[2], h.pictures[2][1]],
    [n[1], n[1], n[1], "MAIN：" + n[1], n[1]],
  );
  await page.context().close();
});

test("names and labels from the story script reach the HUD and the dialogue as text", async () => {
  const page = await openLayer(game, {
    story: () => {
      window.OrvelStory = {
        getStageConfig: () => ({
          stage: 1,
          enemyName: "<i>x</i>",
          bgm: "assets/audio/battle/bgm1.mp3",
          frame: "assets/frames/frame2.png",
          cpu: { style: '<img src=x onerror="window.__hit=1">' },
          intro: [["<b>y</b>", "<i>z</i>"]],
          clear: [],
        }),
      };
    },
  });
  await startStoryBattle(page, { stage: 1 });
  await page.clock.runFor(100);
  const got = await page.evaluate(() => ({
    badge: document.getElementById("cpuBadge").textContent,
    injected: document.querySelectorAll(".hud img, .hud i").length,
    hit: window.__hit,
  }));
  assert.equal(got.badge, 'CPU Lv.3 ふつう ・ <img src=x onerror="window.__hit=1">');
  assert.deepEqual([got.injected, got.hit], [0, undefined]);
  // the stage's name and its intro's lines, as the dialogue shows them
  const dialogue = await page.evaluate(() => {
    showStageIntro();
    const t = (id) => document.getElementById(id).textContent;
    return {
      texts: [t("dialogStageLabel"), t("dialogSpeaker"), t("dialogText")],
      injected: document.querySelectorAll("#dialogOverlay b, #dialogOverlay i").length,
    };
  });
  assert.deepEqual(dialogue, { texts: ["STAGE 1  <i>x</i>", "<b>y</b>", "<i>z</i>"], injected: 0 });
  await page.context().close();
});

// At each viewport of the page's layout tests: the panels fit the window (or scroll inside it), the
// boards and the skill cards stay on screen and clear of each other, and the HUD fits the width.
test("every screen at every viewport: nothing off screen or on top of the boards (screenshots in build/screens)", async () => {
  for (const device of Object.keys(VIEWPORTS)) {
    const page = await openLayer(game, { device });
    page.setDefaultTimeout(120000); // a phone's screenshot at twice the pixels takes long on a busy machine
    const shot = async (name) => {
      await page.clock.runFor(32);
      // the panels' entry animations run on the wall clock, not the test's: finished here
      await page.evaluate(() => {
        for (const a of document.getAnimations()) if (a.effect?.getComputedTiming().endTime !== Infinity) a.finish();
      });
      await game.screenshot(page, `modes-${device}-${name}`);
    };
    const fits = (selector) =>
      page.evaluate((s) => {
        const node = document.querySelector(s);
        const r = node.getBoundingClientRect();
        return {
          inside: r.left >= -0.5 && r.top >= -0.5 && r.right <= innerWidth + 0.5 && r.bottom <= innerHeight + 0.5,
          scrolls: node.scrollHeight <= node.clientHeight + 1 || getComputedStyle(node).overflowY === "auto",
        };
      }, selector);
    await shot("title");
    assert.deepEqual(await fits("#titleScreen .title-panel"), { inside: true, scrolls: true }, device + " title");
    await click(page, "#menuFree");
    await click(page, "#freeCpu");
    await shot("select");
    assert.deepEqual(await fits("#charPanel"), { inside: true, scrolls: true }, device + " select");
    await click(page, "#startFree");
    await page.clock.runFor(1000);
    await shot("battle");
    const battle = await page.evaluate(() => {
      const box = (n) => n.getBoundingClientRect();
      const overlap = (a, b) =>
        a.left < b.right - 1 && b.left < a.right - 1 && a.top < b.bottom - 1 && b.top < a.bottom - 1;
      const boards = ["boardWrapP", "boardWrapC"].map((id) => box(document.getElementById(id)));
      const cards = [...document.querySelectorAll(".battle-side-card")].map(box);
      const bar = document.getElementById("mobileControls");
      const barBox = getComputedStyle(bar).display === "none" ? null : box(bar);
      const onScreen = (r) =>
        r.left >= -0.5 && r.right <= innerWidth + 0.5 && r.top >= -0.5 && r.bottom <= innerHeight + 0.5;
      return {
        boards: boards.every(onScreen),
        cards: cards.every(onScreen),
        cardsOnBoards: cards.some((c) => boards.some((b) => overlap(c, b))),
        barOnBoards: !!barBox && boards.some((b) => overlap(barBox, b)),
        barOnCards: !!barBox && cards.some((c) => overlap(barBox, c)),
        hud: box(document.querySelector(".battle-hud")).right <= innerWidth + 0.5,
      };
    });
    assert.deepEqual(
      battle,
      { boards: true, cards: true, cardsOnBoards: false, barOnBoards: false, barOnCards: false, hud: true },
      device + " battle",
    );
    await click(page, "#btnPauseNew");
    await shot("pause");
    assert.deepEqual(await fits("#pausePanel"), { inside: true, scrolls: true }, device + " pause");
    await click(page, "#pauseResume");
    await page.evaluate(() => window.OrvelSale.restart());
    await page.evaluate(() => handleLose(true));
    await page.clock.runFor(600);
    await shot("result");
    assert.deepEqual(await fits("#resultPanel"), { inside: true, scrolls: true }, device + " result");
    await click(page, "#resultMenu");
    await click(page, "#menuSettings");
    await shot("settings");
    assert.deepEqual(await fits("#settingsPanel"), { inside: true, scrolls: true }, device + " settings");
    await page.evaluate(() => window.OrvelSale.openMenu());
    await soloGame(page, "time180");
    await page.clock.runFor(1000);
    await shot("solo");
    assert.deepEqual(page.errors, [], device);
    await page.context().close();
  }
});

test("every screen fits 1400x900, 1280x720, 390x844 and 844x390 with its warnings shown: its body scrolls, its action row stays in reach", async () => {
  const SIZES = {
    "1400x900": { viewport: { width: 1400, height: 900 } },
    "1280x720": { viewport: { width: 1280, height: 720 } },
    "390x844": { viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true },
    "844x390": { viewport: { width: 844, height: 390 }, hasTouch: true, isMobile: true },
  };
  // P2's left key is P1's too: the controls screen shows its warning
  const storage = storedSettings({ keyBindings: { p2: { left: "ArrowLeft" } } });
  for (const [size, device] of Object.entries(SIZES)) {
    const page = await openLayer(game, { device, storage });
    // The open panel inside the window, and each of the given controls in reach: inside the window
    // and itself at its centre, nothing over it.
    const reach = (panel, controls) =>
      page.evaluate(
        ([panel, controls]) => {
          for (const a of document.getAnimations()) if (a.effect?.getComputedTiming().endTime !== Infinity) a.finish();
          const p = document.querySelector(panel).getBoundingClientRect();
          const inside = (r) =>
            r.left >= -0.5 && r.top >= -0.5 && r.right <= innerWidth + 0.5 && r.bottom <= innerHeight + 0.5;
          const out = controls.filter((s) => {
            const node = document.querySelector(s);
            const r = node.getBoundingClientRect();
            const hit = document.elementFromPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
            return !(inside(r) && hit && node.contains(hit));
          });
          return { panel: inside(p), out };
        },
        [panel, controls],
      );
    // [the screen, how it is opened from the one before, its panel, its action row, a warning it shows]
    const screens = [
      [
        "the title",
        async () => {},
        "#titleScreen .title-panel",
        ["#menuStory", "#menuFree", "#menuSolo", "#menuSettings"],
      ],
      ["the free-battle choice", () => click(page, "#menuFree"), "#modePanel", ["#freeCpu", "#free2p", "#freeBack"]],
      ["the character select", () => click(page, "#free2p"), "#charPanel", ["#startFree", "#charBack"]],
      [
        "the pause",
        async () => {
          await click(page, "#startFree");
          await click(page, "#btnPauseNew");
        },
        "#pausePanel",
        ["#pauseResume", "#pauseRestart", "#pauseMenu"],
      ],
      [
        "the versus result",
        async () => {
          await click(page, "#pauseResume");
          await page.evaluate(() => handleLose(true));
          await page.clock.runFor(600);
        },
        "#resultPanel",
        ["#resultAgain", "#resultMenu"],
      ],
      [
        "the solo choice",
        async () => {
          await click(page, "#resultMenu");
          await click(page, "#menuSolo");
        },
        "#modePanel",
        ["#soloEndless", "#solo180", "#soloBack"],
      ],
      [
        "the solo result",
        async () => {
          await click(page, "#soloEndless");
          await page.evaluate(() => handleLose(false));
          await page.clock.runFor(100);
        },
        "#resultPanel",
        ["#soloAgain", "#soloMenu"],
      ],
      [
        "the settings",
        async () => {
          await click(page, "#soloMenu");
          await click(page, "#menuSettings");
        },
        "#settingsPanel",
        ["#guideBtn", "#fullscreenBtn", "#settingsDone"],
      ],
      ["the guide", () => click(page, "#guideBtn"), "#settingsPanel", ["#guideControls", "#guideBack"]],
      [
        "the controls screen",
        () => click(page, "#guideControls"),
        "#settingsPanel",
        ["#controlsResetAll", "#controlsBack", "#controlsDone"],
      ],
    ];
    for (const [screen, open, panel, actions] of screens) {
      await open();
      assert.deepEqual(await reach(panel, actions), { panel: true, out: [] }, `${size}: ${screen}`);
    }
    assert.equal(
      await page.evaluate(() => getComputedStyle(document.getElementById("controlsWarning")).display),
      "block",
      `${size}: the warning shows`,
    );
    assert.equal(
      await page.evaluate(() => getComputedStyle(document.getElementById("settingsPanel")).overflowY),
      "auto",
      `${size}: its body scrolls`,
    );
    await game.screenshot(page, `fits-${size}-controls`);
    assert.deepEqual(page.errors, [], size);
    await page.context().close();
  }
});

// Phones and tablets in both orientations and common window sizes, beside the presets.
const touchDevice = (width, height) => ({ viewport: { width, height }, hasTouch: true, isMobile: true });
const MORE_VIEWPORTS = {
  phone360: touchDevice(360, 740),
  phone430: touchDevice(430, 932),
  phoneWideLandscape: touchDevice(932, 430),
  tabletPortrait: touchDevice(768, 1024),
  tabletLandscape: touchDevice(1024, 768),
  laptop1280: { viewport: { width: 1280, height: 720 } },
};

test("the warning meter stands outside the field, readable, clear of the HUD, cards, previews, nameplates and touch bar", async () => {
  for (const [name, device] of Object.entries({ ...VIEWPORTS, ...MORE_VIEWPORTS })) {
    const page = await openLayer(game, { device });
    await freeBattle(page, "freecpu");
    await page.clock.runFor(1000);
    await page.evaluate(() => {
      boardP.incomingSmall = 9;
      boardC.incomingSmall = 40;
    });
    await frame(page);
    const got = await page.evaluate(() => {
      // the meter's fade-in runs on the wall clock, not the test's: finished here
      for (const a of document.getAnimations()) if (a.effect?.getComputedTiming().endTime !== Infinity) a.finish();
      const box = (n) => n.getBoundingClientRect();
      const shown = (n) => !!n && getComputedStyle(n).display !== "none" && n.getClientRects().length > 0;
      const overlap = (a, b) =>
        a.left < b.right - 0.5 && b.left < a.right - 0.5 && a.top < b.bottom - 0.5 && b.top < a.bottom - 0.5;
      const others = {
        fieldP: document.getElementById("player"),
        fieldC: document.getElementById("cpu"),
        hud: document.querySelector(".battle-hud"),
        touchBar: document.getElementById("mobileControls"),
        help: document.querySelector(".battle-center .help"),
        nameplateP: document.getElementById("nameplateP"),
        nameplateC: document.getElementById("nameplateC"),
        previewsP: document.getElementById("nextAreaP"),
        previewsC: document.getElementById("nextAreaC"),
      };
      document.querySelectorAll(".battle-side-card").forEach((c, i) => (others["card" + i] = c));
      return ["P", "C"].map((side) => {
        const meter = document.getElementById("garbageMeter" + side);
        const m = box(meter);
        return {
          on: Object.entries(others)
            .filter(([, n]) => shown(n) && overlap(m, box(n)))
            .map(([k]) => k),
          onScreen: m.left >= 0 && m.top >= 0 && m.right <= innerWidth && m.bottom <= innerHeight,
          // the count's rendered height, every scale of the board row included
          countHeight: box(meter.querySelector(".large-garbage b")).height >= 10,
          count: meter.querySelector(".large-garbage b").textContent,
          opaque: getComputedStyle(meter).opacity === "1",
        };
      });
    });
    assert.deepEqual(
      got,
      [
        { on: [], onScreen: true, countHeight: true, count: "1", opaque: true },
        { on: [], onScreen: true, countHeight: true, count: "6", opaque: true },
      ],
      name,
    );
    await page.context().close();
  }
});
