// The match: the story run, the dialogue overlay, the music, the message box, the frame loop, and
// the wiring at load (which makes the two boards).
/* global MAX_STAGE -- 00-constants */
/* global bgm:writable, boardC:writable, boardP:writable, currentBgmSrc:writable, dialogActive:writable,
   dialogCallback:writable, dialogIndex:writable, dialogList:writable, dialogMode:writable, gameStarted:writable,
   last:writable, shownPrologue:writable, stage:writable, transitioning:writable -- 05-match-state */
/* global DIALOG_DATA, getStageConfig, HERO_SPEAKER, SPECIAL_SPEAKERS -- 10-story-data */
/* global Board, updateScores -- 20-board */
/* global require, process, __dirname -- the desktop runtime, when present */

const HERO_PORTRAIT = "assets/characters/ovina_full.png";
const DIALOGUE_BGM = "assets/audio/dialogue/dialogue_bgm.mp3";
const DIALOGUE_BGM_VOLUME = 0.45;
const BATTLE_BGM_VOLUME = 0.55;
const MESSAGE_MS = 1100; // default time a message stays up
const BATTLE_START_MESSAGE_MS = 900;
const BATTLE_END_MESSAGE_MS = 900;
const BATTLE_END_WAIT_MS = 950; // from a battle's end to its clear dialogue or retry
const ALL_CLEAR_MESSAGE_MS = 1600;

// Portrait lighting by presentation and speaker kind: [left portrait, right portrait] class.
const PORTRAIT_LIGHTING = {
  solo: { hero: ["speaking", null], special: ["dim", null], opponent: [null, null] },
  stage: { hero: ["speaking", "dim"], special: ["dim", "dim"], opponent: ["dim", "speaking"] },
};

// Pending one-shot timers: the message box's hide, and the follow-up of a battle's end.
let messageHideTimer = null;
let loseFollowUpTimer = null;

function matchEl(id) {
  return document.getElementById(id);
}

function matchSetText(id, text) {
  const node = matchEl(id);
  if (node) node.textContent = text;
}

// The address to load an asset from: in the desktop runtime, the file in its resources folder or
// beside the page, as a file address; otherwise (or when neither exists) the path unchanged.
function assetFileUrl(pathText) {
  try {
    if (typeof require !== "function" || typeof process !== "object" || !process) return pathText;
    const fs = require("fs");
    const path = require("path");
    const rel = String(pathText).replace(/\\/g, "/");
    for (const root of [process.resourcesPath, pageFolder()]) {
      if (!root) continue;
      const full = path.join(root, rel);
      if (fs.existsSync(full) && fs.statSync(full).isFile()) {
        return "file:///" + full.replace(/\\/g, "/").replace(/^\/+/, "");
      }
    }
  } catch {}
  return pathText;
}

// The folder of this page on disk, when it was opened from a file.
function pageFolder() {
  if (location.protocol === "file:") {
    const file = require("url").fileURLToPath(location.href);
    return require("path").dirname(file);
  }
  return typeof __dirname === "string" ? __dirname : "";
}

// Shows a text in the centred message box for `ms`; a newer message cancels the older one's hide.
function showMessage(text, ms = MESSAGE_MS) {
  if (messageHideTimer !== null) clearTimeout(messageHideTimer);
  messageHideTimer = null;
  const box = matchEl("message");
  if (!box) return;
  box.textContent = text;
  box.style.display = "block";
  messageHideTimer = setTimeout(() => {
    messageHideTimer = null;
    box.style.display = "none";
  }, ms);
}

function setStageVisuals() {
  const rec = getStageConfig() || {};
  matchSetText("stageNum", String(stage));
  matchSetText("enemyName", rec.enemyName || "");
  const frame = matchEl("frameC");
  if (frame && rec.frame) frame.src = rec.frame;
}

// Music.

function stopBGM() {
  const player = bgm;
  bgm = null;
  currentBgmSrc = "";
  if (!player) return;
  try {
    player.pause();
    player.currentTime = 0;
  } catch {}
}

// Plays `src` looped at `volume` unless it already plays; audio failures are silent.
function playLoop(src, volume) {
  if (src === currentBgmSrc && bgm) return;
  stopBGM();
  currentBgmSrc = src;
  try {
    const player = new Audio(assetFileUrl(src));
    player.loop = true;
    player.volume = volume;
    bgm = player;
    const started = player.play();
    if (started && typeof started.catch === "function") started.catch(() => {});
  } catch {}
}

// The stage number is accepted for callers' sake; the current record already belongs to it.
function playBattleBGM(stageNumber) {
  playLoop((getStageConfig() || {}).bgm, BATTLE_BGM_VOLUME);
}

function playDialogueBGM() {
  playLoop(DIALOGUE_BGM, DIALOGUE_BGM_VOLUME);
}

// Dialogue.

function showDialogue(list, cfg, callback, label, bgPath, solo = false) {
  dialogActive = true;
  gameStarted = false;
  playDialogueBGM();
  dialogList = Array.isArray(list) ? list : [];
  dialogIndex = 0;
  dialogCallback = typeof callback === "function" ? callback : null;
  dialogMode = solo ? "solo" : "stage";
  const overlay = matchEl("dialogOverlay");
  if (overlay) {
    overlay.style.display = "block";
    overlay.classList.toggle("soloMode", dialogMode === "solo");
  }
  matchSetText("dialogStageLabel", label == null ? "" : String(label));
  const rec = getStageConfig() || {};
  const left = matchEl("portraitLeft");
  if (left) left.src = assetFileUrl(HERO_PORTRAIT);
  const right = matchEl("portraitRight");
  const portrait = (cfg && cfg.portrait) || rec.portrait;
  if (right && portrait) right.src = assetFileUrl(portrait);
  const bg = matchEl("dialogBg");
  const bgFile = bgPath || rec.dialogBg;
  if (bg && bgFile) bg.style.backgroundImage = 'url("' + assetFileUrl(bgFile).replace(/["\\]/g, "\\$&") + '")';
  renderDialogue();
}

function speakerKind(label) {
  if (label === HERO_SPEAKER) return "hero";
  if (SPECIAL_SPEAKERS.includes(label)) return "special";
  return "opponent";
}

// Shows the current line and lights the portraits for its speaker; past the last line, closes.
function renderDialogue() {
  const line = dialogList[dialogIndex];
  if (!line) {
    closeDialogue();
    return;
  }
  const [speaker, text] = line;
  matchSetText("dialogSpeaker", speaker);
  matchSetText("dialogText", text);
  const solo = dialogMode === "solo";
  const overlay = matchEl("dialogOverlay");
  if (overlay) overlay.classList.toggle("soloMode", solo);
  const [leftClass, rightClass] = PORTRAIT_LIGHTING[dialogMode][speakerKind(speaker)];
  const portraits = [
    [matchEl("portraitLeft"), leftClass],
    [matchEl("portraitRight"), rightClass],
  ];
  for (const [node, cls] of portraits) {
    if (!node) continue;
    node.classList.remove("speaking", "dim");
    if (cls) node.classList.add(cls);
  }
  const right = portraits[1][0];
  if (right) right.classList.toggle("hidden", solo);
}

function nextDialogue() {
  if (!dialogActive) return;
  dialogIndex += 1;
  renderDialogue();
}

// Ends the dialogue, then runs its continuation (which may open the next dialogue).
function closeDialogue() {
  const overlay = matchEl("dialogOverlay");
  if (overlay) {
    overlay.style.display = "none";
    overlay.classList.remove("soloMode");
  }
  dialogActive = false;
  const next = dialogCallback;
  dialogCallback = null;
  if (next) next();
}

// The story run.

// Cancels the pending clear dialogue or retry that follows a battle's end, if any.
function cancelBattleEndFollowUp() {
  if (loseFollowUpTimer !== null) clearTimeout(loseFollowUpTimer);
  loseFollowUpTimer = null;
}

function startAdventure() {
  cancelBattleEndFollowUp();
  const title = matchEl("titleScreen");
  if (title) title.style.display = "none";
  if (!shownPrologue) {
    shownPrologue = true;
    showPrologue();
  } else {
    showStageIntro();
  }
}

function showPrologue() {
  cancelBattleEndFollowUp();
  const prologue = DIALOG_DATA.prologue;
  showDialogue(prologue.lines, { portrait: HERO_PORTRAIT }, () => showStageIntro(), "PROLOGUE", prologue.bg, true);
}

function showStageIntro() {
  const rec = getStageConfig();
  showDialogue(rec.intro, rec, () => startBattle(), "STAGE " + stage + "  " + rec.enemyName, rec.dialogBg, false);
}

function startBattle() {
  cancelBattleEndFollowUp();
  gameStarted = true;
  transitioning = false;
  dialogActive = false;
  last = 0;
  boardP.reset();
  boardC.reset();
  updateScores();
  setStageVisuals();
  playBattleBGM(stage);
  showMessage("ステージ" + stage + " 開始！", BATTLE_START_MESSAGE_MS);
}

// A board lost (isCPU: the right board, so the player won). The first report ends the battle.
function handleLose(isCPU) {
  if (transitioning) return;
  transitioning = true;
  gameStarted = false;
  cancelBattleEndFollowUp();
  const won = !!isCPU;
  showMessage("ステージ" + stage + (won ? " クリア！" : " リトライ！"), BATTLE_END_MESSAGE_MS);
  loseFollowUpTimer = setTimeout(() => {
    loseFollowUpTimer = null;
    if (won) showStageClearDialog();
    else retryStage(true);
  }, BATTLE_END_WAIT_MS);
}

function showStageClearDialog() {
  const rec = getStageConfig();
  showDialogue(rec.clear, rec, afterStageClear, "STAGE " + stage + " CLEAR", rec.dialogBg, false);
}

// After a clear dialogue: on to the next stage's intro, or, after the last stage, back to stage 1 at rest.
function afterStageClear() {
  if (stage < MAX_STAGE) {
    stage += 1;
    setStageVisuals();
    retryStage(false);
    showStageIntro();
  } else {
    stage = 1;
    shownPrologue = false;
    setStageVisuals();
    retryStage(false);
    showMessage("全ステージクリア！", ALL_CLEAR_MESSAGE_MS);
  }
}

// Resets both boards for the current stage; with the intro, shows it, else plays the battle music.
function retryStage(withIntro = true) {
  cancelBattleEndFollowUp();
  gameStarted = false;
  transitioning = false;
  boardP.reset();
  boardC.reset();
  updateScores();
  setStageVisuals();
  if (withIntro) showStageIntro();
  else playBattleBGM(stage);
}

// The frame loop: advance the left board, then the right, then draw both. The next frame is
// asked for first, so one throw in a board's frame cannot stop the game.
function loop(ts) {
  requestAnimationFrame(loop);
  if (last === 0) last = ts;
  const dt = ts - last;
  last = ts;
  boardP.update(dt);
  boardC.update(dt);
  boardP.draw();
  boardC.draw();
}

// Wiring at load.

boardP = new Board(matchEl("player"), matchEl("nextP1"), matchEl("nextP2"), false);
boardC = new Board(matchEl("cpu"), matchEl("nextC1"), matchEl("nextC2"), true);

// A clicked button lets go of the keyboard focus, so that Space or Enter (which turn the dialogue's
// lines) never press it again in the battle it began.
function onClick(id, action) {
  const node = matchEl(id);
  if (!node) return;
  node.addEventListener("click", () => {
    if (node instanceof HTMLButtonElement) node.blur();
    action();
  });
}

onClick("dialogOverlay", () => nextDialogue());
onClick("btnTitleStart", () => startAdventure());
onClick("btnStart", () => startAdventure());
onClick("btnReset", () => retryStage(true));

requestAnimationFrame(loop);
updateScores();
setStageVisuals();
boardP.draw();
boardC.draw();
