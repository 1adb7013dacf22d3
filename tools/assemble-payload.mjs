#!/usr/bin/env node
// Joins the payload's parts into the two files the installer carries:
//   payload/page/shell.html + the parts it includes  -> build/payload/index.html
//   payload/upgrade/NN-*.js in name order             -> build/payload/upgrade.js
// In the shell (and in any included part), a line that holds only
//   <!-- @include path -->   or   /* @include path */
// is replaced by the bytes of payload/page/<path>. Everything else is copied
// byte for byte; nothing is minified. A missing part is an error.
import { readFileSync, writeFileSync, mkdirSync, readdirSync, existsSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const root = resolve(dirname(fileURLToPath(import.meta.url)), "..");
const INCLUDE = /^[ \t]*(?:<!--|\/\*)[ \t]*@include[ \t]+(\S+)[ \t]*(?:-->|\*\/)[ \t]*\r?\n?$/;

export function expandIncludes(baseDir, file, seen = []) {
  const path = join(baseDir, file);
  if (seen.includes(path)) throw new Error(`include cycle: ${[...seen, path].join(" -> ")}`);
  if (!existsSync(path)) {
    const from = seen.length ? ` (included from ${seen[seen.length - 1]})` : "";
    throw new Error(`missing payload part: ${path}${from}`);
  }
  const text = readFileSync(path, "utf8");
  const lines = text.split(/(?<=\n)/);
  return lines
    .map((line) => {
      const m = INCLUDE.exec(line);
      return m ? expandIncludes(baseDir, m[1], [...seen, path]) : line;
    })
    .join("");
}

// The upgrade layer's parts in name order, each ending in a line break: [{ file, path, text }].
export function upgradeParts(dir) {
  const names = readdirSync(dir)
    .filter((n) => /^\d\d-[\w-]+\.js$/.test(n))
    .sort();
  if (names.length === 0) throw new Error(`no upgrade parts in ${dir}`);
  return names.map((file) => {
    const path = join(dir, file);
    const text = readFileSync(path, "utf8");
    return { file, path, text: text.endsWith("\n") ? text : text + "\n" };
  });
}

export function joinUpgrade(dir) {
  return upgradeParts(dir)
    .map((p) => p.text)
    .join("");
}

// The script parts the shell includes in its inline script, in their order: [{ file, path, text }].
export function pageScriptParts(baseDir, shell) {
  const text = readFileSync(join(baseDir, shell), "utf8");
  const script = /<script>\r?\n([\s\S]*?)<\/script>/.exec(text);
  if (!script) throw new Error(`no inline script in ${join(baseDir, shell)}`);
  return script[1]
    .split(/(?<=\n)/)
    .map((line) => INCLUDE.exec(line))
    .filter(Boolean)
    .map((m) => ({ file: m[1].replace(/^.*\//, ""), path: join(baseDir, m[1]), text: expandIncludes(baseDir, m[1]) }));
}

function writeIfChanged(path, text) {
  if (existsSync(path) && readFileSync(path, "utf8") === text) return false;
  mkdirSync(dirname(path), { recursive: true });
  writeFileSync(path, text);
  return true;
}

function main() {
  const out = process.argv[2] ? resolve(process.argv[2]) : join(root, "build", "payload");
  const page = expandIncludes(join(root, "payload", "page"), "shell.html");
  const upgrade = joinUpgrade(join(root, "payload", "upgrade"));
  const a = writeIfChanged(join(out, "index.html"), page);
  const b = writeIfChanged(join(out, "upgrade.js"), upgrade);
  console.log(
    `payload: index.html ${Buffer.byteLength(page)} bytes${a ? "" : " (unchanged)"}, ` +
      `upgrade.js ${Buffer.byteLength(upgrade)} bytes${b ? "" : " (unchanged)"}`,
  );
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  try {
    main();
  } catch (e) {
    console.error(`assemble-payload: ${e.message}`);
    process.exit(1);
  }
}
