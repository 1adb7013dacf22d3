// ESLint for the payload parts (classic browser scripts), the tools, the browser library, the tests and
// the benchmarks.
import globals from "globals";
import js from "@eslint/js";

const scriptRules = {
  ...js.configs.recommended.rules,
  "no-unused-vars": ["error", { vars: "local", args: "none", caughtErrors: "none" }],
  "no-empty": ["error", { allowEmptyCatch: true }],
  eqeqeq: ["error", "smart"],
};

export default [
  {
    ignores: [
      "build/*",
      "!build/lint",
      "dist/**",
      "node_modules/**",
      // the opening and closing of the upgrade layer's function do not parse alone
      "payload/upgrade/00-open.js",
      "payload/upgrade/99-close.js",
    ],
  },
  {
    // The page's script parts share one global scope; each names what it uses in a /* global */ line.
    files: ["payload/page/**/*.js"],
    languageOptions: { sourceType: "script", ecmaVersion: 2022, globals: { ...globals.browser } },
    rules: { ...scriptRules, "no-redeclare": "off" },
  },
  {
    // The upgrade layer's parts are pieces of one function: each middle part is checked alone, and the
    // whole layer and the page's inline script are checked assembled (tools/lint.sh writes build/lint/).
    files: ["build/lint/**/*.js", "payload/upgrade/**/*.js"],
    languageOptions: {
      sourceType: "script",
      ecmaVersion: 2022,
      // the desktop runtime may also offer its own module loader to the page
      globals: { ...globals.browser, require: "readonly", process: "readonly", __dirname: "readonly" },
    },
    rules: scriptRules,
  },
  {
    files: ["sandbox/**/*.js"],
    languageOptions: { sourceType: "script", ecmaVersion: 2022, globals: { ...globals.browser } },
    rules: scriptRules,
  },
  {
    files: ["**/*.mjs", "*.js", "tools/**/*.js", "tests/**/*.js", "bench/**/*.js", "drive/**"],
    ignores: ["payload/**", "sandbox/**"],
    languageOptions: { sourceType: "module", ecmaVersion: 2022, globals: { ...globals.node, ...globals.browser } },
    rules: scriptRules,
  },
];
