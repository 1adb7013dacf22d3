// Page-wide constants.
const ROWS = 12;
const COLS = 6;
