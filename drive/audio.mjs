// Sound without a sound: stand-ins for the audio player and the audio context that record what
// the game does with them, and what the recording players were asked to play.
//
//   const page = await game.open({ init: fakeAudio });        // openLayer installs it by itself
//   const page = await openLayer(game, { init: fakeAudioContext, initArg: { suspended: true } });
//   const log = await audioLog(page);                          // what the fake players played, by file
//   await music(page); await sfx(page, "piece_rotate.wav");

// A stand-in audio player that records what the game does with it; it never makes a sound.
// window.__afterSounds() resolves once the sounds the game has asked for so far have started (they
// start in a task of their own, after the one that asks).
export function fakeAudio() {
  window.__players = [];
  window.__afterSounds = () =>
    new Promise((done) => {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => done();
      channel.port2.postMessage(0);
    });
  window.Audio = class {
    constructor(src) {
      this.src = src || "";
      this.loop = false;
      this.volume = 1;
      this.currentTime = 0;
      this.paused = true;
      this.plays = 0;
      window.__players.push(this);
    }
    play() {
      this.plays++;
      this.paused = false;
      return Promise.resolve();
    }
    pause() {
      this.paused = true;
    }
    load() {}
    addEventListener(type, fn) {
      (this.listeners ||= {})[type] = [...(this.listeners[type] || []), fn];
    }
    removeEventListener(type, fn) {
      if (this.listeners?.[type]) this.listeners[type] = this.listeners[type].filter((f) => f !== fn);
    }
    // what the runtime does when the file has played to its end
    end() {
      this.paused = true;
      for (const fn of this.listeners?.ended || []) fn.call(this, { type: "ended" });
    }
  };
}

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
