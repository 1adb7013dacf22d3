// A player's ways through the menus, for the tests of the modes, menus and battle screen.
//
//   await freeBattle(page, "freecpu", { p2: 6 });   // title → フリー対戦 → VS CPU → picks → 対戦スタート
//   await soloGame(page, "time180");                // title → ひとりでとことん → 3分スコアアタック
//   await storyBattle(page);                        // title → ストーリー, then through the page's dialogues
//   const log = await audioLog(page);               // what the fake players played, by file
//
// Each step clicks what a player clicks; the fake clock runs a frame after each so the page settles.

// A fake audio context that records the tones the game makes: window.__tones.
export function fakeAudioContext(arg) {
  const opts = arg || {};
  const log = { contexts: 0, events: [] };
  window.__tones = log;
  class Param {
    constructor(name) {
      this.name = name;
    }
    setValueAtTime(v, t) {
      log.events.push([this.name, "set", v, t]);
    }
    exponentialRampToValueAtTime(v, t) {
      log.events.push([this.name, "ramp", v, t]);
    }
  }
  window.AudioContext = class {
    constructor() {
      log.contexts++;
      this.state = opts.suspended ? "suspended" : "running";
      this.currentTime = 2;
      this.destination = { node: "out" };
    }
    resume() {
      log.events.push(["resume"]);
      this.state = "running";
      return Promise.resolve();
    }
    createOscillator() {
      const osc = {
        type: "sine",
        frequency: new Param("freq"),
        connect: (to) => log.events.push(["osc-connect", to === this.destination ? "out" : "node"]),
        start: (t) => log.events.push(["start", osc.type, t, this.state]),
        stop: (t) => log.events.push(["stop", t]),
      };
      return osc;
    }
    createGain() {
      return {
        gain: new Param("gain"),
        connect: (to) => log.events.push(["gain-connect", to === this.destination ? "out" : "node"]),
      };
    }
  };
  if (opts.failing) {
    // players of these files refuse to play, as a missing file does, and keep the error
    const Base = window.Audio;
    window.Audio = class extends Base {
      play() {
        super.play();
        if (!opts.failing.some((f) => this.src.includes(f))) return Promise.resolve();
        this.error = { code: 4 };
        return Promise.reject(new Error("no source"));
      }
    };
  }
}

export async function frame(page, ms = 32) {
  await page.clock.runFor(ms);
}

export async function click(page, selector) {
  await page.click(selector);
  await frame(page);
}

// From the title: the free-battle choice, the select with the given picks, then the start.
// picks: { p1, a1, p2, a2 } roster indices; slots not given stay as the select shows them.
export async function freeBattle(page, mode = "freecpu", picks = {}) {
  await click(page, "#menuFree");
  await click(page, mode === "local2p" ? "#free2p" : "#freeCpu");
  const slots = ["p1", "a1", "p2", "a2"];
  for (const [k, slot] of slots.entries()) {
    if (picks[slot] === undefined) continue;
    await click(page, `.pick-pill[data-slot="${k}"]`);
    await click(page, `.char-card[data-index="${picks[slot]}"]`);
  }
  await click(page, "#startFree");
}

export async function soloGame(page, mode = "endless") {
  await click(page, "#menuSolo");
  await click(page, mode === "time180" ? "#solo180" : "#soloEndless");
}

// The story without a story script: the page's prologue and stage intro, closed as a player would
// by pressing Enter through every line, up to the battle.
export async function storyBattle(page) {
  if (await shown(page, "#titleScreen")) await click(page, "#menuStory");
  for (let i = 0; i < 200; i++) {
    if (await page.evaluate(() => gameStarted)) return; // eslint-disable-line no-undef
    await page.keyboard.press("Enter");
  }
  throw new Error("the story's dialogues did not lead to a battle");
}

// What the recording fake players did: for each file (path after assets/), its players and plays.
export async function audioLog(page) {
  return page.evaluate(async () => {
    await window.__afterSounds();
    return window.__players.map((p) => ({
      src: p.src.replace(/^.*?assets\//, ""),
      plays: p.plays,
      volume: p.volume,
      paused: p.paused,
      loop: p.loop,
      time: p.currentTime,
    }));
  });
}

// The music track now playing (the last looping player that is not paused), or null.
export async function music(page) {
  const log = await audioLog(page);
  const playing = log.filter((p) => p.loop && !p.paused);
  return playing.length ? playing[playing.length - 1] : null;
}

// The plays of one sound-effect file so far, and the volume it last had.
export async function sfx(page, file) {
  const log = await audioLog(page);
  const players = log.filter((p) => p.src === "audio/sfx/" + file);
  return { players: players.length, plays: players.reduce((n, p) => n + p.plays, 0), volume: players[0]?.volume };
}

export async function shown(page, selector) {
  return page.evaluate((s) => {
    const node = document.querySelector(s);
    return !!node && getComputedStyle(node).display !== "none";
  }, selector);
}
