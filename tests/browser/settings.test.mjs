// The upgrade layer's start-up: stored settings and best scores as outside input, saving, the
// published surface, the story script's calls and their fallbacks, the music volume.
/* global OrvelSale, DIALOG_DATA, boardP, boardC, stage:writable, bgm, playLoop, startBattle, getStageConfig, gameStarted, fx,
   transitioning */
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startGame } from "../../drive/game.mjs";
import { openLayer, startStoryBattle } from "../../drive/layer.mjs";
import { SETTINGS_KEY, RECORDS_KEY, storedSettings } from "../../drive/settings.mjs";

const DEFAULT_KEYS = {
  p1: {
    left: "ArrowLeft",
    right: "ArrowRight",
    down: "ArrowDown",
    rotL: "KeyX",
    rotR: "KeyZ",
    ally: "KeyC",
    main: "KeyV",
    pause: "Escape",
  },
  p2: {
    left: "KeyA",
    right: "KeyD",
    down: "KeyS",
    rotL: "KeyQ",
    rotR: "KeyE",
    ally: "KeyR",
    main: "KeyF",
    pause: "KeyP",
  },
};
const DEFAULT_PADS = {
  left: {
    any: [
      { type: "button", index: 14 },
      { type: "axis", index: 0, dir: -1 },
    ],
  },
  right: {
    any: [
      { type: "button", index: 15 },
      { type: "axis", index: 0, dir: 1 },
    ],
  },
  down: {
    any: [
      { type: "button", index: 13 },
      { type: "axis", index: 1, dir: 1 },
    ],
  },
  rotL: { type: "button", index: 1 },
  rotR: { type: "button", index: 0 },
  ally: { type: "button", index: 2 },
  main: { type: "button", index: 3 },
  pause: { type: "button", index: 9 },
};
const DEFAULTS = {
  cpuLevel: 3,
  bgmVol: 0.72,
  sfxVol: 0.78,
  padP1: "auto1",
  padP2: "auto2",
  padIdP1: "",
  padIdP2: "",
  padEnabledP1: true,
  padEnabledP2: false,
  padLayout: "ab",
  controlsVersion: 4,
  reducedMotion: false,
  keyBindings: DEFAULT_KEYS,
  padBindings: { p1: DEFAULT_PADS, p2: DEFAULT_PADS },
};

let game;
before(async () => {
  game = await startGame();
});
after(() => game?.close());

// What the page shows of the layer's stored state right after load.
async function loaded(storage, extra = {}) {
  const page = await openLayer(game, { storage, ...extra });
  const state = await page.evaluate(() => ({
    settings: OrvelSale.settings,
    records: OrvelSale.records,
    polluted: [{}.polluted, {}.x, Object.prototype.polluted, typeof {}.constructor],
  }));
  return { page, ...state };
}

test("a first start runs on the defaults and writes nothing to storage", async () => {
  const { page, settings, records } = await loaded(undefined);
  assert.deepEqual(settings, DEFAULTS);
  assert.deepEqual(records, { endless: 0, time180: 0 });
  await page.clock.runFor(3000);
  assert.deepEqual(await page.evaluate(() => Object.keys(localStorage)), []);
  const surface = await page.evaluate(() =>
    Object.fromEntries(Object.keys(OrvelSale).map((k) => [k, typeof OrvelSale[k]])),
  );
  assert.deepEqual(surface, {
    padDebug: "function",
    resetControls: "function",
    prepareStoryLoadout: "function",
    showTitle: "function",
    hideTitle: "function",
    openMenu: "function",
    restart: "function",
    mode: "string",
    settings: "object",
    records: "object",
    roster: "object",
    controls: "object",
  });
  assert.deepEqual(page.errors, []);
});

test("stored settings are outside input: only a plain record counts, every field of the wrong kind falls back", async () => {
  // [name, stored text, fields expected to differ from the defaults]
  const cases = [
    ["only a CPU level", JSON.stringify({ cpuLevel: 5, controlsVersion: 4 }), { cpuLevel: 5 }],
    ["broken JSON", '{"cpuLevel": 5,', {}],
    ["an array", "[5, 0.1]", {}],
    ["null", "null", {}],
    ["a number", "42", {}],
    [
      "wrong kinds",
      JSON.stringify({
        cpuLevel: "5",
        bgmVol: 3,
        sfxVol: "loud",
        padEnabledP1: "yes",
        padP2: 7,
        padIdP1: { id: 1 },
        padLayout: null,
        reducedMotion: 1,
        controlsVersion: 4,
      }),
      {},
    ],
    [
      "objects that no conversion can take (own toString and valueOf not callable), in every field",
      JSON.stringify({
        ...Object.fromEntries(Object.keys(DEFAULTS).map((f) => [f, { toString: {}, valueOf: {} }])),
        controlsVersion: { toString: {} },
        keyBindings: { p1: { left: { toString: {} } }, p2: { valueOf: {} } },
        padBindings: { p1: { rotR: { type: { toString: {} }, index: { valueOf: {} } } } },
      }),
      {},
    ],
    [
      "good values of the right kinds stay",
      JSON.stringify({ cpuLevel: 1, bgmVol: 0, sfxVol: 1, reducedMotion: true, padIdP1: "pad A", controlsVersion: 4 }),
      { cpuLevel: 1, bgmVol: 0, sfxVol: 1, reducedMotion: true, padIdP1: "pad A" },
    ],
    [
      "a level outside the table is kept as stored (the lookups read row 3)",
      JSON.stringify({ cpuLevel: 9, controlsVersion: 4 }),
      { cpuLevel: 9 },
    ],
    [
      "numbers JSON cannot write back: an infinite level falls back, -0 is kept as 0",
      '{"cpuLevel": 1e999, "bgmVol": -0, "controlsVersion": 4}',
      { bgmVol: 0 },
    ],
  ];
  for (const [name, text, changed] of cases) {
    const { page, settings } = await loaded({ [SETTINGS_KEY]: text });
    assert.deepEqual(settings, { ...DEFAULTS, ...changed }, name);
    assert.deepEqual(page.errors, [], name);
    await page.context().close();
  }
});

test("keys that reach a prototype never change one", async () => {
  const text =
    '{"__proto__": {"polluted": 1, "cpuLevel": 1}, "constructor": {"prototype": {"x": 2}}, "prototype": 3,' +
    ' "toString": {}, "hasOwnProperty": 1,' +
    ' "bgmVol": 0.5, "controlsVersion": 4, "keyBindings": {"__proto__": {"left": "KeyJ"},' +
    ' "p1": {"__proto__": {"polluted": 1}, "constructor": "KeyK", "left": "KeyL"}},' +
    ' "padBindings": {"p1": {"rotR": {"type": "button", "index": 4, "__proto__": {"index": 1}, "valueOf": {}}}}}';
  const { page, settings, polluted } = await loaded({
    [SETTINGS_KEY]: text,
    [RECORDS_KEY]: '{"__proto__": {"polluted": 1, "endless": 5000}, "time180": 10, "toString": {}}',
  });
  assert.deepEqual(polluted, [undefined, undefined, undefined, "function"]);
  // nor do they, nor the names of what every record inherits, land as fields of the settings, a
  // binding or the records
  const unsafe = await page.evaluate(() => {
    const inherited = [...Object.getOwnPropertyNames(Object.prototype), "prototype"];
    return [OrvelSale.settings, OrvelSale.records, OrvelSale.settings.padBindings.p1.rotR].map((o) =>
      Object.getOwnPropertyNames(o).filter((k) => inherited.includes(k)),
    );
  });
  assert.deepEqual(unsafe, [[], [], []]);
  assert.equal(settings.bgmVol, 0.5);
  assert.equal(settings.cpuLevel, 3);
  assert.deepEqual(settings.keyBindings, { ...DEFAULT_KEYS, p1: { ...DEFAULT_KEYS.p1, left: "KeyL" } });
  assert.deepEqual(settings.padBindings.p1.rotR, { type: "button", index: 4 }, "the binding itself stays");
  // a best score that only a replaced prototype would hold is no best score
  assert.deepEqual(await page.evaluate(() => OrvelSale.records), { time180: 10, endless: 0 });
});

test("stored bindings of the wrong shape are replaced by their action's default; good ones stay", async () => {
  const stored = {
    controlsVersion: 4,
    keyBindings: {
      p1: { left: "KeyJ", right: 5, down: "", rotL: null, rotR: ["KeyZ"] },
      p2: "KeyA",
    },
    padBindings: {
      p1: {
        left: { type: "button", index: 4 },
        right: { type: "button", index: -1 },
        down: { type: "axis", index: 1, dir: 2 },
        rotL: { any: [] },
        rotR: { any: [{ type: "button", index: 7 }, { type: "nose" }] },
        ally: { type: "axis", index: 3, dir: -1 },
        main: "button 3",
        pause: {
          any: [
            { type: "button", index: 8 },
            { type: "axis", index: 2 },
          ],
        },
      },
      p2: [1, 2, 3],
    },
  };
  const { settings } = await loaded({ [SETTINGS_KEY]: stored });
  assert.deepEqual(settings.keyBindings, { p1: { ...DEFAULT_KEYS.p1, left: "KeyJ" }, p2: DEFAULT_KEYS.p2 });
  assert.deepEqual(settings.padBindings, {
    p1: {
      ...DEFAULT_PADS,
      left: { type: "button", index: 4 },
      ally: { type: "axis", index: 3, dir: -1 },
      pause: {
        any: [
          { type: "button", index: 8 },
          { type: "axis", index: 2 },
        ],
      },
    },
    p2: DEFAULT_PADS,
  });
});

test("the control fields migrate by their stored version", async () => {
  const pads = { padP1: "0", padP2: "1", padEnabledP1: false, padEnabledP2: true, padIdP1: "A", padIdP2: 3 };
  // [stored version, expected pad fields]
  const cases = [
    [undefined, { padP1: "auto1", padP2: "auto2", padEnabledP1: true, padEnabledP2: false, padIdP1: "A", padIdP2: "" }],
    [1, { padP1: "auto1", padP2: "auto2", padEnabledP1: true, padEnabledP2: false, padIdP1: "A", padIdP2: "" }],
    [2, { padP1: "0", padP2: "1", padEnabledP1: true, padEnabledP2: false, padIdP1: "A", padIdP2: "" }],
    [3, { padP1: "0", padP2: "1", padEnabledP1: true, padEnabledP2: false, padIdP1: "A", padIdP2: "" }],
    [4, { padP1: "0", padP2: "1", padEnabledP1: false, padEnabledP2: true, padIdP1: "A", padIdP2: "" }],
  ];
  for (const [version, want] of cases) {
    const { page, settings } = await loaded({ [SETTINGS_KEY]: { ...pads, controlsVersion: version } });
    const got = Object.fromEntries(Object.keys(want).map((k) => [k, settings[k]]));
    assert.deepEqual(
      { ...got, controlsVersion: settings.controlsVersion },
      { ...want, controlsVersion: 4 },
      `v${version}`,
    );
    await page.context().close();
  }
});

test("best scores: only whole numbers of 0 or more count; anything else reads 0", async () => {
  const cases = [
    ['{"endless": 1200, "time180": 350}', { endless: 1200, time180: 350 }],
    ['{"endless": -5, "time180": 2.5}', { endless: 0, time180: 0 }],
    ['{"endless": "9999", "time180": 1e400}', { endless: 0, time180: 0 }],
    ['{"endless": 40}', { endless: 40, time180: 0 }],
    ["null", { endless: 0, time180: 0 }],
    ["[7]", { endless: 0, time180: 0 }],
    ["{oops", { endless: 0, time180: 0 }],
    ['{"endless": {"toString": {}}, "time180": {"valueOf": {}, "toString": 1}}', { endless: 0, time180: 0 }],
  ];
  for (const [text, want] of cases) {
    const { page, records } = await loaded({ [RECORDS_KEY]: text });
    assert.deepEqual(records, want, text);
    await page.context().close();
  }
});

test("a change is saved at once as the whole record, and loads back the same", async () => {
  const { page } = await loaded({
    [SETTINGS_KEY]: {
      cpuLevel: 2,
      bgmVol: 0.4,
      padEnabledP2: true,
      controlsVersion: 4,
      keyBindings: { p1: { left: "KeyJ" } },
    },
  });
  const text = await page.evaluate((key) => {
    OrvelSale.resetControls();
    return localStorage.getItem(key);
  }, SETTINGS_KEY);
  const saved = JSON.parse(text);
  assert.deepEqual(saved, { ...DEFAULTS, cpuLevel: 2, bgmVol: 0.4 });
  const again = await loaded({ [SETTINGS_KEY]: text });
  assert.deepEqual(again.settings, saved);
});

test("storage that refuses every access: the game runs on the defaults and changes hold in memory", async () => {
  const refuse = () => {
    Object.defineProperty(window, "localStorage", {
      get() {
        throw new DOMException("denied", "SecurityError");
      },
    });
  };
  const { page, settings, records } = await loaded(undefined, { init: refuse });
  assert.deepEqual([settings, records], [DEFAULTS, { endless: 0, time180: 0 }]);
  assert.equal(await page.evaluate(() => OrvelSale.mode), "menu");

  // A storage that reads but cannot write: what was read holds, a change holds in memory.
  const full = () => {
    Storage.prototype.setItem = () => {
      throw new DOMException("full", "QuotaExceededError");
    };
  };
  const { page: page2 } = await loaded(storedSettings({ keyBindings: { p1: { left: "KeyJ" } } }), { init: full });
  const before = await page2.evaluate(() => OrvelSale.controls.keys.p1.left);
  const after = await page2.evaluate(() => {
    OrvelSale.resetControls();
    return OrvelSale.controls.keys.p1.left;
  });
  assert.deepEqual([before, after], ["KeyJ", "ArrowLeft"]);
  assert.deepEqual([page.errors, page2.errors], [[], []]);
});

test("the published surface hands out copies", async () => {
  const { page } = await loaded(undefined);
  const r = await page.evaluate(() => {
    const s = OrvelSale.settings;
    s.cpuLevel = 1;
    OrvelSale.controls.keys.p1.left = "KeyQ";
    OrvelSale.roster[0].name = "x";
    OrvelSale.records.endless = 99;
    try {
      OrvelSale.mode = "story";
    } catch {}
    return {
      level: OrvelSale.settings.cpuLevel,
      left: OrvelSale.controls.keys.p1.left,
      name: OrvelSale.roster[0].name,
      best: OrvelSale.records.endless,
      mode: OrvelSale.mode,
      roster: OrvelSale.roster.map((c) => [c.id, c.stage, c.frame]),
    };
  });
  assert.deepEqual(r, {
    level: 3,
    left: "ArrowLeft",
    name: "オヴィナ・ルーメル",
    best: 0,
    mode: "menu",
    roster: [
      ["ovina", 1, "assets/frames/frame1.png"],
      ["relka", 1, "assets/frames/frame2.png"],
      ["tamiru", 2, "assets/frames/frame3.png"],
      ["bimmo", 3, "assets/frames/frame4.png"],
      ["elsira", 4, "assets/frames/frame5.png"],
      ["dovela", 5, "assets/frames/frame6.png"],
      ["zerith", 6, "assets/frames/frame7.png"],
      ["grosmaw", 7, "assets/frames/frame8.png"],
    ],
  });
});

test("the music volume reaches the page's player as a number in 0-1, so a loud track still plays", async () => {
  // The real audio player: a volume above 1 would make it refuse the track.
  const page = await game.open({ storage: storedSettings({ bgmVol: 1 }) });
  const volumes = await page.evaluate(() =>
    [2, 0.5, -1, NaN].map((v, i) => {
      playLoop("assets/audio/battle/bgm" + (i + 1) + ".mp3", v);
      return bgm ? bgm.volume : null;
    }),
  );
  assert.deepEqual(volumes, [1, 0.5, 0, 0]);
});

test("the settings' music factor scales every track; the first press on the menu restarts paused music", async () => {
  const { page } = await loaded(storedSettings({ bgmVol: 0.5 }));
  const r = await page.evaluate(() => {
    playLoop("assets/audio/battle/bgm2.mp3", 0.8);
    const player = bgm;
    const volume = player.volume;
    player.pause();
    document.body.dispatchEvent(new PointerEvent("pointerdown", { bubbles: true }));
    return { volume, playing: !player.paused, plays: player.plays };
  });
  assert.deepEqual(r, { volume: 0.4, playing: true, plays: 2 });
});

test("a story battle prepared by the story script: stage, characters and the script's record", async () => {
  const story = () => {
    window.OrvelStory = {
      getLoadout: () => window.__loadout,
      getStageConfig: () => window.__record,
    };
  };
  const page = await openLayer(game, { story });
  // [loadout, the script's current loadout, expected stage, expected [P main, P ally, C main, C ally]];
  // a name not in the roster falls back: main to the heroine, enemy to character 1, each partner to its side's main
  // (an own-entry lookup, so "__proto__" and "toString" are no names)
  const cases = [
    [{ stage: "3" }, { main: "relka", enemy: "zerith" }, 3, [1, 1, 6, 6]],
    [{ stage: "x" }, { main: "nobody", ally: "tamiru", enemy: "bimmo", enemyAlly: "__proto__" }, 3, [0, 2, 3, 3]],
    [{ stage: 0 }, { main: "grosmaw", ally: "ovina", enemy: "toString" }, 3, [7, 0, 1, 1]],
    [{ stage: 5 }, 42, 5, null],
  ];
  for (const [loadout, current, wantStage, chars] of cases) {
    const r = await page.evaluate(
      ({ loadout, current }) => {
        window.__loadout = current;
        window.__record = null;
        OrvelSale.prepareStoryLoadout(loadout);
        const prepared = {
          mode: OrvelSale.mode,
          stage,
          title: document.getElementById("titleScreen").style.display,
        };
        startBattle();
        return {
          ...prepared,
          started: gameStarted,
          chars: [boardP.mainCharIndex, boardP.allyCharIndex, boardC.mainCharIndex, boardC.allyCharIndex],
        };
      },
      { loadout, current },
    );
    assert.deepEqual(
      [r.mode, r.stage, r.title, r.started],
      ["story", wantStage, "none", true],
      JSON.stringify(loadout),
    );
    if (chars) assert.deepEqual(r.chars, chars, JSON.stringify(current));
    else
      assert.deepEqual(
        [r.chars[0], r.chars[2]],
        [0, wantStage],
        "a loadout that is not a record counts as none: the heroine plays against the stage's own opponent",
      );
  }
  assert.deepEqual(page.errors, []);
});

test("a story loadout's stage outside the stage table keeps the stage as it was, and the battle names the stage it plays", async () => {
  const page = await openLayer(game);
  // [the stage given, the stage that plays]
  const cases = [
    [4, 4],
    [99, 4],
    [2.5, 4],
    [-1, 4],
    ["7", 7],
    ["7.5", 7],
    [{ toString: {} }, 7],
    [Infinity, 7],
    ["0", 7],
    [1, 1],
  ];
  for (const [given, want] of cases) {
    const r = await page.evaluate(
      (given) => {
        OrvelSale.prepareStoryLoadout({ stage: given === "Infinity" ? Infinity : given });
        startBattle();
        return {
          stage,
          message: document.getElementById("message").textContent,
          hud: document.getElementById("stageNum").textContent,
          opponent: getStageConfig().enemyName,
          expected: DIALOG_DATA.stages[stage - 1]?.enemyName,
        };
      },
      given === Infinity ? "Infinity" : given,
    );
    const what = JSON.stringify(given) ?? String(given);
    assert.deepEqual(
      [r.stage, r.message, r.hud, r.opponent],
      [want, `ステージ${want} 開始！`, String(want), r.expected],
      what,
    );
  }
  assert.deepEqual(page.errors, []);
});

test("calls into the story script: a throw or an answer of the wrong kind counts as no script", async () => {
  const story = () => {
    window.OrvelStory = {
      getStageConfig() {
        if (window.__throw) throw new Error("story failed");
        return window.__record;
      },
      getLoadout() {
        throw new Error("no loadout");
      },
      get secretGarbageCheat() {
        throw new Error("no flag");
      },
    };
  };
  const page = await openLayer(game, { story });
  await startStoryBattle(page, { stage: 2 });
  const r = await page.evaluate(() => {
    const read = () => {
      const c = getStageConfig();
      return [c.stage, c.enemyName, c.cpu.moveInterval];
    };
    const rows = [];
    window.__record = { stage: 9, enemyName: "テスト", cpu: { moveInterval: "450" } };
    rows.push(read());
    window.__record = "stage 9";
    rows.push(read());
    window.__throw = true;
    rows.push(read());
    // the player's clear asks for the test switch, whose getter throws: a plain attack flies
    boardC.controlMode = "none";
    fx.cascade(boardP, ["0000.."]);
    fx.until(() => fx.settled(boardP) || transitioning);
    const attack = { warned: boardC.incomingSmall > 0, rows: fx.rows(boardC).filter((r) => r === "GGGGGG").length };
    return { rows, chars: [boardP.mainCharIndex, boardC.mainCharIndex], attack };
  });
  assert.deepEqual(r.rows, [
    [9, "テスト", 450],
    [2, "タミル・ソラネ", 360],
    [2, "タミル・ソラネ", 360],
  ]);
  assert.deepEqual(r.chars, [0, 2], "without a loadout the heroine meets the stage's opponent");
  assert.deepEqual(r.attack, { warned: true, rows: 0 });
  assert.deepEqual(page.errors, []);
});
