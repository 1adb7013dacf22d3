// What the in-browser benchmarks measure with beside the page's clock: the machine's load, the
// renderers' main threads as the scheduler saw them, the browser's CPU time, a core of its own for
// the page's main thread, and frames timed in the page or from a trace. The pages themselves are
// opened through drive/ (game.open({ isolated: true }) for performance.now()'s fine resolution).
import { cpus, loadavg } from "node:os";
import { readFileSync, readdirSync } from "node:fs";
import { execFileSync } from "node:child_process";

export function printLoad() {
  console.log(
    `load average ${loadavg()
      .map((l) => l.toFixed(2))
      .join(" ")} on ${cpus().length} cores`,
  );
}

// The pids in /proc (Linux); none where it cannot be read.
function processIds() {
  try {
    return readdirSync("/proc").filter((p) => /^\d+$/.test(p));
  } catch {
    return [];
  }
}

function isRenderer(pid) {
  try {
    return readFileSync(`/proc/${pid}/cmdline`, "utf8").includes("--type=renderer");
  } catch {
    return false;
  }
}

// The scheduler's account of the main threads of Chromium's renderers (Linux): for each, the time
// it ran and the time it waited, runnable, for a core (ns). Empty where /proc does not tell.
function rendererMainThreads() {
  const seen = new Map();
  for (const pid of processIds().filter(isRenderer)) {
    try {
      const [ran, waited] = readFileSync(`/proc/${pid}/schedstat`, "utf8").split(" ").map(Number);
      seen.set(pid, { ran, waited });
    } catch {}
  }
  return seen;
}

// Starts watching the renderers' main threads; the returned function tells, for the one that ran
// most since, how long it ran and how long it waited for a core (ms), or null.
export function watchMainThread() {
  const before = rendererMainThreads();
  return () => {
    let best = null;
    for (const [pid, now] of rendererMainThreads()) {
      const was = before.get(pid) || { ran: 0, waited: 0 };
      const ran = (now.ran - was.ran) / 1e6;
      if (!best || ran > best.ran) best = { ran, waited: (now.waited - was.waited) / 1e6 };
    }
    return best;
  };
}

// The parent of each process, by pid.
function parents() {
  const parent = new Map();
  for (const pid of processIds()) {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
      parent.set(pid, stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
    } catch {}
  }
  return parent;
}

// These processes and every process started under them, by pid.
function processTree(roots) {
  const children = new Map();
  for (const [pid, ppid] of parents()) {
    if (!children.has(ppid)) children.set(ppid, []);
    children.get(ppid).push(pid);
  }
  const tree = roots.map(String);
  for (let i = 0; i < tree.length; i++) tree.push(...(children.get(tree[i]) || []));
  return tree;
}

// This process and every process started under it (the browsers'), by pid.
function ownProcessTree() {
  return processTree([process.pid]);
}

// The processes this one started (a browser launched from here is one), by pid; none where /proc
// cannot be read.
export function childProcesses() {
  const own = String(process.pid);
  return [...parents()].filter(([, ppid]) => ppid === own).map(([pid]) => pid);
}

// The running time so far (ns, the scheduler's account) of every thread of these processes and
// of those started under them, by "pid/tid"; empty where /proc does not tell.
function threadsRan(roots) {
  const ran = new Map();
  for (const pid of processTree(roots)) {
    let tids = [];
    try {
      tids = readdirSync(`/proc/${pid}/task`);
    } catch {}
    for (const tid of tids) {
      try {
        ran.set(`${pid}/${tid}`, Number(readFileSync(`/proc/${pid}/task/${tid}/schedstat`, "utf8").split(" ")[0]));
      } catch {}
    }
  }
  return ran;
}

// Starts watching the CPU time of these processes (a browser's, see childProcesses) and of those
// started under them; the returned function tells how much they used since (ms), or null where
// /proc does not tell. Counted thread by thread: a thread that ended meanwhile leaves out what it
// ran since the start.
export function watchCpu(roots) {
  const before = threadsRan(roots);
  return () => {
    const now = threadsRan(roots);
    if (before.size === 0 || now.size === 0) return null;
    let ns = 0;
    for (const [thread, ran] of now) ns += ran - (before.get(thread) || 0);
    return ns / 1e6;
  };
}

function setAffinity(pid, cores, allThreads) {
  try {
    execFileSync("taskset", [...(allThreads ? ["-a"] : []), "-p", "-c", cores, pid], { stdio: "ignore" });
    return true;
  } catch {
    return false; // gone meanwhile, or no taskset
  }
}

// Runs `run()` with the renderers' main threads on a core of their own, as on a machine with cores
// to spare: the last core for them, the others for every other thread of this process and of the
// browser's (Linux, two cores or more, taskset); every core is given back to all of them after.
// Threads the browser starts meanwhile take the affinity of the thread that starts them. Resolves
// to run's result, or to null, without running it, where this cannot be done.
export async function withOwnCore(run) {
  const n = cpus().length;
  if (process.platform !== "linux" || n < 2) return null;
  const tree = ownProcessTree();
  const giveBack = () => {
    for (const pid of tree) setAffinity(pid, `0-${n - 1}`, true);
  };
  for (const pid of tree) setAffinity(pid, n === 2 ? "0" : `0-${n - 2}`, true);
  // a renderer's main thread has the renderer's pid
  const pinned = tree.filter(isRenderer).filter((pid) => setAffinity(pid, String(n - 1), false));
  try {
    return pinned.length > 0 ? await run() : null;
  } finally {
    giveBack();
  }
}

// "main thread ran 6082 ms, waited 4004 ms for a core (66 % of its running time)"
export function mainThreadLine(t) {
  if (!t || t.ran <= 0) return "";
  const share = ((t.waited / t.ran) * 100).toFixed(0);
  return `main thread ran ${t.ran.toFixed(0)} ms, waited ${t.waited.toFixed(0)} ms for a core (${share} % of its running time)`;
}

// An init script for a page whose frames are timed: the first animation-frame callback of every
// frame (calls window.__frames.restart if set, starts the clock) and, once the page has loaded, the
// last (while `counting`: calls `force` if set, to make the frame finish some work inside the
// measured time, and notes the frame's time in `times`).
export function frameClock() {
  const f = (window.__frames = { counting: false, force: null, times: [], restart: null });
  const first = () => {
    requestAnimationFrame(first);
    if (f.restart) f.restart();
    f.t0 = performance.now();
  };
  requestAnimationFrame(first);
  const lastCallback = () => {
    requestAnimationFrame(lastCallback);
    if (!f.counting) return;
    if (f.force) f.force();
    f.times.push(performance.now() - f.t0);
    console.timeStamp("counted frame"); // marks the frame in a trace (tracedFrames)
  };
  addEventListener("load", () => requestAnimationFrame(lastCallback));
}

// Runs `fn(arg)` in the page (a run of counted frames of frameClock that resolves to an object
// with their `times`) traced by the browser, and returns its result with `times` in place of the
// clock's: for each counted frame, the main thread's own running time inside the frame's
// animation-frame callbacks (ms, the trace's thread time), which leaves out the waits for a core.
export async function tracedFrames(browser, page, fn, arg) {
  await browser.startTracing(page, { categories: ["devtools.timeline"] });
  let result;
  let events;
  try {
    result = await page.evaluate(fn, arg);
  } finally {
    events = JSON.parse((await browser.stopTracing()).toString()).traceEvents;
  }
  const counted = result.times.length;
  const isCallback = (e) => e.name === "FireAnimationFrame" && e.ph === "X";
  const runner = events.find(isCallback);
  if (!runner) return { ...result, times: [] };
  const own = events.filter((e) => e.pid === runner.pid && e.tid === runner.tid).sort((a, b) => a.ts - b.ts);
  // A frame's callbacks run one after another; its paint comes after the last of them. A frame
  // with a callback whose thread time the trace left out is not counted.
  const times = [];
  let frame = null;
  let painted = true;
  for (const e of own) {
    if (isCallback(e)) {
      if (painted) frame = { time: 0, counted: false, whole: true };
      painted = false;
      if (e.tdur === undefined) frame.whole = false;
      else frame.time += e.tdur / 1000;
      frame.end = e.ts + e.dur;
    } else if (e.name === "Paint" || e.name === "Layerize") {
      if (frame && !painted && frame.counted && frame.whole) times.push(frame.time);
      painted = true;
    } else if (e.name === "TimeStamp" && frame && e.ts <= frame.end) {
      frame.counted = true;
    }
  }
  return { ...result, times: times.slice(0, counted) };
}

export function quantile(sorted, q) {
  return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
}
