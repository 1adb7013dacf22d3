// The installer end to end: the real exe under Wine, one case per row of CASES.
// Started by tests/e2e/run.sh, which provides the Wine prefix (WINEPREFIX), the X display
// and these paths:
//   E2E_INSTALLER  the installer exe        E2E_STUB      the stand-in Mirovanta.exe
//   E2E_BOXHELPER  boxhelper.exe            E2E_HOLDFILE  holdfile.exe
//   E2E_PAYLOAD    folder with the two payload files the installer carries
//   E2E_WORK       scratch folder for the cases
// Arguments: optional words; only cases whose name contains one of them run.
import { spawn } from "node:child_process";
import fs from "node:fs";
import path from "node:path";

const ENV = (name) => {
  const v = process.env[name];
  if (!v) throw new Error(`cases.mjs: ${name} is not set (start it through tests/e2e/run.sh)`);
  return v;
};
const INSTALLER = ENV("E2E_INSTALLER");
const STUB = ENV("E2E_STUB");
const BOXHELPER = ENV("E2E_BOXHELPER");
const HOLDFILE = ENV("E2E_HOLDFILE");
const PAYLOAD = ENV("E2E_PAYLOAD");
const WORK = ENV("E2E_WORK");
const BOX_TIMEOUT_MS = 15000;

// ---- the boxes as the player must see them ------------------------------------------------

const lines = (...l) => l.join("\r\n");
const BOX = {
  alreadyRunning: {
    name: "Already running",
    caption: "ゲームプレイ修正パッチ",
    buttons: "ok",
    text: "パッチはすでに実行中です。",
  },
  confirm: {
    name: "Confirmation",
    caption: "ミロヴァンタ",
    buttons: "yes,no",
    text: lines(
      "ゲームプレイ緊急修正パッチを適用しますか？",
      "",
      "修正内容：",
      "・3分スコアアタックのカウントダウン",
      "・PARTNERゲージの時間経過上昇",
      "・与ダメージ / 被ダメージによるPARTNERゲージ上昇",
      "・CPUのMAIN / PARTNERスキル使用",
      "・CPUがスキルを使わず弱く感じられる問題",
      "",
      "セーブ・ストーリー進行・キャラクター解放・操作設定には触れません。",
    ),
  },
  notFound: {
    name: "Not found",
    caption: "ゲームが見つかりません",
    buttons: "ok",
    text: lines(
      "ゲームのインストール先を確認できませんでした。",
      "",
      "先にCD版 / Windows版「ミロヴァンタ」をインストールしてから実行してください。",
    ),
  },
  done: {
    name: "Done",
    caption: "修正完了！",
    buttons: "ok",
    text: lines(
      "ゲームプレイ修正が完了しました。",
      "",
      "今回の原因だった実戦ループのエラーを修正し、",
      "タイマー・PARTNERゲージ・CPUスキルAIを別々の安全な処理へ分離しました。",
      "",
      "元ファイルはゲームフォルダ内の",
      "_backup_before_gameplay_fix_patch",
      "へ保存しています。",
    ),
  },
  launch: { name: "Launch offer", caption: "ゲームを起動", buttons: "yes,no", text: "このままゲームを起動しますか？" },
  checkPoints: {
    name: "Check points",
    caption: "確認ポイント",
    buttons: "ok",
    text: lines(
      "確認してほしいところ：",
      "",
      "① 3分モードが 3:00 → 2:59… と減る",
      "② PARTNERゲージが時間だけでも少しずつ増える",
      "③ 攻撃を送る / 受けるとゲージがさらに増える",
      "④ VS CPU / STORYで敵がMAIN・PARTNERスキルを使う",
      "",
      "もし画面だけ古い場合は、一度だけ Ctrl+F5 を押してください。",
    ),
  },
  patchError: (file) => ({
    name: `Patch error (${file})`,
    caption: "パッチ エラー",
    buttons: "ok",
    text: `更新に失敗しました: ${file}`,
  }),
  backupError: (file) => ({
    name: `Backup error (${file})`,
    caption: "パッチ エラー",
    buttons: "ok",
    text: `バックアップに失敗しました: ${file}`,
  }),
};
const FULL_RUN = [BOX.confirm, BOX.done, BOX.launch, BOX.checkPoints];
// The done box naming files of the first folder whose originals the backup folder lacks (a box
// text may be a function of the case's context: the folder's Windows path is the prefix's).
const doneWithoutCopies = (...names) => ({
  ...BOX.done,
  name: `Done, no copies of ${names.join(", ")}`,
  text: (ctx) =>
    [
      BOX.done.text,
      "",
      "※ 次のファイルはすでに修正済みだったため、元ファイルはバックアップにありません:",
      ...names.map((n) => `${ctx.la.winDir}\\Programs\\Kestrowin\\Mirovanta\\${n}`),
    ].join("\r\n"),
});

// ---- names inside an install folder ---------------------------------------------------------

const BACKUP = "_backup_before_gameplay_fix_patch";
const MARKER = "PATCH_GAMEPLAY_FIX_APPLIED.txt";
const GAME_FILES = ["Mirovanta.exe", "index.html", "upgrade.js"];
const PATCHED_FILES = [...GAME_FILES, MARKER, `${BACKUP}/index.html`, `${BACKUP}/upgrade.js`];

// The old game's files: a BOM, CR LF and bare LF line ends, a NUL and a byte that is not UTF-8,
// so any conversion on the way to the backup shows.
const oldFile = (folder, name) =>
  Buffer.concat([
    Buffer.from("\ufeff<!-- old " + name + " of the " + folder + " folder -->\r\nミロヴァンタ\n", "utf8"),
    Buffer.from([0x00, 0xff, 0x0d, 0x0a]),
  ]);

// ---- the cases ------------------------------------------------------------------------------
// start:   folders (first/second: "game" = Mirovanta.exe + old index.html + upgrade.js,
//          "exe" = Mirovanta.exe only), where the game runs, a file held open (without sharing,
//          or "reading": for reading, reads shared), a taskkill that hangs, steps before the run
// answers: what the run answers, box after box
// boxes:   the boxes seen, in order (caption, buttons and exact text)
// final:   checks of processes and files after the run

const CASES = [
  {
    name: "no at the confirmation",
    start: { first: "game", running: "first" },
    answers: ["no"],
    boxes: [BOX.confirm],
    final: [gameStillRunning(), untouched("first"), notLaunched()],
  },
  {
    name: "game in the first folder",
    start: { first: "game", running: "first" },
    answers: ["yes", "ok", "yes", "ok"],
    boxes: FULL_RUN,
    final: [gameEnded(), patched("first"), backups("first", "old", "old"), launchedIn("first")],
  },
  {
    name: "game only in the second folder",
    start: { second: "game", running: "second" },
    answers: ["yes", "ok", "yes", "ok"],
    boxes: FULL_RUN,
    final: [gameEnded(), patched("second"), backups("second", "old", "old"), absent("first"), notLaunched()],
  },
  {
    name: "game in both folders",
    start: { first: "game", second: "game", running: "first" },
    answers: ["yes", "ok", "no", "ok"],
    boxes: FULL_RUN,
    final: [
      gameEnded(),
      patched("first"),
      patched("second"),
      backups("first", "old", "old"),
      backups("second", "old", "old"),
      notLaunched(),
    ],
  },
  {
    name: "first folder has only the exe",
    start: { first: "exe", second: "game", running: "second" },
    answers: ["yes", "ok", "yes", "ok"],
    boxes: FULL_RUN,
    final: [gameEnded(), untouched("first"), patched("second"), launchedIn("first")],
  },
  {
    name: "game in neither folder",
    start: { running: "elsewhere" },
    answers: ["yes", "ok"],
    boxes: [BOX.confirm, BOX.notFound],
    final: [gameEnded(), nothingCreated(), notLaunched()],
  },
  {
    name: "second copy while the first shows a box",
    start: { first: "game", running: "first" },
    second: { during: 1, answers: ["ok"], boxes: [BOX.alreadyRunning] },
    answers: ["yes", "ok", "no", "ok"],
    boxes: FULL_RUN,
    final: [gameEnded(), patched("first"), backups("first", "old", "old")],
  },
  // A file that is there but cannot be read cannot be copied: nothing in the folder is replaced.
  {
    name: "index.html held open without sharing",
    start: { first: "game", running: "first", hold: ["first", "index.html"] },
    answers: ["yes", "ok"],
    boxes: [BOX.confirm, BOX.backupError("index.html")],
    final: [gameEnded(), untouched("first")],
  },
  // Held for reading with reads shared: the copies are made, but the page cannot be replaced.
  // upgrade.js, already replaced, is put back: the folder is the old game again, both copies
  // kept, no marker and no temporary file.
  {
    name: "index.html held open for reading puts upgrade.js back",
    start: { first: "game", running: "first", hold: ["first", "index.html", "reading"] },
    answers: ["yes", "ok"],
    boxes: [BOX.confirm, BOX.patchError("index.html")],
    final: [
      gameEnded(),
      sameAs("first", "upgrade.js", "old"),
      sameAs("first", "index.html", "old"),
      backups("first", "old", "old"),
      onlyFiles("first", [...GAME_FILES, `${BACKUP}/upgrade.js`, `${BACKUP}/index.html`]),
    ],
  },
  {
    name: "upgrade.js held open without sharing",
    start: { first: "game", running: "first", hold: ["first", "upgrade.js"] },
    answers: ["yes", "ok"],
    boxes: [BOX.confirm, BOX.backupError("upgrade.js")],
    final: [gameEnded(), untouched("first")],
  },
  // The wait for taskkill gives up after 15 s: the run goes on, the game it failed to end
  // still runs, and the hung taskkill is left as it is.
  {
    name: "taskkill that never ends",
    start: { first: "game", running: "first", taskkill: "hangs" },
    answers: ["yes", "ok", "no", "ok"],
    boxes: FULL_RUN,
    final: [gameStillRunning(), patched("first"), backups("first", "old", "old"), taskkillLeftRunning()],
  },
  {
    name: "second run keeps the original backups",
    start: { first: "game", before: [patchOnce(), staleMarker("first")] },
    answers: ["yes", "ok", "no", "ok"],
    boxes: FULL_RUN,
    final: [patched("first"), backups("first", "old", "old")],
  },
  {
    name: "re-run after a game update backs up the update",
    start: { first: "game", before: [patchOnce(), gameUpdate("first", "index.html")] },
    answers: ["yes", "ok", "no", "ok"],
    boxes: FULL_RUN,
    final: [patched("first"), backups("first", "old", "updated")],
  },
  // The player deleted the backup folder after the first run: the files already hold the fix, so
  // there is nothing to copy, and the done box says which originals the folder does not hold.
  {
    name: "re-run after the backup folder was deleted",
    start: { first: "game", before: [patchOnce(), deleteBackups("first")] },
    answers: ["yes", "ok", "no", "ok"],
    boxes: [BOX.confirm, doneWithoutCopies("upgrade.js", "index.html"), BOX.launch, BOX.checkPoints],
    final: [
      sameAs("first", "upgrade.js", "payload"),
      sameAs("first", "index.html", "payload"),
      onlyFiles("first", [...GAME_FILES, MARKER]),
    ],
  },
  // Without LOCALAPPDATA the folders are those of the shell's local application-data folder;
  // a game under the working folder is never looked at. The game the installer starts shows
  // that the installer itself ran without the variable.
  {
    name: "LOCALAPPDATA unset",
    start: { first: "game", running: "first", unset: "LOCALAPPDATA", inWorkingFolder: "game" },
    answers: ["yes", "ok", "yes", "ok"],
    boxes: FULL_RUN,
    final: [
      gameEnded(),
      patched("first"),
      backups("first", "old", "old"),
      launchedIn("first", { withoutLocalAppData: true }),
      workingFolderUntouched(),
    ],
  },
];

// ---- the Wine side --------------------------------------------------------------------------

const win = (p) => "Z:" + path.resolve(p).replaceAll("/", "\\");
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Starts a Windows program under Wine; `done` resolves with its exit code. Output is kept
// only when asked for: a program it starts could hold the pipes open long after it ends.
function wine(args, { cwd, env, capture = false } = {}) {
  const child = spawn("wine", args, {
    cwd,
    env: { ...process.env, ...env },
    stdio: ["ignore", capture ? "pipe" : "ignore", capture ? "pipe" : "ignore"],
  });
  let out = "";
  if (capture) {
    child.stdout.on("data", (d) => (out += d));
    child.stderr.on("data", (d) => (out += d));
  }
  const event = capture ? "close" : "exit";
  child.done = new Promise((resolve) => child.on(event, (code) => resolve(code)));
  child.output = () => out;
  return child;
}

async function waitFor(what, test, ms = BOX_TIMEOUT_MS) {
  const end = Date.now() + ms;
  while (Date.now() < end) {
    if (await test()) return;
    await sleep(50);
  }
  throw new Error(`timed out waiting for ${what}`);
}

const exited = (child, ms) => Promise.race([child.done.then(() => true), sleep(ms).then(() => false)]);

async function endAllGames() {
  await wine(["taskkill", "/IM", "Mirovanta.exe", "/F"]).done;
}

// The prefix's own LOCALAPPDATA, as Windows and as Unix path.
async function localAppData() {
  const child = wine(["cmd", "/c", "echo", "%LOCALAPPDATA%"], { capture: true });
  await child.done;
  const winDir = child.output().trim().split(/\r?\n/).pop().trim();
  const conv = spawn("winepath", ["-u", winDir], { stdio: ["ignore", "pipe", "ignore"] });
  let unix = "";
  conv.stdout.on("data", (d) => (unix += d));
  await new Promise((r) => conv.on("close", r));
  unix = unix.trim().replace(/\/$/, "");
  if (!/^[A-Za-z]:\\/.test(winDir) || !fs.existsSync(unix)) throw new Error(`cannot find LOCALAPPDATA (${winDir})`);
  return { winDir, unix };
}

// Runs the installer through boxhelper; `gate` holds each box until its gate file exists.
function runInstaller(ctx, tag, answers, { gate } = {}) {
  const log = path.join(ctx.dir, `${tag}.log`);
  const timeout = String(ctx.boxTimeoutMs ?? BOX_TIMEOUT_MS);
  const args = [BOXHELPER, "run", "--cwd", win(ctx.cwd), "--log", win(log), "--timeout", timeout];
  if (gate) args.push("--gate", win(gate));
  if (ctx.unset) args.push("--unset", ctx.unset);
  args.push(INSTALLER, ...answers);
  const child = wine(args, { env: { MIROVANTA_STUB_LOG: win(ctx.launchedLog), ...ctx.installerEnv } });
  child.log = log;
  return child;
}

const unescape = (s) => s.replace(/\\(.)/g, (_, c) => ({ r: "\r", n: "\n", t: "\t" })[c] ?? c);

function readRunLog(file) {
  const seen = { boxes: [], exit: null, problems: [] };
  if (!fs.existsSync(file)) return seen;
  for (const line of fs.readFileSync(file, "utf8").split("\n").filter(Boolean)) {
    const [kind, ...f] = line.split("\t");
    if (kind === "box" || kind === "extra") {
      seen.boxes.push({ caption: unescape(f[1]), buttons: f[2], text: unescape(f[3] ?? "") });
    } else if (kind === "exit") seen.exit = Number(f[0]);
    else if (kind === "timeout" || kind === "error") seen.problems.push(`${kind}: ${f.join(" ")}`);
  }
  return seen;
}

const show = (s) => JSON.stringify(s);

// Compares the boxes seen with the expected ones; gives a list of faults.
function compareRun(tag, seen, expected) {
  const faults = [...seen.problems.map((p) => `${tag}: ${p}`)];
  if (seen.exit !== 0) faults.push(`${tag}: exit status ${seen.exit ?? "unknown"}, expected 0`);
  const n = Math.max(seen.boxes.length, expected.length);
  for (let i = 0; i < n; i++) {
    const s = seen.boxes[i];
    const e = expected[i];
    if (!e) faults.push(`${tag}: unexpected box ${i + 1}: ${show(s.caption)} ${show(s.text)}`);
    else if (!s) faults.push(`${tag}: box ${i + 1} (${e.name}) never shown`);
    else {
      for (const key of ["caption", "buttons", "text"]) {
        if (s[key] !== e[key])
          faults.push(`${tag}: box ${i + 1} (${e.name}) ${key} ${show(s[key])}, expected ${show(e[key])}`);
      }
    }
  }
  return faults;
}

// ---- starting states ------------------------------------------------------------------------

function layFolder(ctx, folder, kind) {
  const dir = ctx.folders[folder];
  fs.mkdirSync(dir, { recursive: true });
  fs.copyFileSync(STUB, path.join(dir, "Mirovanta.exe"));
  if (kind === "game") {
    for (const name of ["index.html", "upgrade.js"]) fs.writeFileSync(path.join(dir, name), oldFile(folder, name));
  }
}

async function startGame(ctx, where) {
  const dir = ctx.folders[where] ?? path.join(ctx.dir, where);
  if (!fs.existsSync(path.join(dir, "Mirovanta.exe"))) {
    fs.mkdirSync(dir, { recursive: true });
    fs.copyFileSync(STUB, path.join(dir, "Mirovanta.exe"));
  }
  const log = path.join(ctx.dir, "running.log");
  ctx.game = wine([path.join(dir, "Mirovanta.exe")], { cwd: dir, env: { MIROVANTA_STUB_LOG: win(log) } });
  await waitFor("the game to start", () => fs.existsSync(log));
}

async function holdFile(ctx, [folder, name, how]) {
  const ready = path.join(ctx.dir, "held.ready");
  ctx.stopHold = path.join(ctx.dir, "held.stop");
  const args = [HOLDFILE, win(path.join(ctx.folders[folder], name)), win(ready), win(ctx.stopHold)];
  ctx.holder = wine(how ? [...args, how] : args);
  await waitFor("the file to be held", async () => fs.existsSync(ready) || (await exited(ctx.holder, 0)));
  if (!fs.existsSync(ready)) throw new Error("holdfile could not open the file");
}

// A copy of the stand-in game, first on the installer's PATH as taskkill.exe: it logs its start
// (to the log of game starts) and runs until it is ended.
function hangTaskkill(ctx) {
  const dir = path.join(ctx.dir, "hanging");
  fs.mkdirSync(dir, { recursive: true });
  fs.copyFileSync(STUB, path.join(dir, "taskkill.exe"));
  ctx.installerEnv = { WINEPATH: win(dir) };
  ctx.boxTimeoutMs = 2 * BOX_TIMEOUT_MS; // the box after the confirmation waits out the 15 s
  ctx.taskkillHangs = true;
}

// A full run answered Yes, OK, No, OK, before the case's own run.
function patchOnce() {
  return {
    label: "patched once",
    async apply(ctx) {
      const run = runInstaller(ctx, "before", ["yes", "ok", "no", "ok"]);
      await run.done;
      const faults = compareRun("earlier run", readRunLog(run.log), FULL_RUN);
      if (faults.length) throw new Error(faults.join("; "));
    },
  };
}

function deleteBackups(folder) {
  return {
    label: `${folder}'s backup folder deleted`,
    apply: (ctx) => fs.rmSync(path.join(ctx.folders[folder], BACKUP), { recursive: true }),
  };
}

// The working folder's own game, where the folders would lie if an unset LOCALAPPDATA read as
// empty.
const WORKING_GAME = path.join("Programs", "Kestrowin", "Mirovanta");
const WORKING_FILES = GAME_FILES.map((n) => path.join(WORKING_GAME, n)).sort();

function layWorkingGame(ctx) {
  const dir = path.join(ctx.cwd, WORKING_GAME);
  fs.mkdirSync(dir, { recursive: true });
  fs.copyFileSync(STUB, path.join(dir, "Mirovanta.exe"));
  for (const name of ["index.html", "upgrade.js"]) fs.writeFileSync(path.join(dir, name), oldFile("working", name));
}

function staleMarker(folder) {
  return {
    label: `stale marker in ${folder}`,
    apply: (ctx) => fs.writeFileSync(path.join(ctx.folders[folder], MARKER), "stale\r\n"),
  };
}

function gameUpdate(folder, name) {
  return {
    label: `game update of ${folder}/${name}`,
    apply(ctx) {
      ctx.updated[folder] = Buffer.from(`updated ${name} of the ${folder} folder\r\n`);
      fs.writeFileSync(path.join(ctx.folders[folder], name), ctx.updated[folder]);
    },
  };
}

// ---- final checks (each gives a fault text or nothing) --------------------------------------

function gameEnded() {
  return {
    label: "game ended",
    check: async (ctx) => ((await exited(ctx.game, 5000)) ? null : "the running game was not ended"),
  };
}

function gameStillRunning() {
  return {
    label: "game still running",
    check: async (ctx) => ((await exited(ctx.game, 500)) ? "the running game was ended" : null),
  };
}

// Every file and folder below dir (folders end in "/"), so that an empty folder made counts too.
function listEntries(dir, base = dir) {
  if (!fs.existsSync(dir)) return [];
  return fs
    .readdirSync(dir, { withFileTypes: true })
    .flatMap((e) => {
      const full = path.join(dir, e.name);
      const rel = path.relative(base, full);
      return e.isDirectory() ? [rel + "/", ...listEntries(full, base)] : [rel];
    })
    .sort();
}

// The files below dir, by their paths relative to it.
const listFiles = (dir) => listEntries(dir).filter((e) => !e.endsWith("/"));

function onlyFiles(folder, names) {
  return {
    label: `${folder} holds ${names.length} files`,
    check(ctx) {
      const have = listFiles(ctx.folders[folder]);
      const want = [...names].sort();
      return show(have) === show(want) ? null : `${folder} holds ${show(have)}, expected ${show(want)}`;
    },
  };
}

// Read once: the payload folder may be rebuilt while the cases run.
const PAYLOAD_BYTES = Object.fromEntries(
  ["index.html", "upgrade.js"].map((n) => [n, fs.readFileSync(path.join(PAYLOAD, n))]),
);
const expectedBytes = (ctx, folder, name, source) => {
  if (source === "payload") return PAYLOAD_BYTES[name];
  if (source === "updated") return ctx.updated[folder];
  return oldFile(folder, path.basename(name));
};

function sameAs(folder, name, source) {
  return {
    label: `${folder}/${name} = ${source}`,
    check(ctx) {
      const file = path.join(ctx.folders[folder], name);
      if (!fs.existsSync(file)) return `${folder}/${name} is missing`;
      return fs.readFileSync(file).equals(expectedBytes(ctx, folder, path.basename(name), source))
        ? null
        : `${folder}/${name} differs from the ${source} bytes`;
    },
  };
}

function untouched(folder) {
  return {
    label: `${folder} untouched`,
    check(ctx) {
      const kind = ctx.layout[folder];
      const names = kind === "game" ? GAME_FILES : ["Mirovanta.exe"];
      return (
        onlyFiles(folder, names).check(ctx) ??
        (kind === "game"
          ? (sameAs(folder, "index.html", "old").check(ctx) ?? sameAs(folder, "upgrade.js", "old").check(ctx))
          : null)
      );
    },
  };
}

const STAMP = /^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})(Z|[+-]\d{2}:\d{2})$/;

function markerFault(bytes, notBefore) {
  if (bytes[0] === 0xef && bytes[1] === 0xbb && bytes[2] === 0xbf) return "marker starts with a BOM";
  let text;
  try {
    text = new TextDecoder("utf-8", { fatal: true }).decode(bytes);
  } catch {
    return "marker is not UTF-8";
  }
  if (!text.endsWith("\r\n")) return `marker does not end with CR LF: ${show(text)}`;
  const l = text.slice(0, -2).split("\r\n");
  if (l.length !== 3 || l.some((x) => /[\r\n]/.test(x))) return `marker is not three CR LF lines: ${show(text)}`;
  if (l[0] !== "ミロヴァンタ ゲームプレイ緊急修正パッチ") return `marker line 1 ${show(l[0])}`;
  if (l[2] !== "修正: 3分タイマー / PARTNERゲージ / CPUスキルAI") return `marker line 3 ${show(l[2])}`;
  const head = "適用日時: ";
  const m = l[1].startsWith(head) && STAMP.exec(l[1].slice(head.length));
  if (!m) return `marker line 2 ${show(l[1])}`;
  const [, , mo, d, h, mi, s] = m.map(Number);
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 59) return `marker time out of range ${l[1]}`;
  const when = Date.parse(l[1].slice(head.length));
  if (!(when >= notBefore - 2000 && when <= Date.now() + 2000)) return `marker time ${l[1]} is not the time of the run`;
  return null;
}

function patched(folder) {
  return {
    label: `${folder} patched`,
    check(ctx) {
      const fault =
        onlyFiles(folder, PATCHED_FILES).check(ctx) ??
        sameAs(folder, "index.html", "payload").check(ctx) ??
        sameAs(folder, "upgrade.js", "payload").check(ctx);
      if (fault) return fault;
      const marker = markerFault(fs.readFileSync(path.join(ctx.folders[folder], MARKER)), ctx.runStart);
      return marker && `${folder}: ${marker}`;
    },
  };
}

function backups(folder, upgradeJs, indexHtml) {
  return {
    label: `${folder} backups = ${upgradeJs}, ${indexHtml}`,
    check: (ctx) =>
      sameAs(folder, `${BACKUP}/upgrade.js`, upgradeJs).check(ctx) ??
      sameAs(folder, `${BACKUP}/index.html`, indexHtml).check(ctx),
  };
}

function absent(folder) {
  return {
    label: `${folder} not created`,
    check: (ctx) => (fs.existsSync(ctx.folders[folder]) ? `${ctx.folders[folder]} was created` : null),
  };
}

function nothingCreated() {
  return {
    label: "nothing created",
    check(ctx) {
      const after = listEntries(ctx.la.unix).filter((f) => !f.startsWith("Temp/"));
      if (show(after) !== show(ctx.laBefore)) return `LOCALAPPDATA changed: ${show(after)}`;
      const cwd = listEntries(ctx.cwd);
      return cwd.length ? `files appeared in the working folder: ${show(cwd)}` : null;
    },
  };
}

function workingFolderUntouched() {
  return {
    label: "working folder's game untouched",
    check(ctx) {
      const have = listFiles(ctx.cwd);
      if (show(have) !== show(WORKING_FILES)) return `the working folder holds ${show(have)}`;
      for (const name of ["index.html", "upgrade.js"]) {
        if (!fs.readFileSync(path.join(ctx.cwd, WORKING_GAME, name)).equals(oldFile("working", name)))
          return `the working folder's ${name} changed`;
      }
      return null;
    },
  };
}

function launchedIn(folder, { withoutLocalAppData = false } = {}) {
  return {
    label: `started in ${folder}${withoutLocalAppData ? " without LOCALAPPDATA" : ""}`,
    // The installer has ended: every game it started still runs (the stand-in runs until it is ended)
    // and writes its line as it starts, so the games running say how many lines to wait for.
    async check(ctx) {
      const own = ctx.game && !(await exited(ctx.game, 0)) ? 1 : 0;
      const games = (await wine([BOXHELPER, "count", "Mirovanta.exe"]).done) - own;
      if (games < 1) return "the game was not started";
      if (games > 1) return `the game was started ${games} times`;
      // the lines written whole
      const lines = () =>
        fs.existsSync(ctx.launchedLog) ? fs.readFileSync(ctx.launchedLog, "utf8").split("\r\n").slice(0, -1) : [];
      try {
        await waitFor("the game's line in the start log", () => lines().length > 0, 5000);
      } catch {
        return "the game started wrote no line in the start log";
      }
      const starts = lines();
      if (starts.length !== 1) return `the game was started ${starts.length} times`;
      const [, , cwd, cmdline, localAppData] = starts[0].split("\t");
      if (withoutLocalAppData && localAppData !== "")
        return `the game was started with LOCALAPPDATA ${show(localAppData)}, expected none`;
      const dir =
        ctx.la.winDir + (folder === "first" ? "\\Programs\\Kestrowin\\Mirovanta" : "\\Kestrowin\\MirovantaGame");
      if (cwd.toLowerCase() !== dir.toLowerCase()) return `the game started in ${show(cwd)}, expected ${show(dir)}`;
      const exe = `${dir}\\Mirovanta.exe`.toLowerCase();
      const cmd = cmdline.trim().toLowerCase();
      if (cmd !== exe && cmd !== `"${exe}"`) return `the game's command line is ${show(cmdline)}`;
      return null;
    },
  };
}

// The hung taskkill was run with the game's image name and still runs after the installer ended;
// nothing else was started.
function taskkillLeftRunning() {
  return {
    label: "taskkill left running, nothing started",
    async check(ctx) {
      const starts = fs.existsSync(ctx.launchedLog)
        ? fs.readFileSync(ctx.launchedLog, "utf8").split("\r\n").filter(Boolean)
        : [];
      const commands = starts.map((line) => line.split("\t")[3]);
      if (commands.length !== 1 || !/\\taskkill\.exe"? \/IM Mirovanta\.exe \/F$/i.test(commands[0]))
        return `programs started: ${show(commands)}, expected only the hanging taskkill`;
      const running = await wine([BOXHELPER, "running", "taskkill.exe"]).done;
      return running === 0 ? null : "the hanging taskkill was ended";
    },
  };
}

// A game the installer started is running once it has ended (the stand-in runs until it is
// ended), so counting the games then tells without waiting on the start log.
function notLaunched() {
  return {
    label: "nothing started",
    async check(ctx) {
      const own = ctx.game && !(await exited(ctx.game, 0)) ? 1 : 0;
      const games = await wine([BOXHELPER, "count", "Mirovanta.exe"]).done;
      if (games !== own) return `${games} games run, ${own} expected: a game was started`;
      return fs.existsSync(ctx.launchedLog) ? "a game was started" : null;
    },
  };
}

// ---- one case -------------------------------------------------------------------------------

async function runCase(c, la) {
  const dir = path.join(WORK, c.name.replace(/[^a-z0-9]+/gi, "-"));
  const ctx = {
    dir,
    cwd: path.join(dir, "cwd"),
    la,
    launchedLog: path.join(dir, "launched.log"),
    folders: {
      first: path.join(la.unix, "Programs", "Kestrowin", "Mirovanta"),
      second: path.join(la.unix, "Kestrowin", "MirovantaGame"),
    },
    layout: { first: c.start.first, second: c.start.second },
    updated: {},
  };
  fs.rmSync(path.join(la.unix, "Programs", "Kestrowin"), { recursive: true, force: true });
  fs.rmSync(path.join(la.unix, "Kestrowin"), { recursive: true, force: true });
  fs.rmSync(dir, { recursive: true, force: true });
  fs.mkdirSync(ctx.cwd, { recursive: true });
  const faults = [];
  try {
    for (const folder of ["first", "second"]) if (c.start[folder]) layFolder(ctx, folder, c.start[folder]);
    for (const step of c.start.before ?? []) await step.apply(ctx);
    if (fs.existsSync(ctx.launchedLog)) fs.rmSync(ctx.launchedLog);
    if (c.start.running) await startGame(ctx, c.start.running);
    if (c.start.hold) await holdFile(ctx, c.start.hold);
    if (c.start.taskkill === "hangs") hangTaskkill(ctx);
    if (c.start.inWorkingFolder) layWorkingGame(ctx);
    ctx.unset = c.start.unset;
    ctx.laBefore = listEntries(la.unix).filter((f) => !f.startsWith("Temp/"));
    ctx.runStart = Date.now();

    const gate = c.second && path.join(dir, "gate");
    if (gate) fs.mkdirSync(gate);
    const run = runInstaller(ctx, "run", c.answers, { gate });
    if (c.second) {
      await waitFor(`box ${c.second.during}`, () => readRunLog(run.log).boxes.length >= c.second.during);
      const other = runInstaller(ctx, "second-copy", c.second.answers);
      await other.done;
      faults.push(...compareRun("second copy", readRunLog(other.log), c.second.boxes));
      c.answers.forEach((_, i) => fs.writeFileSync(path.join(gate, String(i + 1)), ""));
    }
    await run.done;
    if (ctx.holder) {
      fs.writeFileSync(ctx.stopHold, "");
      await ctx.holder.done;
    }
    const boxes = c.boxes.map((b) => (typeof b.text === "function" ? { ...b, text: b.text(ctx) } : b));
    faults.push(...compareRun("run", readRunLog(run.log), boxes));
    for (const f of c.final) {
      const fault = await f.check(ctx);
      if (fault) faults.push(fault);
    }
  } catch (e) {
    faults.push(`error: ${e.message}`);
  } finally {
    if (ctx.holder && ctx.holder.exitCode === null) {
      fs.writeFileSync(ctx.stopHold, "");
      await ctx.holder.done;
    }
    if (ctx.taskkillHangs) await wine(["taskkill", "/IM", "taskkill.exe", "/F"]).done;
    await endAllGames();
    if (ctx.game) await exited(ctx.game, 5000);
  }
  return faults;
}

function describe(c) {
  const s = c.start;
  const state = [
    `first=${s.first ?? "-"}`,
    `second=${s.second ?? "-"}`,
    s.running ? `running in ${s.running}` : "not running",
    s.hold && `held ${s.hold.join("/")}`,
    s.taskkill && `taskkill ${s.taskkill}`,
    s.unset && `${s.unset} unset`,
    s.inWorkingFolder && `${s.inWorkingFolder} in the working folder`,
    ...(s.before ?? []).map((b) => b.label),
  ].filter(Boolean);
  const second = c.second
    ? `; second copy at box ${c.second.during}: ${c.second.boxes.map((b) => b.name).join(", ")}`
    : "";
  return [
    `  start:   ${state.join(", ")}`,
    `  answers: ${c.answers.join(" ")}`,
    `  boxes:   ${c.boxes.map((b) => b.name).join(" → ")}${second}`,
    `  final:   ${c.final.map((f) => f.label).join("; ")}`,
  ].join("\n");
}

async function main() {
  const words = process.argv.slice(2);
  const cases = CASES.filter((c) => !words.length || words.some((w) => c.name.includes(w)));
  fs.mkdirSync(WORK, { recursive: true });
  await endAllGames();
  const la = await localAppData();
  let passed = 0;
  let failed = 0;
  for (const c of cases) {
    const t0 = Date.now();
    const faults = await runCase(c, la);
    const secs = ((Date.now() - t0) / 1000).toFixed(1);
    console.log(`${faults.length ? "FAIL" : "PASS"}  ${c.name}  (${secs} s)\n${describe(c)}`);
    for (const f of faults) console.log(`  !! ${f}`);
    if (faults.length) failed++;
    else passed++;
  }
  console.log(`${passed} passed, ${failed} failed`);
  process.exitCode = failed || !cases.length ? 1 : 0;
}

await main();
