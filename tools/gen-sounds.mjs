#!/usr/bin/env node
// Writes placeholder sounds for the sandbox install: a short looping tune for every track the
// page and the upgrade layer play, and a short tone for every sound effect, at the paths they name. The data is plain 16-bit PCM WAV, whatever the file's
// extension; Chromium goes by the content, so the page's .mp3 paths play. Stand-ins only: never
// shipped. A file newer than this script is kept.
//   node tools/gen-sounds.mjs DEST        (writes DEST/assets/audio/...)
import { writeFileSync, mkdirSync, statSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const RATE = 16000;
const SELF = fileURLToPath(import.meta.url);

// path → tune: a tempo (notes per second) and a loop of notes, in semitones above A3 (220 Hz);
// null is a rest. Each stage gets its own key and pace, faster toward the end.
const TRACKS = {
  "assets/audio/dialogue/dialogue_bgm.mp3": { bps: 2.5, notes: [0, 4, 7, 12, 7, 4, 5, 9, 12, 9, 5, null] },
  "assets/audio/battle/bgm1.mp3": { bps: 5, notes: [12, 16, 19, 16, 12, 16, 19, 24, 14, 17, 21, 17, 11, 14, 19, null] },
  "assets/audio/battle/bgm2.mp3": {
    bps: 5.5,
    notes: [14, 18, 21, 18, 14, 21, 26, 21, 12, 16, 19, 24, 19, 16, 12, null],
  },
  "assets/audio/battle/bgm3.mp3": { bps: 6, notes: [9, 12, 16, 12, 9, 16, 21, 16, 7, 11, 14, 19, 14, 11, 7, null] },
  "assets/audio/battle/bgm4.mp3": { bps: 6, notes: [16, 19, 23, 19, 16, 23, 28, 23, 14, 17, 21, 26, 21, 17, 14, null] },
  "assets/audio/battle/bgm5.mp3": { bps: 6.5, notes: [5, 8, 12, 8, 5, 12, 17, 12, 3, 7, 10, 15, 10, 7, 3, null] },
  "assets/audio/battle/bgm6.mp3": { bps: 7, notes: [7, 10, 14, 10, 7, 14, 19, 14, 6, 9, 13, 18, 13, 9, 6, null] },
  "assets/audio/battle/bgm7.mp3": { bps: 8, notes: [0, 3, 7, 3, 0, 6, 10, 6, 0, 3, 8, 12, 8, 3, 1, null] },
  // the upgrade layer's title menu, solo games and results
  "assets/audio/menu_bgm.mp3": { bps: 3, notes: [12, 16, 19, 24, 19, 16, 14, 17, 21, 17, 14, 11, 12, null, 7, null] },
  "assets/audio/solo_bgm.mp3": { bps: 6, notes: [7, 11, 14, 19, 14, 11, 9, 12, 16, 21, 16, 12, 7, 11, 14, null] },
  "assets/audio/result_bgm.mp3": { bps: 3.5, notes: [12, 16, 19, 24, null, 24, 21, 19, 17, 19, 16, 12, null, null] },
};

// Sound effects: [start Hz, end Hz, seconds, wave]; a glide when the two frequencies differ.
const EFFECTS = {
  "assets/audio/sfx/ui_move.wav": [440, 440, 0.04, "sine"],
  "assets/audio/sfx/ui_confirm.wav": [660, 990, 0.09, "sine"],
  "assets/audio/sfx/pause.wav": [420, 300, 0.12, "sine"],
  "assets/audio/sfx/piece_rotate.wav": [520, 620, 0.05, "sine"],
  "assets/audio/sfx/clear.wav": [720, 860, 0.12, "sine"],
  "assets/audio/sfx/chain.wav": [880, 1175, 0.16, "sine"],
  "assets/audio/sfx/chain_high.wav": [1040, 1560, 0.22, "sine"],
  "assets/audio/sfx/attack.wav": [220, 140, 0.14, "saw"],
  "assets/audio/sfx/win.wav": [920, 1380, 0.3, "sine"],
  "assets/audio/sfx/lose.wav": [240, 150, 0.32, "saw"],
  "assets/audio/sfx/result.wav": [540, 720, 0.16, "sine"],
};

// One loop of the tune as 16-bit mono samples: a soft square-ish tone with a short fade per note.
function render({ bps, notes }) {
  const per = Math.round(RATE / bps);
  const pcm = Buffer.alloc(per * notes.length * 2);
  notes.forEach((note, k) => {
    if (note === null) return;
    const f = 220 * 2 ** (note / 12);
    for (let i = 0; i < per; i++) {
      const t = i / RATE;
      const env = Math.min(1, i / 80) * Math.min(1, (per - i) / 400);
      const v = (Math.sin(2 * Math.PI * f * t) + 0.3 * Math.sin(6 * Math.PI * f * t)) * 0.18 * env;
      pcm.writeInt16LE(Math.round(v * 32767), (k * per + i) * 2);
    }
  });
  return pcm;
}

// One short effect: a tone gliding from f0 to f1, with a quick rise and an even fall.
function renderEffect([f0, f1, seconds, wave]) {
  const n = Math.round(RATE * seconds);
  const pcm = Buffer.alloc(n * 2);
  let phase = 0;
  for (let i = 0; i < n; i++) {
    const f = f0 * (f1 / f0) ** (i / n);
    phase += f / RATE;
    const frac = phase % 1;
    const raw = wave === "saw" ? 2 * frac - 1 : Math.sin(2 * Math.PI * frac);
    const env = Math.min(1, i / 60) * (1 - i / n);
    pcm.writeInt16LE(Math.round(raw * 0.3 * env * 32767), i * 2);
  }
  return pcm;
}

function wav(pcm) {
  const h = Buffer.alloc(44);
  h.write("RIFF", 0);
  h.writeUInt32LE(36 + pcm.length, 4);
  h.write("WAVE", 8);
  h.write("fmt ", 12);
  h.writeUInt32LE(16, 16);
  h.writeUInt16LE(1, 20); // PCM
  h.writeUInt16LE(1, 22); // mono
  h.writeUInt32LE(RATE, 24);
  h.writeUInt32LE(RATE * 2, 28);
  h.writeUInt16LE(2, 32);
  h.writeUInt16LE(16, 34);
  h.write("data", 36);
  h.writeUInt32LE(pcm.length, 40);
  return Buffer.concat([h, pcm]);
}

const dest = process.argv[2];
if (!dest) {
  console.error("usage: gen-sounds.mjs DEST");
  process.exit(2);
}
const selfTime = statSync(SELF).mtimeMs;
let made = 0;
const jobs = [
  ...Object.entries(TRACKS).map(([path, tune]) => [path, () => render(tune)]),
  ...Object.entries(EFFECTS).map(([path, effect]) => [path, () => renderEffect(effect)]),
];
for (const [path, pcm] of jobs) {
  const out = join(dest, path);
  try {
    if (statSync(out).mtimeMs > selfTime) continue;
  } catch {}
  mkdirSync(dirname(out), { recursive: true });
  writeFileSync(out, wav(pcm()));
  made++;
}
console.log(`gen-sounds: ${made} sound(s) written into ${dest}`);
