// The page's match state: the stage, the two boards (made at load by the match), the music playing,
// and where the match and its dialogue stand. Every later part and the upgrade layer read and
// write these by name.
let stage = 1;
let bgm = null;
let currentBgmSrc = "";
let gameStarted = false;
let transitioning = false;
let last = 0;
let dialogActive = false;
let dialogList = [];
let dialogIndex = 0;
let dialogCallback = null;
let shownPrologue = false;
let dialogMode = "stage";
let boardP = null;
let boardC = null;
