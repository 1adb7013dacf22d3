// MAIN and PARTNER skills in a story battle, fired by the CPU's own skill use: what each skill does
// to the boards and the effect lists at the moment its banner appears, the skills that find nothing
// to do and stay unspent, the banner, the effects running out, and the skill cards of the HUD.
// The skill HUD's elements are added by the test (drive/match.mjs); the battle screen builds them in the game.
/* global boardP, boardC, fx, __banners, __state, OrvelSale */
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startGame } from "../../drive/game.mjs";
import { openLayer } from "../../drive/layer.mjs";
import { click, soloGame } from "../../drive/play.mjs";
import { openMatchPage, startMatch } from "../../drive/match.mjs";
import { storedSettings } from "../../drive/settings.mjs";

// The player's MAIN skill is on M and pad button RB; the rest of the controls are the defaults.
const STORAGE = storedSettings({
  keyBindings: { p1: { main: "KeyM" } },
  padBindings: { p1: { main: { type: "button", index: 5 } } },
});

let game;
let page;
let names;
let skillNames; // per character, the names of its MAIN and PARTNER skills as the character select shows them
before(async () => {
  game = await startGame();
  page = await openMatchPage(game, { storage: STORAGE });
  names = Object.fromEntries((await page.evaluate(() => window.OrvelSale.roster)).map((c) => [c.id, c.name]));
  const select = await openLayer(game, { story: "empty" });
  await click(select, "#menuFree");
  await click(select, "#freeCpu");
  skillNames = await select.evaluate(() =>
    Object.fromEntries(
      [...document.querySelectorAll(".char-card")].map((card) => {
        const [main, ally] = [...card.querySelectorAll("small .char-skill")].map((s) => s.innerText.split("\n")[0]);
        return [window.OrvelSale.roster[Number(card.dataset.index)].id, { main, ally }];
      }),
    ),
  );
  await select.context().close();
});
after(async () => {
  await game?.close();
});

// A battle where the CPU's MAIN (kind "main") or PARTNER (kind "ally") is the character `id`.
function loadoutFor(kind, id) {
  return kind === "main"
    ? { main: "ovina", ally: "dovela", enemy: id, enemyAlly: "relka" }
    : { main: "ovina", ally: "dovela", enemy: "relka", enemyAlly: id };
}

// Starts the battle, lays out the boards, makes the CPU's skill due (MAIN: due now; PARTNER: a
// full gauge) and runs the clock past its next skill tick. `late` puts the match 36 s in;
// `playerPair` ([x, y, rot, cells]) places the player's pair and holds it there.
async function fireCpuSkill({ kind, id, cpuGrid, cpuWarning, playerGrid, playerPair, playerGauge, late }) {
  await startMatch(page, loadoutFor(kind, id));
  const before = await page.evaluate(
    ({ kind, cpuGrid, cpuWarning, playerGrid, playerPair, playerGauge, late }) => {
      if (cpuGrid) fx.setGrid(boardC, cpuGrid);
      if (playerGrid) fx.setGrid(boardP, playerGrid);
      if (playerPair) {
        fx.place(boardP, ...playerPair);
        boardP.fallSpeed = 1e6; // it hangs there until the test lets it fall
      }
      if (cpuWarning != null) boardC.incomingSmall = cpuWarning;
      if (playerGauge != null) boardP.allyGauge = playerGauge;
      if (late) boardC.matchStartTs -= 36000;
      if (kind === "main") boardC.cpuMainDue = performance.now();
      else boardC.allyGauge = 100;
      return __state();
    },
    { kind, cpuGrid, cpuWarning, playerGrid, playerPair, playerGauge, late },
  );
  await page.clock.runFor(200);
  const after = await page.evaluate(() => ({
    banners: __banners,
    state: __state(),
    dueIn: boardC.cpuMainDue - performance.now(),
  }));
  return { before, ...after };
}

const get = (obj, path) => path.split(".").reduce((o, k) => (o == null ? o : o[k]), obj);
const garbageCount = (rows) => rows.join("").split("G").length - 1;
const tail = (n) => (rows) => rows.slice(-n);
const matches = (...patterns) =>
  Object.assign((rows) => patterns.every((p, i) => p.test(rows[rows.length - patterns.length + i])), {
    text: `rows matching ${patterns.join(" ")}`,
  });

// Twelve alternating orbs in column 0: row 0 holds an orb, yet no group of four.
const FULL_COLUMN = Array.from({ length: 12 }, (_, r) => (r % 2 ? "1....." : "2....."));

// [name, kind, id, setup, expected state at the banner: path → value, or a test of the value]
const TAKES_EFFECT = [
  [
    "ovina's MAIN with a warning of 20 empties the bottom two rows, leaves 8 and settles 90 ms",
    "main",
    "ovina",
    { cpuGrid: ["2.....", "GG3412", "123451"], cpuWarning: 20 },
    { "cpu.rows": [tail(3), ["2.....", "......", "......"]], "cpu.warning": 8, "cpu.gravity": 90 },
  ],
  [
    "relka's MAIN reverses the opponent's moves and turns for 12 s",
    "main",
    "relka",
    {},
    {
      effectsLeft: ["左右逆転 12s", "回転逆転 12s"],
      "player.left.reverseMove": 12000,
      "player.left.reverseRotate": 12000,
      effectsRight: [],
    },
  ],
  [
    "tamiru's MAIN gives its own chains +1 for 20 s",
    "main",
    "tamiru",
    {},
    { effectsRight: ["連鎖+1 20s"], "cpu.left.chainBuff": 20000, "cpu.chainBuffValue": 1, effectsLeft: [] },
  ],
  [
    "bimmo's MAIN turns every garbage orb into a character orb, whose clears send nothing",
    "main",
    "bimmo",
    { cpuGrid: ["G.....", "G1G...", "1232.."] },
    {
      "cpu.rows": matches(/^[0-5]\.{5}$/, /^[0-5]1[0-5]\.{3}$/, /^1232\.\.$/),
      "cpu.suppress": true,
      "cpu.gravity": 80,
    },
  ],
  [
    "elsira's MAIN blinds the opponent heavily for 15 s",
    "main",
    "elsira",
    {},
    {
      effectsLeft: ["視界妨害 15s"],
      "player.left.blind": 15000,
      "player.blindStrength": "large",
      visionP: "active large",
    },
  ],
  [
    "dovela's MAIN weakens the opponent's chains by 1 for 20 s",
    "main",
    "dovela",
    {},
    { effectsLeft: ["連鎖-1 20s"], "player.left.chainBuff": 20000, "player.chainBuffValue": -1 },
  ],
  [
    "zerith's MAIN freezes the opponent for 2 s and seals its turns for 12 s",
    "main",
    "zerith",
    {},
    { effectsLeft: ["停止 2s", "回転封印 12s"], "player.left.freeze": 2000, "player.left.rotationSeal": 12000 },
  ],
  [
    "grosmaw's MAIN raises two garbage rows under the opponent and adds 24 to its gauge",
    "main",
    "grosmaw",
    { playerGrid: ["123412"], playerGauge: 10 },
    {
      "player.rows": [tail(3), ["123412", "GGGGGG", "GGGGGG"]],
      "player.gauge": Object.assign((g) => g >= 34 && g < 34.3, { text: "10 + 24 and a tick of time" }),
      transitioning: false,
    },
  ],
  [
    "grosmaw's MAIN against an opponent whose row 0 holds an orb: the opponent loses at once",
    "main",
    "grosmaw",
    { playerGrid: FULL_COLUMN },
    { "player.rows": FULL_COLUMN, transitioning: true, gameStarted: false },
  ],
  [
    "ovina's PARTNER removes 4 garbage orbs and 6 of the warning",
    "ally",
    "ovina",
    { cpuGrid: ["GG....", "GGG..."], cpuWarning: 10 },
    {
      "cpu.rows": Object.assign((rows) => garbageCount(rows) === 1, { text: "one garbage orb left" }),
      "cpu.warning": 4,
      "cpu.gravity": 80,
    },
  ],
  [
    "ovina's PARTNER with a warning and no garbage takes 6 off it and lets nothing settle",
    "ally",
    "ovina",
    { cpuGrid: ["1234.."], cpuWarning: 8 },
    {
      "cpu.rows": [tail(1), ["1234.."]],
      "cpu.warning": 2,
      "cpu.gravity": Object.assign((g) => !(g > 0), { text: "none" }),
    },
  ],
  [
    "relka's PARTNER reverses the opponent's moves for 6 s",
    "ally",
    "relka",
    {},
    { effectsLeft: ["左右逆転 6s"], "player.left.reverseMove": 6000, "player.left.reverseRotate": 0 },
  ],
  [
    "tamiru's PARTNER speeds the opponent's fall by 1.85 for 8 s",
    "ally",
    "tamiru",
    {},
    { effectsLeft: ["高速×1.85 8s"], "player.left.speed": 8000, "player.speedFactor": 1.85 },
  ],
  [
    "bimmo's PARTNER converts both garbage orbs of a board that has 2",
    "ally",
    "bimmo",
    { cpuGrid: ["G.G..."] },
    { "cpu.rows": matches(/^[0-5]\.[0-5]\.{3}$/), "cpu.suppress": true },
  ],
  [
    "bimmo's PARTNER converts 4 of 6 garbage orbs",
    "ally",
    "bimmo",
    { cpuGrid: ["GGGGGG"] },
    { "cpu.rows": Object.assign((rows) => garbageCount(rows) === 2, { text: "two garbage orbs left" }) },
  ],
  [
    "elsira's PARTNER blinds the opponent lightly for 7 s",
    "ally",
    "elsira",
    {},
    { effectsLeft: ["視界妨害 7s"], "player.left.blind": 7000, "player.blindStrength": "small", visionP: "active" },
  ],
  [
    "dovela's PARTNER with no warning removes the one garbage orb",
    "ally",
    "dovela",
    { cpuGrid: ["1G...."] },
    { "cpu.rows": [tail(1), ["1....."]], "cpu.warning": 0, "cpu.gravity": 80 },
  ],
  [
    "dovela's PARTNER with no warning removes one of two garbage orbs",
    "ally",
    "dovela",
    { cpuGrid: ["1G..G."] },
    { "cpu.rows": Object.assign((rows) => garbageCount(rows) === 1, { text: "one garbage orb left" }) },
  ],
  [
    "dovela's PARTNER with a warning of 8 takes 6 off it and leaves the garbage",
    "ally",
    "dovela",
    { cpuGrid: ["1G...."], cpuWarning: 8 },
    { "cpu.rows": [tail(1), ["1G...."]], "cpu.warning": 2 },
  ],
  [
    "zerith's PARTNER freezes the opponent for 2 s",
    "ally",
    "zerith",
    {},
    { effectsLeft: ["停止 2s"], "player.left.freeze": 2000, "player.left.rotationSeal": 0 },
  ],
  [
    "grosmaw's PARTNER walls off the opponent's outer columns for 10 s",
    "ally",
    "grosmaw",
    {},
    { effectsLeft: ["左右封鎖 10s"], "player.left.wall": 10000, wallP: "active" },
  ],
];

// Each skill takes effect when the CPU fires it, spends it and shows its banner with its own name.
for (const [name, kind, id, setup, want] of TAKES_EFFECT) {
  test(name, async () => {
    const got = await fireCpuSkill({ kind, id, ...setup });
    assert.equal(got.banners.length, 1);
    const b = got.banners[0];
    assert.deepEqual(
      [b.classes, b.type, b.who, b.src, b.title],
      [
        "skill-banner right",
        kind === "main" ? "MAIN" : "PARTNER",
        names[id],
        `assets/portraits/${id}_skill.png`,
        skillNames[id][kind],
      ],
    );
    const s = b.state;
    if (kind === "main") assert.equal(s.cpu.mainUsed, true);
    else assert.equal(s.cpu.gauge, 0);
    for (const [path, expected] of Object.entries(want)) {
      const v = get(s, path);
      if (typeof expected === "function") assert.ok(expected(v), `${path} ${JSON.stringify(v)}, want ${expected.text}`);
      else if (Array.isArray(expected) && typeof expected[0] === "function")
        assert.deepEqual(expected[0](v), expected[1], path);
      else assert.deepEqual(v, expected, path);
    }
  });
}

test("every skill has a name of its own, shown in the select and on its banner", () => {
  const shown = Object.values(skillNames).flatMap((k) => [k.main, k.ally]);
  assert.equal(shown.length, 16);
  assert.equal(new Set(shown).size, 16, shown.join(" "));
  for (const t of shown) assert.ok(t && t !== "MAIN SKILL" && t !== "PARTNER SKILL", t);
  // the table above fires every one of them
  assert.deepEqual(new Set(TAKES_EFFECT.map(([, kind, id]) => kind + " " + id)).size, 16);
});

test("grosmaw's rising rows push the opponent's falling pair up with its stack, so its lock loses no orb", async () => {
  // the pair rests on the stack's only row when two garbage rows rise under it
  const got = await fireCpuSkill({
    kind: "main",
    id: "grosmaw",
    playerGrid: ["123412"],
    playerPair: [0, 10, 0, [3, 5]],
  });
  assert.equal(got.banners.length, 1);
  const r = await page.evaluate(() => {
    const a = boardP.active;
    const at = [a.x, a.y, a.vy];
    boardP.fallSpeed = 0.3;
    boardP.dropCounter = 1e6;
    fx.inPlay(() => boardP.update(16)); // its next fall step
    return { at, locked: boardP.active !== a, rows: fx.rows(boardP).slice(6) };
  });
  assert.deepEqual(r.at, [0, 8, 8], "pushed up two rows, drawn there too");
  assert.equal(r.locked, true);
  assert.deepEqual(r.rows, ["......", "5.....", "3.....", "123412", "GGGGGG", "GGGGGG"]);
});

test("a skill with nothing to remove or convert is refused and stays unspent, without a banner", async () => {
  // [name, kind, id, setup]
  const cases = [
    ["bimmo's MAIN without garbage, 36 s into the match", "main", "bimmo", { cpuGrid: ["1234.."], late: true }],
    ["bimmo's PARTNER without garbage", "ally", "bimmo", { cpuGrid: ["1234.."] }],
    ["ovina's PARTNER without garbage or warning", "ally", "ovina", { cpuGrid: ["1234.."] }],
    ["dovela's PARTNER without garbage or warning", "ally", "dovela", { cpuGrid: ["1234.."] }],
  ];
  for (const [name, kind, id, setup] of cases) {
    const got = await fireCpuSkill({ kind, id, ...setup });
    assert.deepEqual(got.banners, [], name);
    assert.deepEqual(got.state.cpu.rows, got.before.cpu.rows, name);
    assert.equal(got.state.cpu.mainUsed, false, name);
    if (kind === "ally") {
      assert.equal(got.state.cpu.gauge, 100, `${name}: the gauge stays full`);
    } else {
      // the CPU tries its MAIN skill again 2.5 s after the refusal
      assert.ok(got.dueIn > 2300 && got.dueIn <= 2500, `${name}: next try in ${got.dueIn} ms`);
    }
  }
});

test("in a solo game a skill aimed at the opponent is refused by its key: not spent, no banner, no skill sound", async () => {
  const solo = await openLayer(game);
  await soloGame(solo, "endless");
  await solo.clock.runFor(2000);
  // the solo player is always ovina, whose skills need no opponent; the board's indices decide the
  // skills, so the fixture hands it zerith (MAIN: freeze and seal) and grosmaw (PARTNER: a wall)
  await solo.evaluate(() => {
    boardP.mainCharIndex = 6;
    boardP.allyCharIndex = 7;
    boardP.allyGauge = 100;
  });
  const plays = () =>
    solo.evaluate(async () => {
      await window.__afterSounds();
      return window.__players.reduce((n, p) => n + p.plays, 0);
    });
  const before = await plays();
  await solo.keyboard.press("KeyV");
  await solo.keyboard.press("KeyC");
  await solo.clock.runFor(100);
  const after = await solo.evaluate(() => ({
    mode: OrvelSale.mode,
    main: boardP.mainSkillUsed,
    gauge: boardP.allyGauge >= 100,
    banners: document.querySelectorAll(".skill-banner").length,
    effects: document.getElementById("effectListLeft").children.length,
    state: document.getElementById("skillLeftMainState").textContent,
  }));
  assert.deepEqual(after, {
    mode: "endless",
    main: false,
    gauge: true,
    banners: 0,
    effects: 0,
    state: "V / Y / △ ・ READY",
  });
  assert.equal(await plays(), before, "none of the skills' sound files (the refusal's soft tone is no file)");
  assert.deepEqual(solo.errors, []);
  await solo.context().close();
});

// A second link blinking in the two bottom rows of the CPU's board, and ovina's MAIN (which empties
// them) fired by the CPU while it blinks, or not fired: the link counts as it began to blink.
test("a link whose orbs ovina's MAIN empties while it blinks keeps its bonus, attack and effect", async () => {
  const results = {};
  for (const fire of [false, true]) {
    await startMatch(page, loadoutFor("main", "ovina"));
    await page.evaluate((fire) => {
      fx.setGrid(boardC, ["11....", "11...."]);
      boardC.startClear(2);
      boardC.pendingClear.timer = 1e6; // it blinks on while the skill comes
      boardC.score = 0;
      boardP.incomingSmall = 0;
      document.querySelectorAll(".chain-pop").forEach((n) => n.remove()); // the previous case's
      if (fire) {
        boardC.matchStartTs -= 36000; // late in the match the CPU fires it with nothing else to clear
        boardC.cpuMainDue = performance.now();
      }
    }, fire);
    await page.clock.runFor(200);
    results[fire] = await page.evaluate(() => {
      const fired = boardC.mainSkillUsed;
      const emptied = fx.rows(boardC).slice(-2).join("") === "............";
      boardC.pendingClear.timer = 1;
      fx.until(() => fx.settled(boardC), 200);
      return {
        fired,
        emptied,
        score: boardC.score,
        attack: boardP.incomingSmall,
        pops: [...document.querySelectorAll("#boardWrapC .chain-pop")].map((n) => n.textContent),
      };
    });
  }
  const [kept, emptied] = [results[false], results[true]];
  assert.deepEqual([kept.fired, kept.emptied, emptied.fired, emptied.emptied], [false, false, true, true]);
  // the chain bonus of a second link; the page's own points only for the orbs still there
  assert.equal(emptied.score, 90);
  assert.ok(kept.score > 90, `the control's clear scores its orbs too (${kept.score})`);
  assert.ok(emptied.attack > 0, "the link sends its attack");
  assert.equal(emptied.attack, kept.attack);
  assert.deepEqual(emptied.pops, ["2 CHAIN!"]);
  assert.deepEqual(kept.pops, ["2 CHAIN!"]);
});

test("zerith's MAIN: the opponent stands still for 2 s and cannot turn for 12 s; the list counts down", async () => {
  await startMatch(page, loadoutFor("main", "zerith"));
  await page.evaluate(() => {
    boardP.fallSpeed = 0.3;
    boardC.cpuMainDue = performance.now();
  });
  await page.clock.runFor(200);
  const fired = await page.evaluate(() => ({ at: __banners[0].at, y: boardP.active.y, id: boardP.active.id }));
  const at = async (ms) => {
    const now = await page.evaluate(() => performance.now());
    await page.clock.runFor(Math.max(0, fired.at + ms - now));
    return page.evaluate(() => ({
      list: __state().effectsLeft,
      empty: document.getElementById("effectListLeft").classList.contains("empty"),
      y: boardP.active.y,
      id: boardP.active.id,
      turned: boardP.tryRotate(1),
    }));
  };
  const frozen = await at(1500);
  assert.deepEqual([frozen.list, frozen.empty], [["停止 1s", "回転封印 11s"], false]);
  assert.equal(frozen.y, fired.y, "no fall while frozen");
  assert.equal(frozen.turned, false);
  const thawed = await at(2600);
  assert.deepEqual(thawed.list, ["回転封印 10s"]);
  assert.ok(thawed.y > fired.y || thawed.id !== fired.id, "the pair falls again");
  assert.equal(thawed.turned, false, "still sealed");
  await page.evaluate(() => (boardP.fallSpeed = 1e6));
  const lastSecond = await at(11500);
  assert.deepEqual(lastSecond.list, ["回転封印 1s"]);
  assert.equal(lastSecond.turned, false);
  const free = await at(12050);
  assert.deepEqual([free.list, free.empty], [[], true], "the list empty, and marked so");
  assert.equal(free.turned, true);
});

test("a second speed effect while one runs starts its 8000 ms again", async () => {
  await startMatch(page, loadoutFor("ally", "tamiru"));
  await page.evaluate(() => (boardC.allyGauge = 100));
  await page.clock.runFor(200);
  // a little over three seconds after the first (the list is redrawn every frame)
  const wait = await page.evaluate(() => __banners[0].at + 3100 - performance.now());
  await page.clock.runFor(wait);
  const midway = await page.evaluate(() => __state().effectsLeft);
  await page.evaluate(() => (boardC.allyGauge = 100));
  await page.clock.runFor(200);
  const banners = await page.evaluate(() => __banners);
  assert.deepEqual(midway, ["高速×1.85 5s"]);
  assert.equal(banners.length, 2);
  assert.equal(banners[1].state.player.left.speed, 8000);
  assert.deepEqual(banners[1].state.effectsLeft, ["高速×1.85 8s"]);
});

test("MAIN and PARTNER in one tick: two banners at once, each gone 1250 ms after it came", async () => {
  await startMatch(page, loadoutFor("main", "elsira"));
  await page.evaluate(() => {
    boardC.allyGauge = 100;
    boardC.cpuMainDue = performance.now();
  });
  await page.clock.runFor(200);
  const during = await page.evaluate(() => __banners.filter((b) => b.removedAt === null).length);
  await page.clock.runFor(1300);
  const banners = await page.evaluate(() => __banners);
  assert.equal(during, 2);
  assert.deepEqual(
    banners.map((b) => [b.type, b.who, b.removedAt - b.at]),
    [
      ["PARTNER", names.relka, 1250],
      ["MAIN", names.elsira, 1250],
    ],
  );
  assert.equal(banners[0].at, banners[1].at);
  assert.equal(await page.evaluate(() => document.querySelectorAll(".skill-banner").length), 0);
});

test("the skill cards: the player's key and pad, AUTO for the CPU, READY then USED, the gauge shown rounded down", async () => {
  await startMatch(page, loadoutFor("main", "relka"));
  // set both gauges just after a gauge tick, so that none rises before the cards are read
  const gauge = () => page.evaluate(() => boardP.allyGauge);
  const g0 = await gauge();
  for (let i = 0; i < 30 && (await gauge()) === g0; i++) await page.clock.runFor(5);
  await page.evaluate(() => {
    boardP.allyGauge = 99.9;
    boardC.allyGauge = 99.9;
  });
  const cards = () =>
    page.evaluate(() => {
      const text = (id) => document.getElementById(id).textContent;
      const cls = (id) =>
        [...document.getElementById(id).classList]
          .filter((c) => c !== "skill-state")
          .sort()
          .join(" ");
      const width = (id) => document.getElementById(id).style.width;
      return {
        left: [
          text("skillLeftMainState"),
          cls("skillLeftMainState"),
          text("skillLeftAllyState"),
          width("allyGaugeLeft"),
        ],
        right: [
          text("skillRightMainState"),
          cls("skillRightMainState"),
          text("skillRightAllyState"),
          width("allyGaugeRight"),
        ],
        banners: __banners.map((b) => b.type),
        gauges: [boardP.allyGauge, boardC.allyGauge],
      };
    });
  await page.clock.runFor(40);
  const almost = await cards();
  assert.deepEqual(almost.gauges, [99.9, 99.9], "no gauge tick in between");
  assert.deepEqual(almost.left, ["M / RB / R1 ・ READY", "ready", "C / X / □ ・ 99%", "99.9%"]);
  assert.deepEqual(almost.right, ["AUTO ・ READY", "ready", "AUTO ・ 99%", "99.9%"]);
  assert.deepEqual(almost.banners, [], "a gauge of 99.9 is not full");
  // nor to the player's PARTNER key (dovela's, with a warning for it to take), no clock tick after it
  await page.evaluate(() => (boardP.incomingSmall = 3));
  await page.keyboard.press("KeyC");
  const pressed = await page.evaluate(() => [__banners.map((b) => b.type), boardP.incomingSmall]);
  assert.deepEqual(pressed, [[], 3], "nor to the player's key");
  await page.evaluate(() => (boardP.incomingSmall = 0));

  await page.evaluate(() => (boardC.cpuMainDue = performance.now()));
  await page.clock.runFor(400);
  const spent = await cards();
  // both fire within the 400 ms; which tick comes first depends on the timers' phase
  assert.deepEqual(spent.banners.sort(), ["MAIN", "PARTNER"]);
  assert.deepEqual(spent.left.slice(2), ["C / X / □ ・ 100%", "100%"], "a full gauge stays at 100");
  assert.equal(spent.right[0], "USED");
  assert.equal(spent.right[1], "used");
  assert.match(spent.right[2], /^AUTO ・ [0-9]%$/);
});
