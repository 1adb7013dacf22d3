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

export function joinUpgrade(dir) {
  const parts = readdirSync(dir)
    .filter((n) => /^\d\d-[\w-]+\.js$/.test(n))
    .sort();
  if (parts.length === 0) throw new Error(`no upgrade parts in ${dir}`);
  return parts
    .map((n) => {
      const text = readFileSync(join(dir, n), "utf8");
      return text.endsWith("\n") ? text : text + "\n";
    })
    .join("");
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
