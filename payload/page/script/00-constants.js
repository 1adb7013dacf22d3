// Page-wide constants, the pair's shape and the orb pictures.

const COLS = 6; // columns, 0 on the left
const ROWS = 12; // rows, 0 at the top
const TILE = 40; // logical pixels per cell
const FALL_INIT = 0.3; // seconds per row on the player's board
const MATCH_N = 4; // smallest group that clears
const MAX_STAGE = 7; // last story stage

// Orb kinds; the index is the cell value (6 is the garbage orb).
const ICONS = [
  { id: "zerith", src: "assets/icons/zerith.png" },
  { id: "elsira", src: "assets/icons/elsira.png" },
  { id: "dovela", src: "assets/icons/dovela.png" },
  { id: "bimmo", src: "assets/icons/bimmo.png" },
  { id: "relka", src: "assets/icons/relka.png" },
  { id: "tamiru", src: "assets/icons/tamiru.png" },
  { id: "ojama", src: "assets/icons/ojama.png" },
];

// images[i] is set only once picture i has loaded; a picture that fails leaves its entry empty
// and the board draws nothing for that orb (there is no substitute shape).
const images = [];
ICONS.forEach((icon, i) => {
  const img = new Image();
  img.onload = () => {
    images[i] = img;
  };
  img.src = icon.src;
});

// Satellite offset [dx, dy] for each rotation; the pivot is always at [0, 0].
const ROT_OFFSETS = [
  [0, -1],
  [1, 0],
  [0, 1],
  [-1, 0],
];
