// The title menu, the modal panels, character select, settings and the guide.

function setupStaticUi() {}

function buildModals() {}

function applySettingsUi() {}
