#!/usr/bin/env node
// The mutation check of one part: plants the usual faults (tools/mutators.mjs) in the part one at a
// time and runs the part's own test files (tests/mutants-map.mjs) against each. A mutant is caught
// when a test fails (its run is stopped at the first failure), caught by time-out when the run
// hangs, left (a survivor) when every test passes, and invalid when it does not parse or build.
//
//   make mutants PART=payload/upgrade/25-exchange.js [JOBS=6] [LINES=120-180] [MAX=50] [TIMEOUT=300]
//   node tools/mutants.mjs PART [--jobs N] [--lines A-B] [--max N] [--timeout S] [--seed S] [--list]
//                               [--tests FILE,FILE]   (other test files than the map's, e.g. to see which catch a survivor)
//
// A JS part of the page or of the upgrade layer: each mutant is assembled into a private install
// folder (a copy of build/install per job) and the browser tests run against it (GAME_INSTALL_DIR).
// A C++ source of the installer's core: each job has a private copy of the sources and its own
// native build, where only the changed file is compiled again before core_tests runs the suites of
// the mapped test files. Work folders and a report of every mutant go to build/mutants/.
import { spawn } from "node:child_process";
import { cpSync, existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { availableParallelism, tmpdir } from "node:os";
import { basename, dirname, join, relative, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import * as espree from "espree";
import { applyMutant, cppMutants, jsMutants } from "./mutators.mjs";
import { expandIncludes, joinUpgrade } from "./assemble-payload.mjs";
import { MUTANTS_MAP, mutableParts } from "../tests/mutants-map.mjs";

const root = resolve(dirname(fileURLToPath(import.meta.url)), "..");

function fail(message) {
  removeJobTemps();
  console.error(`mutants: ${message}`);
  process.exit(2);
}

function options(argv) {
  const env = (name) => (process.env[name] === undefined || process.env[name] === "" ? null : process.env[name]);
  const o = {
    part: env("PART"),
    jobs: env("JOBS"),
    lines: env("LINES"),
    max: env("MAX"),
    timeout: env("TIMEOUT"),
    seed: env("SEED"),
    tests: env("TESTS"),
    list: false,
  };
  for (let i = 0; i < argv.length; i++) {
    const a = argv[i];
    const value = () => {
      if (i + 1 >= argv.length) fail(`${a} needs a value`);
      return argv[++i];
    };
    if (a === "--jobs") o.jobs = value();
    else if (a === "--lines") o.lines = value();
    else if (a === "--max") o.max = value();
    else if (a === "--timeout") o.timeout = value();
    else if (a === "--seed") o.seed = value();
    else if (a === "--tests") o.tests = value();
    else if (a === "--list") o.list = true;
    else if (a.startsWith("--")) fail(`unknown option ${a}`);
    else o.part = a;
  }
  if (!o.part) fail("name a part: make mutants PART=payload/upgrade/25-exchange.js");
  const whole = (name, v, min) => {
    if (v === null) return null;
    if (!/^\d+$/.test(String(v)) || Number(v) < min)
      fail(`${name} must be a whole number of at least ${min}, not "${v}"`);
    return Number(v);
  };
  o.jobs = whole("JOBS", o.jobs, 1) ?? Math.max(1, Math.floor(availableParallelism() / 2));
  o.max = whole("MAX", o.max, 1);
  o.timeout = whole("TIMEOUT", o.timeout, 1);
  o.seed = whole("SEED", o.seed, 0) ?? 1;
  if (o.lines !== null) {
    const m = /^(\d+)(?:-(\d+))?$/.exec(o.lines);
    if (!m || (m[2] && Number(m[2]) < Number(m[1]))) fail(`LINES must read like 120-180 or 120, not "${o.lines}"`);
    o.lines = [Number(m[1]), Number(m[2] || m[1])];
  }
  o.part = relative(root, resolve(o.part)).split("\\").join("/");
  return o;
}

// A seeded sample of n mutants, kept in their order in the file.
function sample(list, n, seed) {
  let a = seed >>> 0;
  const next = () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = Math.imul(a ^ (a >>> 15), a | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  const order = list.map((m, i) => [next(), i]).sort((x, y) => x[0] - y[0]);
  return order
    .slice(0, n)
    .map(([, i]) => i)
    .sort((x, y) => x - y)
    .map((i) => list[i]);
}

// ---- running one command, stopped at its first failure or at its time-out ----

// Every process whose command line or environment names `marker` (a job's own temporary folder): the
// browsers and the test runner's file processes a test run left behind when it was stopped.
function processesNaming(marker) {
  const pids = [];
  for (const name of readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const named = (what) => readFileSync(`/proc/${name}/${what}`, "utf8").includes(marker);
      if (named("cmdline") || named("environ")) pids.push(Number(name));
    } catch {}
  }
  return pids;
}

// The runs going on, so that an interrupted check stops them and their browsers too.
const running = new Map();

// Each job's own temporary folder, under the system's: the browser puts a socket in it, and a
// socket's path has a length limit that a folder deep in a checkout (build/mutants/<part>/jobN)
// can pass. Gone at the end, or when the check is stopped.
const jobTemps = new Map();

function jobTemp(dir) {
  let t = jobTemps.get(dir);
  if (!t) jobTemps.set(dir, (t = mkdtempSync(join(tmpdir(), "mutants-"))));
  return t;
}

function removeJobTemps() {
  for (const t of jobTemps.values()) rmSync(t, { recursive: true, force: true });
  jobTemps.clear();
}

function stopAll() {
  for (const [pid, marker] of running) {
    try {
      process.kill(-pid, "SIGKILL");
    } catch {}
    if (marker)
      for (const p of processesNaming(marker)) {
        try {
          process.kill(p, "SIGKILL");
        } catch {}
      }
  }
}

for (const signal of ["SIGINT", "SIGTERM", "SIGHUP"])
  process.on(signal, () => {
    stopAll();
    removeJobTemps();
    console.error(`\nmutants: stopped (${signal})`);
    process.exit(130);
  });

// Runs a command in its own process group. `failed(line)` reads its output line by line and names
// the first failure it sees; the run is then stopped. Resolves to { outcome: "passed" | "failed" |
// "timeout", failure, ms, output }.
function runWatched(command, args, { env, cwd, timeoutMs, failed, marker }) {
  return new Promise((done) => {
    const started = Date.now();
    const child = spawn(command, args, { cwd, env, detached: true, stdio: ["ignore", "pipe", "pipe"] });
    running.set(child.pid, marker);
    let failure = null;
    let timedOut = false;
    let output = "";
    let pending = "";
    let stopping = null;
    const stop = () => {
      if (stopping) return;
      try {
        process.kill(-child.pid, "SIGTERM");
      } catch {}
      stopping = setTimeout(() => {
        try {
          process.kill(-child.pid, "SIGKILL");
        } catch {}
      }, 4000);
    };
    const timer = setTimeout(() => {
      timedOut = true;
      stop();
    }, timeoutMs);
    const read = (chunk) => {
      const text = pending + chunk.toString("utf8");
      const lines = text.split("\n");
      pending = lines.pop();
      for (const line of lines) {
        if (output.length < 200000) output += line + "\n";
        if (failure === null) {
          const f = failed(line);
          if (f !== null) {
            failure = f;
            stop();
          }
        }
      }
    };
    child.stdout.on("data", read);
    child.stderr.on("data", (chunk) => {
      if (output.length < 200000) output += chunk.toString("utf8");
    });
    child.on("close", (code, signal) => {
      running.delete(child.pid);
      clearTimeout(timer);
      if (stopping) clearTimeout(stopping);
      if (pending && failure === null) failure = failed(pending);
      if (marker)
        for (const pid of processesNaming(marker)) {
          try {
            process.kill(pid, "SIGKILL");
          } catch {}
        }
      const ms = Date.now() - started;
      if (failure !== null) done({ outcome: "failed", failure, ms, output });
      else if (timedOut) done({ outcome: "timeout", failure: null, ms, output });
      else if (code === 0) done({ outcome: "passed", failure: null, ms, output });
      else done({ outcome: "failed", failure: `exit ${code ?? signal}`, ms, output });
    });
  });
}

// ---- the JS parts: page and upgrade layer ----

const TAP_FAILURE = /^\s*not ok \d+ - (.*?)(\s+#\s*(TODO|SKIP)\b.*)?$/i;

function tapFailure(line) {
  const m = TAP_FAILURE.exec(line);
  return m && !m[2] ? m[1] : null;
}

function parsesAsScript(text) {
  try {
    espree.parse(text, { ecmaVersion: "latest", sourceType: "script", ecmaFeatures: { globalReturn: true } });
    return true;
  } catch {
    return false;
  }
}

function jsTarget(part, tests) {
  const install = join(root, "build", "install");
  if (!existsSync(join(install, "index.html"))) fail("build/install is missing: run make install-tree first");
  const payload = join(root, "payload");
  return {
    mutants: (text) => jsMutants(text),
    // one job's folders: a copy of the payload's sources and of the install, and its own temporary folder
    async prepare(dir) {
      rmSync(dir, { recursive: true, force: true });
      cpSync(payload, join(dir, "payload"), { recursive: true });
      cpSync(install, join(dir, "install"), { recursive: true });
    },
    async run(dir, text, timeoutMs) {
      if (!parsesAsScript(text)) return { outcome: "invalid", failure: "does not parse", ms: 0 };
      const source = join(dir, part);
      writeFileSync(source, text);
      try {
        writeFileSync(join(dir, "install", "index.html"), expandIncludes(join(dir, "payload", "page"), "shell.html"));
        writeFileSync(join(dir, "install", "upgrade.js"), joinUpgrade(join(dir, "payload", "upgrade")));
      } catch (e) {
        return { outcome: "invalid", failure: `does not assemble: ${e.message}`, ms: 0 };
      }
      const tmp = jobTemp(dir);
      rmSync(tmp, { recursive: true, force: true });
      mkdirSync(tmp, { recursive: true });
      return runWatched(
        process.execPath,
        ["--test", "--test-concurrency=1", "--test-reporter=tap", ...tests.map((t) => join(root, t))],
        {
          cwd: root,
          env: { ...process.env, GAME_INSTALL_DIR: join(dir, "install"), TMPDIR: tmp },
          timeoutMs,
          failed: tapFailure,
          marker: tmp,
        },
      );
    },
  };
}

// ---- the C++ sources of the installer's core ----

const GTEST_FAILURE = /^\[\s+FAILED\s+\]\s+(\S+\.\S+)/;

function cppTarget(part, tests) {
  if (!existsSync(join(root, "build", "payload", "upgrade.js")))
    fail("build/payload is missing: run make payload first");
  const suites = new Set();
  for (const t of tests)
    for (const m of readFileSync(join(root, t), "utf8").matchAll(/^TEST(?:_F|_P)?\((\w+),/gm)) suites.add(m[1]);
  if (suites.size === 0) fail(`no GoogleTest suite in ${tests.join(", ")}`);
  const filter = [...suites].map((s) => `${s}.*`).join(":");
  const build = (dir) => join(dir, "src", "build", "native");
  const compile = (dir, timeoutMs) =>
    runWatched("cmake", ["--build", build(dir), "--target", "core_tests", "--", "-j1"], {
      cwd: root,
      env: process.env,
      timeoutMs,
      failed: () => null,
    });
  return {
    mutants: (text) => cppMutants(text),
    // one job's copy of what the native build reads, configured as the native preset is
    async prepare(dir) {
      rmSync(dir, { recursive: true, force: true });
      const src = join(dir, "src");
      for (const p of ["CMakeLists.txt", "CMakePresets.json", "cmake", "patcher"])
        cpSync(join(root, p), join(src, p), { recursive: true });
      const configured = await runWatched(
        "cmake",
        [
          "-S",
          src,
          "-B",
          build(dir),
          "-G",
          "Unix Makefiles",
          "-DCMAKE_BUILD_TYPE=Debug",
          "-DMIROVANTA_SANITIZE=ON",
          `-DPAYLOAD_DIR=${join(root, "build", "payload")}`,
        ],
        { cwd: root, env: process.env, timeoutMs: 300000, failed: () => null },
      );
      if (configured.outcome !== "passed") throw new Error(`cmake could not configure ${src}:\n${configured.output}`);
      const built = await compile(dir, 600000);
      if (built.outcome !== "passed") throw new Error(`the unchanged sources do not build in ${src}:\n${built.output}`);
    },
    async run(dir, text, timeoutMs) {
      writeFileSync(join(dir, "src", part), text);
      const built = await compile(dir, 600000);
      if (built.outcome !== "passed") return { outcome: "invalid", failure: "does not compile", ms: built.ms };
      const ran = await runWatched(join(build(dir), "patcher", "tests", "core_tests"), [`--gtest_filter=${filter}`], {
        cwd: dir,
        env: process.env,
        timeoutMs,
        failed: (line) => GTEST_FAILURE.exec(line)?.[1] ?? null,
      });
      return { ...ran, ms: ran.ms + built.ms };
    },
  };
}

// ---- the check ----

function clock(ms) {
  const s = Math.round(ms / 1000);
  return s >= 60 ? `${Math.floor(s / 60)} min ${s % 60} s` : `${s} s`;
}

async function main() {
  const o = options(process.argv.slice(2));
  const parts = mutableParts();
  if (!parts.includes(o.part))
    fail(`${o.part} is not a part that can be mutated; the parts are those of tests/mutants-map.mjs`);
  const tests = o.tests ? o.tests.split(/[,\s]+/).filter(Boolean) : MUTANTS_MAP[o.part];
  for (const t of tests) if (!existsSync(join(root, t))) fail(`no test file ${t}`);
  const work = join(root, "build", "mutants", basename(o.part).replace(/\W/g, "_"));
  const target = o.part.endsWith(".cpp") ? cppTarget(o.part, tests) : jsTarget(o.part, tests);

  const original = readFileSync(join(root, o.part), "utf8");
  let mutants = target.mutants(original);
  const all = mutants.length;
  if (o.lines) mutants = mutants.filter((m) => m.line >= o.lines[0] && m.line <= o.lines[1]);
  if (o.max !== null && mutants.length > o.max) mutants = sample(mutants, o.max, o.seed);
  const where = (m) => `${o.part}:${m.line}`;
  if (o.list) {
    for (const m of mutants) console.log(`${where(m)}  ${m.before}  →  ${m.after}   [${m.kind}]`);
    console.log(`${mutants.length} of ${all} mutants`);
    return;
  }
  const jobs = Math.max(1, Math.min(o.jobs, mutants.length));
  console.log(
    `mutants: ${o.part}: ${mutants.length} of ${all} mutants${o.lines ? ` on lines ${o.lines.join("-")}` : ""}, ` +
      `tests: ${tests.join(" ")}; JOBS=${jobs}`,
  );
  if (mutants.length === 0) return;

  const started = Date.now();
  const dirs = Array.from({ length: jobs }, (_, i) => join(work, `job${i}`));
  await Promise.all(dirs.map((d) => target.prepare(d)));
  // the unchanged part first: the tests must pass on it, and their time sets the time-out
  const baseline = await target.run(dirs[0], original, (o.timeout || 1800) * 1000);
  if (baseline.outcome !== "passed") {
    console.error(baseline.output?.slice(-6000));
    fail(`the tests do not pass on the unchanged part (${baseline.outcome}: ${baseline.failure}); nothing to learn`);
  }
  const timeoutMs = o.timeout ? o.timeout * 1000 : Math.max(60000, 3 * baseline.ms + 30000);
  console.log(
    `mutants: the unchanged part passes in ${clock(baseline.ms)}; a mutant's time-out is ${clock(timeoutMs)}`,
  );

  const results = new Array(mutants.length);
  let next = 0;
  let finished = 0;
  const counts = { caught: 0, survived: 0, timeout: 0, invalid: 0 };
  let lastReport = Date.now();
  let reported = -1;
  const report = (force) => {
    if (reported === finished || (!force && Date.now() - lastReport < 30000)) return;
    lastReport = Date.now();
    reported = finished;
    console.log(
      `  [${finished}/${mutants.length}] caught ${counts.caught} · survived ${counts.survived} · ` +
        `timed out ${counts.timeout} · invalid ${counts.invalid} · ${clock(Date.now() - started)}`,
    );
  };
  await Promise.all(
    dirs.map(async (dir) => {
      while (next < mutants.length) {
        const i = next++;
        const m = mutants[i];
        const r = await target.run(dir, applyMutant(original, m), timeoutMs);
        const outcome =
          r.outcome === "failed"
            ? "caught"
            : r.outcome === "passed"
              ? "survived"
              : r.outcome === "timeout"
                ? "timeout"
                : "invalid";
        results[i] = { ...m, outcome, by: r.failure, ms: r.ms };
        counts[outcome]++;
        finished++;
        report(false);
      }
    }),
  );
  rmSync(work, { recursive: true, force: true });
  removeJobTemps();
  report(true);
  const wall = Date.now() - started;

  const line = (m) => `  ${where(m)}  ${m.before}  →  ${m.after}   [${m.kind}]`;
  const survivors = results.filter((r) => r.outcome === "survived");
  const timeouts = results.filter((r) => r.outcome === "timeout");
  const invalid = results.filter((r) => r.outcome === "invalid");
  if (survivors.length) console.log(`\nsurvivors (${survivors.length}):\n${survivors.map(line).join("\n")}`);
  if (timeouts.length) console.log(`\ncaught by time-out (${timeouts.length}):\n${timeouts.map(line).join("\n")}`);
  if (invalid.length) console.log(`\ninvalid (${invalid.length}):\n${invalid.map(line).join("\n")}`);
  const valid = mutants.length - invalid.length;
  const score = valid ? Math.round((100 * (counts.caught + counts.timeout)) / valid) : 0;
  console.log(
    `\n${o.part}: planted ${mutants.length} · caught ${counts.caught} · survived ${counts.survived} · ` +
      `timed out ${counts.timeout} · invalid ${counts.invalid} · caught ${score}% of the valid · ` +
      `${clock(wall)} with JOBS=${jobs}`,
  );
  const file = `${work}.json`;
  writeFileSync(
    file,
    JSON.stringify(
      { part: o.part, tests, jobs, wallMs: wall, baselineMs: baseline.ms, timeoutMs, counts, mutants: results },
      null,
      1,
    ),
  );
  console.log(`every mutant and its outcome: ${relative(root, file)}`);
}

main().catch((e) => fail(e.stack || String(e)));
