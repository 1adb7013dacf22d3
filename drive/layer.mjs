// Opens the whole game (page, upgrade layer and the sandbox's stand-ins) the way a player meets it.
//
//   const page = await openLayer(game, { storage: storedSettings({ cpuLevel: 5 }) });   // ./settings.mjs
//   await page.evaluate(() => OrvelSale.mode);          // "menu"
//   page.errors / page.consoleErrors                     // what the page threw or logged as errors
//   await page.evaluate(() => window.__players);         // every audio player the game made (./audio.mjs)
//
// Options: those of game.open (device, seed, storage, init, initArg), plus
//   story: a function run before any page script, to set window.OrvelStory (the game's story
//          script is not in the sandbox, so without it the layer runs its fallbacks);
//   storyArg: its argument;
//   clock: false runs the page on the real clock; by default the fake clock is installed and
//          paused after load, and tests run it.
// The board fixtures of ./boards.mjs are installed as window.fx.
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
    errors,
    consoleErrors,
    init: (arg) => {
      new Function("arg", arg.fake)(null);
      if (arg.story) new Function("arg", arg.story)(arg.storyArg);
      if (arg.init) new Function("arg", arg.init)(arg.initArg);
    },
    initArg: {
      fake: `(${fakeAudio})()`,
      story: story ? `(${story})(arg)` : null,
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
    startBattle(); // eslint-disable-line no-undef
  }, loadout);
}
