// The battle screen: HUD, board frames, skill cards, status overlays, loadouts and character visuals.

function setupBattleUi() {}

function applyCharacterVisuals() {}

function updateHudForMode() {}

// The clock text: whole minutes, a colon and two-digit seconds, the seconds rounded up.
function formatTime(ms) {
  const total = Math.max(0, Math.ceil((Number(ms) || 0) / 1000));
  return Math.floor(total / 60) + ":" + String(total % 60).padStart(2, "0");
}
