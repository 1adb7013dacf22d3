// Stored settings and best scores of every wrong shape, and valid ones as the game itself writes
// them: generated, seeded, so that a failure names the case that reproduces it (FUZZ_SEED,
// FUZZ_CASES, FUZZ_ONLY=index to rerun one case; the valid cases follow the wrong ones, a quarter
// as many). For each: the game starts on its title menu without a page error, no prototype is
// polluted, no loaded record holds or inherits a field named like a prototype's member, the load
// writes nothing, and every stored field of a valid kind is kept as stored. A settings change
// afterwards saves valid JSON that loads back the same; a valid record saves back as it was stored.
/* global OrvelSale */
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startGame } from "../../drive/game.mjs";
import { fakeAudio } from "../../drive/audio.mjs";
import { SETTINGS_KEY, RECORDS_KEY, CONTROLS_VERSION } from "../../drive/settings.mjs";

const SEED = Number(process.env.FUZZ_SEED || 20261216);
const CASES = Number(process.env.FUZZ_CASES || 1000);
const ONLY = process.env.FUZZ_ONLY === undefined ? null : Number(process.env.FUZZ_ONLY);
const VALID_CASES = Math.ceil(CASES / 4);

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

// ---- valid stored values ----

const isRecord = (v) => v !== null && typeof v === "object" && !Array.isArray(v);
const own = (o, k) => isRecord(o) && Object.prototype.hasOwnProperty.call(o, k);
const isText = (v) => typeof v === "string";
const isFlag = (v) => typeof v === "boolean";
const isVolume = (v) => typeof v === "number" && v >= 0 && v <= 1;
const isPadChoice = (v) => v === "auto1" || v === "auto2" || (isText(v) && /^[0-9]+$/.test(v));
const hasKeys = (o, keys) => Object.keys(o).sort().join() === [...keys].sort().join();

// A pad binding of the three shapes, and nothing more in it: a button, an axis direction (a
// direction left out reads as 1), or a choice of those.
function isPadBinding(b, inChoice = false) {
  if (!isRecord(b)) return false;
  if (!inChoice && hasKeys(b, ["any"]))
    return Array.isArray(b.any) && b.any.length > 0 && b.any.every((m) => isPadBinding(m, true));
  if (!Number.isSafeInteger(b.index) || b.index < 0) return false;
  if (b.type === "button") return hasKeys(b, ["type", "index"]);
  if (b.type !== "axis") return false;
  return hasKeys(b, ["type", "index"]) || (hasKeys(b, ["type", "index", "dir"]) && (b.dir === 1 || b.dir === -1));
}

// What the load keeps of a stored settings record: each field whose stored value is of its valid
// kind, as stored. The pad choices and switches count only in a record of the current controls
// version (an older one has them set anew), the bindings per player and action.
const KEPT = {
  cpuLevel: (v) => Number.isInteger(v) && v >= 1 && v <= 5,
  bgmVol: isVolume,
  sfxVol: isVolume,
  padIdP1: isText,
  padIdP2: isText,
  padLayout: isText,
  reducedMotion: isFlag,
  padP1: (v, current) => current && isPadChoice(v),
  padP2: (v, current) => current && isPadChoice(v),
  padEnabledP1: (v, current) => current && isFlag(v),
  padEnabledP2: (v, current) => current && isFlag(v),
};
function keptOf(text) {
  let stored;
  try {
    stored = JSON.parse(text);
  } catch {
    return null;
  }
  if (!isRecord(stored)) return null;
  const current = own(stored, "controlsVersion") && stored.controlsVersion === CONTROLS_VERSION;
  const fields = {};
  for (const [field, valid] of Object.entries(KEPT))
    if (own(stored, field) && valid(stored[field], current)) fields[field] = stored[field];
  const bindings = (field, valid) => {
    const out = {};
    for (const player of ["p1", "p2"]) {
      const list = own(stored, field) && own(stored[field], player) ? stored[field][player] : {};
      for (const action of ACTIONS)
        if (own(list, action) && valid(list[action])) out[`${player}.${action}`] = list[action];
    }
    return out;
  };
  return {
    fields,
    keys: bindings("keyBindings", (v) => isText(v) && v !== ""),
    pads: bindings("padBindings", (v) => isPadBinding(v)),
  };
}

// Key codes as the keyboard gives them, outside texts as a pad's id may read.
const KEY_CODES = [
  "KeyA",
  "KeyZ",
  "ArrowLeft",
  "ArrowDown",
  "Space",
  "Escape",
  "Digit7",
  "Numpad4",
  "ShiftLeft",
  "Slash",
  "IntlRo",
  "F12",
];
const PAD_IDS = [
  "",
  "Xbox 360 Controller (XInput STANDARD GAMEPAD)",
  "ゲームパッド ①",
  'pad "B" <b>&amp;</b>',
  "x".repeat(3000),
];
// Keys that reach or name what every object inherits, stored beside valid fields.
const STRAYS = [
  ["__proto__", '{"polluted":1,"cpuLevel":9,"index":2}'],
  ["constructor", '{"prototype":{"polluted":1}}'],
  ["toString", "{}"],
  ["valueOf", '{"toString":{}}'],
  ["hasOwnProperty", "1"],
  ["prototype", '{"polluted":1}'],
];

// JSON text of a value with one more key in one of its records, written as stored text would hold it.
function withStray(value, path, [key, json]) {
  const text = (v, at) => {
    if (Array.isArray(v)) return "[" + v.map((x, i) => text(x, [...at, i])).join(",") + "]";
    if (!isRecord(v)) return JSON.stringify(v);
    const parts = Object.entries(v).map(([k, x]) => JSON.stringify(k) + ":" + text(x, [...at, k]));
    if (at.join("/") === path.join("/")) parts.splice(parts.length ? 1 : 0, 0, JSON.stringify(key) + ":" + json);
    return "{" + parts.join(",") + "}";
  };
  return text(value, []);
}

// Settings and records of the kinds the game writes: whole records, or with fields and actions left
// out; a quarter of them with a stray key beside the valid fields, at the top or deep in a binding.
function makeValidCorpus(seed, count) {
  const g = generator(seed);
  const padBinding = (inChoice) =>
    g.pick([
      () => ({ type: "button", index: g.int(17) }),
      () => ({ type: "axis", index: g.int(4), dir: g.pick([-1, 1]) }),
      () => ({ type: "axis", index: g.int(4) }),
      ...(inChoice ? [] : [() => ({ any: Array.from({ length: 1 + g.int(3) }, () => padBinding(true)) })]),
    ])();
  const volume = () => g.pick([0, 1, 0.72, 0.78, g.int(21) / 20, Math.round(g.next() * 1000) / 1000]);
  const actions = (whole, leaf) => Object.fromEntries(ACTIONS.filter(() => whole || g.int(3)).map((a) => [a, leaf()]));
  const settings = () => {
    const whole = g.int(2) === 0;
    const keyLeaf = () => g.pick(KEY_CODES);
    const s = {
      cpuLevel: 1 + g.int(5),
      bgmVol: volume(),
      sfxVol: volume(),
      padP1: g.pick(["auto1", "auto2", String(g.int(4))]),
      padP2: g.pick(["auto1", "auto2", String(g.int(4))]),
      padIdP1: g.pick(PAD_IDS),
      padIdP2: g.pick(PAD_IDS),
      padEnabledP1: g.int(2) === 0,
      padEnabledP2: g.int(2) === 0,
      padLayout: g.pick(["ab", "ba", ""]),
      controlsVersion: CONTROLS_VERSION,
      reducedMotion: g.int(2) === 0,
      keyBindings: { p1: actions(whole, keyLeaf), p2: actions(whole, keyLeaf) },
      padBindings: { p1: actions(whole, () => padBinding(false)), p2: actions(whole, () => padBinding(false)) },
    };
    if (!whole) for (const f of FIELDS) if (f !== "controlsVersion" && g.int(4) === 0) delete s[f];
    if (g.int(4)) return { text: JSON.stringify(s), whole, clean: s };
    // a stray key: at the top, in a player's bindings, or inside one pad binding
    const pads = Object.entries(s.padBindings.p1);
    const path = g.pick([[], ["keyBindings", "p1"], ...(pads.length ? [["padBindings", "p1", pads[0][0]]] : [])]);
    return { text: withStray(s, path, g.pick(STRAYS)), whole: false, clean: s };
  };
  const score = () => g.pick([0, 1 + g.int(99999), Number.MAX_SAFE_INTEGER]);
  const records = () => {
    const r = g.pick([{ endless: score(), time180: score() }, { endless: score() }, { time180: score() }]);
    return g.int(4) ? JSON.stringify(r) : withStray(r, [], g.pick(STRAYS));
  };
  return Array.from({ length: count }, () => {
    const s = settings();
    return { settings: s.text, records: g.int(6) ? records() : null, whole: s.whole ? s.clean : null };
  });
}

// What every loaded record must not hold: a field named like a member that every object inherits
// (its own `__proto__`, `constructor`, `toString` …), another prototype than a plain record's or
// list's, an inherited field that shows in a walk of its keys; nor may the prototypes have changed
// since before the page's scripts ran. Runs in the page.
function strays() {
  const before = window.__prototypeNames;
  const inherited = new Set([...before.object, "prototype"]);
  const problems = [];
  const walk = (v, path) => {
    if (v === null || typeof v !== "object") return;
    if (Object.getPrototypeOf(v) !== (Array.isArray(v) ? Array.prototype : Object.prototype))
      problems.push(`${path} has another prototype`);
    for (const k of Reflect.ownKeys(v)) {
      if (typeof k !== "string" || inherited.has(k)) problems.push(`${path} holds its own ${String(k)}`);
      else walk(v[k], `${path}.${k}`);
    }
    for (const k in v) if (!Object.prototype.hasOwnProperty.call(v, k)) problems.push(`${path} inherits ${k}`);
  };
  walk(OrvelSale.settings, "settings");
  walk(OrvelSale.records, "records");
  walk(OrvelSale.controls, "controls");
  for (const [name, proto] of [
    ["object", Object.prototype],
    ["array", Array.prototype],
  ])
    if (Object.getOwnPropertyNames(proto).join() !== before[name].join())
      problems.push(`the ${name} prototype changed`);
  return problems;
}

let game;
let page;
const errors = [];
before(async () => {
  game = await startGame();
  // Each case waits in the tab's session storage; an init script moves it into local storage
  // before the page's scripts run, and notes the prototypes' own names as they are then.
  page = await game.open({
    clock: false,
    seed: 1,
    init: ({ keys, fake }) => {
      new Function(fake)();
      window.__prototypeNames = {
        object: Object.getOwnPropertyNames(Object.prototype),
        array: Object.getOwnPropertyNames(Array.prototype),
      };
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
  // pictures and sounds play no part in loading the stored state: the browser itself turns them
  // away, for speed (a route would stop every request on its way)
  const cdp = await page.context().newCDPSession(page);
  await cdp.send("Network.enable");
  await cdp.send("Network.setBlockedURLs", { urls: ["*/assets/*"] });
  page.on("pageerror", (e) => errors.push(e));
});
after(() => game?.close());

// Loads the game on a case (or, with none, on what is stored) and reads what it loaded.
async function load(c, query) {
  if (c) await page.evaluate((text) => sessionStorage.setItem("fuzz-case", text), JSON.stringify(c));
  await page.goto(`${game.url}index.html?${query}`, { waitUntil: "domcontentloaded" });
  return page.evaluate(
    ([keys, strays]) => ({
      title: getComputedStyle(document.getElementById("titleScreen")).display,
      mode: window.OrvelSale && OrvelSale.mode,
      polluted: [{}.polluted, [].polluted, Object.prototype.cpuLevel, typeof {}.constructor, typeof [].map],
      settings: window.OrvelSale && OrvelSale.settings,
      records: window.OrvelSale && OrvelSale.records,
      strays: window.OrvelSale ? new Function(`return (${strays})()`)() : ["no OrvelSale"],
      stored: keys.map((k) => localStorage.getItem(k)),
    }),
    [[SETTINGS_KEY, RECORDS_KEY], String(strays)],
  );
}

// JSON's own view of a value: what storage holds of it.
const asJson = (v) => (v === undefined ? undefined : JSON.parse(JSON.stringify(v)));

// The checks on every load of a case: the title up, no error, no pollution, no stray field, nothing
// written, and each stored field of a valid kind kept as it was.
function checkLoad(got, c, what) {
  assert.deepEqual(errors, [], what);
  assert.deepEqual(
    [got.title, got.mode, got.polluted],
    ["flex", "menu", [undefined, undefined, undefined, "function", "function"]],
    what,
  );
  assert.deepEqual(got.strays, [], `${what}: a loaded record holds what it should not`);
  assert.deepEqual(got.stored, [c.settings, c.records], `${what}: the load writes nothing`);
  const kept = c.settings === null ? null : keptOf(c.settings);
  if (kept) {
    const loaded = got.settings;
    const shown = {
      fields: Object.fromEntries(Object.keys(kept.fields).map((f) => [f, asJson(loaded[f])])),
      keys: Object.fromEntries(
        Object.keys(kept.keys).map((k) => [k, asJson(loaded.keyBindings[k.slice(0, 2)][k.slice(3)])]),
      ),
      pads: Object.fromEntries(
        Object.keys(kept.pads).map((k) => [k, asJson(loaded.padBindings[k.slice(0, 2)][k.slice(3)])]),
      ),
    };
    assert.deepEqual(shown, asJson(kept), `${what}: a valid stored value is not kept as stored`);
  }
  let records = null;
  try {
    records = c.records === null ? null : JSON.parse(c.records);
  } catch {}
  for (const field of ["endless", "time180"])
    if (own(records, field) && Number.isSafeInteger(records[field]) && records[field] >= 0)
      assert.equal(got.records[field], asJson(records[field]), `${what}: a valid best score is not kept as stored`);
}

const indices = (from, count) =>
  ONLY === null ? Array.from({ length: count }, (_, i) => from + i) : ONLY >= from && ONLY < from + count ? [ONLY] : [];
const caseText = (i, c) => `case ${i} (FUZZ_SEED=${SEED} FUZZ_ONLY=${i}): ${JSON.stringify(c).slice(0, 300)}`;

test(`${CASES} stored settings and records of every wrong shape (seed ${SEED})`, async () => {
  const corpus = makeCorpus(SEED, CASES);
  for (const i of indices(0, CASES)) {
    const what = caseText(i, corpus[i]);
    checkLoad(await load(corpus[i], `case=${i}`), corpus[i], what);
    // a settings change saves the whole record
    const saved = await page.evaluate((key) => {
      OrvelSale.resetControls();
      return localStorage.getItem(key);
    }, SETTINGS_KEY);
    const parsed = JSON.parse(saved);
    assert.deepEqual(parsed, await page.evaluate(() => OrvelSale.settings), what);
    const again = await load(null, "again");
    checkLoad(again, { settings: saved, records: corpus[i].records }, `${what}, loaded again`);
    assert.deepEqual(again.settings, parsed, `${what}: what was saved loads back the same`);
  }
});

test(`${VALID_CASES} valid stored settings and records, kept as stored and saved back the same (seed ${SEED})`, async () => {
  const corpus = makeValidCorpus(SEED + 1, VALID_CASES);
  for (const i of indices(CASES, VALID_CASES)) {
    const c = corpus[i - CASES];
    const what = caseText(i, c);
    const got = await load(c, `valid=${i}`);
    checkLoad(got, c, what);
    if (c.whole) assert.deepEqual(asJson(got.settings), c.whole, `${what}: a whole valid record loads as stored`);
    // a move of the CPU level's slider to where it stands saves the record as it was loaded
    const saved = await page.evaluate(
      ([key, records]) => {
        document.getElementById("menuSettings").click();
        document.getElementById("cpuLevelRange").dispatchEvent(new Event("input"));
        return [localStorage.getItem(key), localStorage.getItem(records)];
      },
      [SETTINGS_KEY, RECORDS_KEY],
    );
    assert.deepEqual(JSON.parse(saved[0]), asJson(got.settings), `${what}: the save writes what was loaded`);
    if (c.whole) assert.deepEqual(JSON.parse(saved[0]), c.whole, `${what}: a whole valid record saves back as stored`);
    assert.equal(saved[1], c.records, `${what}: a settings change leaves the best scores as stored`);
  }
});
