// What the title costs against a floor, each measured in the same run, for desktop and phone
// portrait: the whole game served on loopback (page, upgrade layer, the sandbox's stand-ins for the
// game's own files) beside a floor, a document of the title menu's four buttons and their Japanese
// labels alone, served and opened the same way. The floor is the machine's own cost of a
// navigation to a fresh context (process, fonts, first layout), so each figure is the game's share
// of it and says the same on a fast machine and on a slow one. Four lines a device, each with its
// raw medians, its figure and that figure as a share of its budget:
//   "title clickable": time from the navigation's start until the title menu can be clicked, each
//       run in a fresh browser context (nothing cached); the game's median over the floor's (budget
//       2.5× on the desktop, 4.0× on a phone), with both p99s and the game's medians of the moments the page arrived (responseEnd),
//       its scripts had run (end of DOMContentLoaded) and it had loaded;
//   "title main thread": from further runs traced by the browser, the page's main thread's own
//       running time from the navigation's start until the title can be clicked (the trace's thread
//       time of its tasks), without the time it waited for a core or for another process; the
//       game's median less the floor's (budget 100 ms); tracing adds to both alike;
//   "idle title CPU": what the title costs while it stands idle, the CPU time a second of every
//       process of the browser that shows it (the scheduler's account of each of their threads; the
//       game and each floor have a browser of their own) with the title up and nothing pressed
//       (five windows of 2 s after it has settled); the game's median over the floor's, without a
//       budget (the bare floor plays no music, which the rules ask of a title);
//   "idle title CPU vs its rules": the same against a second floor, the four buttons and only what
//       the game's rules make it run while its title stands (three loops on every animation frame,
//       one of them reading the pad list, the pads' connection listeners, the title's music looping),
//       measured in the same run; the game's median over that floor's (budget 1.10×).
//
// "Can be clicked" for an element: it is in the document, has a box of non-zero size whose centre
// lies in the window, is not disabled, takes pointer events, and is the element hit at its own
// centre (nothing covers it). The targets are the title menu's four cards (story, free battle,
// solo, settings), which the upgrade layer builds at its start-up.
// The time is performance.now() in the page (ms from the navigation's start) at the end of the
// first task or animation frame, once the document's own scripts have run (they wire the
// buttons: the page's inline script and the upgrade layer run before DOMContentLoaded), after
// which every target can be clicked: a click coming then is the next thing the page handles.
// The check runs after every change to the document (a mutation observer), at every animation
// frame and in the task after DOMContentLoaded, until it holds.
//   node bench/title-ready.bench.mjs [runs]       (needs build/install: make install-tree)
import { mkdtemp, writeFile, rm, mkdir, copyFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join, dirname } from "node:path";
import { startGame, VIEWPORTS, INSTALL } from "../drive/game.mjs";
import { childProcesses, watchCpu, printLoad, quantile } from "./lib/measure.mjs";

const RUNS = Number(process.argv[2]) || 40;
// Budgets, each against a floor measured in the same run: the clickable title's median at most 2.5
// times the floor's on the desktop and 4 times on a phone; the main thread's own time to the title
// at most 100 ms above the floor's; the idle title's CPU a second at most 1.10 times that of the
// floor that runs what the rules ask of a title (against the bare floor it is shown without a
// budget: that floor plays no music).
const CLICKABLE_BUDGET = { desktop: 2.5, phonePortrait: 4.0 };
const THREAD_BUDGET_MS = 100;
const IDLE_RULES_BUDGET = 1.1;
const TITLE_MUSIC = "assets/audio/menu_bgm.mp3";
const TITLE_MUSIC_VOLUME = 0.36 * 0.72; // the title's base volume × the music setting's default
const TARGETS = ["#menuStory", "#menuFree", "#menuSolo", "#menuSettings"];

// In the page, before its scripts: records window.__titleReady (ms from navigation start) once
// every target can be clicked.
function watchTitle(selectors) {
  const clickable = (el) => {
    if (!el || !el.isConnected || el.disabled) return false;
    const r = el.getBoundingClientRect();
    if (r.width <= 0 || r.height <= 0) return false;
    const x = r.left + r.width / 2;
    const y = r.top + r.height / 2;
    if (x < 0 || y < 0 || x >= innerWidth || y >= innerHeight) return false;
    if (getComputedStyle(el).pointerEvents === "none") return false;
    const hit = document.elementFromPoint(x, y);
    return !!hit && el.contains(hit);
  };
  let observer = null;
  const check = () => {
    if (window.__titleReady !== undefined || document.readyState === "loading") return;
    if (!selectors.every((s) => clickable(document.querySelector(s)))) return;
    window.__titleReady = performance.now();
    console.timeStamp("title ready"); // marks the moment in a trace (measureThread)
    if (observer) observer.disconnect();
  };
  observer = new MutationObserver(check);
  observer.observe(document, { childList: true, subtree: true, attributes: true, characterData: true });
  const frame = () => {
    check();
    if (window.__titleReady === undefined) requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
  document.addEventListener("DOMContentLoaded", () => setTimeout(check));
}

const FLOOR_BUTTONS = TARGETS.map(
  (t, i) =>
    `<button id="${t.slice(1)}">${["ストーリー", "フリー対戦", "ひとりでとことん", "設定・遊び方"][i]}</button>`,
).join("");

const FLOOR_PAGE = `<!doctype html>
<html lang="ja"><head><meta charset="utf-8"><title>ミロヴァンタ</title></head>
<body>${FLOOR_BUTTONS}</body></html>
`;

// The floor of the title's rules: the four buttons, and what the game must run while its title
// stands: the boards' frame loop, the pad poll (the pad list read each frame) and the HUD loop, each
// on every animation frame; the pads' connection listeners; the title's music, looping.
const RULES_FLOOR_PAGE = `<!doctype html>
<html lang="ja"><head><meta charset="utf-8"><title>ミロヴァンタ</title></head>
<body>${FLOOR_BUTTONS}
<script>
let last = 0;
const frame = (ts) => {
  requestAnimationFrame(frame);
  if (last === 0) last = ts;
  last = ts;
};
const padPoll = () => {
  requestAnimationFrame(padPoll);
  navigator.getGamepads();
};
const hud = () => requestAnimationFrame(hud);
requestAnimationFrame(frame);
requestAnimationFrame(padPoll);
requestAnimationFrame(hud);
addEventListener("gamepadconnected", () => {});
addEventListener("gamepaddisconnected", () => {});
const music = new Audio(${JSON.stringify(TITLE_MUSIC)});
music.loop = true;
music.volume = ${TITLE_MUSIC_VOLUME};
music.play().catch(() => {});
</script></body></html>
`;

// Opens `runs` fresh contexts of `game` at `device`; returns the sorted ready times and the
// moments' medians.
async function measure(game, device, runs) {
  const ready = [];
  const moments = { arrived: [], scripts: [], loaded: [] };
  for (let i = 0; i < runs; i++) {
    const page = await game.open({ device, clock: false, init: watchTitle, initArg: TARGETS });
    await page.waitForFunction(() => window.__titleReady !== undefined, null, { timeout: 10000 });
    await page.waitForFunction(() => performance.getEntriesByType("navigation")[0].loadEventEnd > 0);
    const r = await page.evaluate(() => {
      const nav = performance.getEntriesByType("navigation")[0];
      return {
        ready: window.__titleReady,
        arrived: nav.responseEnd,
        scripts: nav.domContentLoadedEventEnd,
        loaded: nav.loadEventStart,
      };
    });
    ready.push(r.ready);
    for (const k of Object.keys(moments)) moments[k].push(r[k]);
    await page.context().close();
  }
  ready.sort((a, b) => a - b);
  const median = (k) =>
    quantile(
      moments[k].sort((a, b) => a - b),
      0.5,
    ).toFixed(1);
  return { ready, median };
}

// Opens `runs` fresh contexts of `game` at `device`, each traced from before its navigation;
// returns the sorted thread times (ms) of the main thread's tasks from the navigation's start to the
// title's ready moment.
async function measureThread(game, device, runs) {
  const times = [];
  for (let i = 0; i < runs; i++) {
    const context = await game.browser.newContext({ ...VIEWPORTS[device], locale: "ja-JP" });
    const page = await context.newPage();
    await page.addInitScript(watchTitle, TARGETS);
    await game.browser.startTracing(page, {
      categories: ["devtools.timeline", "disabled-by-default-devtools.timeline"],
    });
    let events;
    let ready;
    try {
      await page.goto(game.url + "index.html");
      await page.waitForFunction(() => window.__titleReady !== undefined, null, { timeout: 10000 });
      ready = await page.evaluate(() => window.__titleReady);
    } finally {
      events = JSON.parse((await game.browser.stopTracing()).toString()).traceEvents;
      await context.close();
    }
    const mark = events.find((e) => e.name === "TimeStamp" && e.args?.data?.message === "title ready");
    if (!mark) continue;
    const start = mark.ts - ready * 1000; // the navigation's start, on the trace's clock
    const tasks = events.filter(
      (e) => e.pid === mark.pid && e.tid === mark.tid && e.name === "RunTask" && e.ph === "X",
    );
    // a task without its thread time would make the sum too small: such a run is not counted
    const inWindow = tasks.filter((e) => e.ts >= start && e.ts <= mark.ts);
    if (inWindow.length === 0 || inWindow.some((e) => e.tdur === undefined)) continue;
    times.push(inWindow.reduce((sum, e) => sum + e.tdur, 0) / 1000);
  }
  return times.sort((a, b) => a - b);
}

const IDLE_WINDOWS = 5;
const IDLE_WINDOW_MS = 2000;

// The CPU time per second of wall time of `game`'s browser (the processes `browser` names) with the
// title up and idle, one value per window, sorted; empty where /proc cannot be read.
async function measureIdle(game, browser, device) {
  const page = await game.open({ device, clock: false, init: watchTitle, initArg: TARGETS });
  const perSecond = [];
  try {
    await page.waitForFunction(() => window.__titleReady !== undefined, null, { timeout: 10000 });
    await page.waitForTimeout(1000);
    for (let i = 0; i < IDLE_WINDOWS; i++) {
      const used = watchCpu(browser);
      const start = performance.now();
      await page.waitForTimeout(IDLE_WINDOW_MS);
      const ms = used();
      if (ms === null) return [];
      perSecond.push((ms / (performance.now() - start)) * 1000);
    }
  } finally {
    await page.context().close();
  }
  return perSecond.sort((a, b) => a - b);
}

const median = (sorted) => quantile(sorted, 0.5);
const pad = (device) => device.padEnd(13);

// "4.20× floor (budget 2.50×: 1.68 of budget)", "23.5× floor" without a budget, or why there is no ratio.
const ratioToFloor = (game, floor, budget) =>
  floor <= 0
    ? "no ratio: the floor measured 0"
    : budget === undefined
      ? `${(game / floor).toFixed(2)}× floor`
      : `${(game / floor).toFixed(2)}× floor (budget ${budget.toFixed(2)}×: ${(game / floor / budget).toFixed(2)} of budget)`;

// Starts a game (server and browser) and notes the processes its browser was launched as.
async function startWatched(options) {
  const before = childProcesses();
  const game = await startGame(options);
  return { game, browser: childProcesses().filter((pid) => !before.includes(pid)) };
}

printLoad();
const floorDir = await mkdtemp(join(tmpdir(), "title-floor-"));
await writeFile(join(floorDir, "index.html"), FLOOR_PAGE);
const rulesDir = await mkdtemp(join(tmpdir(), "title-rules-floor-"));
await writeFile(join(rulesDir, "index.html"), RULES_FLOOR_PAGE);
await mkdir(join(rulesDir, dirname(TITLE_MUSIC)), { recursive: true });
await copyFile(join(INSTALL, TITLE_MUSIC), join(rulesDir, TITLE_MUSIC));
const { game, browser: gameBrowser } = await startWatched();
const { game: floor, browser: floorBrowser } = await startWatched({ folder: floorDir });
const { game: rules, browser: rulesBrowser } = await startWatched({ folder: rulesDir });
try {
  for (const device of ["desktop", "phonePortrait"]) {
    const ours = await measure(game, device, RUNS);
    const base = await measure(floor, device, RUNS);
    const [g, f] = [median(ours.ready), median(base.ready)];
    console.log(
      `${pad(device)} title clickable: game ${g.toFixed(1)} ms / floor ${f.toFixed(1)} ms = ` +
        `${ratioToFloor(g, f, CLICKABLE_BUDGET[device])}  [${RUNS} runs each; p99 game ${quantile(ours.ready, 0.99).toFixed(1)}, ` +
        `floor ${quantile(base.ready, 0.99).toFixed(1)} ms; game medians: arrived ${ours.median("arrived")}, ` +
        `scripts run ${ours.median("scripts")}, loaded ${ours.median("loaded")} ms]`,
    );
  }
  const traced = Math.max(1, Math.round(RUNS / 2));
  for (const device of ["desktop", "phonePortrait"]) {
    const ours = await measureThread(game, device, traced);
    const base = await measureThread(floor, device, traced);
    if (ours.length === 0 || base.length === 0) {
      console.log(`${pad(device)} title main thread: not measured (no run's trace held every task's thread time)`);
      continue;
    }
    const [g, f] = [median(ours), median(base)];
    console.log(
      `${pad(device)} title main thread: game ${g.toFixed(1)} ms − floor ${f.toFixed(1)} ms = ${(g - f).toFixed(1)} ms ` +
        `(budget ${THREAD_BUDGET_MS} ms: ${((g - f) / THREAD_BUDGET_MS).toFixed(2)} of budget)  ` +
        `[traced runs counted: game ${ours.length}, floor ${base.length} of ${traced}]`,
    );
  }
  for (const device of ["desktop", "phonePortrait"]) {
    const ours = await measureIdle(game, gameBrowser, device);
    const base = await measureIdle(floor, floorBrowser, device);
    const asked = await measureIdle(rules, rulesBrowser, device);
    if (ours.length === 0 || base.length === 0 || asked.length === 0) {
      console.log(`${pad(device)} idle title CPU: not measured (/proc cannot be read)`);
      continue;
    }
    const [g, f, r] = [median(ours), median(base), median(asked)];
    const most = (sorted) => sorted[sorted.length - 1].toFixed(0);
    const windows = `${IDLE_WINDOWS} windows of ${IDLE_WINDOW_MS / 1000} s each, every process of its browser`;
    console.log(
      `${pad(device)} idle title CPU: game ${g.toFixed(1)} ms / floor ${f.toFixed(1)} ms a second = ` +
        `${ratioToFloor(g, f)}  [${windows}; most game ${most(ours)}, floor ${most(base)} ms]`,
    );
    console.log(
      `${pad(device)} idle title CPU vs its rules: game ${g.toFixed(1)} ms / rules' floor ${r.toFixed(1)} ms a second = ` +
        `${ratioToFloor(g, r, IDLE_RULES_BUDGET)}  [${windows}; most game ${most(ours)}, rules' floor ${most(asked)} ms]`,
    );
  }
} finally {
  await game.close();
  await floor.close();
  await rules.close();
  await rm(floorDir, { recursive: true, force: true });
  await rm(rulesDir, { recursive: true, force: true });
}
