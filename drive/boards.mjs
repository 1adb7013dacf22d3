// Helpers for tests that drive the two boards directly.
//
//   const page = await openBoards(game);            // the page alone, helpers installed as window.fx
//   await page.evaluate(() => fx.inPlay(() => { fx.setGrid(boardP, ["1....."]); boardP.update(16); }));
//
// A grid fixture is a list of row strings, bottom rows last; missing top rows are empty.
// "." is an empty cell, "0"-"5" a character orb, "G" a garbage orb.
/* global ROWS, COLS, boardP, boardC, gameStarted:writable, transitioning:writable, dialogActive:writable */
import { PAGE_ONLY } from "./page-alone.mjs";

export function installHelpers() {
  const toCell = (ch) => (ch === "." ? null : ch === "G" ? 6 : Number(ch));
  const toChar = (v) => (v === null ? "." : v === 6 ? "G" : String(v));
  window.fx = {
    // The grid of a fixture, and the fixture's rows of a grid: the one codec of the tests and benches.
    grid(rows) {
      return [...Array(ROWS - rows.length).fill("......"), ...rows].map((row) => [...row].map(toCell));
    },
    text(grid) {
      return grid.map((row) => row.map(toChar).join(""));
    },
    setGrid(board, rows) {
      board.grid = this.grid(rows);
      board.cellOffsetY = board.grid.map(() => new Array(COLS).fill(0));
    },
    rows(board) {
      return this.text(board.grid);
    },
    // Runs fn with the boards in play and restores the match flags afterwards, so the page's own
    // frame loop cannot advance the boards between two evaluate calls.
    inPlay(fn) {
      const saved = [gameStarted, transitioning, dialogActive];
      gameStarted = true;
      transitioning = false;
      dialogActive = false;
      try {
        return fn();
      } finally {
        [gameStarted, transitioning, dialogActive] = saved;
      }
    },
    // Runs n frames of both boards as the frame loop does, the left board first, `dt` ms each.
    frames(n, dt = 16) {
      for (let i = 0; i < n; i++) {
        boardP.update(dt);
        boardC.update(dt);
      }
    },
    // Runs frames until pred() holds; the number of frames it took, or -1 after `max`.
    until(pred, max = 3000, dt = 16) {
      for (let i = 0; i < max; i++) {
        if (pred()) return i;
        boardP.update(dt);
        boardC.update(dt);
      }
      return pred() ? max : -1;
    },
    // Starts a board's cascade as a lock does: the grid settles, then its groups clear.
    cascade(board, rows) {
      this.setGrid(board, rows);
      board.pendingClear = null;
      board.nextChain = 1;
      board.gravityTimer = 1;
    },
    // Whether a board has finished its cascade and sent what it gathered.
    settled(board) {
      return !board.pendingClear && board.gravityTimer <= 0 && !board.chainAttackPending;
    },
    count(board, v) {
      return board.grid.flat().filter((x) => x === v).length;
    },
    // Places the falling pair of a board.
    place(board, x, y, rot, cells) {
      const a = board.active;
      Object.assign(a, { x, y, rot, vx: x, vy: y });
      if (cells) a.cells = cells;
      return a;
    },
  };
}

export async function openBoards(game, options = {}) {
  const page = await game.open({ block: PAGE_ONLY, ...options });
  await page.evaluate(installHelpers);
  return page;
}
