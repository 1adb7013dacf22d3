#!/usr/bin/env node
// CPU league: the CPU against itself at every level and stage, headless and accelerated, seeded.
// Prints a table, and for each two levels how often the higher one won, by stage; it is a
// measuring tool, not a test.
//
//   node tools/league.mjs [--games N] [--seed S] [--minutes M] [--levels 1,3,5] [--stages 1,7]
//                         [--unsafe-search]
//
// Each game is a story battle of the whole game (page + upgrade layer) run frame by frame inside
// the page: the right board is the game's own CPU at its level; the left board is driven by the
// page's own CPU step with the record of its level (speed, search, mistakes, fall) and its attack
// power. Both sides are full CPUs; skills stay out (no task timer runs), so the table measures
// placement and chains. A game that runs past --minutes of play is a draw. Every loss is a pair
// locked with an orb above the field; the table splits them by the pair's plan. An own-placement
// loss is one whose plan was a drop that leaves an orb above the field, chosen while a drop that
// fits inside it existed (a mistake, or the search itself); an unreached drop, one whose plan fit
// inside the field but whose pair locked before it got there (the CPU turns and moves one step per
// interval while the pair falls, so a high stack in its way leaves the pair near the spawn).
// --unsafe-search ranks every drop on its score alone, as the search did before it learned to
// rank drops that leave an orb above the field below those that fit.
import { readFile } from "node:fs/promises";
import { join } from "node:path";
import { startGame, INSTALL, pauseClock } from "../drive/game.mjs";
import { fakeAudio } from "../drive/audio.mjs";
import { storedSettings } from "../drive/settings.mjs";
/* global boardP, boardC, Board, getStageConfig:writable, handleLose:writable, GARBAGE_COUNT_TABLE,
   leavesOrbAbove:writable, chooseCpuPlan:writable, dropY, canPlace, COLS, transitioning:writable, gameStarted:writable, startBattle */

const args = process.argv.slice(2);
const opt = (name, fallback) => {
  const i = args.indexOf("--" + name);
  return i >= 0 && i + 1 < args.length ? args[i + 1] : fallback;
};
const list = (text) => text.split(",").map(Number);
const GAMES = Number(opt("games", 4));
const SEED = Number(opt("seed", 1));
const MINUTES = Number(opt("minutes", 6));
const LEVELS = list(opt("levels", "1,2,3,4,5"));
const STAGES = list(opt("stages", "1,2,3,4,5,6,7"));
const UNSAFE = args.includes("--unsafe-search");

// The page's own CPU step, kept before the upgrade layer replaces it.
const KEEP_PAGE_STEP = "<script>window.__pageCpuAI = Board.prototype.cpuAI;</script>\n";

// Runs one game inside the page; returns what happened to each side.
function playGame({ stage, leftRecord, minutes, unsafe }) {
  const realAbove = leavesOrbAbove;
  const realGet = getStageConfig;
  const table = GARBAGE_COUNT_TABLE.slice();
  const sides = [boardP, boardC];
  const stats = sides.map(() => ({ longest: 0, sent: 0, pieces: 0, ownLosses: 0, unreached: 0 }));
  let winner = null;

  // Whether any drop of the pair fits inside the field on this grid.
  const anyFit = (grid, pair) => {
    for (let rot = 0; rot < 4; rot++) {
      for (let x = 0; x < COLS; x++) {
        const y = dropY(grid, pair, x, rot);
        if (canPlace(grid, pair, x, y, rot) && !realAbove(x, y, rot)) return true;
      }
    }
    return false;
  };
  // The pairs whose plan was a drop that loses although one that fits existed when it was chosen.
  const losingPlans = new Set();
  // The pairs whose plan was a drop that fits inside the field.
  const fittingPlans = new Set();
  const realChoose = chooseCpuPlan;
  chooseCpuPlan = (grid, piece, cfg) => {
    const plan = realChoose(grid, piece, cfg);
    const y = dropY(grid, piece, plan.x, plan.rot);
    if (!realAbove(plan.x, y, plan.rot)) {
      if (canPlace(grid, piece, plan.x, y, plan.rot)) fittingPlans.add(piece.id);
    } else if (anyFit(grid, piece)) losingPlans.add(piece.id);
    return plan;
  };
  const layerFix = Board.prototype.fixPiece;
  Board.prototype.fixPiece = function () {
    const pair = this.active;
    if (pair && realAbove(pair.x, pair.y, pair.rot)) {
      const s = stats[this === boardP ? 0 : 1];
      if (losingPlans.has(pair.id)) s.ownLosses++;
      else if (fittingPlans.has(pair.id)) s.unreached++;
    }
    return layerFix.call(this);
  };
  handleLose = (rightLost) => {
    if (winner) return;
    winner = rightLost ? "left" : "right";
    transitioning = true;
    gameStarted = false;
  };
  if (unsafe) leavesOrbAbove = () => false;
  try {
    window.OrvelSale.prepareStoryLoadout({ stage });
    startBattle();
    boardP.fallSpeed = leftRecord.cpu.fallSpeed;
    const leftPower = leftRecord.cpu.attackPower;
    const dt = 1000 / 60;
    const maxFrames = Math.round((minutes * 60000) / dt);
    const last = sides.map((b) => ({ pending: false, units: 0, pair: b.active && b.active.id }));
    let frames = 0;
    for (; frames < maxFrames && !winner; frames++) {
      // The left board: its own frame with its attack power, then the page's CPU step with its record.
      for (let i = 0; i < table.length; i++) GARBAGE_COUNT_TABLE[i] = table[i] * leftPower;
      try {
        boardP.update(dt);
      } finally {
        for (let i = 0; i < table.length; i++) GARBAGE_COUNT_TABLE[i] = table[i];
      }
      if (!winner && !boardP.pendingClear && boardP.gravityTimer <= 0) {
        getStageConfig = () => leftRecord;
        try {
          window.__pageCpuAI.call(boardP, dt);
        } finally {
          getStageConfig = realGet;
        }
      }
      if (!winner) boardC.update(dt);
      sides.forEach((b, i) => {
        const s = stats[i];
        if (b.pendingClear) s.longest = Math.max(s.longest, b.pendingClear.chain);
        if (last[i].pending && !b.chainAttackPending) s.sent += Math.floor(last[i].units);
        last[i].pending = b.chainAttackPending;
        last[i].units = b.chainAttackUnits;
        const id = b.active && b.active.id;
        if (id !== last[i].pair) s.pieces++;
        last[i].pair = id;
      });
    }
    return { winner: winner || "draw", minutes: (frames * dt) / 60000, stats };
  } finally {
    Board.prototype.fixPiece = layerFix;
    chooseCpuPlan = realChoose;
    leavesOrbAbove = realAbove;
    getStageConfig = realGet;
  }
}

async function openAt(game, level, seed) {
  // the game's sound stays out: a recording stand-in for the audio player
  return game.open({ seed, init: fakeAudio, storage: storedSettings({ cpuLevel: level }) });
}

const pct = (n) => `${(100 * n).toFixed(0).padStart(3)} %`;
const num = (n, w = 5) => n.toFixed(1).padStart(w);

const game = await startGame();
try {
  const pageHtml = await readFile(join(INSTALL, "index.html"), "utf8");
  const marker = '<script src="upgrade.js';
  if (!pageHtml.includes(marker)) throw new Error("index.html does not load upgrade.js");

  // Each level's scaled stage records, as the game computes them.
  const records = {};
  for (const level of LEVELS) {
    const page = await openAt(game, level, SEED);
    records[level] = await page.evaluate((stages) => {
      const out = {};
      for (const s of stages) {
        window.OrvelSale.prepareStoryLoadout({ stage: s });
        out[s] = getStageConfig();
      }
      return out;
    }, STAGES);
    await page.context().close();
  }

  console.log(
    `CPU league: ${GAMES} games per pairing, levels ${LEVELS.join(",")} x stages ${STAGES.join(",")}, ` +
      `seed ${SEED}, draw after ${MINUTES} min${UNSAFE ? ", search ranking every drop on its score alone" : ""}`,
  );
  // cells[level][stage] gathers the level's results against every other level on that stage.
  const cells = {};
  // meetings["low high"][stage]: games between two levels on a stage, and the higher one's wins
  const meetings = {};
  let seed = SEED;
  for (const stage of STAGES) {
    for (const right of LEVELS) {
      const page = await openAt(game, right, seed);
      await page.route("**/index.html", async (route) => {
        route.fulfill({
          contentType: "text/html; charset=utf-8",
          body: pageHtml.replace(marker, KEEP_PAGE_STEP + marker),
        });
      });
      await page.reload({ waitUntil: "load" });
      // Only the games move the page's time: left running, the fake clock would fire the layer's
      // tasks between games as often as the machine's pace allows, and the state each game starts
      // from would depend on it, so that a seed would not give the same games twice.
      await pauseClock(page);
      for (const left of LEVELS) {
        if (left === right) continue;
        for (let g = 0; g < GAMES; g++) {
          const r = await page.evaluate(playGame, {
            stage,
            leftRecord: records[left][stage],
            minutes: MINUTES,
            unsafe: UNSAFE,
          });
          seed++;
          const add = (level, side, won) => {
            const c = ((cells[level] ||= {})[stage] ||= {
              games: 0,
              wins: 0,
              draws: 0,
              longest: 0,
              sent: 0,
              pieces: 0,
              minutes: 0,
              own: 0,
              unreached: 0,
            });
            const s = r.stats[side];
            c.games++;
            c.wins += won === true ? 1 : 0;
            c.draws += won === null ? 1 : 0;
            c.longest += s.longest;
            c.sent += s.sent;
            c.pieces += s.pieces;
            c.minutes += r.minutes;
            c.own += s.ownLosses;
            c.unreached += s.unreached;
          };
          const leftWon = r.winner === "draw" ? null : r.winner === "left";
          add(left, 0, leftWon === null ? null : leftWon);
          add(right, 1, leftWon === null ? null : !leftWon);
          const m = ((meetings[`${Math.min(left, right)} ${Math.max(left, right)}`] ||= {})[stage] ||= {
            games: 0,
            higher: 0,
          });
          m.games++;
          if (leftWon !== null && (left > right ? leftWon : !leftWon)) m.higher++;
        }
      }
      await page.context().close();
    }
  }

  console.log("");
  console.log(
    "level stage  games   win  draw  longest chain  sent/min  pieces/min  own-placement losses  unreached drops",
  );
  const totals = {};
  for (const level of LEVELS) {
    for (const stage of STAGES) {
      const c = cells[level][stage];
      const t = (totals[level] ||= { games: 0, wins: 0, own: 0, unreached: 0 });
      t.games += c.games;
      t.wins += c.wins;
      t.own += c.own;
      t.unreached += c.unreached;
      console.log(
        `${String(level).padStart(5)} ${String(stage).padStart(5)}  ${String(c.games).padStart(5)}  ${pct(c.wins / c.games)} ` +
          `${pct(c.draws / c.games)}  ${num(c.longest / c.games, 13)}  ${num(c.sent / c.minutes, 8)}  ` +
          `${num(c.pieces / c.minutes, 10)}  ${String(c.own).padStart(20)}  ${String(c.unreached).padStart(15)}`,
      );
    }
  }
  console.log("");
  console.log("level  games   win  own-placement losses  unreached drops   (against every other level, all stages)");
  for (const level of LEVELS) {
    const t = totals[level];
    console.log(
      `${String(level).padStart(5)}  ${String(t.games).padStart(5)}  ${pct(t.wins / t.games)}  ${String(t.own).padStart(20)}  ` +
        String(t.unreached).padStart(15),
    );
  }
  console.log("");
  console.log("Head to head: the higher level's wins in the games of each two levels, by stage (draws are not wins)");
  console.log("  pair" + STAGES.map((st) => `stage ${st}`.padStart(12)).join("") + "    all stages");
  for (const low of LEVELS) {
    for (const high of LEVELS) {
      if (high <= low) continue;
      const byStage = meetings[`${low} ${high}`];
      let games = 0;
      let higher = 0;
      const row = STAGES.map((st) => {
        const m = byStage[st];
        games += m.games;
        higher += m.higher;
        return `${pct(m.higher / m.games)} of ${m.games}`.padStart(12);
      });
      console.log(`${high} > ${low}`.padStart(6) + row.join("") + `${pct(higher / games)} of ${games}`.padStart(14));
    }
  }
} finally {
  await game.close();
}
