// The battle screen: HUD, board frames, skill cards, status overlays, loadouts and character visuals.

function setupBattleUi() {}

function applyCharacterVisuals() {}

function updateHudForMode() {}
