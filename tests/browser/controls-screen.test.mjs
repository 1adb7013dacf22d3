// The controls screen as a player meets it (title menu → settings → 操作ボタン設定): its texts,
// lists and status, rebinding keys and pad inputs by capture, conflict marks, the pad switches,
// choices and resets; a capture that ends with its screen; outside texts shown as text.
/* global OrvelSale, boardP, boardC */
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startGame } from "../../drive/game.mjs";
import { openLayer } from "../../drive/layer.mjs";
import { scriptedGamepads, pads, PAD_A, PAD_B } from "../../drive/gamepads.mjs";
import { SETTINGS_KEY, storedSettings, savedSettings } from "../../drive/settings.mjs";

const ACTIONS = ["left", "right", "down", "rotL", "rotR", "ally", "main", "pause"];
const LABELS = ["左へ移動", "右へ移動", "高速落下", "左回転", "右回転", "PARTNERスキル", "MAINスキル", "ポーズ"];

let game;
before(async () => {
  game = await startGame();
});
after(() => game?.close());

// The game opened on the title menu, with scripted pads present from the start.
async function openGame({ settings, padIds = [], device, story } = {}) {
  return openLayer(game, {
    story,
    storage: settings ? storedSettings(settings) : undefined,
    init: scriptedGamepads,
    initArg: padIds,
    device,
  });
}

// Title menu → settings → the controls screen, by clicks; a frame runs so the status is written.
async function openControls(page) {
  await page.click("#menuSettings");
  await page.click("#controlsConfigBtn");
  await page.clock.runFor(50);
}

const bindButton = (kind, player, action) =>
  `#settingsPanel .bind-${kind}[data-player="${player}"][data-action="${action}"]`;

// What the screen shows: the bind rows of both players, the lists, the status texts.
function screen(page) {
  return page.evaluate(() => {
    const text = (id) => document.getElementById(id)?.textContent ?? null;
    const cls = (id) => [...(document.getElementById(id)?.classList ?? [])].sort();
    const rows = {};
    for (const section of document.querySelectorAll("#settingsPanel .controls-player")) {
      rows[section.dataset.player] = [...section.querySelectorAll(".bind-row")].map((row) => ({
        label: row.querySelector(".bind-label").textContent,
        key: row.querySelector(".bind-key b").textContent,
        pad: row.querySelector(".bind-pad b").textContent,
      }));
    }
    const options = (id) => {
      const select = document.getElementById(id);
      return select ? { value: select.value, options: [...select.options].map((o) => [o.value, o.text]) } : null;
    };
    return {
      rows,
      select1: options("padSelect1"),
      select2: options("padSelect2"),
      status: [text("padStatus1"), text("padStatus2")],
      monitor: [text("padMonitor1"), text("padMonitor2")],
      power: [text("padPower1"), text("padPower2")],
      powerClass: [cls("padPower1"), cls("padPower2")],
      pressed: [1, 2].map((n) => document.getElementById("padPower" + n)?.getAttribute("aria-pressed")),
      help: text("captureHelp"),
      warning: cls("controlsWarning").includes("show"),
      conflicts: [...document.querySelectorAll("#settingsPanel .bind-btn.conflict")].map(
        (b) => `${b.dataset.player}:${b.dataset.action}:${b.classList.contains("bind-key") ? "key" : "pad"}`,
      ),
      capturing: [...document.querySelectorAll("#settingsPanel .bind-btn.capturing")].map(
        (b) => `${b.dataset.player}:${b.dataset.action}`,
      ),
      modalShown: document.getElementById("settingsModal").classList.contains("show"),
    };
  });
}

// Both falling pairs held in column 2, row 3, so that only the players' inputs move them.
const holdBothPairs = (page) =>
  page.evaluate(() => {
    for (const b of [boardP, boardC]) {
      b.fallSpeed = 1000;
      Object.assign(b.active, { x: 2, y: 3, rot: 0 });
    }
  });
const pairColumns = (page) => page.evaluate(() => [boardP.active.x, boardC.active.x]);

test("the screen: texts, one row per action and player with its labels, pad lists and status", async () => {
  const page = await openGame({
    settings: {
      padEnabledP2: true,
      padP1: "3",
      keyBindings: { p1: { main: "Numpad5", pause: "IntlYen" } },
      padBindings: { p1: { ally: { type: "axis", index: 3, dir: -1 }, main: { type: "button", index: 20 } } },
    },
    padIds: [PAD_A, PAD_B],
  });
  await openControls(page);
  const texts = await page.evaluate(() => {
    const panel = document.querySelector("#settingsPanel .controls-screen");
    return {
      title: panel.querySelector("h2").textContent,
      lead: panel.querySelector(".lead").textContent,
      tip: [...panel.querySelector(".controls-tip").children].map((n) => [n.tagName, n.textContent]),
      heads: [...panel.querySelectorAll(".controls-player h3")].map((h) => h.textContent),
      buttons: [...panel.querySelectorAll(".actions button, .pad-tools .pad-reset")].map((b) => b.textContent),
      warning: document.getElementById("controlsWarning").textContent,
    };
  });
  assert.deepEqual(texts, {
    title: "操作ボタン設定",
    lead: "変更したい枠を押して、次に使いたいキー / コントローラー入力を押してください。設定は自動保存されます。",
    tip: [
      ["B", "🎮 PAD ON/OFFでプレイヤーごとに使用を分離できます。"],
      ["SPAN", "PADが1台だけ：P1で使うなら「P1 ON / P2 OFF」、P2で使うなら「P1 OFF / P2 ON」。"],
      [
        "SPAN",
        "PADが2台：両方ONにするとP1とP2へ必ず別々のコントローラーを割り当てます。同じPADが2人を同時に動かすことはありません。",
      ],
    ],
    heads: ["PLAYER 1メインプレイヤー", "PLAYER 2LOCAL 2P の2P側"],
    buttons: ["初期化", "初期化", "両方を初期設定へ戻す", "設定へ戻る", "決定"],
    warning: "⚠ 同じ入力が複数の操作に割り当てられています。赤い枠を確認してください。",
  });
  const s = await screen(page);
  assert.deepEqual(s.rows.p1, [
    { label: LABELS[0], key: "←", pad: "十字 ← / 左STICK ←" },
    { label: LABELS[1], key: "→", pad: "十字 → / 左STICK →" },
    { label: LABELS[2], key: "↓", pad: "十字 ↓ / 左STICK ↓" },
    { label: LABELS[3], key: "X", pad: "B / ○" },
    { label: LABELS[4], key: "Z", pad: "A / ×" },
    { label: LABELS[5], key: "C", pad: "AXIS 3 −" },
    { label: LABELS[6], key: "NUM 5", pad: "BUTTON 20" },
    { label: LABELS[7], key: "IntlYen", pad: "START / OPTIONS" },
  ]);
  assert.deepEqual(
    s.rows.p2.map((r) => [r.label, r.key]),
    LABELS.map((l, i) => [l, ["A", "D", "S", "Q", "E", "R", "F", "P"][i]]),
  );
  const auto1 = "自動：P1用（空いているPAD）";
  const auto2 = "自動：P2用（P1と別のPAD）";
  assert.deepEqual(s.select1, {
    value: "3",
    options: [
      ["auto1", auto1],
      ["0", "1：" + PAD_A],
      ["1", "2：" + PAD_B],
      ["3", "4：未接続"],
    ],
  });
  assert.deepEqual(s.select2, {
    value: "auto2",
    options: [
      ["auto2", auto2],
      ["0", "1：" + PAD_A],
      ["1", "2：" + PAD_B],
    ],
  });
  assert.deepEqual(
    [s.status, s.monitor, s.power, s.powerClass, s.pressed],
    [
      ["PAD ON：1番 " + PAD_A, "PAD ON：2番 " + PAD_B],
      ["入力待ち…", "入力待ち…"],
      ["🎮 PAD ON", "🎮 PAD ON"],
      [
        ["on", "pad-power"],
        ["on", "pad-power"],
      ],
      ["true", "true"],
    ],
  );
  assert.deepEqual([s.help, s.warning, s.conflicts], ["変更するボタンを選んでください。", false, []]);
  assert.deepEqual(page.errors, []);
});

test("every key and pad input reads by its label on the screen", async () => {
  const axis = (index, dir) => ({ type: "axis", index, dir });
  const button = (index) => ({ type: "button", index });
  // [key code, its label; pad binding, its label], two players' sixteen rows to a screen
  const screens = [
    [
      ["ArrowUp", "↑", button(0), "A / ×"],
      ["Space", "SPACE", button(1), "B / ○"],
      ["Enter", "ENTER", button(2), "X / □"],
      ["Tab", "TAB", button(3), "Y / △"],
      ["Backspace", "BACKSPACE", button(4), "LB / L1"],
      ["ShiftLeft", "L SHIFT", button(5), "RB / R1"],
      ["ShiftRight", "R SHIFT", button(6), "LT / L2"],
      ["ControlLeft", "L CTRL", button(7), "RT / R2"],
      ["ControlRight", "R CTRL", button(8), "BACK / SHARE"],
      ["AltLeft", "L ALT", button(9), "START / OPTIONS"],
      ["AltRight", "R ALT", button(10), "L STICK"],
      ["Escape", "ESC", button(11), "R STICK"],
      ["ArrowLeft", "←", button(12), "十字 ↑"],
      ["ArrowRight", "→", button(13), "十字 ↓"],
      ["ArrowDown", "↓", button(14), "十字 ←"],
      ["KeyQ", "Q", button(15), "十字 →"],
    ],
    [
      ["Digit7", "7", button(16), "HOME"],
      ["Numpad5", "NUM 5", button(17), "BUTTON 17"],
      ["NumpadAdd", "NUM ADD", axis(0, -1), "左STICK ←"],
      ["IntlYen", "IntlYen", axis(0, 1), "左STICK →"],
      ["F5", "F5", axis(1, -1), "左STICK ↑"],
      ["KeyAB", "AB", axis(1, 1), "左STICK ↓"],
      ["Digit10", "10", axis(5, -1), "AXIS 5 −"],
      ["Semicolon", "Semicolon", axis(5, 1), "AXIS 5 ＋"],
      ["Slash", "Slash", { type: "axis", index: 6 }, "AXIS 6 ＋"],
      ["Minus", "Minus", { any: [button(14), axis(2, -1)] }, "十字 ← / AXIS 2 −"],
    ],
  ];
  for (const rows of screens) {
    // row i is P1's action i, then P2's
    const place = (i) => [i < 8 ? "p1" : "p2", ACTIONS[i % 8]];
    const stored = { keyBindings: { p1: {}, p2: {} }, padBindings: { p1: {}, p2: {} } };
    rows.forEach(([code, , pad], i) => {
      const [player, action] = place(i);
      stored.keyBindings[player][action] = code;
      stored.padBindings[player][action] = pad;
    });
    const page = await openGame({ settings: stored });
    await openControls(page);
    const shown = (await screen(page)).rows;
    assert.deepEqual(
      rows.map(([code], i) => [code, shown[place(i)[0]][i % 8].key, shown[place(i)[0]][i % 8].pad]),
      rows.map(([code, key, , pad]) => [code, key, pad]),
    );
    // and each button says which it is, in its small tag
    const tags = await page.evaluate(() =>
      [...document.querySelectorAll("#settingsPanel .bind-btn")].map(
        (b) => `${b.classList.contains("bind-key") ? "key" : "pad"} ${b.querySelector("small").textContent}`,
      ),
    );
    assert.deepEqual([...new Set(tags)], ["key KEY", "pad PAD"]);
    assert.equal(tags.length, 32);
    await page.context().close();
  }
});

test("status texts follow pads coming and going, pad use and the input, also on the settings screen", async () => {
  const page = await openGame({ settings: { padEnabledP2: true } });
  await page.click("#menuSettings");
  await page.clock.runFor(50);
  const quick = () =>
    page.evaluate(() => {
      const q = document.getElementById("padQuickStatus");
      return [q.textContent, q.classList.contains("ok")];
    });
  assert.deepEqual(await quick(), ["PAD 未接続", false]);
  await pads.connect(page, PAD_A);
  await page.clock.runFor(50);
  assert.deepEqual(await quick(), ["PAD 1台｜P1 ON / P2 ON", true]);

  await page.click("#controlsConfigBtn");
  await page.clock.runFor(50);
  let s = await screen(page);
  assert.deepEqual(
    [s.status, s.monitor],
    [
      ["PAD ON：1番 " + PAD_A, "PAD ON：別PAD待ち"],
      ["入力：接続：" + PAD_A, "コントローラー未接続"],
    ],
  );
  await pads.press(page, 0, 2);
  await page.clock.runFor(50);
  assert.deepEqual((await screen(page)).monitor[0], "入力：GAME入力OK：PARTNERスキル");
  await pads.release(page, 0, 2);

  await pads.connect(page, ""); // a pad without an id
  await page.clock.runFor(50);
  s = await screen(page);
  assert.deepEqual(s.status, ["PAD ON：1番 " + PAD_A, "PAD ON：2番 Gamepad 2"]);
  // each player's monitor shows that player's own pad
  const before = s.monitor[0];
  await pads.press(page, 1, 3);
  await page.clock.runFor(50);
  assert.deepEqual((await screen(page)).monitor, [before, "入力：GAME入力OK：MAINスキル"]);
  await pads.release(page, 1, 3);
  assert.deepEqual(s.select1.options.slice(1), [
    ["0", "1：" + PAD_A],
    ["1", "2：Gamepad 2"],
  ]);

  await page.click("#padPower2");
  await page.clock.runFor(50);
  s = await screen(page);
  assert.deepEqual(
    [s.status[1], s.monitor[1], s.power[1], s.powerClass[1], s.pressed[1]],
    ["PAD OFF（キーボードのみ）", "ゲームパッド入力は無効です", "⌨ PAD OFF", ["off", "pad-power"], "false"],
  );
  assert.equal((await savedSettings(page)).padEnabledP2, false);

  // P1's remembered pad goes; P1 takes the free one
  await pads.disconnect(page, 0);
  await page.clock.runFor(50);
  s = await screen(page);
  assert.deepEqual(
    [s.status[0], s.monitor[0], s.select1.options.slice(1)],
    ["PAD ON：2番 Gamepad 2", "入力待ち…", [["1", "2：Gamepad 2"]]],
    "the monitor no longer names the pad that left",
  );
  await pads.connect(page, PAD_A);
  await pads.disconnect(page, 0);
  await page.clock.runFor(50);
  assert.deepEqual((await screen(page)).monitor[0], "入力待ち…", "nor a pad that came and went");
  await pads.disconnect(page, 1);
  await page.clock.runFor(50);
  s = await screen(page);
  assert.deepEqual([s.status[0], s.monitor[0]], ["PAD ON：未接続", "コントローラー未接続"]);
  // a pad still listed but reporting itself gone is none
  await pads.connect(page, PAD_A);
  await page.clock.runFor(50);
  assert.equal((await screen(page)).status[0], "PAD ON：1番 " + PAD_A);
  await page.evaluate(() => window.__pads.slots.forEach((pad) => pad && (pad.connected = false)));
  await page.clock.runFor(50);
  assert.equal((await screen(page)).status[0], "PAD ON：未接続", "listed, but gone");
  assert.deepEqual(page.errors, []);
});

test("key capture: the next key becomes the binding; Escape cancels, except when binding the pause", async () => {
  const page = await openGame();
  await openControls(page);
  await page.click(bindButton("key", "p1", "left"));
  let s = await screen(page);
  assert.deepEqual(
    [s.capturing, s.help],
    [["p1:left"], "P1「左へ移動」：使いたいキーボードキーを押してください（ESCでキャンセル）"],
  );
  // a key the browser names no code for (one of an input method's) is passed over
  await page.evaluate(() =>
    document.activeElement.dispatchEvent(new KeyboardEvent("keydown", { key: "Process", code: "", bubbles: true })),
  );
  assert.deepEqual([(await screen(page)).capturing, (await screen(page)).rows.p1[0].key], [["p1:left"], "←"]);
  await page.keyboard.press("KeyJ");
  s = await screen(page);
  assert.equal(s.rows.p1[0].key, "J");
  assert.deepEqual([s.capturing, s.help, s.modalShown], [[], "変更するボタンを選んでください。", true]);
  assert.equal(await page.evaluate(() => OrvelSale.controls.keys.p1.left), "KeyJ");
  assert.equal((await savedSettings(page)).keyBindings.p1.left, "KeyJ");
  const confirms = await page.evaluate(async () => {
    await window.__afterSounds();
    return window.__players.filter((p) => /confirm/.test(p.src)).length;
  });
  assert.ok(confirms >= 1, "the confirm sound plays");

  // Escape while binding anything but the pause cancels the capture: nothing changes
  await page.click(bindButton("key", "p2", "rotL"));
  await page.keyboard.press("Escape");
  s = await screen(page);
  assert.deepEqual([s.rows.p2[3].key, s.capturing, s.help], ["Q", [], "変更するボタンを選んでください。"]);
  assert.equal(await page.evaluate(() => OrvelSale.controls.keys.p2.rotL), "KeyQ");

  // Escape is the pause's new key
  await page.click(bindButton("key", "p2", "pause"));
  assert.match((await screen(page)).help, /^P2「ポーズ」：/);
  await page.keyboard.press("Escape");
  s = await screen(page);
  assert.equal(s.rows.p2[7].key, "ESC");
  assert.equal(await page.evaluate(() => OrvelSale.controls.keys.p2.pause), "Escape");
  // P1's pause is Escape too: both marked, and the warning shows
  assert.deepEqual([s.conflicts.sort(), s.warning], [["p1:pause:key", "p2:pause:key"], true]);

  // Pressing another bind button moves the capture there
  await page.click(bindButton("key", "p1", "down"));
  await page.click(bindButton("pad", "p1", "rotR"));
  assert.deepEqual((await screen(page)).capturing, ["p1:rotR"]);
  assert.deepEqual(page.errors, []);
});

test("local two-player mode: a key bound by both players moves both boards; P2's keys and pad drive the right board", async () => {
  const page = await openGame({
    settings: { padEnabledP1: false, padEnabledP2: true },
    padIds: [PAD_A],
    story: "empty",
  });
  await openControls(page);
  await page.click(bindButton("key", "p2", "left"));
  await page.keyboard.press("ArrowLeft");
  const s = await screen(page);
  assert.deepEqual([s.conflicts.sort(), s.warning], [["p1:left:key", "p2:left:key"], true]);
  assert.equal(s.rows.p2[0].key, "←");

  await page.click("#controlsDone");
  await page.click("#menuFree");
  await page.click("#free2p");
  await page.click("#startFree");
  const place = () => holdBothPairs(page);
  const columns = () => pairColumns(page);
  await place();
  await page.keyboard.press("ArrowLeft");
  assert.deepEqual(await columns(), [1, 1], "the shared key");
  await page.keyboard.press("KeyD");
  assert.deepEqual(await columns(), [1, 2], "P2's own key");
  await pads.press(page, 0, 15);
  await page.clock.runFor(50);
  await pads.release(page, 0, 15);
  await page.clock.runFor(50);
  assert.deepEqual(await columns(), [1, 3], "P2's pad");
  // P2's keys alone stop the browser's own course for them (a key of P1's too is stopped by P1's)
  await page.evaluate(() => {
    window.__stops = 0;
    const stop = KeyboardEvent.prototype.preventDefault;
    KeyboardEvent.prototype.preventDefault = function () {
      window.__stops++;
      return stop.call(this);
    };
  });
  await page.keyboard.press("KeyD");
  assert.equal(await page.evaluate(() => window.__stops), 1, "P2's key");
  // P2's PARTNER refused on the press of its key, not on the key's repeats
  const signs = () => page.evaluate(() => document.querySelectorAll("#battleDecorRight .refusal-shown").length);
  await page.evaluate(() => (boardC.allyGauge = 10));
  await page.keyboard.down("KeyR");
  assert.equal(await signs(), 1, "a press of P2's PARTNER key signs the refusal on P2's card");
  await page.clock.runFor(1500); // the sign has gone
  await page.keyboard.down("KeyR");
  await page.keyboard.up("KeyR");
  assert.equal(await signs(), 0, "its repeats sign nothing");
  await page.evaluate(() => (boardC.allyGauge = 100));
  await page.keyboard.press("KeyR");
  assert.equal(await page.evaluate(() => Math.floor(boardC.allyGauge)), 0, "P2's PARTNER key");
  assert.deepEqual(page.errors, []);
});

test("pad capture: a held input counts once released and pressed again; the other player's pad is refused", async () => {
  const page = await openGame({ settings: { padEnabledP2: true }, padIds: [PAD_A, PAD_B] });
  await openControls(page);
  await pads.press(page, 0, 5);
  await page.click(bindButton("pad", "p1", "rotR"));
  await page.clock.runFor(100);
  let s = await screen(page);
  assert.deepEqual(
    [s.capturing, s.help],
    [["p1:rotR"], "P1「右回転」：使いたいPADボタン / スティック方向を入力してください"],
    "the button held at the start is passed over",
  );
  await pads.release(page, 0, 5);
  await page.clock.runFor(50);
  // firmer than in play: a press of 0.55 is not taken, one of 0.56 is
  await pads.press(page, 0, 5, 0.55, false);
  await page.clock.runFor(50);
  assert.deepEqual((await screen(page)).capturing, ["p1:rotR"], "a press of 0.55");
  await pads.press(page, 0, 5, 0.56, false);
  await page.clock.runFor(50);
  s = await screen(page);
  assert.deepEqual([s.rows.p1[4].pad, s.capturing], ["RB / R1", []]);
  await pads.release(page, 0, 5);

  // P2 uses pad B: P1 may not take a binding from it
  await page.click(bindButton("pad", "p1", "main"));
  await pads.press(page, 1, 2);
  await page.clock.runFor(50);
  s = await screen(page);
  assert.deepEqual(
    [s.help, s.capturing, s.rows.p1[6].pad],
    ["⚠ このコントローラーはP2で使用中です。P2のPADをOFFにするか、別のPADを入力してください。", ["p1:main"], "Y / △"],
  );
  // a stick not pushed far enough for a capture (0.68) is not taken; one pushed beyond is
  await pads.axis(page, 0, 2, -0.68);
  await page.clock.runFor(50);
  assert.deepEqual((await screen(page)).capturing, ["p1:main"]);
  await pads.axis(page, 0, 2, -0.69);
  await page.clock.runFor(50);
  s = await screen(page);
  assert.deepEqual([s.rows.p1[6].pad, s.capturing], ["AXIS 2 −", []]);
  const c = await page.evaluate(() => OrvelSale.controls);
  assert.deepEqual(
    [c.pads.p1.rotR, c.pads.p1.main, c.pads.p2.main, c.padP1, c.padIdP1],
    [{ type: "button", index: 5 }, { type: "axis", index: 2, dir: -1 }, { type: "button", index: 3 }, "0", PAD_A],
  );
  assert.deepEqual((await savedSettings(page)).padBindings.p1.main, { type: "axis", index: 2, dir: -1 });
});

test("P1's pads off, P2's on: P2 takes the pad there and its monitor shows it", async () => {
  const page = await openGame({ settings: { padEnabledP1: false, padEnabledP2: true }, padIds: [PAD_A] });
  await openControls(page);
  await pads.press(page, 0, 3);
  await page.clock.runFor(50);
  const s = await screen(page);
  assert.deepEqual(
    [s.status, s.monitor[1]],
    [["PAD OFF（キーボードのみ）", "PAD ON：1番 " + PAD_A], "入力：GAME入力OK：MAINスキル"],
  );
  assert.deepEqual(page.errors, []);
});

test("pad capture with the capturing player's pads off: the other player's automatic pad is refused, any other taken", async () => {
  // P2 plays on pads by the automatic choice, which is pad A while nothing is pressed
  const page = await openGame({ settings: { padEnabledP1: false, padEnabledP2: true }, padIds: [PAD_A, PAD_B] });
  await openControls(page);
  assert.deepEqual((await screen(page)).status, ["PAD OFF（キーボードのみ）", "PAD ON：1番 " + PAD_A]);
  await page.click(bindButton("pad", "p1", "main"));
  await page.clock.runFor(50);
  // [the pad pressed, what the capture does]
  const presses = [
    [0, "⚠ このコントローラーはP2で使用中です。P2のPADをOFFにするか、別のPADを入力してください。", ["p1:main"]],
    [1, "変更するボタンを選んでください。", []],
  ];
  for (const [slot, help, capturing] of presses) {
    await pads.press(page, slot, 4);
    await page.clock.runFor(50);
    const s = await screen(page);
    assert.deepEqual([s.help, s.capturing], [help, capturing], `pad ${slot}`);
    await pads.release(page, slot, 4);
    await page.clock.runFor(50);
  }
  const c = await page.evaluate(() => OrvelSale.controls);
  assert.deepEqual([c.pads.p1.main, c.padP1, c.padIdP1], [{ type: "button", index: 4 }, "1", PAD_B]);
  // the pads still work the screen: B goes back to the settings, on the button that led here
  await pads.press(page, 0, 1);
  await page.clock.runFor(50);
  await pads.release(page, 0, 1);
  await page.clock.runFor(50);
  assert.equal(await page.evaluate(() => document.activeElement?.id), "controlsConfigBtn");
  assert.deepEqual(page.errors, []);
});

test("both players on pads, nothing remembered: P2's pad stays P2's while P2 presses it, to bind and to play", async () => {
  // The state after "両方を初期設定へ戻す" with two pads plugged in: automatic choices, no pad ids.
  const page = await openGame({ settings: { padEnabledP2: true }, padIds: [PAD_A, PAD_B] });
  await openControls(page);
  await page.click(bindButton("pad", "p2", "rotR"));
  await pads.press(page, 1, 5);
  await page.clock.runFor(50);
  const s = await screen(page);
  assert.deepEqual(
    [s.rows.p2[4].pad, s.capturing, s.status],
    ["RB / R1", [], ["PAD ON：1番 " + PAD_A, "PAD ON：2番 " + PAD_B]],
  );
  await pads.release(page, 1, 5);

  await page.click("#controlsDone");
  await page.click("#menuFree");
  await page.click("#free2p");
  await page.click("#startFree");
  await holdBothPairs(page);
  await pads.press(page, 1, 14);
  await page.clock.runFor(50);
  await pads.release(page, 1, 14);
  await page.clock.runFor(50);
  assert.deepEqual(await pairColumns(page), [2, 1], "P2's pad moved P2's board");
  assert.deepEqual(page.errors, []);
});

test("a pad capture from a second pad makes it the player's pad and turns pad use on", async () => {
  const page = await openGame({ settings: { padEnabledP1: false }, padIds: [PAD_A, PAD_B] });
  await openControls(page);
  await page.click(bindButton("pad", "p1", "left"));
  await pads.press(page, 1, 4);
  await page.clock.runFor(50);
  const c = await page.evaluate(() => OrvelSale.controls);
  assert.deepEqual(
    [c.pads.p1.left, c.padP1, c.padIdP1, c.padEnabledP1],
    [{ type: "button", index: 4 }, "1", PAD_B, true],
  );
  const s = await screen(page);
  assert.deepEqual([s.select1.value, s.status[0], s.power[0]], ["1", "PAD ON：2番 " + PAD_B, "🎮 PAD ON"]);
  assert.deepEqual(await page.evaluate(() => OrvelSale.padDebug().p1), { index: 1, id: PAD_B });
});

test("pad conflicts are marked per player; a choice does not clash with one of its members, nor a stick's one direction with its other", async () => {
  const axis = (index, dir) => ({ type: "axis", index, dir });
  const page = await openGame({
    settings: {
      padBindings: {
        // a stick's two directions on two actions; the same button twice; a button also in a choice
        p1: {
          ally: axis(2, -1),
          main: axis(2, 1),
          rotL: { type: "button", index: 0 },
          down: { type: "button", index: 14 },
          // a choice of one, the same on two actions
          left: { any: [{ type: "button", index: 9 }] },
          right: { any: [{ type: "button", index: 9 }] },
        },
        // one direction twice (read as + when none is stored), and each also beside its other direction
        p2: {
          pause: { type: "axis", index: 3 },
          main: axis(3, 1),
          ally: axis(3, -1),
          rotL: axis(4, -1),
          rotR: axis(4, -1),
        },
      },
    },
  });
  await openControls(page);
  const s = await screen(page);
  assert.deepEqual(s.conflicts.sort(), [
    "p1:left:pad",
    "p1:right:pad",
    "p1:rotL:pad",
    "p1:rotR:pad",
    "p2:main:pad",
    "p2:pause:pad",
    "p2:rotL:pad",
    "p2:rotR:pad",
  ]);
  assert.equal(s.warning, true);
});

test("every entry of a pad list reads differently, whatever choice is stored", async () => {
  // [stored choices of P1 and P2, the pads present, the entries of P1's list and P2's list, the ones shown]
  const auto1 = "自動：P1用（空いているPAD）";
  const auto2 = "自動：P2用（P1と別のPAD）";
  const cases = [
    [["auto1", "auto2"], [], [[auto1], [auto2]], [auto1, auto2]],
    [
      ["auto2", "auto1"],
      [PAD_A],
      [
        [auto1, "1：" + PAD_A],
        [auto2, "1：" + PAD_A],
      ],
      [auto1, auto2],
    ],
    [
      ["1", "5"],
      [PAD_A, PAD_A],
      [
        [auto1, "1：" + PAD_A, "2：" + PAD_A],
        [auto2, "1：" + PAD_A, "2：" + PAD_A, "6：未接続"],
      ],
      ["2：" + PAD_A, "6：未接続"],
    ],
  ];
  for (const [[padP1, padP2], padIds, lists, shown] of cases) {
    const page = await openGame({ settings: { padP1, padP2, padEnabledP2: true }, padIds });
    await openControls(page);
    const s = await screen(page);
    const entries = [s.select1, s.select2].map((list) => list.options.map(([, text]) => text));
    assert.deepEqual(entries, lists, `${padP1} ${padP2}`);
    for (const list of entries) assert.equal(new Set(list).size, list.length, `${padP1} ${padP2}: ${list}`);
    const texts = await page.evaluate(() =>
      [1, 2].map((n) => document.getElementById("padSelect" + n).selectedOptions[0].text),
    );
    assert.deepEqual(texts, shown, `${padP1} ${padP2}: the entry shown`);
    await page.context().close();
  }
});

test("a pad list keeps its choice under the arrows; Enter, Space or A open it for a choice, Escape or B leave it as it was", async () => {
  const page = await openGame({ padIds: [PAD_A, PAD_B] });
  await openControls(page);
  const focusedNow = () =>
    page.evaluate(() => {
      const a = document.activeElement;
      return a.id || (a.classList.contains("choice-option") ? "entry:" + a.textContent : a.className);
    });
  const state = async () => ({
    value: await page.evaluate(() => document.getElementById("padSelect1").value),
    saved: (await savedSettings(page))?.padP1 ?? null,
    entries: await page.evaluate(() =>
      [...document.querySelectorAll("#settingsPanel .choice-option")].map((n) => n.textContent),
    ),
    focused: await focusedNow(),
  });
  const tap = async (b) => {
    await pads.press(page, 0, b);
    await page.clock.runFor(32);
    await pads.release(page, 0, b);
    await page.clock.runFor(32);
  };
  const press = async (k) => {
    await page.keyboard.press(k);
    await page.clock.runFor(32);
  };
  const ENTRIES = ["自動：P1用（空いているPAD）", "1：" + PAD_A, "2：" + PAD_B];
  // the arrows on the closed list move the focus off it, the choice stays
  for (const k of ["ArrowDown", "ArrowUp", "ArrowRight", "ArrowLeft"]) {
    await page.focus("#padSelect1");
    await press(k);
    const now = await state();
    assert.deepEqual([now.value, now.saved, now.entries], ["auto1", null, []], k);
    assert.notEqual(now.focused, "padSelect1", k);
  }
  // [how the list is opened, moved in and left, the choice after, what is stored]
  const cases = [
    ["Enter, down, Enter", () => press("Enter"), ["ArrowDown"], () => press("Enter"), "0"],
    ["Space, down twice, Space", () => press("Space"), ["ArrowDown", "ArrowDown"], () => press("Space"), "1"],
    ["Enter, up, Escape", () => press("Enter"), ["ArrowUp"], () => press("Escape"), "1"],
    ["the number pad's Enter, up, Enter", () => press("NumpadEnter"), ["ArrowUp"], () => press("Enter"), "0"],
    ["A, up twice, A", () => tap(0), [12, 12], () => tap(0), "auto1"],
    ["A, down, B", () => tap(0), [13], () => tap(1), "auto1"],
  ];
  for (const [how, open, moves, leave, choice] of cases) {
    await page.focus("#padSelect1");
    const before = await state();
    await open();
    const opened = await state();
    const current = ["auto1", "0", "1"].indexOf(before.value);
    assert.deepEqual(opened.entries, ENTRIES, how);
    assert.equal(opened.focused, "entry:" + ENTRIES[current], how);
    // what a screen reader is told: a list of options, the current one selected
    assert.deepEqual(
      await page.evaluate(() =>
        [...document.querySelectorAll("#settingsPanel .choice-option")].map(
          (n) => `${n.type} ${n.getAttribute("role")} ${n.getAttribute("aria-selected")}`,
        ),
      ),
      ENTRIES.map((_, i) => `button option ${i === current}`),
      how,
    );
    for (const m of moves) await (typeof m === "number" ? tap(m) : press(m));
    await leave();
    const after = await state();
    assert.deepEqual(
      after,
      { value: choice, saved: choice === before.value ? before.saved : choice, entries: [], focused: "padSelect1" },
      how,
    );
  }
  assert.equal((await screen(page)).status[0], "PAD ON：1番 " + PAD_A, "the pad of the choice kept");
  assert.deepEqual(page.errors, []);
});

test("pad switches, pad choice and the resets are saved at once", async () => {
  const page = await openGame({
    settings: { keyBindings: { p1: { left: "KeyJ" }, p2: { left: "KeyL" } } },
    padIds: [PAD_A, PAD_B],
  });
  await openControls(page);
  await page.selectOption("#padSelect1", "1");
  let saved = await savedSettings(page);
  assert.deepEqual([saved.padP1, saved.padIdP1], ["1", PAD_B]);
  await page.clock.runFor(50);
  assert.equal((await screen(page)).status[0], "PAD ON：2番 " + PAD_B);
  await page.selectOption("#padSelect1", "auto1");
  saved = await savedSettings(page);
  assert.deepEqual([saved.padP1, saved.padIdP1], ["auto1", ""]);

  await page.click("#padPower2");
  assert.equal((await savedSettings(page)).padEnabledP2, true);
  await page.click("#settingsPanel .controls-player[data-player='p1'] .pad-reset");
  saved = await savedSettings(page);
  assert.deepEqual(
    [saved.keyBindings.p1.left, saved.keyBindings.p2.left, saved.padP1, saved.padEnabledP2],
    ["ArrowLeft", "KeyL", "auto1", true],
  );
  await page.click("#controlsResetAll");
  saved = await savedSettings(page);
  assert.deepEqual([saved.keyBindings.p2.left, saved.padEnabledP2], ["KeyA", false]);
  assert.equal((await screen(page)).rows.p2[0].key, "A");

  await page.click("#controlsBack");
  assert.equal(await page.evaluate(() => document.querySelector("#settingsPanel h2").textContent), "設定・遊び方");
});

test("a capture ends with its screen: closing the settings by any path binds nothing later", async () => {
  // [how the screen goes away]
  const closes = [
    ["決定", (page) => page.click("#controlsDone")],
    ["the backdrop", (page) => page.mouse.click(4, 4)],
    ["back to settings, then 決定", (page) => page.click("#controlsBack").then(() => page.click("#settingsDone"))],
  ];
  for (const [name, close] of closes) {
    const page = await openGame({ padIds: [PAD_A] });
    await openControls(page);
    await page.click(bindButton("key", "p1", "left"));
    await close(page);
    await page.clock.runFor(50);
    assert.equal((await screen(page)).modalShown, false, name);
    await page.keyboard.press("KeyJ");
    await page.clock.runFor(50);
    await page.click("#menuSettings");
    await page.click("#controlsConfigBtn");
    await page.clock.runFor(50);
    await page.click(bindButton("pad", "p1", "rotR"));
    await close(page);
    await page.clock.runFor(50);

    // in a match, the pad plays and the key moves as before
    await page.click("#menuFree");
    await page.click("#freeCpu");
    await page.click("#startFree");
    await page.evaluate(() => {
      boardC.controlMode = "none";
      boardP.fallSpeed = 1000;
      Object.assign(boardP.active, { x: 2, y: 3, rot: 0 });
    });
    await page.keyboard.press("ArrowLeft");
    await pads.press(page, 0, 6);
    await page.clock.runFor(50);
    await pads.press(page, 0, 0);
    await page.clock.runFor(50);
    const pair = await page.evaluate(() => [boardP.active.x, boardP.active.rot]);
    assert.deepEqual(pair, [1, 1], `${name}: ArrowLeft moves, pad A turns`);
    const c = await page.evaluate(() => OrvelSale.controls);
    assert.deepEqual([c.keys.p1.left, c.pads.p1.rotR], ["ArrowLeft", { type: "button", index: 0 }], name);
    assert.equal(await page.evaluate((k) => localStorage.getItem(k), SETTINGS_KEY), null, name);
    await page.context().close();
  }
});

test("opening the settings screen ends a capture", async () => {
  const page = await openGame();
  await openControls(page);
  await page.click(bindButton("key", "p1", "rotR"));
  await page.click("#controlsBack");
  await page.keyboard.press("KeyJ");
  await page.click("#controlsConfigBtn");
  const s = await screen(page);
  assert.deepEqual([s.rows.p1[4].key, s.capturing], ["Z", []]);
});

test("outside texts are text: a pad id and stored bindings that look like markup show literally and run nothing", async () => {
  const evil = '<img src=x onerror="window.__ran=1">';
  const page = await openGame({
    settings: {
      padEnabledP2: true,
      padIdP2: evil,
      padP2: "<b>2</b>",
      keyBindings: { p1: { left: "<i onmouseover=window.__ran=2>x</i>" } },
    },
    padIds: [evil, evil],
  });
  await page.evaluate((id) => window.__pads.connect(id), evil);
  await openControls(page);
  await page.clock.runFor(200);
  const s = await screen(page);
  assert.equal(s.rows.p1[0].key, "<i onmouseover=window.__ran=2>x</i>");
  assert.deepEqual(s.select2.options.slice(1), [
    ["0", "1：" + evil],
    ["1", "2：" + evil],
    ["2", "3：" + evil],
  ]);
  assert.equal(s.select2.value, "auto2", "a stored choice that is no slot reads as automatic");
  assert.deepEqual(s.status, ["PAD ON：1番 " + evil, "PAD ON：2番 " + evil]);
  assert.equal(s.monitor[0], "入力：接続：" + evil);
  const found = await page.evaluate(() => ({
    markup: document.querySelectorAll("#settingsPanel img, #settingsPanel i, #settingsPanel option b").length,
    ran: window.__ran ?? null,
  }));
  assert.deepEqual(found, { markup: 0, ran: null });
});

test("bindings of odd shapes handed in by another script show as unset, and the screen still draws", async () => {
  const page = await openGame();
  // The published settings share their binding records with the game; a later script may write there.
  await page.evaluate(() => {
    const s = OrvelSale.settings;
    s.keyBindings.p1.left = { code: "ArrowLeft" };
    s.keyBindings.p1.right = null;
    s.keyBindings.p2.down = Object.create(null);
    s.padBindings.p1.left = { any: [null, 5, { type: "axis", index: {} }] };
    s.padBindings.p1.right = { type: "button", index: Object.create(null) };
    s.padBindings.p1.down = { type: "axis", index: Symbol.iterator };
    s.padBindings.p2.left = "button 14";
    s.padBindings.p2.right = { any: [] };
  });
  await openControls(page);
  const s = await screen(page);
  assert.deepEqual(
    [s.rows.p1[0], s.rows.p1[1], s.rows.p1[2].pad, s.rows.p2[2].key, s.rows.p2[0].pad, s.rows.p2[1].pad],
    [
      { label: LABELS[0], key: "未設定", pad: "未設定 / 未設定 / 未設定" },
      { label: LABELS[1], key: "未設定", pad: "未設定" },
      "未設定",
      "未設定",
      "未設定",
      "未設定",
    ],
  );
  await page.click("#controlsBack");
  await page.click("#guideBtn");
  assert.match(await page.evaluate(() => document.getElementById("settingsPanel").textContent), /未設定/);
  assert.deepEqual(page.errors, []);
});

test("the pause key pauses once per press, in every player's binding, and holds the boards", async () => {
  const page = await openGame({ padIds: [PAD_A] });
  await page.click("#menuFree");
  await page.click("#free2p");
  await page.click("#startFree");
  const state = () =>
    page.evaluate(() => [document.getElementById("pauseModal").classList.contains("show"), boardP.active.x]);
  await page.evaluate(() => Object.assign(boardP.active, { x: 2 }));
  await page.keyboard.down("Escape");
  await page.keyboard.down("Escape"); // the key's auto-repeat
  await page.keyboard.down("Escape");
  assert.deepEqual(await state(), [true, 2]);
  await page.keyboard.up("Escape");
  await page.keyboard.press("ArrowLeft");
  assert.deepEqual(await state(), [true, 2], "paused: the keys hold still");
  await page.keyboard.press("KeyP"); // P2's pause key resumes
  await page.keyboard.press("ArrowLeft");
  assert.deepEqual(await state(), [false, 1]);
  await pads.press(page, 0, 9);
  await page.clock.runFor(300);
  assert.deepEqual(await state(), [true, 1], "the pad's pause: once per press");
  await pads.release(page, 0, 9);
  await page.clock.runFor(50);
  await pads.press(page, 0, 9);
  await page.clock.runFor(50);
  assert.deepEqual(await state(), [false, 1]);
  assert.deepEqual(page.errors, []);
});

test("a new player rebinds with the keyboard, then two players share one keyboard in a match", async () => {
  const page = await openGame();
  await page.click("#menuSettings");
  await page.click("#controlsConfigBtn");
  const focusedPlace = () =>
    page.evaluate(() => {
      const b = document.activeElement;
      return b && b.dataset.action ? `${b.dataset.player}:${b.dataset.action}:${b.classList[1]}` : null;
    });
  // From here on only the keyboard: Enter or Space on a bind button, then the new key.
  await page.focus(bindButton("key", "p1", "rotR"));
  await page.keyboard.press("Enter");
  await page.keyboard.press("KeyK");
  assert.equal(await focusedPlace(), "p1:rotR:bind-key", "the focus stays where the player was");
  await page.keyboard.press("Tab"); // its pad button
  await page.keyboard.press("Tab"); // the PARTNER key
  await page.keyboard.press("Space");
  await page.keyboard.press("KeyL");
  await page.focus(bindButton("key", "p2", "left"));
  await page.keyboard.press("Enter");
  await page.keyboard.press("KeyJ");
  await page.keyboard.press("Tab");
  await page.keyboard.press("Tab"); // P2's right key
  await page.keyboard.press("Enter");
  await page.keyboard.press("KeyL"); // P1's PARTNER key already: marked
  let s = await screen(page);
  assert.deepEqual([s.conflicts.sort(), s.warning], [["p1:ally:key", "p2:right:key"], true]);
  await page.keyboard.press("Enter");
  await page.keyboard.press("Semicolon");
  s = await screen(page);
  assert.deepEqual(
    [s.rows.p1[4].key, s.rows.p1[5].key, s.rows.p2[0].key, s.rows.p2[1].key, s.conflicts, s.warning],
    ["K", "L", "J", "Semicolon", [], false],
  );
  await game.screenshot(page, "controls-rebound");

  await page.click("#controlsDone");
  await page.click("#menuFree");
  await page.click("#free2p");
  await page.click("#startFree");
  // Both players at once: each takes the pair to the left wall, turns it flat and drops it.
  for (const key of ["ArrowLeft", "KeyJ", "ArrowLeft", "KeyJ", "ArrowLeft", "KeyJ", "KeyK", "KeyE"]) {
    await page.keyboard.press(key);
  }
  for (let i = 0; i < 12; i++) {
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("KeyS");
  }
  await page.clock.runFor(1000);
  const bottoms = await page.evaluate(() =>
    [boardP, boardC].map((b) => b.grid[11].map((v) => (v === null ? "." : "o")).join("")),
  );
  assert.deepEqual(bottoms, ["oo....", "oo...."]);
  await game.screenshot(page, "two-players-one-keyboard");

  await page.reload();
  const keys = await page.evaluate(() => OrvelSale.controls.keys);
  assert.deepEqual(
    [keys.p1.rotR, keys.p1.ally, keys.p2.left, keys.p2.right],
    ["KeyK", "KeyL", "KeyJ", "Semicolon"],
    "the new keys are there after a restart",
  );
  assert.deepEqual(page.errors, []);
});

test("the controls screen at desktop and phone sizes", async () => {
  for (const device of ["desktop", "phonePortrait"]) {
    const page = await openGame({ padIds: [PAD_A], device, settings: { keyBindings: { p2: { left: "ArrowLeft" } } } });
    await openControls(page);
    await page.click(bindButton("key", "p1", "rotR"));
    const fits = await page.evaluate(() => {
      const panel = document.getElementById("settingsPanel");
      const rows = [...panel.querySelectorAll(".bind-row")];
      const outside = rows.filter((r) => r.scrollWidth > r.clientWidth + 1).length;
      const cut = [...panel.querySelectorAll(".bind-label, .bind-btn b")].filter(
        (l) => l.scrollWidth > l.clientWidth + 1,
      ).length;
      const buttons = [...panel.querySelectorAll(".bind-btn")];
      const small = buttons.filter((b) => b.getBoundingClientRect().height < 36).length;
      const help = document.getElementById("captureHelp").getBoundingClientRect();
      const helpInView = help.top >= 0 && help.bottom <= innerHeight;
      return { outside, cut, small, helpInView, panelWidth: panel.getBoundingClientRect().width, view: innerWidth };
    });
    // no row spills, no label is cut, every bind button is big enough to hit, and the prompt of the
    // capture is in sight without scrolling
    assert.deepEqual([fits.outside, fits.cut, fits.small, fits.helpInView], [0, 0, 0, true], device);
    assert.ok(fits.panelWidth <= fits.view, device);
    await game.screenshot(page, "controls-" + device);
    await page.context().close();
  }
});
