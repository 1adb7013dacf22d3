// A player's ways through the menus, for the tests of the modes, menus and battle screen.
//
//   await freeBattle(page, "freecpu", { main2: 6 });   // title → フリー対戦 → VS CPU → picks → 対戦スタート
//   await soloGame(page, "time180");                // title → ひとりでとことん → 3分スコアアタック
//   await storyBattle(page);                        // title → ストーリー, then by Enter up to the battle
//
// Each step clicks what a player clicks; the fake clock runs a frame after each so the page settles.

export async function frame(page, ms = 32) {
  await page.clock.runFor(ms);
}

export async function click(page, selector) {
  await page.click(selector);
  await frame(page);
}

// From the title: the free-battle choice, the select with the given picks, then the start.
// picks: { main1, ally1, main2, ally2 } roster indices (each side's main character and partner); slots not given stay as the select shows them.
export async function freeBattle(page, mode = "freecpu", picks = {}) {
  await click(page, "#menuFree");
  await click(page, mode === "local2p" ? "#free2p" : "#freeCpu");
  const slots = ["main1", "ally1", "main2", "ally2"];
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

// The story up to its first battle, by Enter as a player would press it: through the story's select
// to the heroine's next stage (without a story script, straight on), and every line of the prologue
// and the stage intro.
export async function storyBattle(page) {
  if (await shown(page, "#titleScreen")) await click(page, "#menuStory");
  for (let i = 0; i < 200; i++) {
    if (await page.evaluate(() => gameStarted)) return; // eslint-disable-line no-undef
    await page.keyboard.press("Enter");
  }
  throw new Error("the story's dialogues did not lead to a battle");
}

export async function shown(page, selector) {
  return page.evaluate((s) => {
    const node = document.querySelector(s);
    return !!node && getComputedStyle(node).display !== "none";
  }, selector);
}
