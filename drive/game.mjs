// The game in a browser: serves build/install on loopback and drives Debian's Chromium, for the
// tests, the benchmarks and the CPU league alike.
//
//   const game = await startGame();              // server + browser, once per test file or run
//   const page = await game.open({ seed: 7 });   // fresh context, fake clock, seeded Math.random
//   await page.evaluate(() => boardP.score);     // page globals through evaluate
//   await game.screenshot(page, "title");        // build/screens/title.png
//   await game.close();
import { mkdir, stat } from "node:fs/promises";
import { join, resolve, dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import { serveFolder } from "./serve.mjs";

export const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), "..");
export const INSTALL = process.env.GAME_INSTALL_DIR || join(ROOT, "build", "install");
export const SCREENS = join(ROOT, "build", "screens");

export const CHROMIUM_ARGS = [
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
  "--autoplay-policy=no-user-gesture-required",
];

export async function launchChromium() {
  return chromium.launch({ executablePath: "/usr/bin/chromium", headless: true, args: CHROMIUM_ARGS });
}

// A small seeded generator (mulberry32), installed as Math.random before any page script runs.
function seededRandomInit(seed) {
  let a = seed >>> 0;
  Math.random = function () {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

export const VIEWPORTS = {
  desktop: { viewport: { width: 1400, height: 900 } },
  narrow900: { viewport: { width: 900, height: 900 } },
  desktop900x700: { viewport: { width: 900, height: 700 } },
  phonePortrait: { viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true, deviceScaleFactor: 2 },
  phoneLandscape: { viewport: { width: 844, height: 390 }, hasTouch: true, isMobile: true, deviceScaleFactor: 2 },
};

// Stops the fake clock a second ahead of the page's time, so that from then on only the test moves
// time. A busy machine can let more than that second pass before the pause lands; then it tries again.
export async function pauseClock(page) {
  for (let attempt = 0; ; attempt++) {
    const now = await page.evaluate(() => Date.now());
    try {
      await page.clock.pauseAt(now + 1000);
      return;
    } catch (e) {
      if (attempt >= 4 || !/past/.test(String(e))) throw e;
    }
  }
}

// The game's story script, and a stand-in for it that publishes nothing.
export const STORY_SCRIPT = "**/story_system.js*";
async function emptyStoryScript(route) {
  await route.fulfill({ status: 200, contentType: "text/javascript", body: "" });
}

// A route that answers with the served response and the two headers that make the page
// cross-origin isolated.
async function crossOriginIsolated(route) {
  const response = await route.fetch();
  await route.fulfill({
    response,
    headers: {
      ...response.headers(),
      "cross-origin-opener-policy": "same-origin",
      "cross-origin-embedder-policy": "require-corp",
    },
  });
}

export async function startGame({ folder = INSTALL } = {}) {
  await stat(join(folder, "index.html")).catch(() => {
    throw new Error(`${folder}/index.html is missing: run 'make install-tree' first`);
  });
  const server = await serveFolder(folder);
  const browser = await launchChromium();
  const contexts = [];
  return {
    url: server.url,
    browser,
    // Opens the page in a new context. Options:
    //   viewport preset name or context options; seed (Math.random); clock (default true:
    //   page.clock installed before load); init (extra init script function); path; storage
    //   (object written to localStorage before load); errors (array that collects page errors);
    //   consoleErrors (array that collects what the page logs as console errors);
    //   block (URL globs answered with an abort: PAGE_ONLY of ./page-alone.mjs runs the page alone);
    //   isolated (served cross-origin isolated, so that performance.now() has its fine resolution);
    //   story: "empty" serves a story script that publishes nothing, so the layer runs its fallbacks
    //   (by default the sandbox's story script runs, as in the game).
    async open({
      device = "desktop",
      seed = 1,
      clock = true,
      init,
      initArg,
      path = "index.html",
      storage,
      errors,
      consoleErrors,
      block,
      isolated = false,
      story = "sandbox",
    } = {}) {
      const opts = typeof device === "string" ? VIEWPORTS[device] : device;
      const context = await browser.newContext({ ...opts, locale: "ja-JP" });
      contexts.push(context);
      const page = await context.newPage();
      if (errors) page.on("pageerror", (e) => errors.push(e));
      if (consoleErrors) page.on("console", (m) => m.type() === "error" && consoleErrors.push(m.text()));
      if (isolated) await page.route("**/*", crossOriginIsolated);
      // registered later, so they come before the isolation's route
      for (const glob of block || []) await page.route(glob, (route) => route.abort());
      if (story === "empty") await page.route(STORY_SCRIPT, emptyStoryScript);
      if (seed !== null) await page.addInitScript(seededRandomInit, seed);
      if (storage) {
        await page.addInitScript((s) => {
          for (const [k, v] of Object.entries(s))
            localStorage.setItem(k, typeof v === "string" ? v : JSON.stringify(v));
        }, storage);
      }
      if (init) await page.addInitScript(init, initArg);
      if (clock) await page.clock.install({ time: new Date("2026-01-01T00:00:00Z") });
      await page.goto(server.url + path, { waitUntil: "load" });
      return page;
    },
    async screenshot(page, name) {
      await mkdir(SCREENS, { recursive: true });
      const file = join(SCREENS, `${name}.png`);
      await page.screenshot({ path: file });
      return file;
    },
    async close() {
      for (const c of contexts) await c.close().catch(() => {});
      await browser.close();
      await server.close();
    },
  };
}
