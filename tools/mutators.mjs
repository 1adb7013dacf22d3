// The faults a developer makes, planted in a source text one at a time: the mutants of a JS part
// (read from its syntax tree) and of a C++ source (read from its tokens). Each mutant is a change of
// one stretch of the text: { kind, start, end, replacement, line, before, after }, where `before`
// and `after` show the change in a line's worth of text. `applyMutant` gives the changed text.
//
// The JS kinds follow the usual mutation operators: arithmetic, equality and relational (the
// boundary `>` ↔ `>=` and the flip `>` ↔ `<=`), logical, a condition forced true or false, a block
// emptied, a boolean literal (and a `!` dropped), unary, update, assignment operator, string literal,
// array and object literal emptied, optional chaining made plain, a method swapped or dropped; and
// two of ours: a number one off (integers ±1, decimals ±1 in their last digit) and a limit dropped
// (`clamp(v, a, b)` → `v`, `Math.min(a, b)` → `a` or `b`).
import * as espree from "espree";

const EQUALITY = {
  "<": ["<=", ">="],
  "<=": ["<", ">"],
  ">": [">=", "<="],
  ">=": [">", "<"],
  "==": ["!="],
  "!=": ["=="],
  "===": ["!=="],
  "!==": ["==="],
};
const ARITHMETIC = { "+": ["-"], "-": ["+"], "*": ["/"], "/": ["*"], "%": ["*"] };
const LOGICAL = { "&&": ["||"], "||": ["&&"], "??": ["&&"] };
const ASSIGNMENT = {
  "+=": "-=",
  "-=": "+=",
  "*=": "/=",
  "/=": "*=",
  "%=": "*=",
  "<<=": ">>=",
  ">>=": "<<=",
  "&=": "|=",
  "|=": "&=",
  "&&=": "||=",
  "||=": "&&=",
  "??=": "&&=",
};
// Operators whose result is a boolean: the expression itself can be forced true or false.
const BOOLEAN_OPERATORS = new Set(["<", "<=", ">", ">=", "==", "!=", "===", "!==", "&&", "||"]);
// A method swapped for its twin, or (null) the call dropped so that its object stands in for it.
const METHODS = {
  endsWith: "startsWith",
  startsWith: "endsWith",
  toUpperCase: "toLowerCase",
  toLowerCase: "toUpperCase",
  toLocaleUpperCase: "toLocaleLowerCase",
  toLocaleLowerCase: "toLocaleUpperCase",
  trimStart: "trimEnd",
  trimEnd: "trimStart",
  some: "every",
  every: "some",
  min: "max",
  max: "min",
  trim: null,
  charAt: null,
  filter: null,
  reverse: null,
  slice: null,
  sort: null,
  substr: null,
  substring: null,
};
const FILLER = '"mutant"';

export function applyMutant(text, m) {
  return text.slice(0, m.start) + m.replacement + text.slice(m.end);
}

// Line of a text offset (1-based), from a table of line starts.
function lineIndex(text) {
  const starts = [0];
  for (let i = text.indexOf("\n"); i !== -1; i = text.indexOf("\n", i + 1)) starts.push(i + 1);
  return (offset) => {
    let lo = 0;
    let hi = starts.length - 1;
    while (lo < hi) {
      const mid = (lo + hi + 1) >> 1;
      if (starts[mid] <= offset) lo = mid;
      else hi = mid - 1;
    }
    return lo + 1;
  };
}

// One line's worth of a stretch of source: spaces folded, long or many-line stretches cut short.
export function shortText(s, limit = 60) {
  const lines = s.split("\n");
  let t = s.replace(/\s+/g, " ").trim();
  if (lines.length > 2 && /^\{[\s\S]*\}$/.test(s)) t = `{ … ${lines.length - 2} lines }`;
  return t.length > limit ? t.slice(0, limit - 1) + "…" : t;
}

// ---- JS ----

function isStringy(node) {
  return (node.type === "Literal" && typeof node.value === "string") || node.type === "TemplateLiteral";
}

// A number's text one off: integers ±1, decimals ±1 in their last digit; null for forms we leave
// alone (exponents, hex with a fraction, bigints).
export function numberNeighbours(raw) {
  if (/^(0[xob][0-9a-f_]+|\d[\d_]*)$/i.test(raw)) {
    const n = Number(raw.replace(/_/g, ""));
    if (!Number.isSafeInteger(n)) return [];
    return [String(n + 1), n - 1 < 0 ? `(${n - 1})` : String(n - 1)];
  }
  const m = /^(\d*)\.(\d+)$/.exec(raw);
  if (!m) return [];
  const digits = m[2].length;
  const scaled = BigInt((m[1] || "0") + m[2]);
  const show = (v) => {
    const neg = v < 0n;
    const s = (neg ? -v : v).toString().padStart(digits + 1, "0");
    const t = s.slice(0, -digits) + "." + s.slice(-digits);
    return neg ? `(-${t})` : t;
  };
  return [show(scaled + 1n), show(scaled - 1n)];
}

// Every mutant of a JS source (a classic script; `return` allowed at the top, as in a function body).
export function jsMutants(text) {
  const ast = espree.parse(text, {
    ecmaVersion: "latest",
    sourceType: "script",
    range: true,
    ecmaFeatures: { globalReturn: true },
  });
  const lineOf = lineIndex(text);
  const out = [];
  const seen = new Set();
  const src = (n) => text.slice(n.range[0], n.range[1]);
  const add = (kind, start, end, replacement, shown = null) => {
    const key = `${start}:${end}:${replacement}`;
    if (seen.has(key) || text.slice(start, end) === replacement) return;
    seen.add(key);
    // what the change looks like: the node changed, or for an operator the expression around it
    const [from, to] = shown || [start, end];
    const before = text.slice(from, to);
    const after = text.slice(from, start) + replacement + text.slice(end, to);
    out.push({
      kind,
      start,
      end,
      replacement,
      line: lineOf(start),
      before: shortText(before),
      after: shortText(after),
    });
  };
  const node = (kind, n, replacement) => add(kind, n.range[0], n.range[1], replacement);
  // an operator between two operands: its own stretch of text, shown with its expression
  const operator = (kind, n, left, right, op, replacement) => {
    const gap = text.slice(left.range[1], right.range[0]);
    const at = left.range[1] + gap.indexOf(op, gap.lastIndexOf("*/") + 1);
    add(kind, at, at + op.length, replacement, n.range);
  };

  function visit(n, parent, key) {
    if (!n || typeof n.type !== "string") return;
    mutate(n, parent, key);
    for (const k of espree.VisitorKeys[n.type] || []) {
      const child = n[k];
      if (Array.isArray(child)) for (const c of child) visit(c, n, k);
      else visit(child, n, k);
    }
  }

  function mutate(n, parent, key) {
    switch (n.type) {
      case "BinaryExpression": {
        for (const r of EQUALITY[n.operator] || []) operator("equality", n, n.left, n.right, n.operator, r);
        const leftEnd = n.left.type === "BinaryExpression" ? n.left.right : n.left;
        const concatenation = n.operator === "+" && (isStringy(n.right) || isStringy(leftEnd));
        if (!concatenation)
          for (const r of ARITHMETIC[n.operator] || []) operator("arithmetic", n, n.left, n.right, n.operator, r);
        break;
      }
      case "LogicalExpression":
        for (const r of LOGICAL[n.operator] || []) operator("logical", n, n.left, n.right, n.operator, r);
        break;
      case "AssignmentExpression": {
        const r = ASSIGNMENT[n.operator];
        if (r && !(n.operator === "+=" && isStringy(n.right)))
          operator("assignment", n, n.left, n.right, n.operator, r);
        break;
      }
      case "UnaryExpression":
        if (n.operator === "!") node("boolean", n, src(n.argument));
        else if (n.operator === "-") node("unary", n, "+" + src(n.argument));
        else if (n.operator === "+") node("unary", n, "-" + src(n.argument));
        else if (n.operator === "~") node("unary", n, src(n.argument));
        break;
      case "UpdateExpression": {
        const r = n.operator === "++" ? "--" : "++";
        node("update", n, n.prefix ? r + src(n.argument) : src(n.argument) + r);
        break;
      }
      case "BlockStatement":
        if (n.body.length > 0) node("block", n, "{}");
        break;
      case "SwitchCase":
        if (n.consequent.length > 0)
          add("condition", n.consequent[0].range[0], n.consequent.at(-1).range[1], "", n.range);
        break;
      case "ArrayExpression":
        node("array", n, n.elements.length > 0 ? "[]" : `[${FILLER}]`);
        break;
      case "ObjectExpression":
        if (n.properties.length > 0) node("object", n, "{}");
        break;
      case "NewExpression":
        if (n.callee.type === "Identifier" && n.callee.name === "Array" && n.arguments.length > 0)
          node("array", n, "new Array()");
        break;
      case "MemberExpression":
      case "CallExpression":
        if (n.optional) {
          const head = n.type === "MemberExpression" ? n.object : n.callee;
          const gap = text.slice(head.range[1], n.range[1]);
          const at = head.range[1] + gap.indexOf("?.");
          const plain = n.type === "MemberExpression" && !n.computed ? "." : "";
          add("optional", at, at + 2, plain, n.range);
        }
        if (n.type === "CallExpression") methodCall(n);
        break;
      case "Literal":
        literal(n, parent, key);
        break;
      case "TemplateLiteral":
        if (parent && parent.type === "TaggedTemplateExpression") {
          // the markup a tag builds: emptied as a text would be
          if (n.quasis.some((q) => q.value.raw !== "") || n.expressions.length) node("string", n, "``");
        } else node("string", n, n.quasis.length === 1 && n.quasis[0].value.raw === "" ? "`mutant`" : "``");
        break;
    }
    // a condition forced: the test of an if or a ?: either way, a loop's test false, a boolean
    // expression elsewhere either way (but for the value that its && or || parent already stands for)
    if (key === "test" && parent && (parent.type === "IfStatement" || parent.type === "ConditionalExpression")) {
      if (n.type !== "Literal") {
        node("condition", n, "true");
        node("condition", n, "false");
      }
    } else if (key === "test" && parent && /^(While|DoWhile|For)Statement$/.test(parent.type)) {
      node("condition", n, "false");
    } else if ((n.type === "BinaryExpression" || n.type === "LogicalExpression") && BOOLEAN_OPERATORS.has(n.operator)) {
      const inside = parent && parent.type === "LogicalExpression" ? parent.operator : null;
      if (inside !== "||") node("condition", n, "true");
      if (inside !== "&&") node("condition", n, "false");
    }
  }

  function literal(n, parent, key) {
    if (typeof n.value === "boolean") node("boolean", n, String(!n.value));
    else if (typeof n.value === "number") {
      // a key of an object literal is a name, not a number of the rules
      if (key === "key" && parent.type === "Property" && !parent.computed) return;
      for (const r of numberNeighbours(n.raw)) node("number", n, r);
    } else if (typeof n.value === "string") {
      if (parent.type === "ExpressionStatement" && parent.directive !== undefined) return; // "use strict"
      if (key === "key" && parent.type === "Property" && !parent.computed) return;
      node("string", n, n.value === "" ? FILLER : '""');
    }
  }

  function methodCall(n) {
    const callee = n.callee;
    // a limit dropped: clamp(v, a, b) → v; Math.min(a, b) → a, → b
    if (callee.type === "Identifier" && callee.name === "clamp" && n.arguments.length === 3) {
      if (n.arguments[0].type !== "SpreadElement") node("limit", n, src(n.arguments[0]));
    }
    const isMath =
      callee.type === "MemberExpression" &&
      !callee.computed &&
      callee.object.type === "Identifier" &&
      callee.object.name === "Math" &&
      (callee.property.name === "min" || callee.property.name === "max");
    if (isMath && n.arguments.length === 2 && n.arguments.every((a) => a.type !== "SpreadElement")) {
      for (const a of n.arguments) node("limit", n, src(a));
    }
    if (callee.type !== "MemberExpression" || callee.computed || callee.property.type !== "Identifier") return;
    const name = callee.property.name;
    if (!Object.prototype.hasOwnProperty.call(METHODS, name)) return;
    if ((name === "min" || name === "max") && !isMath) return;
    const twin = METHODS[name];
    if (twin) add("method", callee.property.range[0], callee.property.range[1], twin, n.range);
    else if (!callee.optional && !n.optional) node("method", n, src(callee.object));
  }

  visit(ast, null, null);
  return out.sort((a, b) => a.start - b.start || a.end - b.end);
}

// ---- C++ ----

const CPP_PUNCTUATORS = [
  "<<=",
  ">>=",
  "<=>",
  "...",
  "->*",
  "::",
  "->",
  "++",
  "--",
  "<<",
  ">>",
  "<=",
  ">=",
  "==",
  "!=",
  "&&",
  "||",
  "+=",
  "-=",
  "*=",
  "/=",
  "%=",
  "&=",
  "|=",
  "^=",
  ".*",
];
const CPP_BINARY = {
  "<": ["<=", ">="],
  "<=": ["<", ">"],
  ">": [">=", "<="],
  ">=": [">", "<"],
  "==": ["!="],
  "!=": ["=="],
  "&&": ["||"],
  "||": ["&&"],
  "+": ["-"],
  "-": ["+"],
  "*": ["/"],
  "/": ["*"],
  "%": ["*"],
};
const CPP_KIND = { "&&": "logical", "||": "logical", "==": "equality", "!=": "equality" };

// The tokens of a C++ source that code is made of: comments, string and character literals and
// preprocessor lines are passed over. Each token: { text, start, end, type: "word" | "number" | "punct" }.
export function cppTokens(text) {
  const tokens = [];
  let i = 0;
  let lineStart = true;
  while (i < text.length) {
    const c = text[i];
    if (c === "\n") {
      lineStart = true;
      i++;
      continue;
    }
    if (c === " " || c === "\t" || c === "\r") {
      i++;
      continue;
    }
    if (lineStart && c === "#") {
      // a preprocessor line, with its continuations
      while (i < text.length && text[i] !== "\n") i += text[i] === "\\" && text[i + 1] === "\n" ? 2 : 1;
      continue;
    }
    lineStart = false;
    if (text.startsWith("//", i)) {
      i = text.indexOf("\n", i);
      if (i === -1) i = text.length;
      continue;
    }
    if (text.startsWith("/*", i)) {
      const e = text.indexOf("*/", i + 2);
      i = e === -1 ? text.length : e + 2;
      continue;
    }
    const raw = /^(?:u8|u|U|L)?R"([^(\s]*)\(/.exec(text.slice(i, i + 24));
    if (raw) {
      const close = ")" + raw[1] + '"';
      const e = text.indexOf(close, i + raw[0].length);
      i = e === -1 ? text.length : e + close.length;
      continue;
    }
    const quote = /^(?:u8|u|U|L)?(["'])/.exec(text.slice(i, i + 3));
    if (quote && (quote[0].length === 1 || !/[\w]/.test(text[i - 1] || ""))) {
      let j = i + quote[0].length;
      while (j < text.length && text[j] !== quote[1] && text[j] !== "\n") j += text[j] === "\\" ? 2 : 1;
      i = j + 1;
      continue;
    }
    const word = /^[A-Za-z_]\w*/.exec(text.slice(i, i + 256));
    if (word) {
      tokens.push({ text: word[0], start: i, end: i + word[0].length, type: "word" });
      i += word[0].length;
      continue;
    }
    const num = /^(?:0[xX][0-9a-fA-F']+|\d[\d']*(?:\.\d*)?(?:[eE][+-]?\d+)?)[uUlLzZfF]*/.exec(text.slice(i, i + 64));
    if (num) {
      tokens.push({ text: num[0], start: i, end: i + num[0].length, type: "number" });
      i += num[0].length;
      continue;
    }
    const p = CPP_PUNCTUATORS.find((q) => text.startsWith(q, i)) || c;
    tokens.push({ text: p, start: i, end: i + p.length, type: "punct" });
    i += p.length;
  }
  return tokens;
}

// Every mutant of a C++ source, token by token: relational and equality operators (boundary and
// flip), logical and arithmetic operators, integer constants ±1, boolean literals, and a `!`
// removed. A binary operator counts only with a space on both sides (the sources are formatted so,
// and so a template's angle brackets, a pointer's star and a reference's ampersand are left alone).
export function cppMutants(text) {
  const tokens = cppTokens(text);
  const lineOf = lineIndex(text);
  const out = [];
  const spaced = (t) => /\s/.test(text[t.start - 1] || "") && /\s/.test(text[t.end] || "");
  // what the change looks like: the token's line, cut to a window around the token when long
  const shown = (k, replacement) => {
    const t = tokens[k];
    const lineStart = text.lastIndexOf("\n", t.start - 1) + 1;
    const lineEnd = text.indexOf("\n", t.end) === -1 ? text.length : text.indexOf("\n", t.end);
    const from = Math.max(lineStart, t.start - 36);
    const to = Math.min(lineEnd, t.end + 36);
    const head = /\S/.test(text.slice(lineStart, from)) ? "…" : "";
    const tail = /\S/.test(text.slice(to, lineEnd)) ? "…" : "";
    const show = (s) => head + s.replace(/\s+/g, " ").trim() + tail;
    return {
      before: show(text.slice(from, to)),
      after: show(text.slice(from, t.start) + replacement + text.slice(t.end, to)),
    };
  };
  const add = (kind, k, replacement) => {
    const t = tokens[k];
    out.push({ kind, start: t.start, end: t.end, replacement, line: lineOf(t.start), ...shown(k, replacement) });
  };
  tokens.forEach((t, k) => {
    if (t.type === "punct" && CPP_BINARY[t.text] && spaced(t)) {
      // a + beside a string literal joins texts: its twin would not build
      if (t.text === "+" && (text[t.start - 2] === '"' || text[t.end + 1] === '"')) return;
      const kind = CPP_KIND[t.text] || (/[<>]/.test(t.text) ? "equality" : "arithmetic");
      for (const r of CPP_BINARY[t.text]) add(kind, k, r);
    } else if (t.type === "punct" && t.text === "!") {
      add("boolean", k, "");
    } else if (t.type === "word" && (t.text === "true" || t.text === "false")) {
      add("boolean", k, t.text === "true" ? "false" : "true");
    } else if (t.type === "number") {
      const m = /^(0[xX][0-9a-fA-F']+|\d[\d']*)([uUlLzZ]*)$/.exec(t.text);
      if (!m) return;
      const n = Number(m[1].replace(/'/g, ""));
      if (!Number.isSafeInteger(n)) return;
      add("number", k, String(n + 1) + m[2]);
      if (n > 0) add("number", k, String(n - 1) + m[2]);
    }
  });
  return out;
}
