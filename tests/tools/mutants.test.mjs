// The mutation check's two halves that can go wrong quietly: the map from each part to its own test
// files (held to the parts and test files as they are), and the mutators (each kind planted where
// it belongs, and nothing planted where a change would only break the build or mean nothing).
import { test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { MUTANTS_MAP, mutableParts } from "../mutants-map.mjs";
import { applyMutant, cppMutants, jsMutants } from "../../tools/mutators.mjs";

const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), "..", "..");

test("the mutants map names every part that can be mutated once, each with test files that are there", () => {
  const parts = mutableParts();
  assert.deepEqual(Object.keys(MUTANTS_MAP).sort(), [...parts].sort(), "the map's parts against the sources");
  for (const [part, files] of Object.entries(MUTANTS_MAP)) {
    assert.ok(files.length > 0, `${part} has no test file`);
    assert.equal(new Set(files).size, files.length, `${part} names a test file twice`);
    for (const file of files) {
      assert.ok(existsSync(join(ROOT, file)), `${part}: ${file} is not there`);
      if (part.endsWith(".cpp")) {
        assert.match(file, /^patcher\/tests\/\w+_test\.cpp$/, `${part}: ${file} is no native test source`);
        assert.match(readFileSync(join(ROOT, file), "utf8"), /^TEST(_F|_P)?\(\w+,/m, `${part}: ${file} has no suite`);
      } else assert.match(file, /^tests\/browser\/[\w-]+\.test\.mjs$/, `${part}: ${file} is no browser test file`);
    }
  }
});

// The changes planted in `source`, each as the text it leaves.
const planted = (mutants, source) => new Set(mutants(source).map((m) => applyMutant(source, m)));

test("JS: each kind of mutant where it belongs, none in a directive, a key or a text being joined", () => {
  const cases = [
    ["x = a + b * c;", ["x = a - b * c;", "x = a + b / c;"], []],
    ["x = a >= LIMIT;", ["x = a > LIMIT;", "x = a < LIMIT;", "x = true;", "x = false;"], []],
    ["x = a === b;", ["x = a !== b;", "x = true;", "x = false;"], []],
    ["x = a && b;", ["x = a || b;", "x = true;", "x = false;"], []],
    ["x = a ?? b;", ["x = a && b;"], ["x = true;"]],
    ["if (ready) go();", ["if (true) go();", "if (false) go();"], []],
    ["while (n < 3) n++;", ["while (false) n++;", "while (n < 3) n--;"], ["while (true) n++;"]],
    ["x = on ? 1 : 2;", ["x = true ? 1 : 2;", "x = false ? 1 : 2;"], []],
    ["function f() { go(); }", ["function f() {}"], []],
    ["switch (k) { case 1: go(); break; default: stop(); }", ["switch (k) { case 1:  default: stop(); }"], []],
    ["x = true;", ["x = false;"], []],
    ["x = !done;", ["x = done;"], []],
    ["x = -dx;", ["x = +dx;"], []],
    ["n += step;", ["n -= step;"], []],
    ['label = "go";', ['label = "";'], []],
    ["label = ``;", ["label = `mutant`;"], []],
    ["list = [1];", ["list = [];"], []],
    ["list = [];", ['list = ["mutant"];'], []],
    ["o = { a: 1 };", ["o = {};"], []],
    ["x = a?.b;", ["x = a.b;"], []],
    ["x = a?.[k];", ["x = a[k];"], []],
    ["f?.();", ["f();"], []],
    ["x = s.startsWith(p);", ["x = s.endsWith(p);"], []],
    ["x = s.trim();", ["x = s;"], []],
    ["x = Math.min(a, b);", ["x = Math.max(a, b);", "x = a;", "x = b;"], []],
    ["x = clamp(v, 0, 1);", ["x = v;"], []],
    ["x = 110;", ["x = 111;", "x = 109;"], []],
    ["x = 0;", ["x = 1;", "x = (-1);"], []],
    ["x = 0.42;", ["x = 0.43;", "x = 0.41;"], []],
    ["x = 0.05;", ["x = 0.06;", "x = 0.04;"], []],
    ['"use strict";', [], ['"";']],
    ['o = { "key": v };', [], ['o = { "": v };']],
    ['t = "n: " + n;', [], ['t = "n: " - n;']],
    ['t = a + "px";', [], ['t = a - "px";']],
    ["f(/* < */ a < b);", ["f(/* < */ a <= b);"], []],
  ];
  for (const [source, present, absent] of cases) {
    const got = planted(jsMutants, source);
    for (const p of present) assert.ok(got.has(p), `${source}: no ${p} among ${[...got].join(" | ")}`);
    for (const a of absent) assert.ok(!got.has(a), `${source}: ${a} should not be planted`);
  }
});

test("C++: operators with a space either side, constants, booleans and a dropped !; nothing in templates, pointers, texts or comments", () => {
  const cases = [
    [
      "bool f(int a, int n) { return a < n; }",
      ["bool f(int a, int n) { return a <= n; }", "bool f(int a, int n) { return a >= n; }"],
    ],
    ["bool g(int a, int n) { return a == n; }", ["bool g(int a, int n) { return a != n; }"]],
    ["bool h(bool a, bool b) { return a && b; }", ["bool h(bool a, bool b) { return a || b; }"]],
    ["int i(int a, int n) { return a * n; }", ["int i(int a, int n) { return a / n; }"]],
    ["int j(int a, int n) { return a - n; }", ["int j(int a, int n) { return a + n; }"]],
    ["int k() { return 7u; }", ["int k() { return 8u; }", "int k() { return 6u; }"]],
    ["bool l() { return true; }", ["bool l() { return false; }"]],
    ["bool m(bool a) { return !a; }", ["bool m(bool a) { return a; }"]],
  ];
  for (const [source, expected] of cases)
    assert.deepEqual([...planted(cppMutants, source)].sort(), expected.sort(), source);
  const untouched = [
    "#include <vector>\n#define LIMIT (a < b)\n",
    "std::vector<int> v; std::array<char, N> a; const char* p = *q; void f(Ports&& r, int& n);\n",
    '// a < b && c\n/* true == false */\nauto s = "a < b && !c" + x; auto r = R"(x > 1 || !y)"; char c = \'!\';\n',
    "template <typename T> T id(T v) { return v; }\nauto x = a->b;\n",
  ].join("");
  assert.deepEqual(
    cppMutants(untouched).map((m) => `${m.line}: ${m.before} → ${m.after}`),
    [],
    "only code, and only where a change still means what it says",
  );
});
