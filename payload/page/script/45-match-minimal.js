// TEMPORARY stand-in for the match flow, so the boards can be played before it lands.
// The match flow's own part replaces this whole file; nothing else may grow here.
// Defines: stage, gameStarted, transitioning, dialogActive, last, boardP, boardC, handleLose,
// nextDialogue, loop. Uses: Board (20), updateScores (30), the CPU step when 40 provides it.
/* global Board, updateScores */

let stage = 1;
let gameStarted = false;
let transitioning = false;
let dialogActive = false;
let last = 0;

const boardP = new Board(
  document.getElementById("player"),
  document.getElementById("nextP1"),
  document.getElementById("nextP2"),
  false,
);
const boardC = new Board(
  document.getElementById("cpu"),
  document.getElementById("nextC1"),
  document.getElementById("nextC2"),
  true,
);

// Until the CPU search exists the right board only falls.
if (typeof Board.prototype.cpuAI !== "function") Board.prototype.cpuAI = function () {};

function handleLose(isCPU) {
  if (transitioning) return;
  transitioning = true;
  gameStarted = false;
  const msg = document.getElementById("message");
  if (msg) {
    msg.textContent = isCPU ? "WIN" : "LOSE";
    msg.style.display = "block";
  }
}

function nextDialogue() {}

function startMinimalBattle() {
  const title = document.getElementById("titleScreen");
  if (title) title.style.display = "none";
  const msg = document.getElementById("message");
  if (msg) msg.style.display = "none";
  boardP.reset();
  boardC.reset();
  updateScores();
  gameStarted = true;
  transitioning = false;
  dialogActive = false;
  last = 0;
}

for (const id of ["btnTitleStart", "btnStart", "btnReset"]) {
  const btn = document.getElementById(id);
  if (btn) btn.addEventListener("click", startMinimalBattle);
}

function loop(ts) {
  const dt = last ? ts - last : 0;
  last = ts;
  boardP.update(dt);
  boardC.update(dt);
  boardP.draw();
  boardC.draw();
  requestAnimationFrame(loop);
}

requestAnimationFrame(loop);
updateScores();
boardP.draw();
boardC.draw();
