// The start-up, in its order, and the surface published on the window. Every part above has only
// defined its constants and functions; this is where the layer comes to life.
/* global Board, boardC, boardP -- the page */
/* global gameMode, hasOwn, initState, kept, loadRecords, loadSettings, records:writable, setBoardFields,
   settings:writable -- 10-state */
/* global hideTitle, showTitle, watchDialogueOverlay -- 12-page-kit */
/* global rotateWithSound, setupSoundEffects -- 14-effects-sound */
/* global clearInputMemory, normalizeControlSettings, padDebugInfo, resetPlayerControls -- 18-bindings */
/* global applyClearWithBonus, canMoveByWalls, cpuStepWithEffects, fixPieceWithLoss, noPageGarbage, noTopRowLoss,
   resetForMode, rotateUnlessSealed, scaledPlayLoop, scaledStageConfig, startClearWithSkills, updateWithEffects
   -- 20-rules */
/* global applyClearWithAttack, corruptWithEffects, updateWithExchange -- 25-exchange */
/* global roster -- 30-skills */
/* global startRuntimeTasks -- 35-tasks */
/* global addDialogueSkip, addMenuMusicResume, addPauseButton, addPauseWhenLeft, battleForMode, loseForMode,
   prepareStoryLoadout, restartCurrentMode, showMainMenu, stageVisualsForMode -- 40-modes */
/* global setupBattleUi -- 42-battle-screen */
/* global applySettingsUi, buildModals, followInputHints, setupStaticUi -- 45-menus */
/* global addControlListeners, installKeyboard, installSkillCardTaps, movePlayerBoard, rotatePlayerBoard,
   softDropPlayerBoard, startGamepadLoop -- 55-input */

// The seam between the page and the layer: every page function and Board method the layer replaces,
// what replaces it, and the part that owns it, in the order they are put in place. A name that
// comes twice is a stack: the later replacement wraps the earlier one, which wraps the page's own.
// Each replacement is called with the version below it first, then the call's own arguments.
// The page's functions are the page script's globals, so the page's own calls reach the
// replacements too.
const PAGE = window;
const BOARD = Board.prototype;
const REPLACEMENTS = [
  [PAGE, "getStageConfig", scaledStageConfig], // 20-rules
  [PAGE, "getGarbageCount", noPageGarbage], // 20-rules: in place of the page's
  [PAGE, "playLoop", scaledPlayLoop], // 20-rules
  [BOARD, "reset", resetForMode], // 20-rules
  [BOARD, "fixPiece", fixPieceWithLoss], // 20-rules
  [BOARD, "checkGameOver", noTopRowLoss], // 20-rules: in place of the page's
  [BOARD, "canMove", canMoveByWalls], // 20-rules
  [BOARD, "tryRotate", rotateUnlessSealed], // 20-rules, over the page's
  [BOARD, "tryRotate", rotateWithSound], // 14-effects-sound, over the rules'
  [BOARD, "startClear", startClearWithSkills], // 20-rules
  [BOARD, "update", updateWithEffects], // 20-rules, over the page's
  [BOARD, "update", updateWithExchange], // 25-exchange, over the rules'
  [BOARD, "cpuAI", cpuStepWithEffects], // 20-rules
  [BOARD, "applyClear", applyClearWithBonus], // 20-rules, over the page's
  [BOARD, "applyClear", applyClearWithAttack], // 25-exchange, over the rules'
  [BOARD, "corruptRandomPieces", corruptWithEffects], // 25-exchange
  [PAGE, "startBattle", battleForMode], // 40-modes
  [PAGE, "setStageVisuals", stageVisualsForMode], // 40-modes
  [PAGE, "handleLose", loseForMode], // 40-modes
  [PAGE, "movePlayer", movePlayerBoard], // 55-input: in place of the page's
  [PAGE, "softDropPlayer", softDropPlayerBoard], // 55-input: in place of the page's
  [PAGE, "rotatePlayer", rotatePlayerBoard], // 55-input: in place of the page's
];

// Keeps the page's own version of each name (in `kept`), then puts the table in place in its order.
function applyReplacements() {
  for (const [holder, name, replacement] of REPLACEMENTS) {
    const below = holder[name];
    if (!hasOwn(kept, name)) kept[name] = below;
    holder[name] = function (a, b, c) {
      return replacement.call(this, below, a, b, c);
    };
  }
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
// 4. The page's own versions kept, and the layer's replacements put in their place.
applyReplacements();
// 5. The layer's fields on both boards: both in play, the right one driven by the CPU.
setBoardFields(boardP, true);
setBoardFields(boardC, true);
// 6. The interface (the hints for the input at hand; the page behind a dialogue kept out of reach as behind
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
// 7. A match the player leaves pauses.
addPauseWhenLeft();
// 8. Sound effects.
setupSoundEffects();
// 9. Keyboard and the player's skill cards by touch and mouse.
installKeyboard();
installSkillCardTaps();
// 10. Gamepads.
startGamepadLoop();
// 11. The guarded gameplay tasks.
startRuntimeTasks();
// 12. The title music starts at the first press when it could not start by itself.
addMenuMusicResume();
// 13. Gamepad, focus and visibility listeners.
addControlListeners();
// 14. The published surface.
publishSurface();
