// The clear and chain effect (pop text, ring, star picture, star particles, sound and gain, each
// element gone after its lifetime), the sound effects' players and volumes, the synthesised tones
// in their place (one audio context, woken when suspended), silence at volume 0, the rotation
// sound of human boards only, and the sandbox's sound files.
/* global fx, boardP, boardC */
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startGame } from "../../drive/game.mjs";
import { openLayer, quietBattle } from "../../drive/layer.mjs";
import { freeBattle, click } from "../../drive/play.mjs";
import { fakeAudioContext, sfx } from "../../drive/audio.mjs";
import { SETTINGS_KEY } from "../../drive/settings.mjs";

let game;
before(async () => {
  game = await startGame();
});
after(async () => {
  await game?.close();
});

// One clear on the left board at chain number `raw`, with a chain modifier `mod` running.
function clearOnce([raw, mod]) {
  fx.inPlay(() => {
    boardP.chainBuffUntil = mod ? performance.now() + 60000 : 0;
    boardP.chainBuffValue = mod;
    fx.setGrid(boardP, ["1111.."]);
    boardP.startClear(raw);
    boardP.applyClear();
  });
}

const layer = (page) =>
  page.evaluate(() => {
    const vfx = document.getElementById("vfxP");
    return {
      pops: [...vfx.querySelectorAll(".chain-pop")].map((p) => [p.className, p.textContent]),
      images: [...vfx.querySelectorAll(".vfx-image")].map((i) => [i.className, i.getAttribute("src")]),
      stars: vfx.querySelectorAll(".vfx-star").length,
      flash: document.getElementById("boardWrapP").classList.contains("board-flash"),
    };
  });

test("the clear effect by chain: pop text, ring, the star picture at 60 ms, stars, sound and gain; all gone in time", async () => {
  // [raw chain, modifier, pop, ring, star picture, stars, sound, gain]
  const rows = [
    [1, 0, ["chain-pop", "CLEAR! +40"], false, false, 7, "clear.wav", 0.68],
    [1, 1, ["chain-pop big", "1→2 CHAIN!"], true, false, 9, "chain.wav", 0.76],
    [1, -1, ["chain-pop", "NO ATTACK"], false, false, 5, "clear.wav", 0.6],
    [2, 0, ["chain-pop big", "2 CHAIN!"], true, false, 9, "chain.wav", 0.76],
    [3, 0, ["chain-pop big", "3 CHAIN!"], true, true, 11, "chain.wav", 0.84],
    [4, -1, ["chain-pop big", "4→3 CHAIN!"], true, true, 11, "chain.wav", 0.84],
    [4, 0, ["chain-pop mega", "4 CHAIN!"], true, true, 13, "chain_high.wav", 0.92],
    [6, 0, ["chain-pop mega", "6 CHAIN!"], true, true, 16, "chain_high.wav", 1],
    [9, 0, ["chain-pop mega", "9 CHAIN!"], true, true, 16, "chain_high.wav", 1],
  ];
  const page = await openLayer(game);
  await freeBattle(page, "freecpu");
  await page.clock.runFor(1000); // the start message and its effects are over
  for (const [raw, mod, pop, ring, star, stars, file, gain] of rows) {
    const name = `chain ${raw} ${mod >= 0 ? "+" : ""}${mod}`;
    const before = await sfx(page, file);
    await page.evaluate(clearOnce, [raw, mod]);
    const now = await layer(page);
    assert.deepEqual(now.pops, [pop], name);
    const images = [["vfx-image vfx-clear", "assets/vfx/vfx_clear_burst.png"]];
    if (ring) images.push(["vfx-image vfx-ring", "assets/vfx/vfx_chain_ring.png"]);
    assert.deepEqual(now.images, images, name);
    assert.equal(now.stars, stars, name);
    assert.equal(now.flash, true, name);
    const played = await sfx(page, file);
    assert.equal(played.plays, before.plays + 1, name + ": " + file);
    assert.ok(Math.abs(played.volume - Math.min(1, 0.78 * gain)) < 1e-9, `${name}: volume ${played.volume}`);

    // the lifetimes from the clear, each read a millisecond before its end and at it: the flash
    // 360 ms, stars 760 ms, the pictures 780 ms (the star picture from 60 ms to 840 ms), the pop 800 ms
    const starPicture = ["vfx-image vfx-chain-star", "assets/vfx/vfx_chain_star.png"];
    // [ms, flash, stars, the clear's pictures, the star picture, the pop]
    const timeline = [
      [59, true, stars, true, false, true],
      [60, true, stars, true, star, true],
      [359, true, stars, true, star, true],
      [360, false, stars, true, star, true],
      [759, false, stars, true, star, true],
      [760, false, 0, true, star, true],
      [779, false, 0, true, star, true],
      [780, false, 0, false, star, true],
      [799, false, 0, false, star, true],
      [800, false, 0, false, star, false],
      [839, false, 0, false, star, false],
      [840, false, 0, false, false, false],
    ];
    let at = 0;
    for (const [ms, flash, starsOn, pictures, picture, popOn] of timeline) {
      await page.clock.runFor(ms - at);
      at = ms;
      assert.deepEqual(
        await layer(page),
        {
          pops: popOn ? [pop] : [],
          images: [...(pictures ? images : []), ...(picture ? [starPicture] : [])],
          stars: starsOn,
          flash,
        },
        `${name} at ${ms} ms`,
      );
    }
  }
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test("sounds start in a task right after the one that asks, in the order asked; a picture or star shown again plays anew", async () => {
  const page = await openLayer(game);
  await freeBattle(page, "freecpu");
  await page.clock.runFor(1000);
  const sounds = await page.evaluate(async (clear) => {
    const order = [];
    const play = window.Audio.prototype.play;
    window.Audio.prototype.play = function () {
      order.push(this.src.replace(/^.*\//, ""));
      return play.call(this);
    };
    const once = new Function(`return (${clear})`)();
    once([1, 0]);
    once([4, 0]);
    const inTask = order.slice();
    await window.__afterSounds();
    return { inTask, after: order };
  }, String(clearOnce));
  assert.deepEqual(sounds, { inTask: [], after: ["clear.wav", "chain_high.wav"] });

  // the clear burst of the second clear, taken off at 780 ms, is shown again by the next clear:
  // a new animation from its start, whichever element shows it
  const burst = () =>
    page.evaluate(() => {
      const img = document.querySelector("#vfxP .vfx-clear");
      const anim = img?.getAnimations()[0] || null;
      const seen = window.__seenAnims || (window.__seenAnims = new Set());
      const fresh = !!anim && !seen.has(anim);
      if (anim) seen.add(anim);
      return { shown: !!img, fresh, count: document.querySelectorAll("#vfxP .vfx-clear").length };
    });
  // stars: each one's place and travel, and its animation, by element
  const stars = () =>
    page.evaluate(() => {
      const seen = window.__seenStars || (window.__seenStars = new Map());
      return [...document.querySelectorAll("#vfxP .vfx-star")].map((star) => {
        const anim = star.getAnimations()[0] || null;
        const before = seen.get(star);
        seen.set(star, { anim, style: star.style.cssText });
        return {
          again: !!before,
          samePlace: before?.style === star.style.cssText,
          freshAnim: !!anim && anim !== before?.anim,
        };
      });
    });
  await page.clock.runFor(10);
  await burst();
  const first = await stars();
  assert.equal(first.length, 7 + 13);
  await page.clock.runFor(800);
  assert.deepEqual(await burst(), { shown: false, fresh: false, count: 0 });
  assert.deepEqual(await stars(), []);
  await page.evaluate(clearOnce, [1, 0]);
  assert.deepEqual(await burst(), { shown: true, fresh: true, count: 1 });
  // the seven stars of this clear are stars shown before, each at a new place, flying anew
  const again = await stars();
  assert.deepEqual(again, Array(7).fill({ again: true, samePlace: false, freshAnim: true }));
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test("a flash played again while it shows starts over: off for one frame, then on until 360 ms after the new start", async () => {
  const page = await openLayer(game);
  await freeBattle(page, "freecpu");
  await page.clock.runFor(1000);
  const flash = async () => (await layer(page)).flash;
  await page.evaluate(clearOnce, [1, 0]);
  await page.clock.runFor(200);
  assert.equal(await flash(), true);
  await page.evaluate(clearOnce, [1, 0]);
  assert.equal(await flash(), false, "taken off, so that the animation starts over");
  await page.clock.runFor(20);
  assert.equal(await flash(), true, "back at the next frame");
  await page.clock.runFor(300);
  assert.equal(await flash(), true, "the first flash's timer does not cut the second short");
  await page.clock.runFor(60);
  assert.equal(await flash(), false, "off 360 ms after the second start");
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test("a pulse played again while it shows starts its animation over, from a key press and from a timer", async () => {
  // ovina is both sides' PARTNER: she takes garbage away, and the board glows as it heals
  const story = () => {
    window.OrvelStory = { getLoadout: () => ({ main: "relka", ally: "ovina", enemy: "tamiru", enemyAlly: "ovina" }) };
  };
  // the game's timers on the test's clock (a pulse's class stays on until the test moves it on);
  // the animations on the browser's own, each waited for until it has started
  const page = await openLayer(game, { story });
  await quietBattle(page, { stage: 1 }, { cpu: true, hold: "P", fall: 1e9 });
  // garbage to take and a full gauge; whether the heal's class is still on from the last heal
  const arm = (side) =>
    page.evaluate((side) => {
      const board = side === "P" ? boardP : boardC;
      fx.setGrid(board, ["GG...."]);
      board.allyGauge = 100;
      return document.getElementById("boardWrap" + side).classList.contains("skill-heal");
    }, side);
  const healed = (side) => page.evaluate((side) => (side === "P" ? boardP : boardC).allyGauge < 100, side);
  // the heal animation on the board's frame, once it runs: when it started on the document's
  // timeline (later than `after`)
  const healStart = (side, after = -Infinity) =>
    page
      .waitForFunction(
        ([side, after]) => {
          const running = document.getElementById("boardWrap" + side).getAnimations();
          const heal = running.find((a) => a.animationName === "sale-board-heal");
          return heal && heal.startTime !== null && heal.startTime > after ? heal.startTime : false;
        },
        [side, after],
        { polling: 10 },
      )
      .then((h) => h.jsonValue());
  // [who fires the PARTNER, how]; a frame and its task follow, in which a pulse that was still on
  // comes back
  const ways = [
    ["P", "P1's key", () => page.keyboard.press("KeyC")],
    ["C", "the CPU's skill task", () => page.clock.runFor(200)],
  ];
  for (const [side, way, fire] of ways) {
    assert.equal(await arm(side), false, way);
    await fire();
    await page.clock.runFor(32);
    assert.equal(await healed(side), true, `${way}: healed`);
    const first = await healStart(side);
    assert.equal(await arm(side), true, `${way}: the first heal still shows`);
    await fire();
    await page.clock.runFor(32);
    assert.equal(await healed(side), true, `${way}: healed again`);
    const second = await healStart(side, first);
    assert.ok(second > first, `${way}: started over (${first} → ${second})`);
    await page.clock.runFor(400); // the glow comes off
  }
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test("reduced motion: no star particles, the document scrolls without smoothing", async () => {
  const page = await openLayer(game, { storage: { [SETTINGS_KEY]: { reducedMotion: true } } });
  await freeBattle(page, "freecpu");
  await page.evaluate(clearOnce, [3, 0]);
  const got = await layer(page);
  assert.equal(got.stars, 0);
  assert.equal(got.pops.length, 1);
  assert.equal(await page.evaluate(() => document.documentElement.style.scrollBehavior), "auto");
  await page.context().close();
});

test("one player per sound, rewound and played again; the tone when a file cannot play; one audio context", async () => {
  const page = await openLayer(game, { init: fakeAudioContext, initArg: { failing: ["pause.wav"] } });
  await click(page, "#menuFree");
  await click(page, "#freeCpu");
  for (let i = 0; i < 4; i++) await click(page, `.char-card[data-index="${i}"]`);
  const move = await sfx(page, "ui_move.wav");
  assert.deepEqual([move.players, move.plays], [1, 4], "one cached player for all four");
  // rewound whether it is still playing or has ended
  const moveTime = (set, end) =>
    page.evaluate(
      async ([t, e]) => {
        await window.__afterSounds();
        const p = window.__players.find((q) => q.src.endsWith("ui_move.wav"));
        if (t !== null) p.currentTime = t;
        if (e) p.end();
        return p.currentTime;
      },
      [set, end],
    );
  await moveTime(0.02, false); // still playing
  await click(page, '.char-card[data-index="1"]');
  assert.equal(await moveTime(null, false), 0, "played again from the start");
  assert.equal(await moveTime(0.035, true), 0, "at its end, back to the start");
  await click(page, "#startFree");
  const tonesBefore = await page.evaluate(async () => {
    await window.__afterSounds();
    return window.__tones.events.length;
  });
  assert.equal(tonesBefore, 0, "no tone while the files play");

  // the pause sound's file fails: its tone plays instead, each time, in the one context
  for (let i = 0; i < 3; i++) {
    await click(page, "#btnPauseNew");
    await click(page, "#pauseResume");
  }
  const tones = await page.evaluate(async () => {
    await window.__afterSounds();
    return window.__tones;
  });
  assert.equal(tones.contexts, 1);
  assert.equal(await page.evaluate(() => window.__orvelAudioCtx instanceof window.AudioContext), true);
  const starts = tones.events.filter((e) => e[0] === "start");
  assert.equal(starts.length, 3);
  assert.equal((await sfx(page, "pause.wav")).plays, 1, "a file that failed is not tried again");
  // one tone: 300 Hz sine for 0.09 s from the context's time 2, gain 0.0001 → peak at 8 ms → 0.0001
  const first = tones.events.slice(0, tones.events.findIndex((e) => e[0] === "stop") + 1);
  const peak = Math.min(0.18, Math.max(0.001, 0.11 * 0.78));
  assert.deepEqual(first, [
    ["freq", "set", 300, 2],
    ["gain", "set", 0.0001, 2],
    ["gain", "ramp", peak, 2 + 0.008],
    ["gain", "ramp", 0.0001, 2 + 0.09],
    ["osc-connect", "node"],
    ["gain-connect", "out"],
    ["start", "sine", 2, "running"],
    ["stop", 2 + 0.09 + 0.02],
  ]);
  await page.context().close();
});

test("a gliding tone, and a suspended audio context woken before the tone plays", async () => {
  const page = await openLayer(game, {
    init: fakeAudioContext,
    initArg: { suspended: true, failing: ["chain_high.wav"] },
  });
  await freeBattle(page, "freecpu");
  await page.evaluate(clearOnce, [6, 0]);
  await page.clock.runFor(10);
  const events = await page.evaluate(async () => {
    await window.__afterSounds();
    return window.__tones.events;
  });
  assert.deepEqual(events, [
    ["resume"],
    ["freq", "set", 1040, 2],
    ["freq", "ramp", 1040 * 1.5, 2 + 0.18],
    ["gain", "set", 0.0001, 2],
    ["gain", "ramp", 0.11 * 0.78, 2 + 0.008],
    ["gain", "ramp", 0.0001, 2 + 0.18],
    ["osc-connect", "node"],
    ["gain-connect", "out"],
    ["start", "sine", 2, "running"],
    ["stop", 2 + 0.18 + 0.02],
  ]);
  await page.context().close();
});

test("at effects volume 0 nothing sounds, neither files nor tones", async () => {
  const page = await openLayer(game, {
    storage: { [SETTINGS_KEY]: { sfxVol: 0 } },
    init: fakeAudioContext,
    initArg: { failing: ["clear.wav"] },
  });
  await freeBattle(page, "freecpu");
  await page.evaluate(clearOnce, [1, 0]);
  await click(page, "#btnPauseNew");
  await click(page, "#pauseResume");
  await page.clock.runFor(100);
  const log = await page.evaluate(async () => {
    await window.__afterSounds();
    return {
      effects: window.__players.filter((p) => !p.loop).map((p) => p.src),
      tones: window.__tones.events.length,
      contexts: window.__tones.contexts,
    };
  });
  assert.deepEqual(log, { effects: [], tones: 0, contexts: 0 });
  await page.context().close();
});

test("the turn sound plays for the player's turns, never for the CPU's; the second player's turns sound in 2P", async () => {
  const page = await openLayer(game);
  await freeBattle(page, "freecpu");
  const turn = (board) => page.evaluate((b) => fx.inPlay(() => (b === "P" ? boardP : boardC).tryRotate(1)), board);
  assert.equal(await turn("P"), true);
  let r = await sfx(page, "piece_rotate.wav");
  assert.equal(r.plays, 1);
  assert.ok(Math.abs(r.volume - 0.78 * 0.45) < 1e-9);
  assert.equal(await turn("C"), true);
  assert.equal((await sfx(page, "piece_rotate.wav")).plays, 1, "the CPU turns in silence");
  await page.evaluate(() =>
    fx.inPlay(() => {
      boardP.rotationSealUntil = performance.now() + 5000;
      return boardP.tryRotate(1);
    }),
  );
  assert.equal((await sfx(page, "piece_rotate.wav")).plays, 1, "a refused turn is silent");
  await page.evaluate(() => window.OrvelSale.openMenu());
  await freeBattle(page, "local2p");
  assert.equal(await turn("C"), true);
  assert.equal((await sfx(page, "piece_rotate.wav")).plays, 2);
  await page.context().close();
});

test("every sound effect and the three layer tracks are in the sandbox and decode", async () => {
  const page = await game.open({ clock: false });
  const paths = [
    ...[
      "ui_move",
      "ui_confirm",
      "pause",
      "piece_rotate",
      "clear",
      "chain",
      "chain_high",
      "attack",
      "win",
      "lose",
      "result",
    ].map((n) => `assets/audio/sfx/${n}.wav`),
    "assets/audio/menu_bgm.mp3",
    "assets/audio/solo_bgm.mp3",
    "assets/audio/result_bgm.mp3",
  ];
  const decoded = await page.evaluate(async (list) => {
    const out = [];
    for (const path of list) {
      try {
        const res = await fetch(path);
        const data = await res.arrayBuffer();
        const audio = await new OfflineAudioContext(1, 1, 16000).decodeAudioData(data);
        out.push([path, res.status, audio.duration > 0.02]);
      } catch (e) {
        out.push([path, String(e), false]);
      }
    }
    return out;
  }, paths);
  assert.deepEqual(
    decoded,
    paths.map((p) => [p, 200, true]),
  );
  await page.context().close();
});
