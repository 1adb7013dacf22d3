// Opens the whole game (page, upgrade layer and the sandbox's stand-ins) the way a player meets it.
//
//   const page = await openLayer(game, { storage: storedSettings({ cpuLevel: 5 }) });   // ./settings.mjs
//   await page.evaluate(() => OrvelSale.mode);          // "menu"
//   page.errors / page.consoleErrors                     // what the page threw or logged as errors
//   await page.evaluate(() => window.__players);         // every audio player the game made (./audio.mjs)
//
// Options: those of game.open (device, seed, storage, init, initArg), plus
//   story: a function run before any page script, to set window.OrvelStory in place of the
//          sandbox's story script (which is then served empty); "empty" serves that empty script
//          alone, so the layer runs its fallbacks; by default the sandbox's story script runs;
//   storyArg: its argument;
//   clock: false runs the page on the real clock; by default the fake clock is installed and
//          paused after load, and tests run it.
// The board fixtures of ./boards.mjs are installed as window.fx.
/* global boardP, boardC, startBattle */
import { installHelpers } from "./boards.mjs";
import { pauseClock } from "./game.mjs";
import { fakeAudio } from "./audio.mjs";

export async function openLayer(game, options = {}) {
  const { story, storyArg, ...rest } = options;
  const errors = [];
  const consoleErrors = [];
  const init = rest.init;
  const page = await game.open({
    ...rest,
    story: story ? "empty" : "sandbox",
    errors,
    consoleErrors,
    init: (arg) => {
      new Function("arg", arg.fake)(null);
      if (arg.story) new Function("arg", arg.story)(arg.storyArg);
      if (arg.init) new Function("arg", arg.init)(arg.initArg);
    },
    initArg: {
      fake: `(${fakeAudio})()`,
      story: typeof story === "function" ? `(${story})(arg)` : null,
      storyArg,
      init: init ? `(${init})(arg)` : null,
      initArg: rest.initArg,
    },
  });
  page.errors = errors;
  page.consoleErrors = consoleErrors;
  if (rest.clock !== false) await pauseClock(page);
  await page.evaluate(installHelpers);
  return page;
}

// A story battle as the story script starts one: the loadout prepared, then the page's battle.
export async function startStoryBattle(page, loadout = { stage: 1 }) {
  await page.evaluate((lo) => {
    window.OrvelSale.prepareStoryLoadout(lo);
    startBattle();
  }, loadout);
}

// A story battle in which nothing moves but what the test moves, started as startStoryBattle
// starts one and held in the same step, so that no frame runs in between. Options:
//   cpu: true leaves the CPU its own steps (by default its board takes none);
//   hold: the boards whose falling pairs hang ("P", "C" or "PC"): their fall speed set to `fall`
//         (seconds a row; 1e6 by default), and each pair put at [x, y], rotation 0, when `at` is given;
//   effectLayers: adds the battle screen's effect layers (#vfxP, #vfxC) where they were not built.
export async function quietBattle(page, loadout = { stage: 1 }, options = {}) {
  const { cpu = false, hold = "", fall = 1e6, at = null, effectLayers = false } = options;
  await page.evaluate(
    ({ loadout, cpu, hold, fall, at, effectLayers }) => {
      window.OrvelSale.prepareStoryLoadout(loadout);
      startBattle();
      const boards = { P: boardP, C: boardC };
      if (!cpu) boards.C.controlMode = "none";
      for (const side of hold) {
        boards[side].fallSpeed = fall;
        if (at) window.fx.place(boards[side], at[0], at[1], 0);
      }
      for (const side of effectLayers ? ["P", "C"] : []) {
        if (document.getElementById("vfx" + side)) continue;
        const layer = document.createElement("div");
        layer.id = "vfx" + side;
        document.body.append(layer);
      }
    },
    { loadout, cpu, hold, fall, at, effectLayers },
  );
}
