// The skill cards beside the boards as a player meets them: a tap (on a phone) or a click (with a
// mouse) on the player's own card fires its skill as the key does, the opponent's cards do nothing,
// the cards name the tap on a touch screen, and a press or tap that cannot fire shows why on the
// card with a soft tone, leaving the skill unspent.
/* global boardP, boardC, transitioning:writable */
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startGame } from "../../drive/game.mjs";
import { openLayer } from "../../drive/layer.mjs";
import { frame } from "../../drive/play.mjs";
import { scriptedGamepads, pads, PAD_A } from "../../drive/gamepads.mjs";
import { fakeAudioContext, sfx } from "../../drive/audio.mjs";

let game;
before(async () => {
  game = await startGame();
});
after(() => game?.close());

const CARDS = {
  p1Main: "#battleDecorLeft .skill-card.main",
  p1Ally: "#battleDecorLeft .skill-card.sub",
  rightMain: "#battleDecorRight .skill-card.main",
  rightAlly: "#battleDecorRight .skill-card.sub",
};

// The browser counts a tap less than 20 px from the last one, soon after it, as the second of a
// double tap, whose click the menus' guard stops when it lands on another control (the choice a
// card opens lies where the card was). So each tap lands well away from the last one: in the
// middle of its target, or where the target lies farthest from the last tap.
const TAP_APART = 40;
let lastTap = null;

// A finger on what the selector finds, then a frame; never the second tap of a double tap.
async function tap(page, selector) {
  await page.locator(selector).scrollIntoViewIfNeeded();
  const box = await page.locator(selector).boundingBox();
  assert.ok(box, selector + " is on screen");
  const spots = [0.5, 0.15, 0.85].flatMap((fx) =>
    [0.5, 0.15, 0.85].map((fy) => ({ x: box.x + box.width * fx, y: box.y + box.height * fy })),
  );
  const apart = (p) => (lastTap ? Math.hypot(p.x - lastTap.x, p.y - lastTap.y) : Infinity);
  const spot = spots.find((p) => apart(p) >= TAP_APART) ?? spots.reduce((a, b) => (apart(b) > apart(a) ? b : a));
  assert.ok(apart(spot) >= TAP_APART, `${selector} lies ${Math.round(apart(spot))} px from the last tap`);
  await page.touchscreen.tap(spot.x, spot.y);
  lastTap = spot;
  await frame(page);
}

async function mouseClick(page, selector) {
  await page.click(selector);
  await frame(page);
}

// From the title to a free battle by touch alone: the choice, the picks, the start.
async function freeBattleByTouch(page, mode, picks) {
  await tap(page, "#menuFree");
  await tap(page, mode === "local2p" ? "#free2p" : "#freeCpu");
  for (const [k, slot] of ["main1", "ally1", "main2", "ally2"].entries()) {
    if (picks[slot] === undefined) continue;
    await tap(page, `.pick-pill[data-slot="${k}"]`);
    await tap(page, `.char-card[data-index="${picks[slot]}"]`);
  }
  await tap(page, "#startFree");
}

const hints = (page) =>
  page.evaluate(() =>
    ["skillLeftMainState", "skillLeftAllyState", "skillRightMainState", "skillRightAllyState"].map(
      (id) => document.getElementById(id).textContent,
    ),
  );

// What a skill did: the boards' skill state and effects, the banners on screen, the sounds played.
async function outcome(page) {
  const state = await page.evaluate(() => {
    const left = (b, f) => Math.ceil(Math.max(0, (b[f] || 0) - performance.now()) / 1000); // whole seconds
    return {
      p1: [boardP.mainSkillUsed, Math.floor(boardP.allyGauge)],
      cpu: [boardC.mainSkillUsed, Math.floor(boardC.allyGauge)],
      cpuEffects: [left(boardC, "reverseMoveUntil"), left(boardC, "reverseRotateUntil"), left(boardC, "freezeUntil")],
      banners: [...document.querySelectorAll(".skill-banner")].map((b) => b.className + " " + b.textContent),
    };
  });
  const [confirm, chain] = [await sfx(page, "ui_confirm.wav"), await sfx(page, "chain.wav")];
  return { ...state, confirm: confirm.plays, chain: chain.plays, volumes: [confirm.volume, chain.volume] };
}

test("a tap on the player's own card fires its skill as its key does; the opponent's cards do nothing", async () => {
  const page = await openLayer(game, { device: "phonePortrait", story: "empty" });
  // P1: relka's MAIN (the CPU's moves and turns reversed), zerith as partner (the CPU frozen)
  await freeBattleByTouch(page, "freecpu", { main1: 1, ally1: 6, main2: 4, ally2: 3 });
  await page.clock.runFor(1000);
  assert.deepEqual(await hints(page), ["タップ ・ READY", "タップ ・ 1%", "AUTO ・ READY", "AUTO ・ 1%"]);

  // the same skills fired once by keys and once by taps, each from a fresh match
  const fireBoth = async (press) => {
    await page.evaluate(() => window.OrvelSale.restart());
    await page.clock.runFor(1500); // the last round's banners have gone
    await page.evaluate(() => (boardP.allyGauge = 100));
    const before = await outcome(page);
    await press("main");
    await press("ally");
    const after = await outcome(page);
    return { ...after, confirm: after.confirm - before.confirm, chain: after.chain - before.chain };
  };
  const byKeys = await fireBoth(async (kind) => {
    await page.keyboard.press(kind === "main" ? "KeyV" : "KeyC");
    await frame(page); // as a tap runs a frame after it
  });
  const byTaps = await fireBoth((kind) => tap(page, kind === "main" ? CARDS.p1Main : CARDS.p1Ally));
  assert.deepEqual(byTaps, byKeys);
  assert.deepEqual(byTaps.p1, [true, 0], "both skills spent");
  assert.deepEqual(byTaps.cpuEffects, [12, 12, 2], "seconds left of the effects on the CPU");
  assert.equal(byTaps.banners.length, 2);
  assert.deepEqual([byTaps.confirm, byTaps.chain], [1, 1], "MAIN's and PARTNER's sounds");
  // at the effects volume (0.78) and each skill's gain (0.9 and 0.72)
  assert.deepEqual(byTaps.volumes, [0.78 * 0.9, 0.78 * 0.72]);
  assert.equal((await hints(page))[0], "USED");

  // the CPU's cards: a tap fires nothing, on either side
  await page.evaluate(() => window.OrvelSale.restart());
  await page.clock.runFor(1000);
  await page.evaluate(() => (boardC.allyGauge = 99));
  const before = await outcome(page);
  await tap(page, CARDS.rightMain);
  await tap(page, CARDS.rightAlly);
  assert.deepEqual(await outcome(page), before);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test("a click with the mouse fires the player's card too; with a mouse the cards name the keys", async () => {
  const page = await openLayer(game);
  await mouseClick(page, "#menuFree");
  await mouseClick(page, "#freeCpu");
  await mouseClick(page, "#startFree");
  await page.clock.runFor(1000);
  assert.deepEqual((await hints(page)).slice(0, 2), ["V / Y / △ ・ READY", "C / X / □ ・ 1%"]);
  await page.evaluate(() => (boardC.incomingSmall = 0));
  await mouseClick(page, CARDS.p1Main);
  const got = await page.evaluate(() => ({
    used: boardP.mainSkillUsed,
    banner: document.querySelector(".skill-banner.left small")?.textContent,
  }));
  assert.deepEqual(got, { used: true, banner: "MAIN" });
  // the cards do nothing outside a running match: paused, the click does not reach the card at all
  await page.evaluate(() => window.OrvelSale.restart());
  await mouseClick(page, "#btnPauseNew");
  await page.locator(CARDS.p1Main).click({ force: true });
  await frame(page);
  assert.equal(await page.evaluate(() => boardP.mainSkillUsed), false);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test("local two-player on a phone: P2 plays by keys or pad, says so in the choice, and P2's cards take no taps", async () => {
  const page = await openLayer(game, { device: "phonePortrait" });
  await tap(page, "#menuFree");
  const note = await page.evaluate(() => ({
    p2: document.querySelector("#free2p .mode-note")?.textContent,
    cpu: !!document.querySelector("#freeCpu .mode-note"),
  }));
  assert.deepEqual(note, { p2: "タッチで動かせるのはP1だけ。P2はキーボードかゲームパッドで", cpu: false });
  await tap(page, "#free2p");
  await tap(page, "#startFree");
  await page.clock.runFor(1000);
  assert.deepEqual(
    (await hints(page)).map((h) => h.replace(/\d+%$/, "N%")),
    ["タップ ・ READY", "タップ ・ N%", "F / Y / △ ・ READY", "R / X / □ ・ N%"],
  );
  await page.evaluate(() => (boardC.allyGauge = 100));
  await tap(page, CARDS.rightMain);
  await tap(page, CARDS.rightAlly);
  assert.deepEqual(await page.evaluate(() => [boardC.mainSkillUsed, boardC.allyGauge]), [false, 100]);
  // while P2's own key fires P2's MAIN
  await page.keyboard.press("KeyF");
  assert.equal(await page.evaluate(() => boardC.mainSkillUsed), true);

  // with a mouse, the choice has no note
  const desktop = await openLayer(game);
  await mouseClick(desktop, "#menuFree");
  assert.equal(await desktop.locator("#free2p .mode-note").count(), 0);
  await desktop.context().close();
  await page.context().close();
});

// The refusal signs on the cards, the tones played and the skills' state.
const refusals = (page) =>
  page.evaluate(async () => {
    await window.__afterSounds(); // the sounds asked for so far have started
    return {
      signs: [...document.querySelectorAll(".skill-card.refusal-shown")].map((c) => [
        c.closest(".battle-decor").id,
        c.classList.contains("main") ? "main" : "ally",
        c.querySelector(".skill-refusal").textContent,
      ]),
      shaking: document.querySelectorAll(".skill-card.skill-refused").length,
      // the tones the fake audio context started with the refusal's wave, and the last tone's peak
      tones: (window.__tones?.events ?? []).filter((e) => e[0] === "start" && e[1] === "triangle").length,
      peak: (window.__tones?.events ?? []).filter((e) => e[0] === "gain" && e[1] === "ramp" && e[2] > 0.001).pop()?.[2],
      // what a screen reader is told of each sign
      roles: [...document.querySelectorAll(".skill-refusal")].map((n) => n.getAttribute("role")),
      main: boardP.mainSkillUsed,
      gauge: Math.floor(boardP.allyGauge), // a tick of play may pass meanwhile
      banners: document.querySelectorAll(".skill-banner").length,
    };
  });

test("a refused press or tap shakes its card, says why in one line and sounds a soft tone; the skill stays unspent", async () => {
  const page = await openLayer(game, { device: "phonePortrait", init: fakeAudioContext });
  await tap(page, "#menuSolo");
  await tap(page, "#soloEndless");
  await page.clock.runFor(1000);
  await page.evaluate(() => (boardP.fallSpeed = 1e9));

  // [what the player does, the board before it, the sign expected on which card]
  const rows = [
    // ovina's PARTNER with a full gauge, but no garbage and no warning to take
    ["tap PARTNER", () => tap(page, CARDS.p1Ally), { gauge: 100 }, "ally", "おじゃまも予告もありません"],
    ["key PARTNER", () => page.keyboard.press("KeyC"), { gauge: 40 }, "ally", "ゲージがたまっていません"],
    // the board handed zerith's MAIN, which needs an opponent the solo game does not have
    ["key MAIN", () => page.keyboard.press("KeyV"), { main: 6 }, "main", "ひとりでは使えません"],
    ["tap MAIN", () => tap(page, CARDS.p1Main), { main: 0, used: true }, "main", "この対戦では使用済み"],
    // bimmo's PARTNER, with no garbage to convert
    ["key PARTNER", () => page.keyboard.press("KeyC"), { gauge: 100, ally: 3 }, "ally", "おじゃまがありません"],
  ];
  for (const [name, act, setup, kind, reason] of rows) {
    await page.clock.runFor(2000); // the last sign has gone
    await page.evaluate((s) => {
      if (s.gauge !== undefined) boardP.allyGauge = s.gauge;
      if (s.main !== undefined) boardP.mainCharIndex = s.main;
      if (s.ally !== undefined) boardP.allyCharIndex = s.ally;
      if (s.used !== undefined) boardP.mainSkillUsed = s.used;
    }, setup);
    const earlier = await refusals(page);
    assert.deepEqual(earlier.signs, [], name + ": no sign before");
    await act();
    const got = await refusals(page);
    assert.deepEqual(got.signs, [["battleDecorLeft", kind, reason]], name);
    assert.equal(got.shaking, 1, name + ": the card shakes");
    assert.equal(got.tones, earlier.tones + 1, name + ": one soft tone");
    // the tone's peak at the effects volume (0.78) and the refusal's gain (0.7)
    assert.ok(Math.abs(got.peak - 0.11 * 0.78 * 0.7) < 1e-9, `${name}: the tone's peak ${got.peak}`);
    assert.deepEqual([...new Set(got.roles)], ["status"], name);
    assert.deepEqual(
      [got.main, got.gauge, got.banners],
      [earlier.main, earlier.gauge, 0],
      name + ": the skill stays as it was, no banner",
    );
  }
  // the sign shows 1400 ms; a second refusal meanwhile shows it 1400 ms from then
  await page.clock.runFor(1000);
  await page.keyboard.press("KeyC");
  await page.clock.runFor(1399);
  assert.equal((await refusals(page)).signs.length, 1, "1399 ms after the second refusal");
  await page.clock.runFor(1);
  assert.deepEqual((await refusals(page)).signs, []);

  // a held key repeating signs only its first press
  await page.evaluate(() => (boardP.allyGauge = 10));
  const tones = (await refusals(page)).tones;
  await page.keyboard.down("KeyC");
  await page.keyboard.down("KeyC");
  await page.keyboard.down("KeyC");
  await page.keyboard.up("KeyC");
  assert.equal((await refusals(page)).tones, tones + 1);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test("a MAIN pressed again while its banner shows: the banner steps aside for the refusal, at every size", async () => {
  for (const device of ["desktop", "phonePortrait"]) {
    const page = await openLayer(game, { device });
    await page.click("#menuSolo");
    await page.click("#soloEndless");
    await page.clock.runFor(1000);
    await page.evaluate(() => (boardP.fallSpeed = 1e9));
    await page.keyboard.press("KeyV"); // ovina's MAIN clears the bottom rows even of an empty board
    await frame(page);
    // the banner on P1's side as the eye meets it, and the sign on P1's MAIN card
    const seen = () =>
      page.evaluate(() => {
        const banner = document.querySelector(".skill-banner.left");
        const sign = document.querySelector("#battleDecorLeft .skill-card.main .skill-refusal");
        return {
          banner: banner ? getComputedStyle(banner).visibility : null,
          sign: sign && getComputedStyle(sign).visibility === "visible" ? sign.textContent : "",
        };
      });
    assert.deepEqual(await seen(), { banner: "visible", sign: "" }, `${device}: the banner is up`);
    await page.keyboard.press("KeyV");
    await page.clock.runFor(200);
    assert.deepEqual(await seen(), { banner: "hidden", sign: "この対戦では使用済み" }, device);
    assert.deepEqual(page.errors, []);
    await page.context().close();
  }
});

test("a refused pad press signs its card; the CPU's refused skills show nothing", async () => {
  const page = await openLayer(game, { init: scriptedGamepads, initArg: [PAD_A] });
  await mouseClick(page, "#menuFree");
  await mouseClick(page, "#freeCpu");
  // the CPU's partner is bimmo, whose PARTNER finds nothing to convert on an empty board
  await mouseClick(page, '.pick-pill[data-slot="3"]');
  await mouseClick(page, '.char-card[data-index="3"]');
  await mouseClick(page, "#startFree");
  await page.clock.runFor(1000);
  await page.evaluate(() => {
    boardC.allyGauge = 100;
    boardP.allyGauge = 30;
  });
  await page.clock.runFor(400); // two ticks of the CPU's skill use, both refused
  assert.equal(await page.evaluate(() => boardC.allyGauge), 100, "the CPU's PARTNER stays unspent");
  assert.deepEqual((await refusals(page)).signs, []);
  await pads.press(page, 0, 2); // X: P1's PARTNER
  await frame(page);
  await pads.release(page, 0, 2);
  assert.deepEqual((await refusals(page)).signs, [["battleDecorLeft", "ally", "ゲージがたまっていません"]]);
  // with the match at its end a pad's skill button still reaches the card: not now
  await page.clock.runFor(2000); // the sign has gone
  await page.evaluate(() => {
    boardP.allyGauge = 100;
    transitioning = true;
  });
  await pads.press(page, 0, 2);
  await frame(page);
  await pads.release(page, 0, 2);
  assert.deepEqual((await refusals(page)).signs, [["battleDecorLeft", "ally", "いまは使えません"]]);
  assert.equal(await page.evaluate(() => boardP.allyGauge), 100, "the gauge stays full");
  assert.deepEqual(page.errors, []);
  await page.context().close();
});
