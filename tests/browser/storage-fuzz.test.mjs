// Stored settings and best scores of every wrong shape: generated, seeded, so that a failure
// names the case that reproduces it (FUZZ_SEED, FUZZ_CASES, FUZZ_ONLY=index to rerun one case).
// For each: the game starts on its title menu without a page error, no prototype is polluted,
// and a settings change afterwards saves valid JSON that loads back the same.
/* global OrvelSale */
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startGame } from "../../drive/game.mjs";
import { fakeAudio } from "../../drive/audio.mjs";
import { SETTINGS_KEY, RECORDS_KEY } from "../../drive/settings.mjs";

const SEED = Number(process.env.FUZZ_SEED || 20261216);
const CASES = Number(process.env.FUZZ_CASES || 1000);
const ONLY = process.env.FUZZ_ONLY === undefined ? null : Number(process.env.FUZZ_ONLY);

function generator(seed) {
  let a = seed >>> 0;
  const next = () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  const int = (n) => Math.floor(next() * n);
  const pick = (list) => list[int(list.length)];
  return { next, int, pick };
}

const FIELDS = [
  "cpuLevel",
  "bgmVol",
  "sfxVol",
  "padP1",
  "padP2",
  "padIdP1",
  "padIdP2",
  "padEnabledP1",
  "padEnabledP2",
  "padLayout",
  "controlsVersion",
  "reducedMotion",
];
const ACTIONS = ["left", "right", "down", "rotL", "rotR", "ally", "main", "pause"];
const DANGER = ["__proto__", "constructor", "prototype"];

// JSON texts of values of every kind; the text form lets keys like __proto__ through as they would be stored.
function makeCorpus(seed, count) {
  const g = generator(seed);
  const numbers = [
    "0",
    "-0",
    "1",
    "3",
    "5",
    "-1",
    "2.5",
    "1e308",
    "-1e308",
    "1e400",
    "9007199254740993",
    "0.05",
    "NaN",
  ];
  // Objects that no conversion can turn into a number or a text: their own toString and valueOf
  // are there but cannot be called (JSON has no functions to give them).
  const unconvertible = () =>
    g.pick([
      '{"toString":{}}',
      '{"valueOf":{}}',
      '{"toString":{},"valueOf":{}}',
      '{"toString":1,"valueOf":[]}',
      '{"toString":null,"valueOf":"4"}',
      '[{"toString":{}}]',
    ]);
  const scalar = () =>
    g.pick([
      unconvertible,
      () => g.pick(numbers),
      () =>
        JSON.stringify(
          g.pick([
            "",
            "auto1",
            "0",
            "KeyA",
            "<img src=x onerror=alert(1)>",
            "ArrowLeft",
            "x".repeat(g.int(3) ? 10 : 30000),
          ]),
        ),
      () => g.pick(["true", "false", "null"]),
      () => "[]",
      () => "{}",
    ])();
  const value = (depth) => {
    if (depth > 2 || g.int(3)) return scalar();
    if (g.int(2)) return "[" + Array.from({ length: g.int(4) }, () => value(depth + 1)).join(",") + "]";
    return record(
      depth + 1,
      g.pick([FIELDS, ACTIONS, DANGER, ["p1", "p2", "any", "type", "index", "dir"], ["toString", "valueOf"]]),
    );
  };
  const record = (depth, keys) => {
    const parts = [];
    for (let i = 0, n = g.int(6); i < n; i++) parts.push(JSON.stringify(g.pick(keys)) + ":" + value(depth));
    if (g.int(4) === 0) parts.push(JSON.stringify(g.pick(DANGER)) + ":" + record(depth + 1, ["polluted", ...FIELDS]));
    return "{" + parts.join(",") + "}";
  };
  const padBinding = () =>
    g.pick([
      () => `{"type":"button","index":${g.pick(numbers)}}`,
      () => `{"type":"axis","index":${g.pick(numbers)},"dir":${g.pick(numbers)}}`,
      () => `{"any":[${Array.from({ length: g.int(3) }, padBinding).join(",")}]}`,
      () => `{"type":${scalar()},"index":${scalar()}}`,
      scalar,
    ])();
  const bindings = (leaf) => {
    const player = () =>
      "{" +
      ACTIONS.filter(() => g.int(2))
        .map((a) => JSON.stringify(a) + ":" + leaf())
        .join(",") +
      "}";
    return g.pick([
      () => `{"p1":${player()},"p2":${player()}}`,
      () => `{"__proto__":${player()},"p1":${player()}}`,
      scalar,
    ])();
  };
  const settings = () => {
    const parts = FIELDS.filter(() => g.int(2)).map((f) => JSON.stringify(f) + ":" + value(1));
    if (g.int(2)) parts.push('"keyBindings":' + bindings(scalar));
    if (g.int(2)) parts.push('"padBindings":' + bindings(padBinding));
    if (g.int(3) === 0)
      parts.push(JSON.stringify(g.pick(DANGER)) + ":" + record(1, ["polluted", "cpuLevel", "bgmVol"]));
    if (g.int(4) === 0) parts.push(JSON.stringify(g.pick(["toString", "valueOf"])) + ":" + unconvertible());
    return "{" + parts.join(",") + "}";
  };
  const records = () => record(0, ["endless", "time180", "endless", "time180", "toString", "valueOf", ...DANGER]);
  const breakText = (text) =>
    g.pick([
      () => text.slice(0, g.int(text.length + 1)),
      () => text + g.pick(["}", ",", "]", "x"]),
      () => text.replace(/"/g, g.pick(["'", ""])),
    ])();
  const stored = (make) =>
    g.pick([
      () => make(),
      () => make(),
      () => make(),
      () => breakText(make()),
      () => g.pick(["null", "[]", "[1,2]", "42", '"text"', "true", ""]),
      () => null,
    ])();
  return Array.from({ length: count }, () => ({ settings: stored(settings), records: stored(records) }));
}

let game;
before(async () => {
  game = await startGame();
});
after(() => game?.close());

test(`${CASES} stored settings and records of every wrong shape (seed ${SEED})`, async () => {
  const corpus = makeCorpus(SEED, CASES);
  // Each case waits in the tab's session storage; an init script moves it into local storage
  // before the page's scripts run.
  const page = await game.open({
    clock: false,
    seed: 1,
    init: ({ keys, fake }) => {
      new Function(fake)();
      const text = sessionStorage.getItem("fuzz-case");
      if (text === null) return;
      sessionStorage.removeItem("fuzz-case");
      localStorage.clear();
      const c = JSON.parse(text);
      if (c.settings !== null) localStorage.setItem(keys[0], c.settings);
      if (c.records !== null) localStorage.setItem(keys[1], c.records);
    },
    initArg: { keys: [SETTINGS_KEY, RECORDS_KEY], fake: `(${fakeAudio})()` },
  });
  // pictures and sounds play no part in loading the stored state: they stay out, for speed
  await page.route(/\/assets\//, (route) => route.abort());
  const errors = [];
  page.on("pageerror", (e) => errors.push(e));
  const look = () =>
    page.evaluate(() => ({
      title: getComputedStyle(document.getElementById("titleScreen")).display,
      mode: window.OrvelSale && OrvelSale.mode,
      polluted: [{}.polluted, [].polluted, Object.prototype.cpuLevel, typeof {}.constructor, typeof [].map],
      settings: window.OrvelSale && OrvelSale.settings,
    }));
  const indices = ONLY === null ? corpus.map((_, i) => i) : [ONLY];
  for (const i of indices) {
    const what = `case ${i} (FUZZ_SEED=${SEED} FUZZ_ONLY=${i}): ${JSON.stringify(corpus[i]).slice(0, 300)}`;
    await page.evaluate((text) => sessionStorage.setItem("fuzz-case", text), JSON.stringify(corpus[i]));
    await page.goto(`${game.url}index.html?case=${i}`, { waitUntil: "domcontentloaded" });
    const first = await look();
    assert.deepEqual(errors, [], what);
    assert.deepEqual(
      [first.title, first.mode, first.polluted],
      ["flex", "menu", [undefined, undefined, undefined, "function", "function"]],
      what,
    );
    // a settings change saves the whole record
    const saved = await page.evaluate((key) => {
      OrvelSale.resetControls();
      return localStorage.getItem(key);
    }, SETTINGS_KEY);
    const parsed = JSON.parse(saved);
    assert.deepEqual(parsed, await page.evaluate(() => OrvelSale.settings), what);
    await page.goto(`${game.url}index.html?again`, { waitUntil: "domcontentloaded" });
    const again = await look();
    assert.deepEqual(errors, [], what);
    assert.deepEqual(again.settings, parsed, `${what}: what was saved loads back the same`);
  }
});
