// Board effects, the clear and chain effect, and the sound effects: each name plays its file,
// with a synthesised tone in its place when the file cannot play.
/* global ownEntry, settings -- 10-state */
/* global boardFrame, boardVfxLayer, clamp, pulseClass -- 12-page-kit */

// Sound effects by name: file, and the tone played in its place (Hz, seconds, wave, glide to 1.5 ×).
const SFX = {
  move: { file: "assets/audio/sfx/ui_move.wav", freq: 440, len: 0.035, wave: "sine" },
  confirm: { file: "assets/audio/sfx/ui_confirm.wav", freq: 660, len: 0.07, wave: "sine" },
  pause: { file: "assets/audio/sfx/pause.wav", freq: 300, len: 0.09, wave: "sine" },
  rotate: { file: "assets/audio/sfx/piece_rotate.wav", freq: 520, len: 0.045, wave: "sine" },
  clear: { file: "assets/audio/sfx/clear.wav", freq: 720, len: 0.1, wave: "sine" },
  chain: { file: "assets/audio/sfx/chain.wav", freq: 880, len: 0.13, wave: "sine" },
  chainHigh: { file: "assets/audio/sfx/chain_high.wav", freq: 1040, len: 0.18, wave: "sine", glide: true },
  attack: { file: "assets/audio/sfx/attack.wav", freq: 180, len: 0.11, wave: "sawtooth" },
  win: { file: "assets/audio/sfx/win.wav", freq: 920, len: 0.22, wave: "sine", glide: true },
  lose: { file: "assets/audio/sfx/lose.wav", freq: 180, len: 0.24, wave: "sawtooth" },
  result: { file: "assets/audio/sfx/result.wav", freq: 540, len: 0.12, wave: "sine" },
  // a skill that could not fire: a low, soft tone of our own, no file
  refuse: { freq: 230, len: 0.09, wave: "triangle" },
};
const OTHER_TONE = { freq: 500, len: 0.06, wave: "sine" };

// The tone's shape: gain from near silence up to the peak after `attack` seconds and down again at its length.
const TONE = {
  floor: 0.0001,
  attack: 0.008,
  peak: 0.11,
  peakMin: 0.001,
  peakMax: 0.18,
  tail: 0.02,
  glide: 1.5,
};

const ROTATE_GAIN = 0.45;

// Lifetimes of the effect elements, ms.
const VFX_MS = 780;
const POP_MS = 800;
const STAR_MS = 760;
const CHAIN_STAR_DELAY_MS = 60;

const VFX = {
  clear: "assets/vfx/vfx_clear_burst.png",
  ring: "assets/vfx/vfx_chain_ring.png",
  star: "assets/vfx/vfx_chain_star.png",
};

// Star particles of a clear: how many, and where they start and how far they fly.
const STARS = {
  base: 5,
  perChain: 2,
  max: 16,
  x: [28, 72],
  y: [35, 65],
  dx: [-80, 80],
  dy: [-90, 40],
};

const vfxSpare = new Map(); // "class src" -> effect pictures off the layers, ready again
const VFX_SPARE_MAX = 4; // of one kind; more are seldom on the boards at once
const starSpare = []; // stars off the layers, each already given its place and travel for next time
const STAR_SPARE_MAX = 4 * STARS.max; // two clears' worth on each board
let sfxPlayers = new Map();
let sfxQueue = []; // name, gain, name, gain … waiting for their task
let sfxPort; // the channel whose message starts them (null without one)
const SFX_QUEUE_MAX = 32;

// ---- effects on a board ----

// An effect picture taken off is kept to be shown again: putting a loaded picture back on a layer
// restarts its animation without making a new one (which starts loading its file again).
function spawnBoardVfx(board, src, cls) {
  const layer = boardVfxLayer(board);
  if (!layer) return;
  const key = cls + " " + src;
  let img = vfxSpare.get(key)?.pop();
  if (!img) {
    img = document.createElement("img");
    img.className = "vfx-image " + cls;
    img.src = src;
    img.alt = "";
  }
  layer.appendChild(img);
  setTimeout(() => {
    img.remove();
    let spare = vfxSpare.get(key);
    if (!spare) vfxSpare.set(key, (spare = []));
    if (spare.length < VFX_SPARE_MAX) spare.push(img);
  }, VFX_MS);
}

function between([lo, hi]) {
  return lo + Math.random() * (hi - lo);
}

// A star's own random place on the board and travel.
function placeStar(star) {
  star.style.cssText =
    `left: ${between(STARS.x).toFixed(1)}%; top: ${between(STARS.y).toFixed(1)}%; ` +
    `--dx: ${between(STARS.dx).toFixed(1)}px; --dy: ${between(STARS.dy).toFixed(1)}px`;
  return star;
}

// A clear's stars. One taken off is placed anew at once and kept for a later clear, so that a clear's
// frame only puts stars on the board (putting one back restarts its flight): giving each its place
// is most of what making them costs.
function takeStars(count) {
  const stars = [];
  for (let i = 0; i < count; i++) {
    let star = starSpare.pop();
    if (!star) {
      star = document.createElement("span");
      star.className = "vfx-star";
      placeStar(star);
    }
    stars.push(star);
  }
  return stars;
}

function dropStars(stars) {
  for (const star of stars) {
    star.remove();
    if (starSpare.length < STAR_SPARE_MAX) starSpare.push(placeStar(star));
  }
}

function chainPopText(chain, normalCount, rawChain) {
  if (chain <= 0) return "NO ATTACK";
  if (rawChain !== chain) return rawChain + "→" + chain + " CHAIN!";
  if (chain >= 2) return chain + " CHAIN!";
  return "CLEAR! +" + 10 * normalCount;
}

// The effect of one clear: `chain` with a skill's modifier applied, `rawChain` without it.
function triggerChainVfx(board, chain, normalCount, rawChain = chain) {
  const layer = boardVfxLayer(board);
  const frame = boardFrame(board);
  if (!layer || !frame) return;
  pulseClass(frame, "board-flash");
  spawnBoardVfx(board, VFX.clear, "vfx-clear");
  if (chain >= 2) spawnBoardVfx(board, VFX.ring, "vfx-ring");
  if (chain >= 3) setTimeout(() => spawnBoardVfx(board, VFX.star, "vfx-chain-star"), CHAIN_STAR_DELAY_MS);

  const pop = document.createElement("div");
  pop.className = "chain-pop" + (chain >= 4 ? " mega" : chain >= 2 ? " big" : "");
  pop.textContent = chainPopText(chain, normalCount, rawChain);
  layer.appendChild(pop);
  setTimeout(() => pop.remove(), POP_MS);

  if (!settings.reducedMotion) {
    // put on the board at once, and gone together
    const stars = takeStars(Math.min(STARS.max, STARS.base + STARS.perChain * Math.max(0, chain)));
    layer.append(...stars);
    setTimeout(() => dropStars(stars), STAR_MS);
  }

  const sound = chain >= 4 ? "chainHigh" : chain >= 2 ? "chain" : "clear";
  playSfx(sound, Math.min(1, 0.6 + 0.08 * chain));
}

// ---- sound effects ----

function sfxVolume() {
  const v = Number(settings.sfxVol);
  return Number.isFinite(v) ? v : 0;
}

// Sounds start in a task of their own right after the one that asks for them, in the order asked:
// starting a media player takes about a millisecond of the main thread, which a clear's frame is
// better without (the sound starts under a millisecond later).
function playSfx(name, gain = 1) {
  if (sfxVolume() <= 0) return;
  if (sfxQueue.length >= SFX_QUEUE_MAX * 2) return; // a burst beyond any use
  sfxQueue.push(name, gain);
  if (sfxQueue.length > 2) return; // already asked for
  const port = sfxFlushPort();
  if (port) port.postMessage(0);
  else flushSfx();
}

function sfxFlushPort() {
  if (sfxPort === undefined) {
    sfxPort = null;
    try {
      const channel = new MessageChannel();
      channel.port1.onmessage = flushSfx;
      sfxPort = channel.port2;
    } catch {}
  }
  return sfxPort;
}

function flushSfx() {
  const queue = sfxQueue;
  sfxQueue = [];
  for (let i = 0; i < queue.length; i += 2) startSfx(queue[i], queue[i + 1]);
}

function startSfx(name, gain) {
  if (sfxVolume() <= 0) return;
  const entry = ownEntry(SFX, name);
  if (!entry || !entry.file) {
    synthSfx(name, gain);
    return;
  }
  try {
    let player = sfxPlayers.get(name);
    if (!player) {
      player = new Audio(entry.file);
      // rewound as soon as it ends, so that the seek is not part of the frame of the next play
      const rewind = () => {
        try {
          player.currentTime = 0;
        } catch {}
      };
      if (typeof player.addEventListener === "function") player.addEventListener("ended", rewind);
      sfxPlayers.set(name, player);
    }
    // a file that could not be loaded stays so: its tone at once
    if (player.error) {
      synthSfx(name, gain);
      return;
    }
    const volume = clamp(sfxVolume() * gain, 0, 1);
    if (player.volume !== volume) player.volume = volume;
    if (player.currentTime !== 0) player.currentTime = 0;
    const started = player.play();
    if (started && typeof started.catch === "function") started.catch(() => synthSfx(name, gain));
  } catch {
    synthSfx(name, gain);
  }
}

// The page's one audio context, made at the first tone; a suspended one is woken first.
function audioContext() {
  let ctx = window.__orvelAudioCtx;
  if (!ctx) {
    const Ctx = window.AudioContext || window.webkitAudioContext;
    if (!Ctx) return null;
    ctx = new Ctx();
    window.__orvelAudioCtx = ctx;
  }
  if (ctx.state === "suspended" && typeof ctx.resume === "function") {
    const woken = ctx.resume();
    if (woken && typeof woken.catch === "function") woken.catch(() => {});
  }
  return ctx;
}

function synthSfx(name, gain = 1) {
  try {
    const vol = sfxVolume();
    if (vol <= 0) return;
    const ctx = audioContext();
    if (!ctx) return;
    const tone = ownEntry(SFX, name) || OTHER_TONE;
    const t0 = ctx.currentTime;
    const end = t0 + tone.len;
    const osc = ctx.createOscillator();
    const amp = ctx.createGain();
    osc.type = tone.wave;
    osc.frequency.setValueAtTime(tone.freq, t0);
    if (tone.glide) osc.frequency.exponentialRampToValueAtTime(tone.freq * TONE.glide, end);
    const peak = clamp(TONE.peak * vol * gain, TONE.peakMin, TONE.peakMax);
    amp.gain.setValueAtTime(TONE.floor, t0);
    amp.gain.exponentialRampToValueAtTime(peak, t0 + TONE.attack);
    amp.gain.exponentialRampToValueAtTime(TONE.floor, end);
    osc.connect(amp);
    amp.connect(ctx.destination);
    osc.start(t0);
    osc.stop(end + TONE.tail);
  } catch {}
}

function setupSoundEffects() {
  sfxPlayers = new Map();
  sfxQueue = [];
}

// Board turn, over the rules' own: a turn that succeeded on a board a person plays sounds; the
// CPU's turns are silent.
function rotateWithSound(below, dir) {
  const turned = below.call(this, dir);
  if (turned && this.controlMode === "human") playSfx("rotate", ROTATE_GAIN);
  return turned;
}
