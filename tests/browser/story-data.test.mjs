// The stage and story table: the seven records against the stage tables, the stage lookup, and the
// line counts and speaker orders of every dialogue list.
/* global DIALOG_DATA, STORY_CAST */
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startGame } from "../../drive/game.mjs";
import { openPageAlone } from "../../drive/page-alone.mjs";

let game;
let page;
let data; // DIALOG_DATA and the cast's names, read once from the page
before(async () => {
  game = await startGame();
  ({ page } = await openPageAlone(game));
  data = await page.evaluate(() => ({ DIALOG_DATA, cast: STORY_CAST }));
});
after(async () => {
  await game?.close();
});

const IDS = ["ovina", "relka", "tamiru", "bimmo", "elsira", "dovela", "zerith", "grosmaw"];

// stage: [style, moveInterval, mistake, rotateChance, softDropChance, fallSpeed, depth, attackPower]
const CPU = {
  1: ["practice", 470, 0.38, 0.22, 0.02, 0.325, 1, 0.9],
  2: ["speed", 360, 0.28, 0.3, 0.09, 0.3, 1, 1.0],
  3: ["harass", 330, 0.2, 0.36, 0.08, 0.285, 1, 1.25],
  4: ["balance", 285, 0.14, 0.46, 0.1, 0.27, 2, 1.15],
  5: ["chain", 215, 0.07, 0.58, 0.14, 0.252, 3, 1.35],
  6: ["guard", 175, 0.04, 0.66, 0.16, 0.238, 3, 1.5],
  7: ["boss", 115, 0.015, 0.78, 0.2, 0.22, 4, 1.8],
};
const CPU_FIELDS = [
  "style",
  "moveInterval",
  "mistake",
  "rotateChance",
  "softDropChance",
  "fallSpeed",
  "depth",
  "attackPower",
];

test("the seven stage records: fields in order, paths and CPU personalities as the tables give", () => {
  const { stages } = data.DIALOG_DATA;
  assert.equal(stages.length, 7);
  stages.forEach((rec, i) => {
    const k = i + 1;
    const id = IDS[k];
    assert.deepEqual(Object.keys(rec), [
      "stage",
      "enemyName",
      "frame",
      "bgm",
      "portrait",
      "dialogBg",
      "cpu",
      "intro",
      "clear",
    ]);
    assert.deepEqual(
      { ...rec, intro: undefined, clear: undefined },
      {
        stage: k,
        enemyName: data.cast[k].name,
        frame: `assets/frames/frame${k + 1}.png`,
        bgm: `assets/audio/battle/bgm${k}.mp3`,
        portrait: `assets/characters/enemy${k}_${id}_full.png`,
        dialogBg: `assets/dialogue_bg/bg${k}.png`,
        cpu: Object.fromEntries(CPU_FIELDS.map((f, j) => [f, CPU[k][j]])),
        intro: undefined,
        clear: undefined,
      },
      `stage ${k}`,
    );
    assert.deepEqual(Object.keys(rec.cpu), CPU_FIELDS, `stage ${k} cpu field order`);
  });
  assert.deepEqual(Object.keys(data.DIALOG_DATA), ["prologue", "stages"]);
  assert.deepEqual(Object.keys(data.DIALOG_DATA.prologue), ["bg", "solo", "lines"]);
  assert.equal(data.DIALOG_DATA.prologue.solo, true);
  // The prologue plays on stage 5's picture: one file.
  assert.equal(data.DIALOG_DATA.prologue.bg, "assets/dialogue_bg/bg5.png");
  assert.equal(stages[4].dialogBg, data.DIALOG_DATA.prologue.bg);
});

test("the cast: ids in roster order, eight display names and eight speaker names, all distinct", () => {
  assert.deepEqual(
    data.cast.map((c) => c.id),
    IDS,
  );
  const names = data.cast.map((c) => c.name);
  const speakers = data.cast.map((c) => c.speaker);
  assert.equal(new Set([...names, ...speakers]).size, 16, "all sixteen names differ");
  for (const s of [...names, ...speakers]) assert.match(s, /^[\u3000-\u30ff\u4e00-\u9fff・]+$/, s);
});

test("getStageConfig reads the record of `stage`, and stage 1's for any number outside 1-7", async () => {
  for (const [stage, index] of [
    [3, 2],
    [1, 0],
    [7, 6],
    [0, 0],
    [8, 0],
    [-2, 0],
  ]) {
    // A plain assignment by name reaches the page's own `stage`, however it is declared.
    const same = await page.evaluate(`stage = ${stage}; getStageConfig() === DIALOG_DATA.stages[${index}]`);
    assert.equal(same, true, `stage ${stage}`);
  }
});

// Speakers per list: roster digits, N narration, S sound effect, V the crowd, 5+6 the joint call.
const SPEAKERS = {
  prologue: "N N 0 0 N 0 S 0 N V 0",
  "1 intro": "0 1 0 1 0 1 0",
  "1 clear": "1 0 1 0",
  "2 intro": "0 2 0 2 0 2 0",
  "2 clear": "2 0 2 0",
  "3 intro": "3 0 3 0 3 0 3 0",
  "3 clear": "3 0 3 0",
  "4 intro": "0 4 0 4 0 4 4 0",
  "4 clear": "4 0 4 0",
  "5 intro": "5 0 5 0 5 0 5 0 5 0",
  "5 clear": "5 0 5 0",
  "6 intro": "6 0 6 0 6 0 6 0 6 0",
  "6 clear": "6 0 6 0",
  "7 intro": "0 7 0 7 0 7 0 7 0 7 7 0",
  "7 clear": "7 0 7 0 7 0 N 0 5+6 0",
};

test("every dialogue list has its line count and speaker order; lines are two short strings", () => {
  const label = (code) =>
    ({
      N: "ナレーション",
      S: "効果音",
      V: "地上の声",
      "5+6": data.cast[5].speaker + "・" + data.cast[6].speaker,
    })[code] ?? data.cast[Number(code)].speaker;
  const lists = { prologue: data.DIALOG_DATA.prologue.lines };
  data.DIALOG_DATA.stages.forEach((rec) => {
    lists[`${rec.stage} intro`] = rec.intro;
    lists[`${rec.stage} clear`] = rec.clear;
  });
  assert.deepEqual(Object.keys(lists).sort(), Object.keys(SPEAKERS).sort());
  for (const [name, codes] of Object.entries(SPEAKERS)) {
    const lines = lists[name];
    assert.deepEqual(
      lines.map((l) => l[0]),
      codes.split(" ").map(label),
      name,
    );
    for (const line of lines) {
      assert.ok(Array.isArray(line) && line.length === 2, `${name}: a line is a pair`);
      assert.ok(typeof line[1] === "string" && line[1].length > 0 && line[1].length <= 80, `${name}: ${line[1]}`);
    }
  }
});
