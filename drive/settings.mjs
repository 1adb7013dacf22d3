// The game's stored state, as the upgrade layer keeps it in localStorage: the settings record and
// the best scores.
//
//   const page = await openLayer(game, { storage: storedSettings({ cpuLevel: 5 }) });
//   (await savedSettings(page)).cpuLevel;                 // what the game saved, parsed
//   const page = await openLayer(game, { storage: { [RECORDS_KEY]: { time180: 4321 } } });

export const SETTINGS_KEY = "orvel_sale_settings_v1";
export const RECORDS_KEY = "orvel_sale_scores_v1";

// The version of the controls' fields that the game writes; a record of an older one, or of none,
// has its pad choices reset at load.
export const CONTROLS_VERSION = 4;

// Storage for game.open and openLayer: a settings record of the current controls version with
// these fields.
export function storedSettings(fields = {}) {
  return { [SETTINGS_KEY]: { controlsVersion: CONTROLS_VERSION, ...fields } };
}

// The settings record the game has saved, parsed; null while there is none.
export function savedSettings(page) {
  return page.evaluate((key) => JSON.parse(localStorage.getItem(key) || "null"), SETTINGS_KEY);
}
