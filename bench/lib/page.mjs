// Shared set-up of the in-browser benchmarks: the page alone (no upgrade layer or game scripts) or
// the whole game, cross-origin isolated so that performance.now() has its fine resolution.
import { cpus, loadavg } from "node:os";

const BLOCKED = /\/(upgrade|production|story_system)\.js(\?|$)/;

export function printLoad() {
  console.log(
    `load average ${loadavg()
      .map((l) => l.toFixed(2))
      .join(" ")} on ${cpus().length} cores`,
  );
}

export function quantile(sorted, q) {
  return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
}

// Opens the page alone, or with `whole` the whole game, in a fresh context of `game`
// (tests/browser/lib/harness.mjs), isolated. Other options are those of game.open.
export async function openIsolatedPage(game, { whole = false, ...options } = {}) {
  const page = await game.open({ ...options, clock: false });
  await page.route("**/*", async (route) => {
    if (!whole && BLOCKED.test(route.request().url())) return route.abort();
    const response = await route.fetch();
    await route.fulfill({
      response,
      headers: {
        ...response.headers(),
        "cross-origin-opener-policy": "same-origin",
        "cross-origin-embedder-policy": "require-corp",
      },
    });
  });
  await page.reload({ waitUntil: "load" });
  return page;
}
