// The header check of the payload's parts, on small layers of its own: each way a header can part
// from its code is caught, and a layer whose headers say what the code does passes.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readTies, checkSet, SETS } from "../../tools/part-ties.mjs";

// A layer of three middle parts inside the opening and closing parts, over a page that defines `stage`.
function layer(a, b, c) {
  const parts = [
    { file: "00-open.js", text: "(function () {\n" },
    { file: "10-a.js", text: a },
    { file: "20-b.js", text: b },
    { file: "30-c.js", text: c },
    { file: "99-close.js", text: "})();\n" },
  ];
  const data = readTies(parts, (m) => m.globalScope.childScopes[0], new Set(["stage"]));
  return checkSet("upgrade", data, SETS.upgrade).problems;
}

const A = "const LIMIT = 3;\nfunction clampTo(v) {\n  return Math.min(v, LIMIT);\n}\n";
const C = "function late() {\n  return 1;\n}\n";

test("a header that says what its part takes passes; each way it can differ from the code fails", () => {
  const cases = [
    [
      "headers as the code",
      "/* global clampTo -- 10-a */\n/* global stage:writable -- the page */\nstage = clampTo(stage);\n",
      [],
    ],
    [
      "a call-back declared as such",
      "/* global late -- call-back: 30-c */\nfunction b() {\n  return late();\n}\nb();\n",
      [],
    ],
    [
      "a later part's name on an ordinary line",
      "/* global late -- 30-c */\nlate();\n",
      [/late comes from 30-c, a part below; declare it on a "-- call-back: 30-c" line/],
    ],
    ["a later part's name not listed at all", "late();\n", [/uses late of 30-c, which its header does not list/]],
    [
      "a listed name the part does not use",
      "/* global clampTo, LIMIT -- 10-a */\nclampTo(1);\n",
      [/lists LIMIT \(under 10-a\), which it does not use/],
    ],
    [
      "a used name left out",
      "/* global clampTo -- 10-a */\nclampTo(LIMIT);\n",
      [/uses LIMIT of 10-a, which its header does not list/],
    ],
    [
      "a name under the wrong part",
      "/* global clampTo -- the page */\nclampTo(1);\n",
      [/lists clampTo under the page; it comes from 10-a/],
    ],
    [
      "a written name not marked",
      "/* global stage -- the page */\nstage = 2;\n",
      [/stage is written here; mark it :writable/],
    ],
    [
      "a line without its part",
      "/* global clampTo */\nclampTo(1);\n",
      [/a global line without the part it takes from/, /uses clampTo of 10-a, which its header does not list/],
    ],
  ];
  for (const [name, b, expected] of cases) {
    const problems = layer(A, b, C);
    assert.equal(problems.length, expected.length, `${name}: ${problems.join("; ")}`);
    expected.forEach((re, i) => assert.match(problems[i], re, name));
  }
});

test("more call-backs than allowed, or a circle of three parts, fail", () => {
  // 10-a -> 20-b -> 30-c -> 10-a: a circle of three
  const problems = layer(
    "/* global b -- call-back: 20-b */\nfunction a() {\n  return b();\n}\n",
    "/* global c -- call-back: 30-c */\n/* global a -- 10-a */\nfunction b() {\n  return c() + a();\n}\n",
    "/* global a -- 10-a */\nfunction c() {\n  return a();\n}\n",
  );
  assert.deepEqual(problems.length, 1, problems.join("; "));
  assert.match(problems[0], /parts tie in a circle of 3: 10-a, 20-b, 30-c/);
});
