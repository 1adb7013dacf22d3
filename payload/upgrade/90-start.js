// The start-up, in its order, and the surface published on the window. Every part above has only
// defined its constants and functions; this is where the layer comes to life.
/* global Board, boardC, boardP, getGarbageCount, getStageConfig, handleLose, playLoop, setStageVisuals, startBattle
   -- the page */
/* global gameMode, initState, kept, loadRecords, loadSettings, records:writable, setBoardFields, settings:writable
   -- 10-state */
/* global hideTitle, showTitle, watchDialogueOverlay -- 12-page-kit */
/* global installRotationSound, setupSoundEffects -- 14-effects-sound */
/* global clearInputMemory, normalizeControlSettings, padDebugInfo, resetPlayerControls -- 18-bindings */
/* global installRuleReplacements -- 20-rules */
/* global installExchange -- 25-exchange */
/* global roster -- 30-skills */
/* global startRuntimeTasks -- 35-tasks */
/* global addDialogueSkip, addMenuMusicResume, addPauseButton, installModeReplacements, prepareStoryLoadout,
   restartCurrentMode, showMainMenu -- 40-modes */
/* global setupBattleUi -- 42-battle-screen */
/* global applySettingsUi, buildModals, followInputHints, setupStaticUi -- 45-menus */
/* global addControlListeners, installKeyboard, installPlayerMoves, installSkillCardTaps, startGamepadLoop
   -- 55-input */

const KEPT_GLOBALS = ["getStageConfig", "handleLose", "startBattle", "setStageVisuals", "getGarbageCount", "playLoop"];
const KEPT_BOARD_METHODS = [
  "applyClear",
  "cpuAI",
  "update",
  "corruptRandomPieces",
  "reset",
  "startClear",
  "canMove",
  "tryRotate",
  "fixPiece",
];

function keepPageVersions() {
  const globals = { getStageConfig, handleLose, startBattle, setStageVisuals, getGarbageCount, playLoop };
  for (const name of KEPT_GLOBALS) kept[name] = globals[name];
  for (const name of KEPT_BOARD_METHODS) kept[name] = Board.prototype[name];
}

function publishSurface() {
  const copy = (v) => JSON.parse(JSON.stringify(v));
  const surface = {
    padDebug: () => padDebugInfo(),
    resetControls() {
      resetPlayerControls("p1");
      resetPlayerControls("p2");
      clearInputMemory();
    },
    prepareStoryLoadout: (loadout) => prepareStoryLoadout(loadout),
    showTitle: () => showTitle(),
    hideTitle: () => hideTitle(),
    openMenu: () => showMainMenu(),
    restart: () => restartCurrentMode(),
  };
  Object.defineProperties(surface, {
    mode: { enumerable: true, get: () => gameMode },
    settings: { enumerable: true, get: () => Object.assign({}, settings) },
    records: { enumerable: true, get: () => Object.assign({}, records) },
    roster: { enumerable: true, get: () => roster.map((c) => Object.assign({}, c)) },
    controls: {
      enumerable: true,
      get: () => ({
        keys: copy(settings.keyBindings),
        pads: copy(settings.padBindings),
        padP1: settings.padP1,
        padP2: settings.padP2,
        padIdP1: settings.padIdP1,
        padIdP2: settings.padIdP2,
        padEnabledP1: settings.padEnabledP1,
        padEnabledP2: settings.padEnabledP2,
      }),
    },
  });
  window.OrvelSale = surface;
}

// 1. The constants are defined by the parts above.
// 2. Settings and best scores.
settings = loadSettings(normalizeControlSettings);
records = loadRecords();
// 3. The state variables.
initState();
// 4. The page's own versions of what is replaced.
keepPageVersions();
// 5. The layer's fields on both boards: both in play, the right one driven by the CPU.
setBoardFields(boardP, true);
setBoardFields(boardC, true);
// 6. The rules and the garbage exchange.
installRuleReplacements();
installExchange();
// 7. The interface (the hints for the input at hand; the page behind a dialogue kept out of reach as behind
// a modal), then the title menu.
setupStaticUi();
followInputHints();
setupBattleUi();
addPauseButton();
buildModals();
applySettingsUi();
watchDialogueOverlay();
addDialogueSkip();
showMainMenu(true);
// 8. The modes take over the page's match flow.
installModeReplacements();
// 9. Sound effects and the rotation sound.
setupSoundEffects();
installRotationSound();
// 10. Keyboard, the player's skill cards by touch and mouse, and the page's moves routed through the layer.
installKeyboard();
installSkillCardTaps();
installPlayerMoves();
// 11. Gamepads.
startGamepadLoop();
// 12. The guarded gameplay tasks.
startRuntimeTasks();
// 13. The title music starts at the first press when it could not start by itself.
addMenuMusicResume();
// 14. Gamepad, focus and visibility listeners.
addControlListeners();
// 15. The published surface.
publishSurface();
