// The game page on its own: its inline script runs, but the files that load after it (the upgrade
// layer, the game's own scripts) are refused.
//
//   const page = await game.open({ block: PAGE_ONLY });       // the page's own rules and flow, fake clock
//   const { page, errors } = await openPageAlone(game);       // its own markup, styles and data as they load
import { VIEWPORTS } from "./game.mjs";

// The scripts that load after the page's inline script: refused, the page's own rules and flow run
// alone (game.open({ block: PAGE_ONLY })).
export const PAGE_ONLY = ["**/upgrade.js*", "**/production.js*", "**/story_system.js*"];
// The same and the upgrade layer's style sheet: the page's own markup and styles alone.
export const AFTER_PAGE = [...PAGE_ONLY, "**/upgrade.css*"];

// openPageAlone(game, { device, block, waitUntil, route }) -> { page, errors, context }
//   device: a VIEWPORTS name or context options; block: URL globs refused (default AFTER_PAGE);
//   route: extra [glob, handler] pairs installed before the page loads.
export async function openPageAlone(
  game,
  { device = "desktop", block = AFTER_PAGE, waitUntil = "load", route = [] } = {},
) {
  const opts = typeof device === "string" ? VIEWPORTS[device] : device;
  const context = await game.browser.newContext({ ...opts, locale: "ja-JP" });
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (e) => errors.push(e));
  for (const glob of block) await page.route(glob, (r) => r.abort());
  for (const [glob, handler] of route) await page.route(glob, handler);
  await page.goto(game.url + "index.html", { waitUntil });
  return { page, errors, context };
}
