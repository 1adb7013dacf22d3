// Each part's own test files: what `make mutants PART=…` (tools/mutants.mjs) runs against every
// mutant planted in that part, in this order (the quicker and the more pointed first, so that a
// caught mutant is stopped early). tests/tools/mutants-map.test.mjs holds the map to the parts as
// they are: every part named once, every file there.
//
// The JS parts run browser test files; the installer's C++ sources run the GoogleTest suites that
// the named test sources define (core_tests of the native build).
import { readdirSync } from "node:fs";
import { dirname, join, relative, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { pageScriptParts, upgradeParts } from "../tools/assemble-payload.mjs";

const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), "..");
const B = (name) => `tests/browser/${name}.test.mjs`;
const C = (name) => `patcher/tests/${name}_test.cpp`;

export const MUTANTS_MAP = {
  // the page's script parts
  "payload/page/script/00-constants.js": [B("board"), B("page-rules"), B("shell")],
  "payload/page/script/05-match-state.js": [B("story"), B("board")],
  "payload/page/script/10-story-data.js": [B("story-data"), B("story")],
  "payload/page/script/20-board.js": [B("board"), B("page-rules")],
  "payload/page/script/25-player-input.js": [B("board"), B("controls")],
  "payload/page/script/30-grid-rules.js": [B("page-rules"), B("board")],
  "payload/page/script/40-cpu.js": [B("cpu")],
  "payload/page/script/50-match.js": [B("story"), B("shell")],
  // the upgrade layer's parts
  // (the partners a free battle's select starts with are read by the menus' test)
  "payload/upgrade/10-state.js": [B("settings"), B("pause-clock"), B("modes"), B("menus")],
  "payload/upgrade/12-page-kit.js": [
    B("menus"),
    B("screens-keys-pad"),
    B("battle-screen"),
    B("controls-screen"),
    B("effects-sound"),
  ],
  "payload/upgrade/14-effects-sound.js": [B("effects-sound")],
  "payload/upgrade/16-story-interface.js": [
    B("story-script"),
    B("settings"),
    B("menus"),
    B("battle-screen"),
    B("layer-rules"),
  ],
  "payload/upgrade/18-bindings.js": [B("controls"), B("controls-screen"), B("settings")],
  // (the fall speed and the music volume each mode begins with are read by the modes' test; the CPU
  // search's test runs the page alone, without the layer)
  "payload/upgrade/20-rules.js": [B("layer-rules"), B("modes")],
  "payload/upgrade/25-exchange.js": [B("layer-rules"), B("skills"), B("tasks")],
  // (the characters' pictures reach the story script's screens, their skills' lines the select and the guide)
  "payload/upgrade/30-skills.js": [B("skills"), B("skill-cards"), B("tasks"), B("story-script"), B("menus")],
  "payload/upgrade/35-tasks.js": [B("tasks"), B("pause-clock")],
  "payload/upgrade/40-modes.js": [
    B("modes"),
    B("pause-clock"),
    B("menus"),
    B("story-script"),
    B("screens-keys-pad"),
    B("settings"),
  ],
  "payload/upgrade/42-battle-screen.js": [B("battle-screen"), B("skills"), B("settings")],
  "payload/upgrade/45-menus.js": [B("menus"), B("screens-keys-pad")],
  "payload/upgrade/50-controls-screen.js": [B("controls-screen")],
  "payload/upgrade/55-input.js": [B("controls"), B("skill-cards"), B("screens-keys-pad"), B("controls-screen")],
  // the start-up puts every replacement in place: the tests of what each one does
  "payload/upgrade/90-start.js": [
    B("settings"),
    B("shell"),
    B("controls"),
    B("layer-rules"),
    B("modes"),
    B("effects-sound"),
    B("skills"),
  ],
  // the installer's core and the host's digest
  "patcher/src/bundle.cpp": [C("bundle")],
  "patcher/src/digest.cpp": [C("digest")],
  "patcher/src/dpi.cpp": [C("dpi")],
  "patcher/src/native/openssl_digest.cpp": [C("digest")],
  "patcher/src/patch.cpp": [C("patch"), C("fault_points"), C("run")],
  "patcher/src/path.cpp": [C("path")],
  "patcher/src/run.cpp": [C("run"), C("fault_points")],
  "patcher/src/texts.cpp": [C("run"), C("patch")],
  "patcher/src/timestamp.cpp": [C("timestamp")],
};

// The parts a mutant can be planted in: the page's script parts, the upgrade layer's parts but its
// opening and closing (the function's head and tail, which hold no rule), and the installer's
// sources that the native tests build (the Windows side runs only under Wine).
export function mutableParts() {
  const rel = (p) => relative(ROOT, p).split("\\").join("/");
  const upgrade = upgradeParts(join(ROOT, "payload", "upgrade")).slice(1, -1);
  const page = pageScriptParts(join(ROOT, "payload", "page"), "shell.html");
  const cpp = ["patcher/src", "patcher/src/native"].flatMap((d) =>
    readdirSync(join(ROOT, d))
      .filter((n) => n.endsWith(".cpp"))
      .map((n) => `${d}/${n}`),
  );
  return [...page.map((p) => rel(p.path)), ...upgrade.map((p) => rel(p.path)), ...cpp];
}
