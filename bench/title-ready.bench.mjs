// Time from navigation start until the title menu can be clicked, the whole game served on
// loopback (page, upgrade layer, the sandbox's stand-ins for the game's own files), each run in a
// fresh browser context (nothing cached). Prints the median and p99 in ms and the p99 as a ratio
// to the 100 ms budget, for desktop and phone portrait, with the medians of the moments the page
// arrived (responseEnd), its scripts had run (end of DOMContentLoaded) and it had loaded.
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
import { startGame } from "../tests/browser/lib/harness.mjs";
import { printLoad, quantile } from "./lib/page.mjs";

const RUNS = Number(process.argv[2]) || 40;
const BUDGET_MS = 100;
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

printLoad();
const game = await startGame();
try {
  for (const device of ["desktop", "phonePortrait"]) {
    const ready = [];
    const moments = { arrived: [], scripts: [], loaded: [] };
    for (let i = 0; i < RUNS; i++) {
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
    const p99 = quantile(ready, 0.99);
    console.log(
      `${device.padEnd(13)} clickable  median ${quantile(ready, 0.5).toFixed(1)} ms  p99 ${p99.toFixed(1)} ms ` +
        `(${(p99 / BUDGET_MS).toFixed(2)} of ${BUDGET_MS} ms)  [${RUNS} runs; medians: arrived ${median("arrived")}, ` +
        `scripts run ${median("scripts")}, loaded ${median("loaded")} ms; ${TARGETS.length} menu cards]`,
    );
  }
} finally {
  await game.close();
}
