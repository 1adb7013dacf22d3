#!/usr/bin/env node
// What each payload part takes from the others, read from the code, checked against its header.
//
// The upgrade layer's parts are pieces of one function and the page's script parts share one
// global scope, so a bare name may come from any part. Each part says what it takes in its header,
// one ESLint global line per part it takes from, named after the dash:
//   /* global boardP, stage:writable -- the page */
//   /* global settings, clamp -- 10-state */
//   /* global playSfx -- call-back: 65-sound */      (a part below this one: a deliberate call-back)
// Names a part takes from the desktop runtime or the browser go in a line of their own with any
// other description; such lines are left to ESLint.
//
// Fails when a part uses a name of another part that its header does not list under that part,
// when its header lists a name it does not use or that the named part does not define, when a
// name of a part below is not on a call-back line, or when a written name is not marked
// writable (or a read one is). Also fails when more than MAX_CALL_BACKS pairs of parts tie
// upwards, or when parts tie in a circle of more than MAX_CIRCLE parts (the page: none at all).
//
//   node tools/part-ties.mjs            checks both sets of parts; prints one line per set
//   node tools/part-ties.mjs --ties     also prints every tie between two parts
//   node tools/part-ties.mjs --write    rewrites the headers' part lines from the code (call-backs
//                                       only where the header already declares them)
import { writeFileSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import * as espree from "espree";
import * as eslintScope from "eslint-scope";
import { upgradeParts, pageScriptParts } from "./assemble-payload.mjs";

const root = resolve(dirname(fileURLToPath(import.meta.url)), "..");
const PAGE_LABEL = "the page";
const CALL_BACK = "call-back: ";
const LINE_WIDTH = 118;
export const SETS = {
  upgrade: { maxCallBacks: 5, maxCircle: 2 },
  page: { maxCallBacks: 5, maxCircle: 1 },
};

const labelOf = (file) => file.replace(/^.*\//, "").replace(/\.js$/, "");
const parse = (text) => espree.parse(text, { ecmaVersion: 2022, sourceType: "script", range: true, comment: true });
const analyse = (ast) => eslintScope.analyze(ast, { ecmaVersion: 2022, sourceType: "script" });

function allReferences(scope, out = []) {
  out.push(...scope.references);
  for (const child of scope.childScopes) allReferences(child, out);
  return out;
}

// parts: [{ file, text }] joined in order. topScope picks the scope whose variables are the set's own.
export function readTies(parts, topScope, outside = new Set()) {
  let offset = 0;
  const spans = parts.map((p) => {
    const span = { ...p, label: labelOf(p.file), start: offset, end: offset + p.text.length };
    offset = span.end;
    return span;
  });
  const text = spans.map((p) => p.text).join("");
  const ast = parse(text);
  const manager = analyse(ast);
  const scope = topScope(manager);
  const partAt = (pos) => spans.findIndex((p) => pos >= p.start && pos < p.end);

  const owner = new Map(); // name -> part index
  for (const v of scope.variables) {
    if (v.defs.length === 0) continue;
    owner.set(v.name, partAt(v.defs[0].name.range[0]));
  }
  // uses[i]: name -> { from: part index or PAGE_LABEL, label: its part's label, written }
  const uses = spans.map(() => new Map());
  for (const ref of allReferences(manager.globalScope)) {
    const id = ref.identifier;
    const resolved = ref.resolved;
    let from;
    if (resolved && resolved.scope === scope && owner.has(id.name)) from = owner.get(id.name);
    else if (!resolved && owner.has(id.name) && scope === manager.globalScope) from = owner.get(id.name);
    else if (!resolved && outside.has(id.name)) from = PAGE_LABEL;
    else continue;
    const at = partAt(id.range[0]);
    if (at < 0 || from === at) continue;
    const label = from === PAGE_LABEL ? PAGE_LABEL : spans[from].label;
    const use = uses[at].get(id.name) || { from, label, written: false };
    if (ref.isWrite()) use.written = true;
    uses[at].set(id.name, use);
  }
  return { spans, owner, uses, comments: ast.comments };
}

// Whether a use in part `at` takes the name from a part below it.
const fromBelow = (use, at) => use.from !== PAGE_LABEL && use.from > at;

// The part lines of a part's header: { from (label), callBack, names: [{ name, writable }], range }.
const GLOBAL_LINE = /^\s*global\s([\s\S]*?)(?:\s--\s*([\s\S]*?))?\s*$/;
function headerLines(span, comments) {
  const lines = [];
  for (const c of comments) {
    if (c.type !== "Block" || c.range[0] < span.start || c.range[0] >= span.end) continue;
    const m = GLOBAL_LINE.exec(c.value);
    if (!m) continue;
    const names = m[1]
      .split(",")
      .map((s) => s.trim())
      .filter(Boolean)
      .map((s) => {
        const [name, mode] = s.split(":").map((x) => x.trim());
        return { name, writable: mode === "writable" };
      });
    const description = (m[2] || "").replace(/\s+/g, " ").trim();
    const callBack = description.startsWith(CALL_BACK);
    const from = callBack ? description.slice(CALL_BACK.length).trim() : description;
    lines.push({ from, callBack, names, range: [c.range[0] - span.start, c.range[1] - span.start] });
  }
  return lines;
}

export function checkSet(name, { spans, owner, uses, comments }, limits) {
  const problems = [];
  const folder = name === "page" ? "payload/page/script" : "payload/upgrade";
  const labels = spans.map((s) => s.label);
  const known = new Set([...labels, PAGE_LABEL]);
  const upward = new Set(); // "a -> b"
  spans.forEach((span, i) => {
    const where = `${folder}/${span.file}`;
    const listed = new Map();
    for (const line of headerLines(span, comments)) {
      if (line.from === "") {
        problems.push(`${where}: a global line without the part it takes from ("-- <part>")`);
        continue;
      }
      if (!known.has(line.from)) {
        // a line of names from outside the parts (the browser, the desktop runtime)
        for (const n of line.names) {
          if (owner.has(n.name) || uses[i].has(n.name))
            problems.push(`${where}: ${n.name} is listed under "${line.from}" but comes from a part`);
        }
        continue;
      }
      for (const n of line.names) listed.set(n.name, { ...n, from: line.from, callBack: line.callBack });
    }
    for (const [n, entry] of listed) {
      const use = uses[i].get(n);
      if (!use) {
        problems.push(`${where}: its header lists ${n} (under ${entry.from}), which it does not use`);
        continue;
      }
      if (entry.from !== use.label)
        problems.push(`${where}: its header lists ${n} under ${entry.from}; it comes from ${use.label}`);
      if (entry.writable !== use.written)
        problems.push(
          `${where}: ${n} is ${use.written ? "written" : "only read"} here; mark it ${use.written ? ":writable" : "without :writable"}`,
        );
    }
    for (const [n, use] of uses[i]) {
      const from = use.label;
      const entry = listed.get(n);
      if (!entry) problems.push(`${where}: uses ${n} of ${from}, which its header does not list`);
      if (fromBelow(use, i)) {
        upward.add(`${span.label} -> ${from}`);
        if (entry && !entry.callBack)
          problems.push(
            `${where}: ${n} comes from ${from}, a part below; declare it on a "-- ${CALL_BACK}${from}" line`,
          );
      }
      if (entry && entry.callBack && !fromBelow(use, i))
        problems.push(`${where}: ${n} is on a call-back line but ${from} is above this part`);
    }
  });
  if (upward.size > limits.maxCallBacks)
    problems.push(
      `${name}: ${upward.size} pairs of parts tie upwards (at most ${limits.maxCallBacks}): ${[...upward].join(", ")}`,
    );
  const circle = largestCircle(spans.length, uses);
  if (circle.length > limits.maxCircle)
    problems.push(`${name}: parts tie in a circle of ${circle.length}: ${circle.map((k) => labels[k]).join(", ")}`);
  return { problems, upward, circle };
}

function partGraph(count, uses) {
  const edges = Array.from({ length: count }, () => new Set());
  uses.forEach((m, i) => {
    for (const use of m.values()) if (use.from !== PAGE_LABEL) edges[i].add(use.from);
  });
  return edges;
}

// The largest strongly connected set of parts (Tarjan).
function largestCircle(count, uses) {
  const edges = partGraph(count, uses);
  let index = 0;
  const idx = new Array(count).fill(-1);
  const low = new Array(count).fill(0);
  const onStack = new Array(count).fill(false);
  const stack = [];
  let best = [];
  const visit = (v) => {
    idx[v] = low[v] = index++;
    stack.push(v);
    onStack[v] = true;
    for (const w of edges[v]) {
      if (idx[w] < 0) {
        visit(w);
        low[v] = Math.min(low[v], low[w]);
      } else if (onStack[w]) low[v] = Math.min(low[v], idx[w]);
    }
    if (low[v] === idx[v]) {
      const set = [];
      let w;
      do {
        w = stack.pop();
        onStack[w] = false;
        set.push(w);
      } while (w !== v);
      if (set.length > best.length) best = set.sort((a, b) => a - b);
    }
  };
  for (let v = 0; v < count; v++) if (idx[v] < 0) visit(v);
  return best;
}

function wrap(names, description) {
  const tail = ` -- ${description} */`;
  const lines = [];
  let line = "/* global ";
  names.forEach((n, k) => {
    const piece = n + (k < names.length - 1 ? "," : "");
    if (line.trim().length > "/* global".length && line.length + piece.length + 1 > LINE_WIDTH) {
      lines.push(line.trimEnd());
      line = "   ";
    }
    line += piece + " ";
  });
  line = line.trimEnd();
  if (line.length + tail.length > LINE_WIDTH) {
    lines.push(line);
    line = "  ";
  }
  lines.push(line + tail);
  return lines.join("\n");
}

// Writes each part's lines from the code, in the parts' order, the page first.
function rewriteHeaders({ spans, uses, comments }) {
  const known = new Set([...spans.map((s) => s.label), PAGE_LABEL]);
  const refused = [];
  spans.forEach((span, i) => {
    const lines = headerLines(span, comments);
    const declaredCallBacks = new Set(lines.filter((l) => l.callBack).flatMap((l) => l.names.map((n) => n.name)));
    const groups = new Map();
    for (const [n, use] of uses[i]) {
      const below = fromBelow(use, i);
      const callBack = below && declaredCallBacks.has(n);
      if (below && !callBack) refused.push(`${span.file}: ${n} of ${use.label}, a part below`);
      const key = (callBack ? CALL_BACK : "") + use.label;
      const order = use.from === PAGE_LABEL ? -1 : use.from;
      if (!groups.has(key)) groups.set(key, { order, names: [] });
      groups.get(key).names.push(n + (use.written ? ":writable" : ""));
    }
    const block = [...groups.entries()]
      .sort((a, b) => a[1].order - b[1].order)
      .map(([key, g]) =>
        wrap(
          g.names.sort((a, b) => a.localeCompare(b)),
          key,
        ),
      )
      .join("\n");
    const own = lines.filter((l) => l.from === "" || known.has(l.from));
    let text = span.text;
    if (own.length) {
      const first = own[0].range[0];
      for (const l of [...own].reverse()) {
        let [a, b] = l.range;
        if (text[b] === "\n") b++;
        text = text.slice(0, a) + text.slice(b);
      }
      text = text.slice(0, first) + (block ? block + "\n" : "") + text.slice(first);
    } else if (block) {
      // after the leading comment lines
      const m = /^(?:\/\/.*\n)*/.exec(text);
      text = text.slice(0, m[0].length) + block + "\n" + text.slice(m[0].length);
    }
    if (text !== span.text) writeFileSync(span.path, text);
  });
  return refused;
}

export function readSets() {
  const upgrade = upgradeParts(join(root, "payload", "upgrade"));
  const page = pageScriptParts(join(root, "payload", "page"), "shell.html");
  const pageData = readTies(page, (m) => m.globalScope);
  const pageNames = new Set(pageData.owner.keys());
  // The layer's own names are those of its one function.
  const upgradeData = readTies(upgrade, (m) => m.globalScope.childScopes[0], pageNames);
  return { page: pageData, upgrade: upgradeData };
}

function main(args) {
  const sets = readSets();
  if (args.includes("--write")) {
    const refused = [...rewriteHeaders(sets.page), ...rewriteHeaders(sets.upgrade)];
    for (const r of refused) console.error(`part-ties: not written as a call-back (declare it yourself): ${r}`);
    return refused.length ? 1 : 0;
  }
  let failed = false;
  for (const [name, data] of Object.entries(sets)) {
    const { problems, upward, circle } = checkSet(name, data, SETS[name]);
    const ties = partGraph(data.spans.length, data.uses).reduce((n, e) => n + e.size, 0);
    console.log(
      `part-ties: ${name}: ${data.spans.length} parts, ${ties} ties between parts, ${upward.size} upwards` +
        (upward.size ? ` (${[...upward].join(", ")})` : "") +
        `, largest circle ${circle.length} part${circle.length === 1 ? "" : "s"}`,
    );
    if (args.includes("--ties")) {
      data.uses.forEach((m, i) => {
        const by = new Map();
        for (const [n, use] of m) by.set(use.label, [...(by.get(use.label) || []), n]);
        for (const [from, names] of by) console.log(`  ${data.spans[i].label} <- ${from}: ${names.join(", ")}`);
      });
    }
    for (const p of problems) console.error(`part-ties: ${p}`);
    if (problems.length) failed = true;
  }
  return failed ? 1 : 0;
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  try {
    process.exit(main(process.argv.slice(2)));
  } catch (e) {
    console.error(`part-ties: ${e.message}`);
    process.exit(1);
  }
}
