// The board: its grid, the falling pair and the queue, the phase timers, drawing, and the scores shown.
// Board methods added by 30-grid-rules (applyGravityAnimated, startClear, applyClear, corruptRandomPieces,
// checkGameOver) and by 40-cpu (cpuAI) are looked up on the prototype at each call.
/* global COLS, FALL_INIT, ICONS, images, ROT_OFFSETS, ROWS, TILE -- 00-constants */
/* global boardC, boardP, dialogActive, gameStarted, transitioning -- 05-match-state */
/* global getStageConfig -- 10-story-data */

// Board phase timings, in ms.
const LOCK_SETTLE_MS = 120; // from a lock to the first gravity step
const GRAVITY_STEP_MS = 58; // between gravity steps while orbs still fall
const CLEAR_BLINK_MS = 620; // a clearing group blinks this long
const AFTER_CLEAR_MS = 75; // from a clear to the next gravity step

// Drawing.
const VISUAL_EASE = 0.36; // share of the way the drawn pair moves toward its cell per frame
const VISUAL_SNAP = 0.01;
const OFFSET_EASE = 0.55; // an orb's slide offset shrinks by this factor per frame
const OFFSET_SNAP = 0.2;
const ORB_INSET = 2; // logical gap between an orb and the edge of its cell
const PREVIEW_SIZE = 80; // logical size of a preview canvas
const PREVIEW_ORB = 34;
const PREVIEW_STEP = 20;
const PREVIEW_X = 23;
const PREVIEW_Y = 38;
const SPRITE_SIZES_KEPT = 8; // pixel sizes for which the scaled orb pictures are kept

const SIDE_KICKS = [0, -1, 1, -2, 2];
const LIFT_KICKS = [-1, 1, 0];

// Pair ids are unique over both boards for the life of the page.
let pairSeq = 0;

function rand(n) {
  return Math.floor(Math.random() * n);
}

function makePair() {
  const x = Math.floor(COLS / 2);
  return {
    id: ++pairSeq,
    x,
    y: -1,
    vx: x,
    vy: -1,
    rot: 0,
    cells: [rand(ICONS.length - 1), rand(ICONS.length - 1)],
  };
}

function emptyRows(fill) {
  const rows = [];
  for (let r = 0; r < ROWS; r++) rows.push(new Array(COLS).fill(fill));
  return rows;
}

// Displayed sizes of the canvases, read again in a task posted from each frame's drawing. Such a
// task runs once the frame's own style and layout are done, so reading there costs nothing;
// reading while drawing would force a layout whenever anything on the page changed since the
// last frame. A canvas follows a change of its displayed size one frame later. While the document
// is still being parsed nothing is read (the scripts after this one build most of the screen, so
// a layout then is thrown away): a canvas drawn then takes its own size, and is measured at the
// first frame. A canvas the page does not render now (in a part of the screen that is hidden or
// skipped) is not measured: it keeps the size it had, and is measured once it is rendered again.
const displayRects = new Map(); // canvas -> { width, height }, or null before its first measure
const displayCheck = typeof MessageChannel === "function" ? new MessageChannel() : null;
let displayCheckDue = false;
if (displayCheck) displayCheck.port1.onmessage = measureDisplays;

function measureDisplays() {
  displayCheckDue = false;
  for (const canvas of displayRects.keys()) if (isRendered(canvas)) measureDisplay(canvas);
}

function isRendered(canvas) {
  return typeof canvas.checkVisibility !== "function" || canvas.checkVisibility();
}

function measureDisplay(canvas) {
  const rect = canvas.getBoundingClientRect();
  const size = { width: rect.width, height: rect.height };
  displayRects.set(canvas, size);
  return size;
}

function displaySizeOf(canvas) {
  if (document.readyState === "loading" && !displayRects.has(canvas)) return null;
  if (!displayCheck) return canvas.getBoundingClientRect();
  if (!displayCheckDue) {
    displayCheckDue = true;
    displayCheck.port2.postMessage(null);
  }
  const known = displayRects.get(canvas);
  if (known) return known;
  if (isRendered(canvas)) return measureDisplay(canvas);
  displayRects.set(canvas, null); // measured by the check once it is rendered
  return null;
}

// The boards' first paint (their canvases sized and measured, the orb pictures scaled) waits until
// the title is gone or the document has loaded: before that the title covers the boards, and the
// scripts after this one still build the screen, so a paint would be thrown away. Whether the title
// is gone is read from its own style, which costs no style or layout pass.
let boardsPaintFromNow = false;

function boardsMayPaint() {
  if (boardsPaintFromNow) return true;
  const title = document.getElementById("titleScreen");
  const titleGone = !title || !title.isConnected || title.style.display === "none";
  boardsPaintFromNow = titleGone || document.readyState === "complete";
  return boardsPaintFromNow;
}

// Sizes a canvas's backing store to its displayed size × device pixel ratio; true when it was
// resized, which leaves it blank.
function fitCanvasToDisplay(canvas, logicalW, logicalH) {
  const dpr = Math.max(1, window.devicePixelRatio || 1);
  const rect = displaySizeOf(canvas) || { width: logicalW, height: logicalH };
  const w = Math.max(1, Math.round((rect.width || logicalW) * dpr));
  const h = Math.max(1, Math.round((rect.height || logicalH) * dpr));
  if (canvas.width === w && canvas.height === h) return false;
  canvas.width = w;
  canvas.height = h;
  return true;
}

// Orb pictures scaled once per pixel size, at high quality, so that a draw copies a picture already
// at its size instead of scaling the 80-pixel picture down each time.
const orbSprites = new Map(); // w * 65536 + h -> per picture index { src, sprite }

function orbSprite(idx, w, h) {
  const src = images[idx];
  if (!src || w < 1 || h < 1) return null;
  const key = w * 65536 + h;
  let sized = orbSprites.get(key);
  if (!sized) {
    if (orbSprites.size >= SPRITE_SIZES_KEPT) orbSprites.delete(orbSprites.keys().next().value);
    sized = [];
    orbSprites.set(key, sized);
  }
  const kept = sized[idx];
  if (kept && kept.src === src) return kept.sprite;
  const sprite = scaledPicture(src, w, h);
  sized[idx] = { src, sprite };
  return sprite;
}

// A bitmap where the runtime makes them at once (cheaper to draw), else a canvas.
function scaledPicture(src, w, h) {
  const offscreen = typeof OffscreenCanvas === "function";
  const canvas = offscreen
    ? new OffscreenCanvas(w, h)
    : Object.assign(document.createElement("canvas"), { width: w, height: h });
  const g = canvas.getContext("2d");
  g.imageSmoothingEnabled = true;
  g.imageSmoothingQuality = "high";
  g.drawImage(src, 0, 0, w, h);
  return offscreen ? canvas.transferToImageBitmap() : canvas;
}

// The values a canvas was last painted from, noted in a fixed order; a canvas is painted again
// only when one of them differs.
class PaintedFrom {
  constructor() {
    this.values = [];
    this.count = 0;
    this.changed = false;
    this.forgotten = true;
  }

  // The canvas lost what it showed (resized, or its context restored): paint it whatever the values.
  forget() {
    this.forgotten = true;
  }

  begin() {
    this.count = 0;
    this.changed = this.forgotten;
    this.forgotten = false;
  }

  note(v) {
    if (this.values[this.count] !== v) {
      this.values[this.count] = v;
      this.changed = true;
    }
    this.count++;
  }

  // True when the canvas must be painted again.
  end() {
    if (this.values.length !== this.count) {
      this.values.length = this.count;
      this.changed = true;
    }
    return this.changed;
  }

  notePictures() {
    for (let i = 0; i < ICONS.length; i++) this.note(images[i]);
  }
}

// Draws a picture scaled for the canvas, its top left corner at logical (x, y).
function drawOrb(ctx, idx, x, y, size, scaleX, scaleY) {
  const sprite = orbSprite(idx, Math.round(size * scaleX), Math.round(size * scaleY));
  if (sprite) ctx.drawImage(sprite, Math.round(x * scaleX), Math.round(y * scaleY));
}

function onContextRestored(canvas, painted) {
  if (canvas && canvas.addEventListener) canvas.addEventListener("contextrestored", () => painted.forget());
}

function contextOf(canvas) {
  return canvas && canvas.getContext ? canvas.getContext("2d") : null;
}

class Board {
  constructor(canvas, next1, next2, isCPU = false) {
    this.cvs = canvas;
    this.ctx = contextOf(canvas);
    this.next1 = contextOf(next1);
    this.next2 = contextOf(next2);
    this.isCPU = isCPU;
    this.boardPainted = new PaintedFrom();
    this.previewPainted = [new PaintedFrom(), new PaintedFrom()];
    // A context lost and given back comes back blank.
    onContextRestored(canvas, this.boardPainted);
    onContextRestored(next1, this.previewPainted[0]);
    onContextRestored(next2, this.previewPainted[1]);
    this.reset();
  }

  reset() {
    this.grid = emptyRows(null);
    this.cellOffsetY = emptyRows(0);
    this.queue = [this.makePair(), this.makePair(), this.makePair()];
    this.active = this.queue.shift();
    this.prepareActiveVisual(this.active, true);
    this.queue.push(this.makePair());
    this.fallSpeed = this.isCPU ? getStageConfig().cpu.fallSpeed : FALL_INIT;
    this.dropCounter = 0;
    this.score = 0;
    this.pendingClear = null;
    this.gravityTimer = 0;
    this.cpuTimer = 0;
    this.nextChain = 1;
    this.cpuPlan = null;
    this.cpuPlanId = null;
  }

  // A new pair for this board's queue.
  makePair() {
    return makePair();
  }

  prepareActiveVisual(piece, force = false) {
    if (!piece) return;
    if (force || typeof piece.vx !== "number") piece.vx = piece.x;
    if (force || typeof piece.vy !== "number") piece.vy = piece.y;
  }

  pieceOffset(rot, i) {
    return i === 0 ? [0, 0] : ROT_OFFSETS[rot];
  }

  // A cell under an orb of its own column is taken too: such an orb is still falling (the board
  // settles after a clear or a skill), and a pair there would be landed on and locked over it.
  // On a settled grid every empty cell is free.
  canMove(ax, ay, piece) {
    for (let i = 0; i < 2; i++) {
      const [dx, dy] = this.pieceOffset(piece.rot, i);
      const cx = ax + dx;
      const cy = ay + dy;
      if (cx < 0 || cx >= COLS || cy >= ROWS) return false;
      for (let r = cy; r >= 0; r--) if (this.grid[r][cx] !== null) return false;
    }
    return true;
  }

  tryRotate(dir) {
    const a = this.active;
    if (!a) return false;
    const rot = dir > 0 ? (a.rot + 1) % 4 : (a.rot + 3) % 4;
    const turned = Object.assign({}, a, { rot });
    for (const k of SIDE_KICKS) {
      if (this.canMove(a.x + k, a.y, turned)) {
        a.rot = rot;
        a.x += k;
        return true;
      }
    }
    for (const k of LIFT_KICKS) {
      if (this.canMove(a.x + k, a.y - 1, turned)) {
        a.rot = rot;
        a.x += k;
        a.y -= 1;
        return true;
      }
    }
    return false;
  }

  fixPiece() {
    const a = this.active;
    this.prepareActiveVisual(a);
    for (let i = 0; i < 2; i++) {
      const [dx, dy] = this.pieceOffset(a.rot, i);
      const cx = a.x + dx;
      const cy = a.y + dy;
      if (cy < 0) continue; // above the field: the orb is lost
      this.grid[cy][cx] = a.cells[i];
      this.cellOffsetY[cy][cx] = (a.vy - a.y) * TILE;
    }
    this.nextChain = 1;
    this.gravityTimer = LOCK_SETTLE_MS;
    this.active = this.queue.shift();
    this.prepareActiveVisual(this.active, true);
    this.queue.push(this.makePair());
    this.cpuPlan = null;
    this.cpuPlanId = null;
  }

  update(dt) {
    if (transitioning || !gameStarted || dialogActive) return;
    if (this.checkGameOver()) return;

    if (this.pendingClear) {
      this.pendingClear.timer -= dt;
      if (this.pendingClear.timer <= 0) this.applyClear();
      return;
    }

    if (this.gravityTimer > 0) {
      this.gravityTimer -= dt;
      if (this.gravityTimer <= 0) {
        if (this.applyGravityAnimated()) this.gravityTimer = GRAVITY_STEP_MS;
        else this.startClear(this.nextChain);
      }
      return;
    }

    this.dropCounter += dt;
    if (this.dropCounter > this.fallSpeed * 1000) {
      this.dropCounter = 0;
      const a = this.active;
      if (this.canMove(a.x, a.y + 1, a)) a.y += 1;
      else this.fixPiece();
    }

    if (this.isCPU) this.cpuAI(dt);
  }

  smoothVisuals() {
    const a = this.active;
    if (a) {
      a.vx += (a.x - a.vx) * VISUAL_EASE;
      a.vy += (a.y - a.vy) * VISUAL_EASE;
      if (Math.abs(a.x - a.vx) < VISUAL_SNAP) a.vx = a.x;
      if (Math.abs(a.y - a.vy) < VISUAL_SNAP) a.vy = a.y;
    }
    for (const row of this.cellOffsetY) {
      for (let c = 0; c < COLS; c++) {
        row[c] = Math.abs(row[c]) > OFFSET_SNAP ? row[c] * OFFSET_EASE : 0;
      }
    }
  }

  syncCanvasResolution() {
    if (fitCanvasToDisplay(this.cvs, COLS * TILE, ROWS * TILE)) this.boardPainted.forget();
  }

  drawIconPixel(px, py, idx) {
    if (px < -TILE || px > COLS * TILE || py < -2 * TILE || py > ROWS * TILE) return;
    const cvs = this.cvs;
    const size = TILE - 2 * ORB_INSET;
    drawOrb(this.ctx, idx, px + ORB_INSET, py + ORB_INSET, size, cvs.width / (COLS * TILE), cvs.height / (ROWS * TILE));
  }

  // Whether anything the board's canvas shows differs from its last paint.
  boardChanged() {
    const p = this.boardPainted;
    p.begin();
    p.notePictures();
    for (let r = 0; r < ROWS; r++) {
      const row = this.grid[r];
      const offsets = this.cellOffsetY[r];
      for (let c = 0; c < COLS; c++) {
        p.note(row[c]);
        p.note(offsets[c]);
      }
    }
    const a = this.active;
    if (a) {
      p.note(a.vx);
      p.note(a.vy);
      p.note(a.rot);
      p.note(a.cells[0]);
      p.note(a.cells[1]);
    }
    p.note(!!this.pendingClear);
    return p.end() || !!this.pendingClear; // a clearing group blinks by the clock
  }

  draw() {
    this.smoothVisuals();
    if (!this.ctx || !boardsMayPaint()) return;
    this.syncCanvasResolution();
    if (this.boardChanged()) this.paintBoard();
    this.drawNext();
  }

  paintBoard() {
    const ctx = this.ctx;
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.globalAlpha = 1;
    ctx.clearRect(0, 0, this.cvs.width, this.cvs.height);

    for (let r = 0; r < ROWS; r++) {
      for (let c = 0; c < COLS; c++) {
        const v = this.grid[r][c];
        if (v !== null) this.drawIconPixel(c * TILE, r * TILE + this.cellOffsetY[r][c], v);
      }
    }

    const a = this.active;
    if (a) {
      for (let i = 0; i < 2; i++) {
        const [dx, dy] = this.pieceOffset(a.rot, i);
        this.drawIconPixel((a.vx + dx) * TILE, (a.vy + dy) * TILE, a.cells[i]);
      }
    }

    if (this.pendingClear) {
      ctx.globalAlpha = 0.5 + 0.5 * Math.sin(Date.now() / 120);
      for (const group of this.pendingClear.clusters) {
        for (const [c, r] of group) {
          const v = this.grid[r][c];
          if (v !== null) this.drawIconPixel(c * TILE, r * TILE + this.cellOffsetY[r][c], v);
        }
      }
      ctx.globalAlpha = 1;
    }
  }

  drawNext() {
    if (!this.next1 || !this.next2) return;
    this.drawPreview(0, this.next1, this.queue[0]);
    this.drawPreview(1, this.next2, this.queue[1]);
  }

  // One preview canvas, painted again only when its pair, its size or a picture changed.
  drawPreview(i, ctx, pair) {
    const cvs = ctx.canvas;
    const p = this.previewPainted[i];
    if (fitCanvasToDisplay(cvs, PREVIEW_SIZE, PREVIEW_SIZE)) p.forget();
    p.begin();
    p.notePictures();
    if (pair) {
      p.note(pair.rot);
      p.note(pair.cells[0]);
      p.note(pair.cells[1]);
    }
    if (!p.end()) return;
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.clearRect(0, 0, cvs.width, cvs.height);
    if (!pair) return;
    const scaleX = cvs.width / PREVIEW_SIZE;
    const scaleY = cvs.height / PREVIEW_SIZE;
    for (let k = 0; k < 2; k++) {
      const [dx, dy] = this.pieceOffset(pair.rot, k);
      const x = PREVIEW_X + dx * PREVIEW_STEP;
      const y = PREVIEW_Y + dy * PREVIEW_STEP;
      drawOrb(ctx, pair.cells[k], x, y, PREVIEW_ORB, scaleX, scaleY);
    }
  }
}

function updateScores() {
  const p = document.getElementById("scoreP");
  const c = document.getElementById("scoreC");
  if (p) p.textContent = String(boardP.score);
  if (c) c.textContent = String(boardC.score);
}
