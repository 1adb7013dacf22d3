// Modes: setting the boards up per mode, match starts, results, pause and the layer's music.
// Uses from the page: boardP, boardC, stage. From 10: gameMode, selected*. From 15: storyLoadout.
// From 30: rosterIndex.
/* global boardP, boardC, stage, gameMode, selectedP1:writable, selectedP2:writable, selectedAllyP1:writable,
   selectedAllyP2:writable, storyLoadout, rosterIndex */

// Per mode: left board, right board enabled, and the right board's control.
const MODE_BOARDS = {
  menu: { left: false, right: false, control: null },
  story: { left: true, right: true, control: "cpu" },
  freecpu: { left: true, right: true, control: "cpu" },
  local2p: { left: true, right: true, control: "human" },
  endless: { left: true, right: false, control: "none" },
  time180: { left: true, right: false, control: "none" },
};

function configureBoardsForMode() {
  const row = MODE_BOARDS[gameMode] || MODE_BOARDS.menu;
  boardP.enabled = row.left;
  if (row.left) boardP.controlMode = "human";
  boardC.enabled = row.right;
  if (row.control) boardC.controlMode = row.control;
  document.body.classList.toggle("mode-solo", gameMode === "endless" || gameMode === "time180");
  if (gameMode === "story" && !syncStorySelection()) {
    selectedP1 = 0;
    selectedP2 = stage;
  }
}

// Takes the four characters from the story script's loadout; false when it gives none.
function syncStorySelection() {
  const lo = storyLoadout();
  if (!lo) return false;
  selectedP1 = rosterIndex(lo.main);
  selectedAllyP1 = rosterIndex(lo.ally != null ? lo.ally : lo.main);
  selectedP2 = rosterIndex(lo.enemy);
  selectedAllyP2 = rosterIndex(lo.enemyAlly != null ? lo.enemyAlly : lo.enemy);
  return true;
}

function showMainMenu() {}

function installModeReplacements() {}

function restartCurrentMode() {}

function togglePause(forceOpen = false) {}

function showSoloResult() {}
