// Modes: setting the boards up per mode, match starts and restarts, story battles prepared by the
// story script, the page's battle start, stage visuals and loss taken over, the results with their
// best scores, the pause and the layer's music.
// Calls back into the battle screen, which shows each match's characters and the HUD of its mode.
/* global BATTLE_BGM_VOLUME, BATTLE_END_WAIT_MS, bgm, boardC, boardP, cancelBattleEndFollowUp, closeDialogue,
   currentBgmSrc, DIALOG_DATA, dialogActive:writable, dialogCallback:writable, DIALOGUE_BGM, DIALOGUE_BGM_VOLUME,
   gameStarted:writable, last:writable, playBattleBGM, playLoop, retryStage, setStageVisuals, showMessage,
   shownPrologue:writable, showPrologue, stage:writable, stopBGM, transitioning:writable, updateScores -- the page */
/* global allyGaugeLastTick:writable, currentMode, gameMode:writable, hasOwn, isPlainRecord, isSoloMode, MENU_MODE,
   modeOfKind, MODES, paused:writable, pauseStartedAt:writable, resultOpen:writable, selectedAllyP1:writable,
   selectedAllyP2:writable, selectedP1:writable, selectedP2:writable, soloTimeLeft:writable,
   soloTimerLastTick:writable, STORY_MODE, submitBestScore -- 10-state */
/* global afterNextFrameDrawn, buttonHtml, closeAllModals, closeModal, el, fillPanel, focusScreen, hideTitle, html,
   inputKind, onClick, showModal, showTitle, titleCardPressed -- 12-page-kit */
/* global playSfx -- 14-effects-sound */
/* global storyLoadout, storyOpenSelect -- 16-story-interface */
/* global characterAt, rosterIndex -- 30-skills */
/* global shiftPausedTime -- 35-tasks */
/* global applyCharacterVisuals, modeText, resolveLoadouts, updateHudForMode -- call-back: 42-battle-screen */

// The layer's own music: path and base volume (the music setting multiplies it).
const MUSIC = {
  title: { src: "assets/audio/menu_bgm.mp3", volume: 0.36 },
  solo: { src: "assets/audio/solo_bgm.mp3", volume: 0.5 },
  result: { src: "assets/audio/result_bgm.mp3", volume: 0.42 },
};

const START_MESSAGE_MS = 900;
const WIN_MESSAGE_MS = 700;
const VERSUS_RESULT_DELAY_MS = 520; // from a versus loss to its result
const FREE_STAGE_DEFAULT = 4; // the stage of a free battle when the opponent has none

const RESULT_SPARKLE = "assets/vfx/vfx_win_sparkle.png";
const RESULT_EMBLEMS = {
  win: "assets/result/result_win.png",
  lose: "assets/result/result_lose.png",
  record: "assets/result/result_new_record.png",
};

// The screens of the menus; the pause does not open over them.
const MENU_SCREENS = ["modeModal", "charModal", "settingsModal"];

const DIALOGUE_SKIP_ID = "dialogSkip";

let versusResultTimer = null;
let storyFollowUpTimer = null;

function configureBoardsForMode() {
  const row = currentMode().boards;
  boardP.enabled = row.left;
  if (row.left) boardP.controlMode = "human";
  boardC.enabled = row.right;
  if (row.control) boardC.controlMode = row.control;
  document.body.classList.toggle("mode-solo", isSoloMode());
  if (currentMode().story && !syncStorySelection()) {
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

// ---- music ----

function playTrack(track) {
  playLoop(track.src, track.volume);
}

// The base volume of the music now playing, so a change of the music setting sounds at once as
// the next start of the same track would.
function musicBaseOfPlaying() {
  for (const track of Object.values(MUSIC)) if (track.src === currentBgmSrc) return track.volume;
  return currentBgmSrc === DIALOGUE_BGM ? DIALOGUE_BGM_VOLUME : BATTLE_BGM_VOLUME;
}

function pauseMusic() {
  if (!bgm) return;
  try {
    bgm.pause();
  } catch {}
}

function resumeMusic() {
  if (!bgm) return;
  try {
    const started = bgm.play();
    if (started && typeof started.catch === "function") started.catch(() => {});
  } catch {}
}

// The title menu's music may be refused before the player's first gesture; the first press starts it.
function addMenuMusicResume() {
  document.addEventListener(
    "pointerdown",
    () => {
      if (!currentMode().title || !bgm || !bgm.paused) return;
      try {
        const started = bgm.play();
        if (started && typeof started.catch === "function") started.catch(() => {});
      } catch {}
    },
    true,
  );
}

// ---- shared steps of match starts ----

// The clocks of the PARTNER gauge and of the 3-minute timer count from now.
function restartClocks() {
  const now = performance.now();
  allyGaugeLastTick = now;
  soloTimerLastTick = now;
}

// A pressed button keeps no focus, so Space or Enter in play never presses it again.
function dropFocus() {
  const node = document.activeElement;
  if (node && node !== document.body && typeof node.blur === "function") node.blur();
}

// Cancels whatever the end of the last match still has pending: its versus result and the page's
// clear dialogue or retry.
function cancelMatchFollowUps() {
  if (versusResultTimer !== null) clearTimeout(versusResultTimer);
  versusResultTimer = null;
  if (storyFollowUpTimer !== null) clearTimeout(storyFollowUpTimer);
  storyFollowUpTimer = null;
  cancelBattleEndFollowUp();
}

// A match begins from a clean state: nothing pending, no pause, no result.
function clearMatchScreens() {
  cancelMatchFollowUps();
  if (paused) endPause(true);
  resultOpen = false;
  closeModal("resultModal");
}

// Leaves an open dialogue without running what was to follow it.
function dropOpenDialogue() {
  if (!dialogActive) return;
  dialogActive = false;
  dialogCallback = null;
  const overlay = el("dialogOverlay");
  if (overlay) {
    overlay.style.display = "none";
    overlay.classList.remove("soloMode");
  }
}

// Ends the open dialogue at once and runs what its last line would have run: the battle starts,
// the next scene opens, or a stage clear goes on.
function skipDialogue() {
  if (!dialogActive) return false;
  closeDialogue();
  return true;
}

// The dialogue's "スキップ" control, tapped or clicked (its press turns no line). Keys and pads skip
// with Escape and B; by Tab it takes no focus, so Enter and Space always turn one line.
function addDialogueSkip() {
  const box = document.querySelector("#dialogOverlay .dialogBox");
  if (!box || el(DIALOGUE_SKIP_ID)) return;
  const button = document.createElement("button");
  button.id = DIALOGUE_SKIP_ID;
  button.className = "dialog-skip";
  button.type = "button";
  button.tabIndex = -1;
  button.textContent = "スキップ";
  button.setAttribute("aria-keyshortcuts", "Escape");
  button.addEventListener("click", (e) => {
    e.stopPropagation();
    skipDialogue();
  });
  box.appendChild(button);
}

// ---- entering the menu and starting each mode ----

// Enters the title menu. At start-up (`firstTime`) its music starts right after the first frame
// has been drawn, not in the start-up's own task, which the title's first paint waits for.
function showMainMenu(firstTime = false) {
  cancelMatchFollowUps();
  dropOpenDialogue();
  gameMode = MENU_MODE;
  gameStarted = false;
  transitioning = false;
  paused = false;
  resultOpen = false;
  configureBoardsForMode();
  stopBGM();
  if (firstTime) afterNextFrameDrawn(startMenuMusicIfStill);
  else playTrack(MUSIC.title);
  closeAllModals();
  showTitle();
  updateHudForMode();
  // come by keys or a pad, the player finds the focus on the card that led away, else the first
  if (inputKind === "key" || inputKind === "pad") focusScreen(el("titleScreen"), titleCardPressed);
}

// The title's music, unless the player has left the title or other music plays by then.
function startMenuMusicIfStill() {
  if (currentMode().title && !currentBgmSrc) playTrack(MUSIC.title);
}

function startStoryMode() {
  cancelMatchFollowUps();
  gameMode = STORY_MODE;
  paused = false;
  resultOpen = false;
  stage = 1;
  shownPrologue = false;
  configureBoardsForMode();
  updateHudForMode();
  closeAllModals();
  // the story script's select gives the focus itself; the page's prologue leaves none on a button
  if (!storyOpenSelect()) {
    hideTitle();
    showPrologue();
    dropFocus();
  }
}

function startFreeBattle(mode) {
  gameMode = modeOfKind(mode, "versus");
  paused = false;
  resultOpen = false;
  stage = Number(characterAt(resolveLoadouts().main2).stage) || FREE_STAGE_DEFAULT;
  configureBoardsForMode();
  closeAllModals();
  hideTitle();
  startCustomMatch();
}

function startSolo(mode) {
  gameMode = modeOfKind(mode, "solo");
  paused = false;
  resultOpen = false;
  selectedP1 = 0;
  selectedAllyP1 = 0;
  soloTimeLeft = currentMode().clockMs || Infinity;
  configureBoardsForMode();
  closeAllModals();
  hideTitle();
  startCustomMatch();
}

// A match outside the story's battles, in the current mode with the current characters and stage.
function startCustomMatch() {
  clearMatchScreens();
  gameStarted = true;
  transitioning = false;
  last = 0;
  restartClocks();
  boardP.reset();
  boardC.reset();
  updateScores();
  applyCharacterVisuals();
  updateHudForMode();
  if (isSoloMode()) playTrack(MUSIC.solo);
  else playBattleBGM(stage);
  showMessage(currentMode().start || "READY!", START_MESSAGE_MS);
  dropFocus();
}

function restartCurrentMode() {
  const mode = currentMode();
  if (mode.title) return;
  if (mode.story) {
    cancelMatchFollowUps();
    retryStage(true);
    return;
  }
  if (mode.clockMs) {
    soloTimeLeft = mode.clockMs;
    soloTimerLastTick = performance.now();
  }
  startCustomMatch();
}

// ---- story battles prepared by the story script ----

// A stage of the page's stage table, from a number or a numeric text; null for anything else.
function stageOfTable(v) {
  const n = typeof v === "number" || typeof v === "string" ? Number(v) : NaN;
  return Number.isInteger(n) && n >= 1 && n <= DIALOG_DATA.stages.length ? n : null;
}

function prepareStoryLoadout(loadout) {
  const lo = isPlainRecord(loadout) ? loadout : {};
  gameMode = STORY_MODE;
  const present = (k) => hasOwn(lo, k) && lo[k] != null;
  // a stage outside the table would show its number over stage 1's battle: the stage stays as it was
  if (present("stage") && lo.stage !== 0 && lo.stage !== "") stage = stageOfTable(lo.stage) ?? stageOfTable(stage) ?? 1;
  if (present("main")) selectedP1 = rosterIndex(lo.main);
  if (present("ally")) selectedAllyP1 = rosterIndex(lo.ally);
  if (present("enemy")) selectedP2 = rosterIndex(lo.enemy);
  if (present("enemyAlly")) selectedAllyP2 = rosterIndex(lo.enemyAlly);
  else if (present("enemy")) selectedAllyP2 = rosterIndex(lo.enemy);
  configureBoardsForMode();
  closeAllModals();
  hideTitle();
  applyCharacterVisuals();
  updateHudForMode();
  setStageVisuals();
}

// ---- the page's flow, taken over ----

// startBattle: outside the story a match of the mode; in the story the page's own battle.
function battleForMode(below) {
  if (!currentMode().story) {
    startCustomMatch();
    return;
  }
  clearMatchScreens();
  configureBoardsForMode();
  restartClocks();
  below();
  applyCharacterVisuals();
  updateHudForMode();
  dropFocus();
}

// setStageVisuals: the page's own, then the match's characters and the HUD of the mode.
function stageVisualsForMode(below) {
  below();
  if (currentMode().story && !storyLoadout()) {
    selectedP1 = 0;
    selectedP2 = stage;
  }
  applyCharacterVisuals();
  updateHudForMode();
}

// The page's clear dialogue or retry comes at the end of its wait, paused or not. Like a versus
// result, it takes the place of a pause opened meanwhile, which would otherwise stay up over the
// dialogue where the pause key cannot reach it. Set before the page's timer of the same length,
// this one runs first.
function replacePauseWithStoryFollowUp() {
  if (storyFollowUpTimer !== null) clearTimeout(storyFollowUpTimer);
  storyFollowUpTimer = setTimeout(() => {
    storyFollowUpTimer = null;
    if (currentMode().story && transitioning && paused) endPause(false);
  }, BATTLE_END_WAIT_MS);
}

// handleLose: a board lost (isRightSide is true when the right board lost). In the story the
// page's clear or retry; in the other modes the mode's result.
function loseForMode(below, isRightSide) {
  const mode = currentMode();
  if (mode.story) {
    if (!transitioning) replacePauseWithStoryFollowUp();
    below(isRightSide);
    return;
  }
  if (mode.title || transitioning || resultOpen) return;
  transitioning = true;
  gameStarted = false;
  if (mode.result === "solo") {
    showSoloResult();
    return;
  }
  const leftWon = !!isRightSide;
  const lo = resolveLoadouts();
  const winner = characterAt(leftWon ? lo.main1 : lo.main2).name;
  const title = (leftWon ? "P1" : mode.rightSide) + " WIN";
  showMessage(title + "！", WIN_MESSAGE_MS);
  if (versusResultTimer !== null) clearTimeout(versusResultTimer);
  versusResultTimer = setTimeout(() => {
    versusResultTimer = null;
    showVersusResult(title, winner);
  }, VERSUS_RESULT_DELAY_MS);
}

// A match the player leaves pauses: when the page is hidden (a minimised runtime) and when the window
// loses the focus (another window in front, which a desktop game is left for often). The boards stop
// with it, and so do the clocks and the gauge.
function addPauseWhenLeft() {
  const pauseIfPlaying = () => {
    if (gameStarted && !transitioning && !paused) togglePause(true);
  };
  document.addEventListener("visibilitychange", () => {
    if (document.visibilityState === "hidden") pauseIfPlaying();
  });
  window.addEventListener("blur", (e) => {
    if (e.target === window) pauseIfPlaying();
  });
}

// ---- results ----

function resultHero(emblem, alt) {
  return html`<div class="result-hero">
    <img class="result-sparkle" src="${RESULT_SPARKLE}" alt="" />
    <img class="result-emblem" src="${emblem}" alt="${alt}" />
  </div>`;
}

function openResult(markup, againId, menuId, again) {
  if (paused) endPause(false);
  fillPanel("resultPanel", markup);
  onClick(againId, () => {
    closeModal("resultModal");
    resultOpen = false;
    again();
  });
  onClick(menuId, () => showMainMenu());
  showModal("resultModal");
  focusScreen(el("resultPanel"));
}

// A versus result is a win for someone at the screen when P1 won, or when either of two local
// players did: only a win of the CPU shows the losing emblem.
function showVersusResult(title, winnerName) {
  resultOpen = true;
  const leftWon = String(title).includes("P1");
  const playerWon = leftWon || !!currentMode().twoPlayers;
  playTrack(MUSIC.result);
  openResult(
    html`${resultHero(playerWon ? RESULT_EMBLEMS.win : RESULT_EMBLEMS.lose, title)}
      <h2 class="result-title">${title}</h2>
      <p class="result-sub">WINNER：${winnerName}</p>
      <div class="actions">
        ${buttonHtml("resultAgain", "primary", "もう一度")}${buttonHtml("resultMenu", "secondary", "メインメニュー")}
      </div>`,
    "resultAgain",
    "resultMenu",
    () => startCustomMatch(),
  );
  playSfx(playerWon ? "win" : "result");
}

// The solo result. Its title says how the run ended: the 3-minute clock ran out ("TIME UP!"),
// or the board topped out, with time left or without a clock ("GAME OVER").
function showSoloResult() {
  resultOpen = true;
  const mode = MODES[modeOfKind(gameMode, "solo")];
  const timeUp = !!mode.clockMs && !(Number(soloTimeLeft) > 0);
  const score = Number(boardP.score) || 0;
  const { isNew, best } = submitBestScore(mode.record, score);
  playTrack(MUSIC.result);
  openResult(
    html`${resultHero(isNew ? RESULT_EMBLEMS.record : RESULT_EMBLEMS.lose, "")}
      <h2 class="result-title">${timeUp ? "TIME UP!" : "GAME OVER"}</h2>
      <div class="result-score">${score}</div>
      <p class="result-sub">${isNew ? html`<span class="new-record">NEW RECORD!</span><br />` : ""}BEST ${best}</p>
      <div class="actions">
        ${buttonHtml("soloAgain", "primary", "もう一度")}${buttonHtml("soloMenu", "secondary", "メインメニュー")}
      </div>`,
    "soloAgain",
    "soloMenu",
    () => {
      soloTimeLeft = mode.clockMs || Infinity;
      restartClocks();
      startCustomMatch();
    },
  );
  playSfx(isNew ? "win" : "lose");
}

// ---- pause ----

function titleShowing() {
  const title = el("titleScreen");
  return !!title && getComputedStyle(title).display !== "none";
}

function menuScreenShowing() {
  return titleShowing() || MENU_SCREENS.some((id) => el(id) && el(id).classList.contains("show"));
}

// The HUD's pause button (made by the battle screen) pauses and resumes.
function addPauseButton() {
  const pause = el("btnPauseNew");
  if (pause) pause.addEventListener("click", () => togglePause(true));
}

// Opens or closes the pause; with forceOpen only opens. A running pause can always be ended.
function togglePause(forceOpen = false) {
  if (paused) {
    if (!forceOpen) endPause(true);
    return;
  }
  if (currentMode().title || dialogActive || resultOpen || menuScreenShowing()) return;
  paused = true;
  pauseStartedAt = performance.now();
  pauseMusic();
  fillPanel(
    "pausePanel",
    html`<h2>PAUSE</h2>
      <p>${modeText()}</p>
      <div class="actions">
        ${buttonHtml("pauseResume", "primary", "つづける")}${buttonHtml("pauseRestart", "secondary", "最初から")}${buttonHtml("pauseMenu", "danger", "メインメニュー")}
      </div>`,
  );
  onClick("pauseResume", () => resumeFromPause());
  onClick("pauseRestart", () => {
    endPause(true);
    restartCurrentMode();
  });
  onClick("pauseMenu", () => {
    paused = false;
    showMainMenu();
  });
  showModal("pauseModal");
  playSfx("pause");
  focusScreen(el("pausePanel"));
}

function resumeFromPause() {
  if (paused) endPause(true);
}

// Ends the pause; the game's running clocks move on by its length, so nothing ran out meanwhile.
// Come by keys or a pad, the player has the focus back where it was (the PAUSE button that opened
// it, say); after a click or a tap no button keeps it, so Space or Enter in play press nothing.
function endPause(withMusic) {
  paused = false;
  closeModal("pauseModal");
  if (withMusic) resumeMusic();
  shiftPausedTime(Math.max(0, performance.now() - pauseStartedAt));
  if (inputKind !== "key" && inputKind !== "pad") dropFocus();
}
