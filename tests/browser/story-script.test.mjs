// The game's story as a player gets it: the sandbox's story script, driven through the upgrade
// layer. Its select screen over the title by mouse, keys, pad and touch; a hero's stages in turn,
// their opponents, music and dialogue; progress kept across visits and read back from any stored
// text; the characters it frees for free battle; the testers' switch; and the dialogue's skip.
/* global boardC, currentBgmSrc, dialogActive, dialogIndex, gameStarted, getStageConfig, handleLose, stage,
   STORY_CAST */
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startGame } from "../../drive/game.mjs";
import { openLayer } from "../../drive/layer.mjs";
import { scriptedGamepads, pads, PAD_A } from "../../drive/gamepads.mjs";
import { click, frame, shown } from "../../drive/play.mjs";

const PROGRESS_KEY = "orvel_story_progress_v1";
const PAD = { A: 0, B: 1, Y: 3, LB: 4, RB: 5, RIGHT: 15, DOWN: 13 };
const BATTLE_END_WAIT_MS = 950;

let game;
before(async () => {
  game = await startGame();
});
after(() => game?.close());

const stored = (heroes) => ({ [PROGRESS_KEY]: { heroes } });

// What the player sees of the story's select screen.
function selectView(page) {
  return page.evaluate(() => {
    const overlay = document.getElementById("storySelect");
    const up = !!overlay && overlay.classList.contains("show");
    const a = document.activeElement;
    const text = (s) => [...document.querySelectorAll(s)].map((n) => n.textContent.replace(/[ \t\n]+/g, " ").trim());
    return {
      up,
      title: getComputedStyle(document.getElementById("titleScreen")).display !== "none",
      heading: up ? document.querySelector("#storySelectTitle").textContent : null,
      heroes: [...document.querySelectorAll(".story-hero")].map((n) => n.dataset.hero),
      counts: text(".story-hero .story-count"),
      cleared: [...document.querySelectorAll(".story-hero.cleared")].map((n) => n.dataset.hero),
      stages: [...document.querySelectorAll(".story-stage")].map((n) => [...n.classList].slice(1).join(" ")),
      note: text("#storySelect .free-unlock-note")[0] || null,
      news: text(".story-news")[0] || null,
      focus: a && a !== document.body ? a.dataset.hero || (a.dataset.stage && "stage" + a.dataset.stage) || a.id : null,
      ring: !!a && a !== document.body && a.matches(":focus-visible"),
      mode: window.OrvelSale.mode,
    };
  });
}

// What the player sees of the dialogue.
function dialogueView(page) {
  return page.evaluate(() => {
    const src = (id) => document.getElementById(id).getAttribute("src");
    const lit = (id) => ["speaking", "dim"].find((c) => document.getElementById(id).classList.contains(c)) || "";
    return {
      open: dialogActive,
      label: document.getElementById("dialogStageLabel").textContent,
      speaker: document.getElementById("dialogSpeaker").textContent,
      left: src("portraitLeft"),
      right: src("portraitRight"),
      lit: [lit("portraitLeft"), lit("portraitRight")],
      bg: (/url\("(.*)"\)/.exec(document.getElementById("dialogBg").style.backgroundImage) || [])[1],
      line: dialogIndex,
    };
  });
}

async function openStory(page) {
  await click(page, "#menuStory");
}

// Plays a hero's stage from the select: the hero's card, then the stage.
async function pickStage(page, hero, n) {
  await click(page, `[data-hero="${hero}"]`);
  await click(page, `[data-stage="${n}"]`);
}

// Ends every open dialogue with Escape until the battle runs.
async function skipToBattle(page) {
  for (let i = 0; i < 5 && !(await page.evaluate(() => gameStarted)); i++) {
    await page.keyboard.press("Escape");
    await frame(page);
  }
  assert.equal(await page.evaluate(() => gameStarted), true, "the dialogues led to the battle");
}

// Presses the dialogue's skip control. Two presses in a row land apart, so that the browser does not
// count them as one double click (whose second click the game keeps from the next scene).
let skipPresses = 0;
async function pressSkip(page, how = "click") {
  const box = await page.locator("#dialogSkip").boundingBox();
  const x = box.x + (skipPresses++ % 2 ? box.width - 6 : 6);
  const y = box.y + box.height / 2;
  if (how === "tap") await page.touchscreen.tap(x, y);
  else await page.mouse.click(x, y);
  await frame(page);
}

// The right board reports its loss, as a board that tops out does; the page's wait follows.
async function winBattle(page) {
  await page.evaluate(() => handleLose(true));
  await page.clock.runFor(BATTLE_END_WAIT_MS + 50);
}

const progressStored = (page) => page.evaluate((k) => JSON.parse(localStorage.getItem(k) || "null"), PROGRESS_KEY);

test("a fresh start: the story's select over the title with eight heroes at 0 / 7, four characters free", async () => {
  const page = await openLayer(game);
  await openStory(page);
  const cast = await page.evaluate(() => STORY_CAST.map((c) => c.id));
  const view = await selectView(page);
  assert.deepEqual(
    { ...view, focus: null, ring: false },
    {
      up: true,
      title: true,
      heading: "ストーリー",
      heroes: cast,
      counts: cast.map(() => "0 / 7"),
      cleared: [],
      stages: [],
      note: "🔓 フリー対戦で使えるキャラクター：4 / 8\u3000（物語をひとつクリアするごとに1人ふえます）",
      news: null,
      focus: null,
      ring: false,
      mode: "story",
    },
  );
  // a hero's stages: only the first is open
  await click(page, '[data-hero="bimmo"]');
  assert.deepEqual((await selectView(page)).stages, [
    "next",
    "locked",
    "locked",
    "locked",
    "locked",
    "locked",
    "locked",
  ]);
  await click(page, "#storyStagesBack");
  await click(page, "#storyBack");
  assert.deepEqual(await selectView(page).then((v) => [v.up, v.title, v.mode, v.focus]), [
    false,
    true,
    "menu",
    "menuStory",
  ]);
  // the free battle's select offers the first four of the roster
  await click(page, "#menuFree");
  await click(page, "#freeCpu");
  const free = await page.evaluate(() => ({
    locked: [...document.querySelectorAll(".char-card")].filter((n) => n.disabled).map((n) => Number(n.dataset.index)),
    note: document.querySelector("#charPanel .free-unlock-note").textContent,
  }));
  assert.deepEqual(free, { locked: [4, 5, 6, 7], note: "🔓 解放状況：4 / 8 キャラクター" });
  assert.deepEqual(page.errors, []);
});

test("a hero who is not the heroine: stage 1 against the right opponent, with its music, a win leads to stage 2, and a reload continues there", async () => {
  const page = await openLayer(game);
  await openStory(page);
  await pickStage(page, "relka", 1);
  // the hero's own prologue, the hero alone on the left
  assert.deepEqual(await dialogueView(page).then((d) => [d.open, d.label, d.left]), [
    true,
    "PROLOGUE",
    "assets/characters/enemy1_relka_full.png",
  ]);
  await page.keyboard.press("Escape");
  await frame(page);
  // the intro: the heroine is the opponent, on the right; each speaker lights their own side
  const intro = await page.evaluate(() => getStageConfig().intro.map(([speaker]) => speaker));
  const lights = [];
  for (let i = 0; i < intro.length; i++) {
    const d = await dialogueView(page);
    if (i === 0) {
      assert.deepEqual(
        [d.label, d.left, d.right],
        ["STAGE 1  オヴィナ・ルーメル", "assets/characters/enemy1_relka_full.png", "assets/characters/ovina_full.png"],
      );
    }
    lights.push([d.speaker, ...d.lit]);
    await page.keyboard.press("Enter");
    await frame(page);
  }
  const side = { レルカ: ["speaking", "dim"], オヴィナ: ["dim", "speaking"], ナレーション: ["dim", "dim"] };
  assert.deepEqual(
    lights,
    intro.map((s) => [s, ...side[s]]),
  );
  const battle = await page.evaluate(() => ({
    running: gameStarted,
    stage,
    music: currentBgmSrc,
    cpu: getStageConfig().cpu.style,
    left: document.getElementById("decorLeftMainLabel").textContent,
    partner: document.getElementById("decorLeftSubLabel").textContent,
    right: document.getElementById("decorRightMainLabel").textContent,
    enemy: document.getElementById("enemyName").textContent,
  }));
  assert.deepEqual(battle, {
    running: true,
    stage: 1,
    music: "assets/audio/battle/bgm1.mp3",
    cpu: "practice",
    left: "MAIN：レルカ・ピピン",
    // her partner is the heroine, here the opponent (with タミル beside her): the first of the
    // roster free of the battle stands in
    partner: "PARTNER：ビンモ・ガルガ",
    right: "MAIN：オヴィナ・ルーメル",
    enemy: "オヴィナ・ルーメル",
  });
  // the win: the clear dialogue, then stage 2's intro against the next of the roster
  await winBattle(page);
  assert.deepEqual(await dialogueView(page).then((d) => [d.open, d.label]), [true, "STAGE 1 CLEAR"]);
  assert.deepEqual(await progressStored(page), {
    heroes: { ovina: 0, relka: 1, tamiru: 0, bimmo: 0, elsira: 0, dovela: 0, zerith: 0, grosmaw: 0 },
  });
  await page.keyboard.press("Escape");
  await frame(page);
  assert.deepEqual(await dialogueView(page).then((d) => [d.open, d.label, d.right]), [
    true,
    "STAGE 2  タミル・ソラネ",
    "assets/characters/enemy2_tamiru_full.png",
  ]);
  await skipToBattle(page);
  assert.deepEqual(await page.evaluate(() => [stage, currentBgmSrc, getStageConfig().cpu.style]), [
    2,
    "assets/audio/battle/bgm2.mp3",
    "speed",
  ]);
  // a later visit: the story continues at stage 2
  await page.reload({ waitUntil: "load" });
  await frame(page);
  await openStory(page);
  assert.deepEqual((await selectView(page)).counts.slice(0, 2), ["0 / 7", "1 / 7"]);
  await click(page, '[data-hero="relka"]');
  const view = await selectView(page);
  assert.deepEqual([view.stages.slice(0, 3), view.focus], [["won", "next", "locked"], "stage2"]);
  assert.deepEqual(page.errors, []);
});

test("a seventh win clears the story, frees one more character and comes back to the select showing it", async () => {
  // [hero, opponent of its stage 7, the character freed, its roster index]
  const cases = [
    ["tamiru", "assets/characters/enemy7_grosmaw_full.png", "elsira", 4],
    ["ovina", "assets/characters/enemy7_grosmaw_full.png", "elsira", 4],
    ["grosmaw", "assets/characters/enemy6_zerith_full.png", "elsira", 4],
  ];
  for (const [hero, opponent, freed, index] of cases) {
    const page = await openLayer(game, { storage: stored({ [hero]: 6 }) });
    await openStory(page);
    await click(page, `[data-hero="${hero}"]`);
    assert.equal((await selectView(page)).focus, "stage7", hero);
    await click(page, '[data-stage="7"]');
    assert.deepEqual(await dialogueView(page).then((d) => [d.label.startsWith("STAGE 7  "), d.right]), [
      true,
      opponent,
    ]);
    await skipToBattle(page);
    await winBattle(page);
    assert.deepEqual(await dialogueView(page).then((d) => [d.open, d.label]), [true, "STAGE 7 CLEAR"], hero);
    await page.keyboard.press("Escape");
    await frame(page);
    const view = await selectView(page);
    const name = (id) => page.evaluate((id) => STORY_CAST.find((c) => c.id === id).name, id);
    assert.deepEqual(
      [view.up, view.title, view.mode, view.focus, view.cleared, view.news],
      [
        true,
        true,
        "story",
        hero,
        [hero],
        `★ ${await name(hero)}の物語をクリア！\u3000${await name(freed)}がフリー対戦で使えるようになりました。`,
      ],
      hero,
    );
    assert.match(view.note, /：5 \/ 8/);
    assert.deepEqual(await page.evaluate(() => window.OrvelStory.isFreeUnlocked("elsira")), true);
    assert.deepEqual(await page.evaluate((i) => window.OrvelStory.isFreeUnlocked(STORY_CAST[i + 1].id), index), false);
    assert.deepEqual(page.errors, []);
  }
  // every story cleared frees all eight
  const all = await openLayer(game, {
    storage: stored({ ovina: 7, relka: 7, tamiru: 7, bimmo: 7, elsira: 7, dovela: 7, zerith: 7, grosmaw: 7 }),
  });
  assert.equal(await all.evaluate(() => STORY_CAST.filter((c) => window.OrvelStory.isFreeUnlocked(c.id)).length), 8);
});

test("stored progress is outside input: any stored text gives fresh or repaired progress, never a failed start", async () => {
  // [stored text, the counts shown per hero (roster order) where they differ from 0]
  const cases = [
    ["not json {", {}],
    ["null", {}],
    ["[]", {}],
    ['"relka"', {}],
    ['{"heroes":[3,3]}', {}],
    ['{"heroes":{"relka":"3"}}', {}],
    ['{"heroes":{"relka":2.5,"tamiru":-1,"bimmo":8,"elsira":1e400}}', {}],
    ['{"heroes":{"relka":3,"somebody":5,"zerith":true}}', { relka: 3 }],
    ['{"heroes":{"__proto__":{"relka":5},"constructor":7}}', {}],
    ['{"__proto__":{"heroes":{"relka":5}}}', {}],
    ['{"heroes":{"dovela":7,"grosmaw":0}}', { dovela: 7 }],
  ];
  for (const [text, counts] of cases) {
    const page = await openLayer(game, { storage: { [PROGRESS_KEY]: text } });
    await openStory(page);
    const view = await selectView(page);
    assert.deepEqual(
      view.counts,
      view.heroes.map((id) => `${counts[id] || 0} / 7`),
      text,
    );
    const free = await page.evaluate(() => STORY_CAST.filter((c) => window.OrvelStory.isFreeUnlocked(c.id)).length);
    assert.equal(free, counts.dovela === 7 ? 5 : 4, text);
    assert.equal(await page.evaluate(() => ({}).heroes), undefined, text);
    assert.deepEqual(page.errors, [], text);
  }
});

test("the testers' switch: G O M I on the select, or LB RB LB RB Y on a pad, turns huge attacks on and off with a sign", async () => {
  const page = await openLayer(game, { init: scriptedGamepads, initArg: [PAD_A] });
  const state = () =>
    page.evaluate(() => [window.OrvelStory.secretGarbageCheat, !!document.querySelector("#storyCheatSign.show")]);
  await openStory(page);
  assert.deepEqual(await state(), [false, false]);
  for (const k of ["KeyG", "KeyO", "KeyM", "KeyI"]) await page.keyboard.press(k);
  assert.deepEqual(await state(), [true, true]);
  // a wrong key in the middle counts for nothing
  for (const k of ["KeyG", "KeyO", "KeyX", "KeyM", "KeyI"]) await page.keyboard.press(k);
  assert.deepEqual(await state(), [true, true]);
  for (const k of ["KeyG", "KeyO", "KeyM", "KeyI"]) await page.keyboard.press(k);
  assert.deepEqual(await state(), [false, false]);
  for (const b of [PAD.LB, PAD.RB, PAD.LB, PAD.RB, PAD.Y]) {
    await pads.press(page, 0, b);
    await frame(page);
    await pads.release(page, 0, b);
    await frame(page);
  }
  assert.deepEqual(await state(), [true, true]);
  // the sign stays up in the story's battles, where the switch works
  await pickStage(page, "bimmo", 1);
  await skipToBattle(page);
  assert.deepEqual(await state(), [true, true]);
  // the same keys do nothing outside the select
  for (const k of ["KeyG", "KeyO", "KeyM", "KeyI"]) await page.keyboard.press(k);
  assert.deepEqual(await state(), [true, true]);
  assert.deepEqual(page.errors, []);
});

// ---- the select by each way in ----

test("the select by keys alone: Enter opens it on the heroine with the ring, arrows move, Escape goes back a step and then to ストーリー", async () => {
  const page = await openLayer(game);
  const keys = async (...list) => {
    for (const k of list) {
      await page.keyboard.press(k);
      await frame(page);
    }
  };
  await keys("Tab");
  assert.equal((await selectView(page)).focus, "menuStory");
  await keys("Enter");
  assert.deepEqual(await selectView(page).then((v) => [v.up, v.focus, v.ring]), [true, "ovina", true]);
  await keys("ArrowRight", "ArrowRight");
  assert.equal((await selectView(page)).focus, "tamiru");
  await keys("ArrowDown");
  assert.equal((await selectView(page)).focus, "zerith");
  await keys("ArrowLeft", "Enter");
  assert.deepEqual(await selectView(page).then((v) => [v.heading, v.focus, v.ring]), [
    await page.evaluate(() => document.querySelector("#storySelectTitle").textContent),
    "stage1",
    true,
  ]);
  // the locked stages take no focus: Tab goes on to もどる
  await keys("Tab");
  assert.equal((await selectView(page)).focus, "storyStagesBack");
  await keys("Escape");
  assert.deepEqual(await selectView(page).then((v) => [v.heading, v.focus]), ["ストーリー", "dovela"]);
  await keys("Escape");
  assert.deepEqual(await selectView(page).then((v) => [v.up, v.mode, v.focus, v.ring]), [
    false,
    "menu",
    "menuStory",
    true,
  ]);
  // and Enter on a stage starts it
  await keys("Enter", "Enter", "Enter");
  assert.deepEqual(await dialogueView(page).then((d) => [d.open, d.label]), [true, "PROLOGUE"]);
  assert.deepEqual(page.errors, []);
});

test("the select by a pad alone: A opens it on the heroine, the D-pad moves, A picks, B goes back a step and then to ストーリー", async () => {
  const page = await openLayer(game, { init: scriptedGamepads, initArg: [PAD_A] });
  const push = async (button) => {
    await pads.press(page, 0, button);
    await frame(page);
    await pads.release(page, 0, button);
    await frame(page);
  };
  await push(PAD.A); // the first press puts the focus on the first card
  await push(PAD.A);
  assert.deepEqual(await selectView(page).then((v) => [v.up, v.focus, v.ring]), [true, "ovina", true]);
  await push(PAD.RIGHT);
  await push(PAD.DOWN);
  assert.equal((await selectView(page)).focus, "dovela");
  await push(PAD.A);
  assert.equal((await selectView(page)).focus, "stage1");
  await push(PAD.B);
  assert.equal((await selectView(page)).focus, "dovela");
  await push(PAD.B);
  assert.deepEqual(await selectView(page).then((v) => [v.up, v.mode, v.focus, v.ring]), [
    false,
    "menu",
    "menuStory",
    true,
  ]);
  // a held A opens the select, on the hero last picked, without pressing in it
  await pads.press(page, 0, PAD.A);
  await frame(page);
  await frame(page);
  assert.deepEqual(await selectView(page).then((v) => [v.up, v.heading, v.focus]), [true, "ストーリー", "dovela"]);
  await pads.release(page, 0, PAD.A);
  await frame(page);
  await push(PAD.A);
  await push(PAD.A);
  assert.deepEqual(await dialogueView(page).then((d) => [d.open, d.label]), [true, "PROLOGUE"]);
  assert.deepEqual(page.errors, []);
});

test("the select by touch on a phone: taps on the hero and the stage start its story, and the skip control is tapped", async () => {
  for (const device of ["phonePortrait", "phoneLandscape"]) {
    const page = await openLayer(game, { device });
    await page.tap("#menuStory");
    await frame(page);
    await page.tap('[data-hero="elsira"]');
    await frame(page);
    await game.screenshot(page, `story-stages-${device}`);
    const fits = await page.evaluate(() => {
      const r = document.querySelector("#storyStagesBack").getBoundingClientRect();
      return r.bottom <= innerHeight && r.top >= 0;
    });
    assert.equal(fits, true, device + ": the back button is in reach");
    await page.tap('[data-stage="1"]');
    await frame(page);
    // the hero's prologue at the hero's own place
    assert.deepEqual(
      await dialogueView(page).then((d) => [d.open, d.label, d.bg]),
      [true, "PROLOGUE", "assets/dialogue_bg/bg4.png"],
      device,
    );
    await pressSkip(page, "tap");
    assert.deepEqual(
      await dialogueView(page).then((d) => [d.open, d.label]),
      [true, "STAGE 1  オヴィナ・ルーメル"],
      device,
    );
    await game.screenshot(page, `story-intro-${device}`);
    await pressSkip(page, "tap");
    assert.equal(await page.evaluate(() => gameStarted), true, device);
    assert.deepEqual(page.errors, [], device);
  }
});

// ---- the dialogue's skip ----

test("a dialogue ends at once by its スキップ control, Escape or B, and runs what its last line would have run; Enter, A and a click turn one line", async () => {
  // [the way, how it is done]
  const ways = {
    control: (page) => pressSkip(page),
    escape: async (page) => {
      await page.keyboard.press("Escape");
      await frame(page);
    },
    padB: async (page) => {
      await pads.press(page, 0, PAD.B);
      await frame(page);
      await pads.release(page, 0, PAD.B);
      await frame(page);
    },
  };
  const turns = {
    enter: (page) => page.keyboard.press("Enter"),
    padA: async (page) => {
      await pads.press(page, 0, PAD.A);
      await frame(page);
      await pads.release(page, 0, PAD.A);
    },
    click: (page) => page.mouse.click(300, 200),
  };
  for (const [way, skip] of Object.entries(ways)) {
    const page = await openLayer(game, { init: scriptedGamepads, initArg: [PAD_A] });
    await openStory(page);
    await pickStage(page, "ovina", 1);
    // the prologue: one line turned by each way, then the skip opens the intro
    for (const turn of Object.values(turns)) {
      const before = (await dialogueView(page)).line;
      await turn(page);
      await frame(page);
      assert.equal((await dialogueView(page)).line, before + 1, way);
    }
    assert.equal((await dialogueView(page)).label, "PROLOGUE");
    await skip(page);
    assert.deepEqual(
      await dialogueView(page).then((d) => [d.open, d.label, d.line]),
      [true, "STAGE 1  レルカ・ピピン", 0],
      way,
    );
    // the intro: the battle starts
    await skip(page);
    assert.deepEqual(await page.evaluate(() => [dialogActive, gameStarted]), [false, true], way);
    // the clear: on to the next stage's intro
    await winBattle(page);
    await skip(page);
    assert.deepEqual(await dialogueView(page).then((d) => [d.open, d.label]), [true, "STAGE 2  タミル・ソラネ"], way);
    assert.deepEqual(page.errors, [], way);
  }
});

test("the skip control is on every dialogue without a story script too, and leaves the battle it starts running", async () => {
  const page = await openLayer(game, { story: "empty" });
  await openStory(page);
  assert.deepEqual(await dialogueView(page).then((d) => [d.open, d.label]), [true, "PROLOGUE"]);
  assert.equal(await shown(page, "#dialogSkip"), true);
  assert.equal(await page.evaluate(() => document.getElementById("dialogSkip").textContent), "スキップ");
  await pressSkip(page);
  await pressSkip(page);
  // the battle runs, and the press left no focus on a control that Space could press again
  await page.clock.runFor(1000);
  assert.deepEqual(await page.evaluate(() => [gameStarted, document.activeElement === document.body, boardC.enabled]), [
    true,
    true,
    true,
  ]);
  assert.deepEqual(page.errors, []);
});
