// The title menu, the modal panels and their backdrops, the free-battle and solo choices, character
// select with characters the story has not freed yet, the settings screen and the guide, and the
// pause: when it opens, what ends it, and what it does to the game.
/* global boardP, boardC, stage, gameStarted, dialogActive, dialogIndex:writable, dialogList, renderDialogue, handleLose, showDialogue */
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startGame } from "../../drive/game.mjs";
import { openLayer } from "../../drive/layer.mjs";
import { freeBattle, soloGame, storyBattle, click, frame, shown } from "../../drive/play.mjs";
import { music, sfx } from "../../drive/audio.mjs";
import { SETTINGS_KEY, RECORDS_KEY, savedSettings, storedSettings } from "../../drive/settings.mjs";
import { scriptedGamepads, pads, PAD_A } from "../../drive/gamepads.mjs";

let game;
before(async () => {
  game = await startGame();
});
after(async () => {
  await game?.close();
});

const texts = (page, selector) =>
  page.evaluate(
    (s) => [...document.querySelectorAll(s)].map((n) => n.textContent.replace(/\s+/g, " ").trim()),
    selector,
  );

test("the title panel: kicker, logo, subtitle, the four cards with their sound and screens, the footer", async () => {
  const page = await openLayer(game);
  const title = await page.evaluate(() => {
    const panel = document.querySelector("#titleScreen .title-panel");
    return {
      classes: [...panel.classList],
      children: [...panel.children].map((n) => n.className),
      kicker: panel.querySelector(".title-kicker").textContent,
      logo: [panel.querySelector(".title-logo").getAttribute("src"), panel.querySelector(".title-logo").alt],
      sub: panel.querySelector(".title-sub").textContent,
      foot: panel.querySelector(".menu-foot").textContent.replace(/\s+/g, " ").trim(),
      dots: panel.querySelectorAll(".menu-foot .dot").length,
      start: !!document.getElementById("btnTitleStart"),
      decos: [...document.querySelectorAll("#titleScreen > .menu-deco")].map((n) => [
        n.className,
        n.getAttribute("src"),
        n.alt,
      ]),
    };
  });
  assert.deepEqual(title, {
    classes: ["title-panel", "sale-title-panel"],
    children: ["title-kicker", "title-logo", "title-sub", "menu-grid", "menu-foot"],
    kicker: "KESTROWIN PUZZLE BATTLE",
    logo: ["assets/ui/title_logo.png", "ミロヴァンタ"],
    sub: "ストーリーも、対戦も、とことんも。PC版パズルバトルへ。",
    foot: "キーボード / XInput系ゲームパッド対応ESCでポーズ",
    dots: 2,
    start: false,
    decos: [
      ["menu-deco menu-deco-left", "assets/ui/menu_deco_left.png", ""],
      ["menu-deco menu-deco-right", "assets/ui/menu_deco_right.png", ""],
    ],
  });
  const cards = await page.evaluate(() =>
    [...document.querySelectorAll(".menu-grid .menu-card")].map((c) => [
      c.id,
      c.className,
      c.querySelector("b").textContent,
      c.querySelector("span").textContent,
    ]),
  );
  assert.deepEqual(cards, [
    ["menuStory", "menu-card story", "ストーリー", "8人の主人公 × 各7ステージ・順番に解放"],
    ["menuFree", "menu-card free", "フリー対戦", "VS CPU / ローカル2P・キャラ選択"],
    ["menuSolo", "menu-card solo", "ひとりでとことん", "エンドレス / 3分スコアアタック"],
    ["menuSettings", "menu-card settings", "設定・遊び方", "CPU強さ・ゲームパッド・音量"],
  ]);
  // each card: "confirm", then its screen
  for (const [id, modal] of [
    ["#menuFree", "modeModal"],
    ["#menuSolo", "modeModal"],
    ["#menuSettings", "settingsModal"],
  ]) {
    const before = (await sfx(page, "ui_confirm.wav")).plays;
    await click(page, id);
    assert.equal((await sfx(page, "ui_confirm.wav")).plays, before + 1, id);
    assert.equal(await page.evaluate((m) => document.getElementById(m).classList.contains("show"), modal), true, id);
    await page.evaluate(() => window.OrvelSale.openMenu());
  }
  assert.equal((await music(page)).src, "audio/menu_bgm.mp3");
  // entering the title again starts its music from the beginning, even while it plays
  await page.evaluate(() => (window.__players.filter((p) => p.loop && !p.paused).at(-1).currentTime = 12.5));
  await page.evaluate(() => window.OrvelSale.openMenu());
  assert.deepEqual([(await music(page)).src, (await music(page)).time], ["audio/menu_bgm.mp3", 0]);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test("the hints name the keys, and on a touch screen the taps: the title's pause hint and the dialogue's", async () => {
  const KEYS = { pause: "ESCでポーズ", dialogue: "クリック / Enter / Space で次へ" };
  const TAPS = { pause: "PAUSEをタップでポーズ", dialogue: "タップで次へ" };
  // [device, the hints it shows]
  const cases = [
    ["desktop", KEYS],
    ["narrow900", KEYS],
    ["phonePortrait", TAPS],
    ["phoneLandscape", TAPS],
  ];
  for (const [device, hints] of cases) {
    const page = await openLayer(game, { device, story: "empty" });
    const hint = (s) => page.evaluate((s) => document.querySelector(s).textContent, s);
    const foot = await page.evaluate(() => document.querySelector(".menu-foot").textContent.replace(/\s+/g, ""));
    assert.equal(foot, "キーボード/XInput系ゲームパッド対応" + hints.pause.replace(/\s+/g, ""), device);
    await click(page, "#menuStory");
    assert.equal(await page.evaluate(() => dialogActive), true);
    assert.equal(await hint("#dialogOverlay .dialogHint"), hints.dialogue, device);
    assert.deepEqual(page.errors, []);
    await page.context().close();
  }
});

test("five modal panels, built once, hidden until shown and stacked above the title and the dialogue", async () => {
  const page = await openLayer(game);
  const modals = await page.evaluate(() =>
    [...document.querySelectorAll("body > .sale-modal")].map((m) => [
      m.id,
      m.firstElementChild.id,
      m.firstElementChild.className,
    ]),
  );
  assert.deepEqual(modals, [
    ["modeModal", "modePanel", "sale-panel"],
    ["charModal", "charPanel", "sale-panel"],
    ["settingsModal", "settingsPanel", "sale-panel"],
    ["resultModal", "resultPanel", "sale-panel"],
    ["pauseModal", "pausePanel", "sale-panel pause-panel"],
  ]);
  assert.equal(await shown(page, "#modeModal"), false);
  await click(page, "#menuFree");
  const stack = await page.evaluate(() => {
    const z = (id) => Number(getComputedStyle(document.getElementById(id)).zIndex);
    const panel = document.getElementById("modePanel").getBoundingClientRect();
    const hit = document.elementFromPoint(panel.x + panel.width / 2, panel.y + 10);
    return {
      modal: z("modeModal"),
      title: z("titleScreen"),
      dialog: z("dialogOverlay"),
      message: z("message"),
      onTop: !!hit.closest("#modePanel"),
    };
  });
  assert.ok(
    stack.modal > stack.title && stack.modal > stack.dialog && stack.modal > stack.message,
    JSON.stringify(stack),
  );
  assert.equal(stack.onTop, true);
  await page.context().close();
});

test("a click on a backdrop closes its modal, but not the result; on the pause it resumes", async () => {
  const page = await openLayer(game);
  const corner = async (id) => {
    await page.mouse.click(3, 3);
    await frame(page);
    return page.evaluate((m) => document.getElementById(m).classList.contains("show"), id);
  };
  await click(page, "#menuFree");
  // a press that starts in the panel and ends on the backdrop is no click on the backdrop
  const box = await page.locator("#modePanel h2").boundingBox();
  await page.mouse.move(box.x + 5, box.y + 5);
  await page.mouse.down();
  await page.mouse.move(3, 3);
  await page.mouse.up();
  assert.equal(await page.evaluate(() => document.getElementById("modeModal").classList.contains("show")), true);
  assert.equal(await corner("modeModal"), false, "the choice closes");
  await click(page, "#menuSettings");
  assert.equal(await corner("settingsModal"), false, "the settings close");

  await freeBattle(page, "freecpu");
  await click(page, "#btnPauseNew");
  assert.equal(await page.evaluate(() => document.getElementById("pauseModal").classList.contains("show")), true);
  assert.equal(await corner("pauseModal"), false, "the pause panel goes");
  assert.equal(await page.evaluate(() => window.OrvelSale.mode), "freecpu");
  const y0 = await page.evaluate(() => boardP.active.y);
  await page.clock.runFor(1500);
  assert.ok((await page.evaluate(() => boardP.active.y)) > y0, "and the game goes on");
  await click(page, "#btnPauseNew");
  assert.equal(await shown(page, "#pauseModal"), true, "the HUD's pause button opens it again");
  await click(page, "#pauseResume");

  await page.evaluate(() => handleLose(true));
  await page.clock.runFor(600);
  assert.equal(await corner("resultModal"), true, "the result stays");
  await page.context().close();
});

test("a tap on a backdrop closes its modal and reaches nothing beneath it", async () => {
  // Closing at the touch's start would hand the tap's click to the title card under the finger.
  const page = await openLayer(game, { device: "phonePortrait" });
  await click(page, "#menuFree");
  const spot = await page.evaluate(() => {
    const panel = document.getElementById("modePanel").getBoundingClientRect();
    const card = document.getElementById("menuSettings").getBoundingClientRect();
    for (let y = card.top + 2; y < card.bottom; y += 4) {
      for (let x = card.left + 2; x < card.right; x += 4) {
        const onPanel = x >= panel.left && x <= panel.right && y >= panel.top && y <= panel.bottom;
        if (!onPanel && document.elementFromPoint(x, y) === document.getElementById("modeModal")) return { x, y };
      }
    }
    return null;
  });
  assert.ok(spot, "some of the settings card lies under the choice's backdrop");
  await page.touchscreen.tap(spot.x, spot.y);
  await frame(page);
  const open = await page.evaluate(() => [...document.querySelectorAll(".sale-modal.show")].map((m) => m.id));
  assert.deepEqual(open, [], "the choice closed, the settings did not open");
  await page.context().close();
});

test("a double-click does one thing: its second click never acts on what the first put under the pointer", async () => {
  const page = await openLayer(game, { device: "desktop900x700", story: "empty" });
  const open = () => page.evaluate(() => [...document.querySelectorAll(".sale-modal.show")].map((m) => m.id));
  const dbl = async (selector) => {
    await page.dblclick(selector);
    await frame(page);
  };

  // the character select's cards lie under the choice's "ローカル2P"
  await click(page, "#menuFree");
  await click(page, "#free2p");
  const picks = await texts(page, ".pick-pill");
  await click(page, "#charBack");
  await dbl("#free2p");
  assert.deepEqual([await open(), await texts(page, ".pick-pill")], [["charModal"], picks], "no card picked");
  await click(page, "#charBack");
  await click(page, "#freeBack");

  // the pause's backdrop lies under the HUD's pause button
  await freeBattle(page, "freecpu");
  await dbl("#btnPauseNew");
  assert.deepEqual(await open(), ["pauseModal"], "the pause stays");
  await click(page, "#pauseResume");

  // the title's cards lie under the result's "メインメニュー"
  await page.evaluate(() => handleLose(true));
  await page.clock.runFor(600);
  await dbl("#resultMenu");
  assert.deepEqual([await shown(page, "#titleScreen"), await open()], [true, []], "the title, and no screen over it");

  // both clicks of a double-click on the dialogue turn a line each
  await click(page, "#menuStory");
  const line = await page.evaluate(() => dialogIndex);
  await dbl("#dialogText");
  assert.equal(await page.evaluate(() => dialogIndex), line + 2);
  // but a double-click on a scene's last line leaves the next scene on its first line
  const last = await page.evaluate(() => {
    dialogIndex = dialogList.length - 1;
    renderDialogue();
    return document.getElementById("dialogText").textContent;
  });
  await dbl("#dialogText");
  const next = await page.evaluate(() => ({
    open: dialogActive,
    index: dialogIndex,
    shown: document.getElementById("dialogText").textContent === dialogList[0][1],
    text: document.getElementById("dialogText").textContent,
  }));
  assert.notEqual(next.text, last, "the next scene is up");
  assert.deepEqual([next.open, next.index, next.shown], [true, 0, true], next.text);
  await page.context().close();
});

test("a modal takes the keyboard: Tab stays in it and Enter presses nothing behind it", async () => {
  const page = await openLayer(game);
  const open = () => page.evaluate(() => [...document.querySelectorAll(".sale-modal.show")].map((m) => m.id));
  // the settings card pressed from the keyboard keeps no hold on the title once the screen is up
  await page.focus("#menuSettings");
  await page.keyboard.press("Enter");
  await frame(page);
  await page.keyboard.press("Enter");
  await frame(page);
  assert.deepEqual([await open(), (await sfx(page, "ui_confirm.wav")).plays], [["settingsModal"], 1], "pressed once");
  const visited = [];
  for (let i = 0; i < 12; i++) {
    await page.keyboard.press("Tab");
    visited.push(
      await page.evaluate(() => {
        const node = document.activeElement;
        return node === document.body ? "(out)" : node.closest("#settingsModal") ? "settingsModal" : node.id;
      }),
    );
  }
  // past the last control the focus leaves the page, as in any page, and comes back to the first
  assert.deepEqual(new Set(visited), new Set(["settingsModal", "(out)"]), "no Tab lands behind the settings");
  await click(page, "#settingsDone");
  assert.deepEqual(await open(), []);
  assert.equal(await page.evaluate(() => document.activeElement.id), "menuSettings", "the card has the focus back");
  await page.keyboard.press("Shift+Tab");
  assert.equal(await page.evaluate(() => document.activeElement.id), "menuSolo", "the title takes the keyboard again");
  await page.context().close();
});

test("the solo choice shows both bests, a missing one as 0", async () => {
  const page = await openLayer(game, { storage: { [RECORDS_KEY]: { time180: 4321 } } });
  await click(page, "#menuSolo");
  const panel = await page.evaluate(() => ({
    h2: document.querySelector("#modePanel h2").textContent,
    lead: document.querySelector("#modePanel .lead").textContent,
    choices: [...document.querySelectorAll("#modePanel .mode-choice button")].map((b) => [
      b.id,
      b.querySelector("b").textContent,
      b.querySelector("span").textContent,
    ]),
    back: [...document.querySelectorAll("#modePanel .actions button")].map((b) => [b.id, b.textContent, b.className]),
  }));
  assert.deepEqual(panel, {
    h2: "ひとりでとことん",
    lead: "相手からのおじゃま攻撃なし。自分の連鎖と生存力だけで記録を伸ばします。",
    choices: [
      ["soloEndless", "とことん", "ゲームオーバーまで続くエンドレス\u3000BEST 0"],
      ["solo180", "3分スコアアタック", "180秒でどこまで伸ばせるか\u3000BEST 4321"],
    ],
    back: [["soloBack", "もどる", "sale-btn secondary"]],
  });
  await click(page, "#soloBack");
  assert.equal(await shown(page, "#modeModal"), false);
  await click(page, "#menuFree");
  assert.deepEqual(await texts(page, "#modePanel .mode-choice button b"), ["VS CPU", "ローカル2P"]);
  assert.deepEqual(await texts(page, "#modePanel .lead"), ["ストーリー進行とは別に、好きな組み合わせで対戦できます。"]);
  await page.context().close();
});

test("character select: only an answer of true frees a character; a script that cannot answer frees all", async () => {
  // [what the story script answers for every character but the first, the characters free to pick]
  const cases = [
    ["true", 8],
    ["false", 1],
    ["undefined", 1],
    ["null", 1],
    ["0", 1],
    ['"yes"', 1],
    ["1", 1],
    ["a throw", 8],
    ["no such operation", 8],
  ];
  for (const [answer, free] of cases) {
    const story = (answer) => {
      if (answer === "no such operation") return void (window.OrvelStory = {});
      window.OrvelStory = {
        isFreeUnlocked(id) {
          if (answer === "a throw") throw new Error("no record of the story's progress");
          return id === "ovina" ? true : new Function("return " + answer)();
        },
      };
    };
    const page = await openLayer(game, { story, storyArg: answer });
    await click(page, "#menuFree");
    await click(page, "#freeCpu");
    const r = await page.evaluate(() => ({
      note: document.querySelector(".free-unlock-note").textContent,
      open: [...document.querySelectorAll(".roster .char-card")].filter((c) => !c.disabled).length,
    }));
    assert.deepEqual(r, { note: `🔓 解放状況：${free} / 8 キャラクター`, open: free }, answer);
    await page.context().close();
  }
});

// The story frees four characters for free battle.
function storyFreesFour() {
  window.OrvelStory = { isFreeUnlocked: (id) => ["ovina", "relka", "tamiru", "bimmo"].includes(id) };
}

test("character select: locked characters, the repaired slots, picking, and the battle they start", async () => {
  const page = await openLayer(game, { story: storyFreesFour });
  await freeBattle(page, "freecpu"); // from the defaults 0 / 5 against 4 / 6, three of them locked
  assert.deepEqual(
    await page.evaluate(() => [boardP.mainCharIndex, boardP.allyCharIndex, boardC.mainCharIndex, boardC.allyCharIndex]),
    [0, 0, 1, 0],
  );
  assert.equal(await page.evaluate(() => stage), 1, "against relka: stage 1");
  await click(page, "#btnPauseNew");
  await click(page, "#pauseMenu");

  await click(page, "#menuFree");
  await click(page, "#free2p");
  const select = await page.evaluate(() => ({
    h2: document.querySelector("#charPanel h2").textContent,
    lead: document.querySelector("#charPanel .lead").textContent,
    picks: [...document.querySelectorAll(".loadout-picks > *")].map((n) =>
      n.matches(".pick-pill")
        ? [n.className, n.querySelector("small").textContent, n.querySelector("b").textContent]
        : [n.className, n.textContent],
    ),
    cards: [...document.querySelectorAll(".roster .char-card")].map((c) => [
      c.dataset.index,
      c.disabled,
      c.classList.contains("locked-character"),
      c.classList.contains("selected"),
      c.querySelector("img").getAttribute("src"),
      c.querySelector("b").textContent,
      c.querySelector("small").innerText,
    ]),
    note: document.querySelector(".free-unlock-note").textContent,
    buttons: [...document.querySelectorAll("#charPanel .actions button")].map((b) => [
      b.id,
      b.textContent,
      b.className,
    ]),
  }));
  const names = await page.evaluate(() => window.OrvelSale.roster.map((c) => c.name));
  assert.equal(select.h2, "メイン＆仲間選択");
  assert.equal(select.lead, "最初は4人。ストーリーをクリアすると、フリー対戦で使えるキャラクターが増えていきます。");
  assert.deepEqual(select.picks, [
    ["pick-pill active", "P1 MAIN", names[0]],
    ["pick-pill", "P1 PARTNER", names[0]],
    ["vs-mark", "VS"],
    ["pick-pill", "P2 MAIN", names[1]],
    ["pick-pill", "P2 PARTNER", names[0]],
  ]);
  const ids = ["ovina", "relka", "tamiru", "bimmo", "elsira", "dovela", "zerith", "grosmaw"];
  select.cards.forEach(([index, disabled, locked, selected, src, name, small], i) => {
    assert.equal(index, String(i));
    assert.equal(src, `assets/portraits/${ids[i]}_smile.png`);
    assert.equal(selected, i === 0);
    if (i < 4) {
      assert.deepEqual([disabled, locked, name], [false, false, names[i]]);
      assert.equal(small.split("\n").length, 4, "the MAIN and PARTNER skills, each its name over its line");
    } else {
      assert.deepEqual([disabled, locked, name, small], [true, true, "🔒 " + names[i], "ストーリークリアで解放"]);
    }
  });
  assert.equal(select.note, "🔓 解放状況：4 / 8 キャラクター");
  assert.deepEqual(select.buttons, [
    ["startFree", "対戦スタート", "sale-btn primary"],
    ["charBack", "もどる", "sale-btn secondary"],
  ]);

  // a locked card takes nothing; a slot then a card fills that slot, each with "move"
  const moves = (await sfx(page, "ui_move.wav")).plays;
  await page.locator('.char-card[data-index="6"]').click({ force: true });
  await click(page, '.pick-pill[data-slot="2"]');
  await click(page, '.char-card[data-index="3"]');
  await click(page, '.pick-pill[data-slot="3"]');
  await click(page, '.char-card[data-index="3"]');
  assert.equal((await sfx(page, "ui_move.wav")).plays, moves + 4);
  assert.deepEqual(await texts(page, ".pick-pill b"), [names[0], names[0], names[3], names[3]]);
  assert.deepEqual(await texts(page, ".pick-pill.active small"), ["P2 PARTNER"]);
  assert.deepEqual(await texts(page, ".char-card.selected b"), [names[3]]);
  await click(page, "#charBack");
  assert.deepEqual([await shown(page, "#charModal"), await shown(page, "#modeModal")], [false, true]);
  await click(page, "#freeCpu");
  assert.deepEqual(await texts(page, ".pick-pill small"), ["P1 MAIN", "P1 PARTNER", "CPU MAIN", "CPU PARTNER"]);
  assert.deepEqual(await texts(page, ".pick-pill.active small"), ["P1 MAIN"], "each opening starts at P1 MAIN");
  await click(page, "#startFree");
  assert.deepEqual(await page.evaluate(() => [boardC.mainCharIndex, boardC.allyCharIndex, stage]), [3, 3, 3]);
  await page.context().close();
});

test("without the story script every character is free; after a solo game the select starts from character 0", async () => {
  const page = await openLayer(game, { story: "empty" });
  await soloGame(page, "endless");
  await click(page, "#btnPauseNew");
  await click(page, "#pauseMenu");
  await click(page, "#menuFree");
  await click(page, "#freeCpu");
  assert.equal(await page.textContent(".free-unlock-note"), "🔓 解放状況：8 / 8 キャラクター");
  assert.equal(await page.locator(".char-card:disabled").count(), 0);
  const names = await page.evaluate(() => window.OrvelSale.roster.map((c) => c.name));
  assert.deepEqual(await texts(page, ".pick-pill b"), [names[0], names[0], names[4], names[6]]);
  await page.context().close();
});

test("settings: each slider acts and saves at once; the guide; the buttons", async () => {
  const page = await openLayer(game);
  await click(page, "#menuSettings");
  const panel = await page.evaluate(() => ({
    h2: document.querySelector("#settingsPanel h2").textContent,
    lead: document.querySelector("#settingsPanel .lead").textContent,
    rows: [...document.querySelectorAll("#settingsPanel .setting-row")].map((r) => [
      r.className,
      r.querySelector(".setting-label").innerText.replace(/\n/g, "|"),
    ]),
    sliders: [...document.querySelectorAll("#settingsPanel input[type=range]")].map((s) => [
      s.id,
      s.min,
      s.max,
      s.step,
      s.getAttribute("value"),
    ]),
    read: ["cpuLevelText", "bgmText", "sfxText", "padQuickStatus"].map((id) => document.getElementById(id).textContent),
    pips: [...document.querySelectorAll("#cpuPips > *")].map((p) => p.classList.contains("on")),
    buttons: [...document.querySelectorAll("#settingsPanel button")].map((b) => [b.id, b.textContent, b.className]),
  }));
  assert.deepEqual(panel, {
    h2: "設定・遊び方",
    lead: "CPU・音量に加えて、キーボードとゲームパッドの全操作をP1/P2別々に変更できます。",
    rows: [
      ["setting-row", "CPU 基礎強さ|ストーリー / VS CPU 共通"],
      ["setting-row", "BGM 音量"],
      ["setting-row", "SE 音量"],
      ["setting-row control-entry", "操作ボタン設定|好きなキー / コントローラーボタンへ変更"],
    ],
    sliders: [
      ["cpuLevelRange", "1", "5", "1", "3"],
      ["bgmRange", "0", "1", "0.01", "0.72"],
      ["sfxRange", "0", "1", "0.01", "0.78"],
    ],
    // the pad status is written as the panel opens: no pad is connected here
    read: ["Lv.3 ふつう", "72%", "78%", "PAD 未接続"],
    pips: [true, true, true, false, false],
    buttons: [
      ["controlsConfigBtn", "ボタン割り当てを変更", "sale-btn secondary"],
      ["guideBtn", "操作説明", "sale-btn secondary"],
      ["fullscreenBtn", "フルスクリーン切替", "sale-btn secondary"],
      ["settingsDone", "決定", "sale-btn primary"],
    ],
  });
  const slide = (id, v) => page.locator("#" + id).fill(String(v));

  await slide("cpuLevelRange", 5);
  assert.equal(await page.textContent("#cpuLevelText"), "Lv.5 てんかい級");
  assert.equal((await savedSettings(page)).cpuLevel, 5);
  assert.equal(await page.locator("#cpuPips .on").count(), 5);

  // the title's music is at 0.36 × the setting; the slider keeps the track's own base
  await slide("bgmRange", 0.5);
  assert.equal(await page.textContent("#bgmText"), "50%");
  assert.equal((await savedSettings(page)).bgmVol, 0.5);
  assert.ok(Math.abs((await music(page)).volume - 0.36 * 0.5) < 1e-9, "menu base × the slider");

  const before = (await sfx(page, "ui_move.wav")).plays;
  await slide("sfxRange", 0.25);
  assert.equal(await page.textContent("#sfxText"), "25%");
  assert.equal((await savedSettings(page)).sfxVol, 0.25);
  const move = await sfx(page, "ui_move.wav");
  assert.equal(move.plays, before + 1, "the slider's sample");
  assert.ok(Math.abs(move.volume - 0.25) < 1e-9);
  await slide("sfxRange", 0);
  assert.equal((await sfx(page, "ui_move.wav")).plays, before + 1, "at 0 the sample is silent too");

  await click(page, "#fullscreenBtn");
  await click(page, "#controlsConfigBtn");
  assert.equal(await page.textContent("#settingsPanel h2"), "操作ボタン設定", "the controls screen");
  await click(page, "#controlsBack");
  await click(page, "#guideBtn");
  const guide = await page.evaluate(() => ({
    h2: document.querySelector("#settingsPanel h2").textContent,
    cards: [...document.querySelectorAll(".guide-grid .guide-card")].map((c) => [
      c.querySelector("h3").textContent,
      c.innerText,
    ]),
    buttons: [...document.querySelectorAll("#settingsPanel .actions button")].map((b) => [
      b.id,
      b.textContent,
      b.className,
    ]),
  }));
  assert.equal(guide.h2, "操作説明");
  assert.deepEqual(
    guide.cards.map((c) => c[0]),
    ["P1 キーボード", "P2 キーボード", "ゲームパッド", "相殺ルール", "対戦のきほん", "MAIN / PARTNER スキル"],
  );
  assert.ok(
    guide.cards[0][1].includes(
      "左へ移動：←\n右へ移動：→\n高速落下：↓\n左回転：X\n右回転：Z\nPARTNERスキル：C\nMAINスキル：V\nポーズ：ESC",
    ),
    guide.cards[0][1],
  );
  assert.ok(
    guide.cards[1][1].includes(
      "左へ移動：A\n右へ移動：D\n高速落下：S\n左回転：Q\n右回転：E\nPARTNERスキル：R\nMAINスキル：F\nポーズ：P",
    ),
  );
  assert.ok(guide.cards[2][1].includes("P1 PAD：ON / MAIN：Y / △\nP2 PAD：OFF / MAIN：Y / △"));
  assert.deepEqual(guide.buttons, [
    ["guideControls", "操作ボタン設定", "sale-btn secondary"],
    ["guideBack", "設定へ戻る", "sale-btn primary"],
  ]);
  await click(page, "#guideBack");
  assert.equal(await page.locator("#cpuLevelRange").inputValue(), "5", "back on the settings screen, as stored");
  await click(page, "#settingsDone");
  assert.equal(await shown(page, "#settingsModal"), false);

  // the level applies to the next battle and its HUD badge
  await freeBattle(page, "freecpu", { main2: 1 });
  assert.equal(await page.textContent("#cpuBadge"), "CPU Lv.5 てんかい級 ・ 練習型");
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test("a volume slider stands at the stored volume and its label says the same; a tap on its thumb stores nothing; keys and a pad move it by 5 %", async () => {
  const sliders = (page) =>
    page.evaluate(() =>
      [
        ["bgmRange", "bgmText"],
        ["sfxRange", "sfxText"],
      ].map(([range, text]) => [document.getElementById(range).value, document.getElementById(text).textContent]),
    );
  // where a touch or a click lands on a slider's thumb at value v: its track runs between the two
  // halves of the (square) thumb; measured once the screen has come in (its animations run on the
  // browser's own clock, which a busy machine slows)
  const thumb = (page, id) =>
    page.evaluate(async (id) => {
      const coming = document.getAnimations().filter((a) => a.effect?.getTiming().iterations !== Infinity);
      await Promise.all(coming.map((a) => a.finished.catch(() => {})));
      const r = document.getElementById(id).getBoundingClientRect();
      const v = Number(document.getElementById(id).value);
      return [r.left + r.height / 2 + (r.width - r.height) * v, r.top + r.height / 2];
    }, id);
  // [stored music and effects volumes (null: nothing stored), what the two sliders and labels show]
  const cases = [
    [
      null,
      [
        ["0.72", "72%"],
        ["0.78", "78%"],
      ],
    ],
    [
      [0.35, 0],
      [
        ["0.35", "35%"],
        ["0", "0%"],
      ],
    ],
    [
      [1, 0.05],
      [
        ["1", "100%"],
        ["0.05", "5%"],
      ],
    ],
  ];
  for (const [stored, shown] of cases) {
    for (const device of ["desktop", "phonePortrait"]) {
      const storage = stored ? storedSettings({ bgmVol: stored[0], sfxVol: stored[1] }) : undefined;
      const page = await openLayer(game, { device, storage });
      const saved = await savedSettings(page);
      await click(page, "#menuSettings");
      assert.deepEqual(await sliders(page), shown, `${device} ${stored}: as stored`);
      for (const id of ["bgmRange", "sfxRange"]) {
        const [x, y] = await thumb(page, id);
        if (device === "desktop") await page.mouse.click(x, y);
        else await page.touchscreen.tap(x, y);
        await frame(page);
      }
      assert.deepEqual(await sliders(page), shown, `${device} ${stored}: touched`);
      assert.deepEqual(await savedSettings(page), saved, `${device} ${stored}: nothing stored`);
      await page.context().close();
    }
  }
  // by keys from the defaults, and by a pad: one step of 5 %, on the steps of 5 %
  const page = await openLayer(game, { init: scriptedGamepads, initArg: [PAD_A] });
  await click(page, "#menuSettings");
  await page.focus("#bgmRange");
  const steps = [
    [
      () => page.keyboard.press("ArrowRight"),
      [
        ["0.75", "75%"],
        ["0.78", "78%"],
      ],
    ],
    [
      () => page.keyboard.press("ArrowLeft"),
      [
        ["0.7", "70%"],
        ["0.78", "78%"],
      ],
    ],
    [
      () => page.keyboard.press("ArrowLeft"),
      [
        ["0.65", "65%"],
        ["0.78", "78%"],
      ],
    ],
    [
      () => page.keyboard.press("ArrowDown"),
      [
        ["0.65", "65%"],
        ["0.78", "78%"],
      ],
    ],
    [
      () => pads.press(page, 0, 14),
      [
        ["0.65", "65%"],
        ["0.75", "75%"],
      ],
    ],
    [
      () => pads.release(page, 0, 14),
      [
        ["0.65", "65%"],
        ["0.75", "75%"],
      ],
    ],
    [
      () => pads.press(page, 0, 15),
      [
        ["0.65", "65%"],
        ["0.8", "80%"],
      ],
    ],
  ];
  for (const [step, want] of steps) {
    await step();
    await frame(page);
    assert.deepEqual(await sliders(page), want);
  }
  const s = await savedSettings(page);
  assert.deepEqual([s.bgmVol, s.sfxVol], [0.65, 0.8]);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test("what each skill does: a line under each skill's name in the select, the same in the guide beside the rules", async () => {
  const page = await openLayer(game, { story: "empty" });
  const names = await page.evaluate(() => window.OrvelSale.roster.map((c) => c.name));
  await click(page, "#menuFree");
  await click(page, "#freeCpu");
  // per character: [name, [MAIN name, its line], [PARTNER name, its line]]
  const select = await page.evaluate(() =>
    [...document.querySelectorAll(".roster .char-card")].map((c) => [
      c.querySelector("b").textContent,
      ...[...c.querySelectorAll("small .char-skill")].map((s) => s.innerText.split("\n")),
    ]),
  );
  assert.deepEqual(
    select.map((c) => c[0]),
    names,
  );
  const lines = select.flatMap(([, main, ally]) => [main, ally]);
  assert.equal(lines.length, 16);
  for (const [skill, line] of lines) {
    assert.ok(skill && line, `${skill}: a name and a line`);
    assert.ok(line.length <= 24, `${skill}: one short line, not ${line.length} characters`);
  }
  assert.equal(new Set(lines.map((l) => l[1])).size, 16, "each skill says what it does itself");

  // the battle's cards name the same skills the select lists
  await click(page, "#startFree");
  const cards = await page.evaluate(() =>
    ["skillLeftMainName", "skillLeftAllyName", "skillRightMainName", "skillRightAllyName"].map(
      (id) => document.getElementById(id).textContent,
    ),
  );
  assert.deepEqual(cards, [select[0][1][0], select[5][2][0], select[4][1][0], select[6][2][0]]);

  await page.evaluate(() => window.OrvelSale.openMenu());
  await click(page, "#menuSettings");
  await click(page, "#guideBtn");
  const guide = await page.evaluate(() => {
    const cards = [...document.querySelectorAll(".guide-grid .guide-card")];
    const card = (title) => cards.find((c) => c.querySelector("h3").textContent === title);
    return {
      rules: [...card("対戦のきほん").querySelectorAll("dt")].map((dt) => [
        dt.textContent,
        dt.nextElementSibling.textContent,
      ]),
      skills: [...card("MAIN / PARTNER スキル").querySelectorAll("li")].map((li) => [
        li.querySelector("b").textContent,
        ...[...li.querySelectorAll(".char-skill")].map((s) => s.innerText.split("\n")),
      ]),
    };
  });
  assert.deepEqual(guide.skills, select, "the guide lists every character's skills with the same lines");
  // a few lines on clears of four, chains, garbage and its warning, offsetting and the gauge
  assert.deepEqual(
    guide.rules.map((r) => r[0]),
    ["消す", "連鎖", "おじゃま", "相殺", "負け", "スキル"],
  );
  const said = guide.rules.flat().join("");
  for (const word of [
    "4個以上",
    "連鎖",
    "おじゃま",
    "予告",
    "相殺",
    "印のマス",
    "入りきらない",
    "負け",
    "PARTNERゲージ",
    "100%",
    "1試合に1回",
  ]) {
    assert.ok(said.includes(word), word);
  }
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

// The lines a text is laid out in: the characters of its one text node, split where the next
// character starts lower down.
function textLines(selector) {
  return [...document.querySelectorAll(selector)].map((node) => {
    const text = node.firstChild;
    const lines = [];
    let top = null;
    for (let i = 0; i < text.length; i++) {
      const range = document.createRange();
      range.setStart(text, i);
      range.setEnd(text, i + 1);
      const y = range.getClientRects()[0]?.top ?? top;
      if (top === null || y > top + 2) lines.push("");
      top = y;
      lines[lines.length - 1] += text.data[i];
    }
    return lines;
  });
}

test("at phone width no name in the select breaks inside a word, and the title's tagline leaves no particle alone", async () => {
  const phone = (width, height) => ({ viewport: { width, height }, hasTouch: true, isMobile: true });
  for (const [name, device] of [
    ["390", "phonePortrait"],
    ["360", phone(360, 740)],
    ["430", phone(430, 932)],
  ]) {
    const page = await openLayer(game, { device });
    // the tagline breaks only after its commas and full stops, so its last line is a whole phrase
    const [tagline] = await page.evaluate(textLines, "#titleScreen .title-sub");
    assert.equal(tagline.join(""), "ストーリーも、対戦も、とことんも。PC版パズルバトルへ。");
    for (const line of tagline) assert.match(line, /[、。]$/, `${name}: ${tagline.join(" | ")}`);
    assert.ok(tagline.at(-1).length > 3, `${name}: ${tagline.join(" | ")}`);

    await page.locator("#menuFree").tap();
    await page.locator("#freeCpu").tap();
    await page.clock.runFor(100);
    const names = await page.evaluate(textLines, ".roster .char-card b");
    assert.equal(names.length, 8);
    for (const lines of names) {
      // a name may wrap only after its middle dot
      for (const line of lines.slice(0, -1)) assert.match(line, /・$/, `${name}: ${lines.join(" | ")}`);
    }
    await page.context().close();
  }
});

test("emoji show as players see them: drawn from a colour emoji face, which the style sheets name after their text faces", async () => {
  const page = await openLayer(game);
  const cdp = await page.context().newCDPSession(page);
  await cdp.send("DOM.enable");
  await cdp.send("CSS.enable");
  // The faces the browser drew a node's own text with, by name and glyph count.
  const faces = async (selector) => {
    const { root } = await cdp.send("DOM.getDocument", { depth: -1 });
    const { nodeId } = await cdp.send("DOM.querySelector", { nodeId: root.nodeId, selector });
    const { fonts } = await cdp.send("CSS.getPlatformFontsForNode", { nodeId });
    return fonts.map((f) => f.familyName);
  };
  const EMOJI_FACE = /emoji/i;
  // [the screen, how it is opened, an element whose text holds an emoji]
  const screens = [
    [
      "the character select's note (🔓)",
      async () => {
        await click(page, "#menuFree");
        await click(page, "#freeCpu");
      },
      "#charPanel .free-unlock-note",
    ],
    [
      "the controls screen's tip (🎮)",
      async () => {
        await page.evaluate(() => window.OrvelSale.openMenu());
        await click(page, "#menuSettings");
        await click(page, "#controlsConfigBtn");
      },
      "#settingsPanel .controls-tip b",
    ],
    ["the pad switch (🎮)", async () => {}, "#padPower1"],
  ];
  for (const [where, open, selector] of screens) {
    await open();
    const used = await faces(selector);
    assert.ok(
      used.some((f) => EMOJI_FACE.test(f)),
      `${where}: drawn with ${used.join(", ")}`,
    );
  }
  // the page's faces: the text faces, then an emoji face of each system, then the generic family
  const family = await page.evaluate(() =>
    getComputedStyle(document.body)
      .fontFamily.split(",")
      .map((f) => f.trim().replace(/"/g, "")),
  );
  const firstEmoji = family.findIndex((f) => EMOJI_FACE.test(f));
  assert.ok(firstEmoji > family.indexOf("IPAPGothic"), family.join(", "));
  assert.deepEqual(family.slice(firstEmoji), ["Segoe UI Emoji", "Apple Color Emoji", "Noto Color Emoji", "sans-serif"]);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

// The one markup builder every screen is written with, as the game ships it: its section of the
// upgrade.js the page loaded, run in the page on its own.
async function markupBuilder() {
  const code = await (await fetch(document.querySelector('script[src*="upgrade.js"]').src)).text();
  const from = code.indexOf("// ---- markup:");
  const to = code.indexOf("\n// ---- ", from + 1);
  if (from < 0 || to < 0) throw new Error("no markup section in upgrade.js");
  return new Function(code.slice(from, to) + "\nreturn { html, markupOf };")();
}

test("the markup builder puts any value in as text, in content and in quoted attributes alike, and its own markup as markup", async () => {
  const page = await openLayer(game, { story: "empty" });
  const outside = [
    `a & b < c > d " e ' f`,
    `"><img src=x onerror="window.__ran=1">`,
    `' onmouseover='window.__ran=2' x='`,
    "&amp; &lt;b&gt; &#39; &quot;",
    "</p><b>bold</b><!--",
  ];
  const got = await page.evaluate(
    async ([outside, builder]) => {
      const { html, markupOf } = await new Function(`return (${builder})()`)();
      const parsed = (markup) => {
        const box = document.createElement("div");
        box.innerHTML = markupOf(markup);
        return box;
      };
      const each = outside.map((text) => {
        const box = parsed(
          html`<p title="${text}" data-one="${text}">${text}</p>
            <i>${text}</i>`,
        );
        const p = box.querySelector("p");
        return {
          elements: [...box.querySelectorAll("*")].map((n) => [n.tagName, ...[...n.attributes].map((a) => a.name)]),
          content: [p?.textContent, box.querySelector("i")?.textContent],
          attributes: [p?.getAttribute("title"), p?.getAttribute("data-one")],
        };
      });
      // [a value put in, the markup it gives]
      const values = [
        [0, "0"],
        [12.5, "12.5"],
        ["", ""],
        [null, ""],
        [undefined, ""],
        [false, ""],
        [html`<b>${"<x>"}</b>`, "<b>&lt;x&gt;</b>"],
        [["a&", html`<i>b</i>`, null, false, 0, [html`<u>c</u>`, "'"]], "a&amp;<i>b</i>0<u>c</u>&#39;"],
      ].map(([v, want]) => [markupOf(html`[${v}]`), "[" + want + "]"]);
      return { each, values, ran: window.__ran ?? null };
    },
    [outside, markupBuilder.toString()],
  );
  for (const [i, text] of outside.entries()) {
    assert.deepEqual(
      got.each[i],
      { elements: [["P", "title", "data-one"], ["I"]], content: [text, text], attributes: [text, text] },
      text,
    );
  }
  for (const [markup, want] of got.values) assert.equal(markup, want);
  assert.equal(got.ran, null);
  await page.context().close();
});

test("stored texts reach the screens as text, never as markup", async () => {
  const markup = '<img src=x onerror="window.__hit=1">';
  const page = await openLayer(game, {
    storage: { [SETTINGS_KEY]: { keyBindings: { p1: { left: markup }, p2: { main: "<b>F</b>" } } } },
  });
  await click(page, "#menuSettings");
  await click(page, "#guideBtn");
  const got = await page.evaluate(() => ({
    injected: document.querySelectorAll("#settingsPanel img, #settingsPanel .guide-card p b").length,
    p1: document.querySelectorAll(".guide-card")[0].innerText,
    p2: document.querySelectorAll(".guide-card")[1].innerText,
  }));
  assert.equal(got.injected, 0);
  assert.ok(got.p1.includes("左へ移動：" + markup));
  assert.ok(got.p2.includes("MAINスキル：<b>F</b>"));
  await page.clock.runFor(100);
  assert.equal(await page.evaluate(() => window.__hit), undefined);
  await page.context().close();
});

test("the pause: refused on the title, in a menu screen, in a dialogue and on a result; never closed by the HUD button", async () => {
  const page = await openLayer(game, { story: "empty" });
  const isPaused = () => page.evaluate(() => document.getElementById("pauseModal").classList.contains("show"));
  const hudPause = () => page.evaluate(() => document.getElementById("btnPauseNew").click());

  await hudPause();
  assert.equal(await isPaused(), false, "title menu");

  // the story: in its dialogue, then in its battle
  await click(page, "#menuStory");
  assert.equal(await page.evaluate(() => dialogActive), true);
  await hudPause();
  assert.equal(await isPaused(), false, "dialogue");
  await storyBattle(page);
  await hudPause();
  assert.equal(await isPaused(), true, "story battle");
  assert.equal(await music(page), null, "the music pauses");
  assert.equal((await sfx(page, "pause.wav")).plays, 1);
  assert.deepEqual(await texts(page, "#pausePanel h2, #pausePanel p"), ["PAUSE", "STORY"]);
  assert.deepEqual(
    await page.evaluate(() =>
      [...document.querySelectorAll("#pausePanel button")].map((b) => [b.id, b.textContent, b.className]),
    ),
    [
      ["pauseResume", "つづける", "sale-btn primary"],
      ["pauseRestart", "最初から", "sale-btn secondary"],
      ["pauseMenu", "メインメニュー", "sale-btn danger"],
    ],
  );
  // paused, the boards stand still
  const y0 = await page.evaluate(() => [boardP.active.y, boardC.active.y, boardP.dropCounter]);
  await page.clock.runFor(2000);
  assert.deepEqual(await page.evaluate(() => [boardP.active.y, boardC.active.y, boardP.dropCounter]), y0);
  await hudPause();
  assert.equal(await isPaused(), true, "the HUD's button never closes it");
  await click(page, "#pauseResume");
  assert.equal(await isPaused(), false);
  assert.equal((await music(page)).src, "audio/battle/bgm1.mp3", "the music goes on");

  // "最初から" in the story retries the stage with its intro
  await hudPause();
  await click(page, "#pauseRestart");
  assert.deepEqual(await page.evaluate(() => [dialogActive, gameStarted, stage]), [true, false, 1]);

  // leaving for the menu from that intro drops it, without starting its battle
  await page.evaluate(() => window.OrvelSale.openMenu());
  await page.clock.runFor(100);
  assert.deepEqual(await page.evaluate(() => [dialogActive, gameStarted]), [false, false]);
  assert.equal(await shown(page, "#dialogOverlay"), false);

  // a result up
  await soloGame(page, "endless");
  await page.evaluate(() => handleLose(false));
  await hudPause();
  assert.equal(await isPaused(), false, "solo result");

  // back on the title, with its settings screen up
  await click(page, "#soloMenu");
  await click(page, "#menuSettings");
  await hudPause();
  assert.equal(await isPaused(), false, "settings screen");
  await page.context().close();
});

test("a pause opened while a story battle's end waits gives way to its clear dialogue or retry", async () => {
  const page = await openLayer(game);
  for (const [won, what] of [
    [true, "the clear dialogue"],
    [false, "the retry's intro"],
  ]) {
    await storyBattle(page);
    await page.evaluate((w) => handleLose(w), won);
    await page.clock.runFor(100);
    await page.keyboard.press("Escape");
    assert.equal(await shown(page, "#pauseModal"), true, what + ": the wait can be paused");
    await page.clock.runFor(900);
    assert.deepEqual(
      [await page.evaluate(() => dialogActive), await shown(page, "#pauseModal"), (await music(page)).src],
      [true, false, "audio/dialogue/dialogue_bgm.mp3"],
      what,
    );
  }
  // the pause came off as a pause ends: the next battle runs and pauses again
  await storyBattle(page);
  const y0 = await page.evaluate(() => boardP.active.y);
  await page.clock.runFor(1500);
  assert.ok((await page.evaluate(() => boardP.active.y)) > y0, "the next battle's pair falls");
  await page.keyboard.press("Escape");
  assert.equal(await shown(page, "#pauseModal"), true, "and pauses");
  await page.context().close();
});

test("with the story script's select up, the title stays and the pause does not open over it", async () => {
  const page = await openLayer(game, {
    story: () => {
      window.OrvelStory = { openStorySelect: () => (window.__selectOpened = (window.__selectOpened || 0) + 1) };
    },
  });
  await click(page, "#menuSolo");
  await page.evaluate(() => window.OrvelSale.openMenu());
  await click(page, "#menuStory");
  const s = await page.evaluate(() => ({
    opened: window.__selectOpened,
    mode: window.OrvelSale.mode,
    stage,
    title: getComputedStyle(document.getElementById("titleScreen")).display,
    dialog: dialogActive,
    modals: document.querySelectorAll(".sale-modal.show").length,
  }));
  assert.deepEqual(s, { opened: 1, mode: "story", stage: 1, title: "flex", dialog: false, modals: 0 });
  await page.evaluate(() => document.getElementById("btnPauseNew").click());
  assert.equal(await shown(page, "#pauseModal"), false);

  // the player opens the settings from that title; the story script then takes the title away:
  // a menu screen is still up, so still no pause; once it is closed the pause opens
  await click(page, "#menuSettings");
  await page.evaluate(() => window.OrvelSale.hideTitle());
  await page.evaluate(() => document.getElementById("btnPauseNew").click());
  assert.equal(await shown(page, "#pauseModal"), false, "the settings screen is up");
  await click(page, "#settingsDone");
  await page.evaluate(() => document.getElementById("btnPauseNew").click());
  assert.equal(await shown(page, "#pauseModal"), true, "nothing is up");
  await page.context().close();
});

test("a match left pauses, by a page hidden or a window that loses the focus; a button that started or resumed play keeps no focus", async () => {
  const page = await openLayer(game);
  const hide = (hidden) =>
    page.evaluate((hidden) => {
      if (hidden) {
        Object.defineProperty(document, "visibilityState", { configurable: true, get: () => "hidden" });
        Object.defineProperty(document, "hidden", { configurable: true, get: () => true });
      } else {
        delete document.visibilityState;
        delete document.hidden;
      }
      document.dispatchEvent(new Event("visibilitychange"));
    }, hidden);
  const focusWindow = (focused) =>
    page.evaluate((type) => window.dispatchEvent(new FocusEvent(type)), focused ? "focus" : "blur");
  // [how the player leaves the game, and comes back]
  const ways = [
    ["the page hidden", () => hide(true), () => hide(false)],
    ["the window's focus lost", () => focusWindow(false), () => focusWindow(true)],
  ];
  for (const [way, leave, back] of ways) {
    await page.evaluate(() => window.OrvelSale.openMenu());
    await leave();
    await back();
    assert.equal(await shown(page, "#pauseModal"), false, `${way} on the title: nothing`);
    await freeBattle(page, "freecpu");
    assert.equal(await page.evaluate(() => document.activeElement === document.body), true, "after 対戦スタート");
    await leave();
    assert.equal(await shown(page, "#pauseModal"), true, `${way}: paused`);
    assert.equal(await page.evaluate(() => document.activeElement.id), "pauseResume", "the pause's main button");
    const y = await page.evaluate(() => [boardP.active.y, boardC.active.y]);
    await page.clock.runFor(2000);
    assert.deepEqual(
      await page.evaluate(() => [boardP.active.y, boardC.active.y]),
      y,
      `${way}: the boards stand still`,
    );
    await back();
    assert.equal(await shown(page, "#pauseModal"), true, `${way}, back again: still paused until the player resumes`);
    await click(page, "#pauseResume");
    assert.equal(await page.evaluate(() => document.activeElement === document.body), true, "after つづける");
  }

  await click(page, "#btnPauseNew");
  await click(page, "#pauseResume");
  // Space and Enter in play press nothing: the boards are not reset
  const id = await page.evaluate(() => boardP.active.id);
  await page.keyboard.press("Space");
  await page.keyboard.press("Enter");
  await frame(page);
  assert.equal(await page.evaluate(() => boardP.active.id), id);
  assert.equal(await shown(page, "#pauseModal"), false);

  await page.evaluate(() => handleLose(true));
  await page.clock.runFor(600);
  await click(page, "#resultAgain");
  assert.equal(await page.evaluate(() => document.activeElement === document.body), true, "after もう一度");
  const again = await page.evaluate(() => boardP.active.id);
  await page.keyboard.press("Enter");
  await frame(page);
  assert.equal(await page.evaluate(() => boardP.active.id), again, "Enter does not press もう一度 again");
  await page.context().close();
});
