// The page's own story run with the fake clock: dialogue, battles and their outcomes, music, messages.
/* global boardP, boardC, stage:writable, gameStarted, transitioning, dialogActive, shownPrologue:writable, dialogIndex,
   currentBgmSrc, bgm, DIALOG_DATA, HERO_SPEAKER, SPECIAL_SPEAKERS, showDialogue, startBattle, handleLose,
   playLoop, stopBGM, showMessage, assetFileUrl, cancelBattleEndFollowUp, nextDialogue, showPrologue, showStageClearDialog, retryStage,
   startAdventure */
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startGame, pauseClock } from "../../drive/game.mjs";
import { PAGE_ONLY } from "../../drive/page-alone.mjs";
import { fakeAudio } from "../../drive/audio.mjs";

let game;
before(async () => {
  game = await startGame();
});
after(() => game?.close());

// The page alone: the upgrade layer and the game's own scripts would rebind the flow.
async function openStory(opts = {}) {
  const errors = [];
  const rest = { ...opts };
  delete rest.leaveTitle;
  const page = await game.open({ block: PAGE_ONLY, init: fakeAudio, errors, ...rest });
  page.errors = errors;
  // time moves only when a test runs the clock
  await pauseClock(page);
  if (opts.leaveTitle) await page.evaluate(() => (document.getElementById("titleScreen").style.display = "none"));
  return page;
}

// What the player sees of the dialogue and the run.
function view(page) {
  return page.evaluate(() => {
    const shown = (id) => getComputedStyle(document.getElementById(id)).display !== "none";
    const classes = (id) =>
      ["speaking", "dim", "hidden"].filter((c) => document.getElementById(id).classList.contains(c)).join(" ");
    const player = window.__players[window.__players.length - 1];
    return {
      dialog: shown("dialogOverlay") && dialogActive,
      solo: document.getElementById("dialogOverlay").classList.contains("soloMode"),
      label: document.getElementById("dialogStageLabel").textContent,
      speaker: document.getElementById("dialogSpeaker").textContent,
      left: classes("portraitLeft"),
      right: classes("portraitRight"),
      message: shown("message") ? document.getElementById("message").textContent : null,
      stage,
      stageNum: document.getElementById("stageNum").textContent,
      battle: gameStarted && !transitioning && !dialogActive,
      music: player && !player.paused ? [currentBgmSrc, player.volume] : null,
      pictures: {
        left: document.getElementById("portraitLeft").getAttribute("src"),
        right: document.getElementById("portraitRight").getAttribute("src"),
        bg: document.getElementById("dialogBg").style.backgroundImage,
        frame: document.getElementById("frameC").getAttribute("src"),
        enemy: document.getElementById("enemyName").textContent,
      },
    };
  });
}

// Clicks through the open dialogue, checking the portrait lighting of every line.
async function clickThrough(page, expectLighting) {
  const seen = [];
  const label = (await view(page)).label;
  for (let i = 0; i < 40; i++) {
    const v = await view(page);
    if (!v.dialog || v.label !== label) return seen;
    const kind =
      v.speaker === (await page.evaluate(() => HERO_SPEAKER))
        ? "hero"
        : (await page.evaluate((s) => SPECIAL_SPEAKERS.includes(s), v.speaker))
          ? "special"
          : "opponent";
    seen.push(kind);
    if (expectLighting) assert.deepEqual([v.left, v.right], expectLighting[kind], `${v.label}: ${v.speaker}`);
    await page.click("#dialogOverlay");
  }
  throw new Error("dialogue never closed");
}

const SOLO = { hero: ["speaking", "hidden"], special: ["dim", "hidden"], opponent: ["", "hidden"] };
const STAGE = { hero: ["speaking", "dim"], special: ["dim", "dim"], opponent: ["dim", "speaking"] };

// Puts an orb in row 0 of a board; the next frame reports its loss.
async function topOut(page, ...boards) {
  await page.evaluate((names) => {
    for (const n of names) (n === "P" ? boardP : boardC).grid[0][2] = 6;
  }, boards);
  await page.clock.runFor(40);
}

test("story run: prologue, intro, a won battle, the clear dialogue, the next stage; a lost one is retried", async () => {
  const page = await openStory();
  await page.click("#btnTitleStart");
  let v = await view(page);
  assert.equal(await page.evaluate(() => getComputedStyle(document.getElementById("titleScreen")).display), "none");
  assert.deepEqual([v.dialog, v.solo, v.label], [true, true, "PROLOGUE"]);
  assert.deepEqual(v.music, ["assets/audio/dialogue/dialogue_bgm.mp3", 0.45]);
  const hero = "assets/characters/ovina_full.png";
  // the prologue's portrait record is the heroine's own; its background is the prologue's picture
  assert.deepEqual(
    [v.pictures.left, v.pictures.right, v.pictures.bg],
    [hero, hero, 'url("assets/dialogue_bg/bg5.png")'],
  );
  const prologue = await clickThrough(page, SOLO);
  assert.equal(prologue.length, 11);
  assert.ok(prologue.includes("special") && prologue.includes("hero"));

  v = await view(page);
  const [rec1, rec2] = await page.evaluate(() => DIALOG_DATA.stages.slice(0, 2));
  const name1 = rec1.enemyName;
  assert.deepEqual([v.dialog, v.solo, v.label], [true, false, "STAGE 1  " + name1]);
  const scene = (rec) => ({
    left: hero,
    right: rec.portrait,
    bg: `url("${rec.dialogBg}")`,
    frame: rec.frame,
    enemy: rec.enemyName,
  });
  assert.deepEqual(v.pictures, scene(rec1));
  const intro = await clickThrough(page, STAGE);
  assert.equal(intro.length, 7);

  v = await view(page);
  assert.deepEqual([v.battle, v.message, v.music], [true, "ステージ1 開始！", ["assets/audio/battle/bgm1.mp3", 0.55]]);
  await page.clock.runFor(1000); // the boards play for a second
  await topOut(page, "C");
  v = await view(page);
  assert.deepEqual([v.battle, v.message, v.dialog], [false, "ステージ1 クリア！", false]);
  await page.clock.runFor(850);
  assert.equal((await view(page)).dialog, false, "the clear dialogue waits 950 ms");
  await page.clock.runFor(150);
  v = await view(page);
  assert.deepEqual([v.dialog, v.label, v.solo], [true, "STAGE 1 CLEAR", false]);
  assert.equal((await clickThrough(page, STAGE)).length, 4);

  v = await view(page);
  const name2 = rec2.enemyName;
  assert.deepEqual([v.dialog, v.label, v.stage, v.stageNum], [true, "STAGE 2  " + name2, 2, "2"]);
  assert.deepEqual(v.pictures, scene(rec2));
  assert.deepEqual(v.music, ["assets/audio/dialogue/dialogue_bgm.mp3", 0.45]);
  await clickThrough(page, STAGE);
  assert.equal((await view(page)).message, "ステージ2 開始！");

  await topOut(page, "P");
  assert.equal((await view(page)).message, "ステージ2 リトライ！");
  await page.clock.runFor(1000);
  v = await view(page);
  assert.deepEqual([v.dialog, v.label, v.stage], [true, "STAGE 2  " + name2, 2]);
  assert.equal(await page.evaluate(() => boardP.grid.flat().filter((c) => c !== null).length), 0, "boards reset");
  // and again: every loss shows the intro again
  await clickThrough(page);
  await topOut(page, "P");
  await page.clock.runFor(1000);
  assert.equal((await view(page)).label, "STAGE 2  " + name2);
  // a retry called without its argument, from the battle, shows the intro; a later start too (the
  // prologue is shown once)
  await clickThrough(page);
  await page.evaluate(() => retryStage());
  v = await view(page);
  assert.deepEqual([v.dialog, v.label, v.battle], [true, "STAGE 2  " + name2, false]);
  await clickThrough(page);
  await page.evaluate(() => startAdventure());
  v = await view(page);
  assert.deepEqual([v.dialog, v.label], [true, "STAGE 2  " + name2]);
  assert.deepEqual(page.errors, []);
});

test("スタート and リセット let go of the keyboard: Space or Enter in the battle they began restarts nothing", async () => {
  const page = await openStory({ leaveTitle: true });
  for (const [button, key] of [
    ["#btnStart", "Space"],
    ["#btnReset", "Enter"],
  ]) {
    await page.click(button);
    for (let i = 0; i < 40 && (await view(page)).dialog; i++) await page.keyboard.press(key); // the lines, by key
    await page.clock.runFor(100);
    assert.equal((await view(page)).battle, true, button);
    await page.keyboard.press(key);
    await page.clock.runFor(100);
    const v = await view(page);
    assert.deepEqual([v.battle, v.dialog], [true, false], `${key} in the battle ${button} began`);
  }
  assert.deepEqual(page.errors, []);
});

test("after the last stage's clear the run rests on stage 1 with its battle music", async () => {
  const page = await openStory({ leaveTitle: true });
  await page.evaluate(() => {
    shownPrologue = true; // as after a run that began with the prologue
    stage = 7;
  });
  await page.click("#btnStart");
  const name7 = await page.evaluate(() => DIALOG_DATA.stages[6].enemyName);
  assert.equal((await view(page)).label, "STAGE 7  " + name7, "a start after the prologue shows the stage's intro");
  await clickThrough(page);
  assert.equal((await view(page)).battle, true);
  await topOut(page, "C");
  await page.clock.runFor(1000);
  assert.equal((await view(page)).label, "STAGE 7 CLEAR");
  assert.equal((await clickThrough(page)).length, 10);

  let v = await view(page);
  assert.deepEqual(
    [v.stage, v.stageNum, v.dialog, v.battle, v.message, v.music],
    [1, "1", false, false, "全ステージクリア！", ["assets/audio/battle/bgm1.mp3", 0.55]],
  );
  const y = await page.evaluate(() => boardP.active.y);
  await page.clock.runFor(1550);
  v = await view(page);
  assert.equal(v.message, "全ステージクリア！");
  assert.equal(await page.evaluate(() => boardP.active.y), y, "no battle runs");
  await page.clock.runFor(100);
  assert.equal((await view(page)).message, null);
  // a new start shows the prologue again
  assert.equal(await page.evaluate(() => shownPrologue), false);
  await page.click("#btnStart");
  assert.equal((await view(page)).label, "PROLOGUE");
});

test("both boards losing in one frame report the player's loss; a battle's first frame lasts 0 ms", async () => {
  const page = await openStory({ leaveTitle: true });
  await page.clock.runFor(500); // frames on the title screen, so `last` is set
  await page.evaluate(() => {
    window.__dts = [];
    const real = boardP.update;
    boardP.update = function (dt) {
      if (gameStarted) window.__dts.push(dt);
      return real.call(this, dt);
    };
    startBattle();
  });
  await page.clock.runFor(100);
  const dts = await page.evaluate(() => window.__dts);
  assert.equal(dts[0], 0);
  assert.ok(dts.length > 2 && dts.slice(1).every((d) => d > 0 && d < 40), JSON.stringify(dts));

  await topOut(page, "P", "C");
  assert.equal((await view(page)).message, "ステージ1 リトライ！");
  await page.clock.runFor(1000);
  let v = await view(page);
  assert.deepEqual([v.dialog, v.label.startsWith("STAGE 1  ")], [true, true]);

  // a loss reported twice: the first report is the outcome
  await page.evaluate(() => {
    startBattle();
    handleLose(false);
    handleLose(true);
  });
  assert.equal((await view(page)).message, "ステージ1 リトライ！");
  await page.clock.runFor(1000);
  v = await view(page);
  assert.ok(v.dialog && v.label.startsWith("STAGE 1  "), v.label);
});

test("a battle's messages stay 900 ms; the clear dialogue or the retry comes 950 ms after the loss", async () => {
  const page = await openStory({ leaveTitle: true });
  const name1 = await page.evaluate(() => DIALOG_DATA.stages[0].enemyName);
  for (const [isCPU, message, label] of [
    [true, "ステージ1 クリア！", "STAGE 1 CLEAR"],
    [false, "ステージ1 リトライ！", "STAGE 1  " + name1],
  ]) {
    await page.evaluate(() => startBattle());
    await page.clock.runFor(899);
    assert.equal((await view(page)).message, "ステージ1 開始！");
    await page.clock.runFor(1);
    assert.equal((await view(page)).message, null);

    await page.evaluate((c) => handleLose(c), isCPU);
    await page.clock.runFor(899);
    const ended = await view(page);
    assert.deepEqual([ended.message, ended.dialog], [message, false]);
    await page.clock.runFor(1);
    assert.equal((await view(page)).message, null);
    await page.clock.runFor(49);
    assert.equal((await view(page)).dialog, false, `${label}: not before 950 ms`);
    await page.clock.runFor(1);
    const v = await view(page);
    assert.deepEqual([v.dialog, v.label], [true, label]);
  }
});

test("the run's flags and boards at each step, as the upgrade layer reads them", async () => {
  const page = await openStory({ leaveTitle: true });
  const r = await page.evaluate(() => {
    const dirty = () => {
      for (const b of [boardP, boardC]) {
        b.grid[11][0] = 1;
        b.score = 50;
      }
      document.getElementById("scoreP").textContent = "50";
    };
    const reset = () =>
      [boardP, boardC].every((b) => b.score === 0 && b.grid.every((row) => row.every((c) => c === null))) &&
      document.getElementById("scoreP").textContent === "0";
    // gameStarted, transitioning, dialogActive as 1/0; whether both boards were reset; the stage
    const at = () => [[gameStarted, transitioning, dialogActive].map(Number).join(""), reset(), stage];
    const steps = [
      () => (dirty(), startBattle()),
      () => showPrologue(), // a dialogue opened over a battle stops it
      () => (startBattle(), dirty(), handleLose(true)),
      () => showStageClearDialog(),
      () => DIALOG_DATA.stages[0].clear.forEach(() => nextDialogue()), // through the clear, to the next intro
      () => (startBattle(), handleLose(false), dirty(), retryStage(false)),
      () => (dirty(), retryStage(true)),
    ];
    return steps.map((step) => (step(), at()));
  });
  assert.deepEqual(r, [
    ["100", true, 1],
    ["001", true, 1],
    ["010", false, 1],
    ["011", false, 1],
    ["001", true, 2],
    ["000", true, 2],
    ["001", true, 2],
  ]);
});

test("portrait lighting for every presentation and kind of speaker; with no portrait or background of its own, the stage's", async () => {
  const page = await openStory();
  for (const [solo, table] of [
    [true, SOLO],
    [false, STAGE],
  ]) {
    const r = await page.evaluate((s) => {
      stage = 3; // its portrait and background are not the ones the page starts with
      const right = document.getElementById("portraitRight");
      const bg = document.getElementById("dialogBg");
      const pictures = [];
      const lighting = [
        [HERO_SPEAKER, "a"],
        ["ナレーション", "b"],
        ["効果音", "c"],
        ["地上の声", "d"],
        [SPECIAL_SPEAKERS[3], "e"], // the joint label of two characters
        [DIALOG_DATA.stages[6].clear[0][0], "f"], // an opponent
        ["だれか", "g"], // any other label counts as the opponent
      ].map((line) => {
        showDialogue([line], { portrait: "" }, null, "T", "", s);
        pictures.push([right.getAttribute("src"), bg.style.backgroundImage]);
        const c = (id) =>
          ["speaking", "dim", "hidden"].filter((k) => document.getElementById(id).classList.contains(k)).join(" ");
        return [c("portraitLeft"), c("portraitRight")];
      });
      const rec = DIALOG_DATA.stages[2];
      return { lighting, pictures, rec: [rec.portrait, `url("${rec.dialogBg}")`] };
    }, solo);
    const kinds = ["hero", "special", "special", "special", "special", "opponent", "opponent"];
    const name = solo ? "solo" : "stage";
    assert.deepEqual(
      r.lighting,
      kinds.map((k) => table[k]),
      name,
    );
    assert.deepEqual(
      r.pictures,
      kinds.map(() => r.rec),
      name + ": stage 3's portrait and background",
    );
  }
});

test("dialogue: an empty list runs its continuation at once; advancing with none open does nothing", async () => {
  const page = await openStory();
  const r = await page.evaluate(() => {
    let runs = 0;
    showDialogue([], { portrait: "" }, () => runs++, "EMPTY", "");
    const afterEmpty = [runs, dialogActive, getComputedStyle(document.getElementById("dialogOverlay")).display];
    // no list and no label: nothing to show, and the label left empty
    showDialogue(null, { portrait: "" }, () => runs++);
    const afterNone = [runs, dialogActive, document.getElementById("dialogStageLabel").textContent];
    document.getElementById("dialogOverlay").click();
    nextDialogue();
    // a continuation that opens the next dialogue keeps its own
    let second = 0;
    showDialogue(
      [["x", "1"]],
      { portrait: "" },
      () => showDialogue([["y", "2"]], { portrait: "" }, () => second++, "B", ""),
      "A",
      "",
    );
    nextDialogue();
    const between = [dialogActive, document.getElementById("dialogStageLabel").textContent, second];
    nextDialogue();
    return { afterEmpty, afterNone, runs, between, second, active: dialogActive };
  });
  assert.deepEqual(r.afterEmpty, [1, false, "none"]);
  assert.deepEqual(r.afterNone, [2, false, ""]);
  assert.equal(r.runs, 2);
  assert.deepEqual(r.between, [true, "B", 0]);
  assert.deepEqual([r.second, r.active], [1, false]);
});

test("keyboard: Space and Enter advance an open dialogue", async () => {
  const page = await openStory();
  await page.evaluate(() =>
    showDialogue(
      [
        ["a", "1"],
        ["b", "2"],
        ["c", "3"],
      ],
      { portrait: "" },
      null,
      "K",
      "",
    ),
  );
  await page.keyboard.press("Space");
  await page.keyboard.press("Enter");
  assert.equal(await page.evaluate(() => dialogIndex), 2);
});

test("music: the same path neither restarts nor re-creates the player; after stopBGM it starts from the beginning", async () => {
  const page = await openStory();
  const r = await page.evaluate(() => {
    const P = window.__players;
    playLoop("assets/audio/battle/bgm3.mp3", 0.5);
    const first = bgm;
    first.currentTime = 12.5; // it has been playing for a while
    playLoop("assets/audio/battle/bgm3.mp3", 0.5);
    const same = [bgm === first, P.length, first.plays, first.currentTime, first.loop];
    stopBGM();
    const stopped = [first.paused, first.currentTime, bgm, currentBgmSrc];
    playLoop("assets/audio/battle/bgm3.mp3", 0.5);
    const again = [bgm !== first, P.length, bgm.plays, bgm.currentTime];
    playLoop("assets/audio/dialogue/dialogue_bgm.mp3", 0.45);
    const switched = [P[P.length - 2].paused, bgm.src, P.filter((p) => !p.paused).length];
    return { same, stopped, again, switched };
  });
  assert.deepEqual(r.same, [true, 1, 1, 12.5, true]);
  assert.deepEqual(r.stopped, [true, 0, null, ""]);
  assert.deepEqual(r.again, [true, 2, 1, 0]);
  assert.deepEqual(r.switched, [true, "assets/audio/dialogue/dialogue_bgm.mp3", 1]);
});

test("music failures are silent: a missing file, a refused start, a player that cannot be made", async () => {
  const errors = [];
  const page = await game.open({ block: PAGE_ONLY, errors });
  const r = await page.evaluate(async () => {
    playLoop("assets/audio/battle/no-such-track.mp3", 0.5);
    // the file's failure has come in (the player's error)
    await new Promise((ok) => (bgm.error ? ok() : bgm.addEventListener("error", ok, { once: true })));
    const missing = bgm instanceof HTMLAudioElement;
    const RealAudio = window.Audio;
    window.Audio = class {
      constructor() {
        throw new Error("no audio here");
      }
    };
    playLoop("assets/audio/battle/bgm2.mp3", 0.5);
    window.Audio = RealAudio;
    // no player was made, so asking for the same track again makes one
    playLoop("assets/audio/battle/bgm2.mp3", 0.5);
    const retried = bgm instanceof HTMLAudioElement;
    startBattle();
    return { missing, retried, battle: gameStarted };
  });
  await page.clock.runFor(100);
  assert.deepEqual(r, { missing: true, retried: true, battle: true });
  assert.deepEqual(errors, []);
});

test("a newer message is never cut short by an older message's hide", async () => {
  const page = await openStory();
  await page.evaluate(() => showMessage("A", 1000));
  await page.clock.runFor(500);
  await page.evaluate(() => showMessage("B", 1000));
  await page.clock.runFor(700);
  assert.equal((await view(page)).message, "B");
  await page.clock.runFor(350);
  assert.equal((await view(page)).message, null);
  await page.evaluate(() => showMessage("C"));
  await page.clock.runFor(1050);
  assert.equal((await view(page)).message, "C", "1100 ms by default");
  await page.clock.runFor(100);
  assert.equal((await view(page)).message, null);
});

test("the follow-up of a battle's end can be cancelled, and a retry during the wait cancels it", async () => {
  const page = await openStory({ leaveTitle: true });
  await page.evaluate(() => {
    startBattle();
    handleLose(true);
    cancelBattleEndFollowUp();
  });
  await page.clock.runFor(2000);
  assert.equal((await view(page)).dialog, false, "no clear dialogue after a cancel");

  await page.evaluate(() => {
    startBattle();
    handleLose(false);
  });
  await page.click("#btnReset");
  await page.click("#dialogOverlay");
  await page.click("#dialogOverlay");
  await page.clock.runFor(2000);
  assert.equal(await page.evaluate(() => dialogIndex), 2, "the pending retry must not reopen the intro");
});

test("asset addresses in the desktop runtime: resources folder first, then the page's folder, else unchanged", async () => {
  const page = await openStory({
    init: () => {
      const files = new Set(["/opt/game/resources/assets/a.png", "/srv/page/assets/a.png", "/srv/page/assets/b.png"]);
      const join = (...p) => p.join("/").replace(/\/+/g, "/");
      window.__fsThrows = false;
      window.require = (name) =>
        ({
          fs: {
            existsSync: (f) => {
              if (window.__fsThrows) throw new Error("EACCES");
              return files.has(f);
            },
            statSync: () => ({ isFile: () => true }),
          },
          path: { join, dirname: (f) => f.replace(/\/[^/]*$/, "") },
        })[name];
      window.process = { resourcesPath: "/opt/game/resources" };
      window.__dirname = "/srv/page";
    },
  });
  const r = await page.evaluate(() => {
    const out = ["assets/a.png", "assets\\b.png", "assets/c.png"].map(assetFileUrl);
    window.__fsThrows = true;
    out.push(assetFileUrl("assets/a.png"));
    return out;
  });
  assert.deepEqual(r, [
    "file:///opt/game/resources/assets/a.png",
    "file:///srv/page/assets/b.png",
    "assets/c.png",
    "assets/a.png",
  ]);
  // without the runtime's file access every path is returned unchanged
  const plain = await openStory();
  assert.equal(await plain.evaluate(() => assetFileUrl("assets\\x.png")), "assets\\x.png");
});

test("the operations the upgrade layer calls work from every state of the run", async () => {
  const page = await openStory({ leaveTitle: true });
  const states = {
    title: () => {},
    prologue: () => showPrologue(),
    battle: () => startBattle(),
    waiting: () => {
      startBattle();
      handleLose(true);
    },
    rest: () => {
      stage = 7;
      showStageClearDialog();
      while (dialogActive) nextDialogue();
    },
  };
  const failures = [];
  for (const state of Object.keys(states)) {
    for (const op of OPERATIONS) {
      // each operation from a fresh page in that state
      await page.reload({ waitUntil: "load" });
      await pauseClock(page);
      await page.evaluate(() => (document.getElementById("titleScreen").style.display = "none"));
      const thrown = await page.evaluate(
        ([s, o]) => {
          try {
            new Function(`return (${s})`)()();
            new Function(o)();
            return null;
          } catch (e) {
            return String(e);
          }
        },
        [states[state].toString(), op],
      );
      await page.clock.runFor(1000); // past the 950 ms follow-up
      if (thrown) failures.push(`${state} / ${op}: ${thrown}`);
    }
  }
  assert.deepEqual(failures, []);
  assert.deepEqual(page.errors, []);
});

const OPERATIONS = [
  "showMessage('x', 300)",
  "stopBGM()",
  "playBattleBGM(stage)",
  "retryStage()",
  "retryStage(false)",
  "showPrologue()",
  "startBattle()",
  "handleLose(false)",
  "handleLose(true)",
  "setStageVisuals()",
  "nextDialogue()",
  "closeDialogue()",
  "cancelBattleEndFollowUp()",
  "stage = 9; setStageVisuals(); startBattle(); stage = 1",
];
