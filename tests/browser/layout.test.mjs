// The page's layout measured in real Chromium (bounding boxes and computed styles) for a wide
// desktop window, the 900 px boundary, a 900 x 700 window, phones in portrait and landscape, the
// stacking of the layers, and the dialogue portraits' states. Screenshots go to build/screens/.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startGame } from "../../drive/game.mjs";
import { openPageAlone } from "../../drive/page-alone.mjs";

let game;
before(async () => {
  game = await startGame();
});
after(async () => {
  await game?.close();
});

// Opens the page alone on a device and returns it with `measure`, which runs in the page with
// helpers: box(sel) (bounding box), css(sel, prop) (computed style).
async function openOn(device) {
  const { page, context } = await openPageAlone(game, { device });
  const measure = (fn, arg) =>
    page.evaluate(
      ([src, a]) => {
        const el = (s) => document.querySelector(s);
        const box = (s) => {
          const r = el(s).getBoundingClientRect();
          return { x: r.x, y: r.y, w: r.width, h: r.height, right: r.right, bottom: r.bottom, cx: r.x + r.width / 2 };
        };
        const css = (s, p) => getComputedStyle(el(s)).getPropertyValue(p);
        return new Function("h", `return (${src})(h, ${JSON.stringify(a)});`)({ el, box, css });
      },
      [fn.toString(), arg],
    );
  return { page, context, measure };
}

const near = (actual, expected, what, eps = 0.75) =>
  assert.ok(Math.abs(actual - expected) <= eps, `${what}: ${actual} is not ${expected}`);

// The parts that the board row holds, in document order.
const ROW = [
  ".boards > :nth-child(1)",
  ".boards > :nth-child(2)",
  ".boards > :nth-child(3)",
  ".boards > :nth-child(4)",
];

test("wide desktop window, fine pointer: the base layout", async () => {
  const { page, context, measure } = await openOn("desktop");
  await game.screenshot(page, "layout-desktop-title");
  const m = await measure(
    ({ box, css }, ROW) => ({
      coarse: matchMedia("(pointer: coarse)").matches,
      vw: innerWidth,
      title: box("#titleScreen"),
      titleZ: css("#titleScreen", "z-index"),
      touch: css("#mobileControls", "display"),
      hud: box(".hud"),
      hudFont: [css(".hud", "font-size"), css(".hud", "font-weight")],
      rowDisplay: css(".boards", "display"),
      rowTransform: css(".boards", "transform"),
      parts: ROW.map(box),
      canvases: ["#player", "#cpu"].map(box),
      frames: ["#frameP", "#frameC"].map(box),
      layers: [css("#frameP", "z-index"), css("#player", "z-index"), css("#frameP", "pointer-events")],
      canvasBg: css("#player", "background-color"),
      previews: ["#nextP1", "#nextP2", "#nextC1", "#nextC2"].map(box),
      help: box(".help"),
      helpFont: css(".help", "font-size"),
      body: [css("body", "overflow"), css("body", "margin"), css("body", "background-image")],
    }),
    ROW,
  );
  await context.close();

  assert.equal(m.coarse, false);
  assert.deepEqual([m.title.x, m.title.y, m.title.w], [0, 0, m.vw]);
  assert.equal(m.titleZ, "80");
  assert.equal(m.touch, "none");
  assert.deepEqual(m.hudFont, ["20px", "700"]);
  assert.deepEqual([m.rowDisplay, m.rowTransform], ["flex", "none"]);

  // Left board, left previews, right previews, right board; 40 px apart, centred, 10 px under the HUD.
  const [left, nextL, nextR, right] = m.parts;
  assert.deepEqual([left.w, left.h, right.w, right.h], [240, 480, 240, 480]);
  near(nextL.x - left.right, 40, "board to previews");
  near(nextR.x - nextL.right, 40, "previews to previews");
  near(right.x - nextR.right, 40, "previews to board");
  near((left.x + right.right) / 2, m.vw / 2, "row centre");
  near(left.y - m.hud.bottom, 10, "row under the HUD");
  // Each canvas lies exactly over its frame, one level higher, see-through; the frame ignores the pointer.
  assert.deepEqual(m.canvases, [left, right]);
  assert.deepEqual(m.frames, [left, right]);
  assert.deepEqual(m.layers, ["1", "2", "none"]);
  assert.equal(m.canvasBg, "rgba(0, 0, 0, 0)");
  // Previews: 80 px squares in a column, 8 px apart.
  const [p1, p2, c1, c2] = m.previews;
  for (const p of m.previews) assert.deepEqual([p.w, p.h], [80, 80]);
  assert.deepEqual([p1.x, c1.x], [p2.x, c2.x]);
  near(p2.y - p1.bottom, 8, "left previews apart");
  near(c2.y - c1.bottom, 8, "right previews apart");
  near(m.help.y - left.bottom, 10, "help under the row");
  assert.equal(m.helpFont, "13px");
  assert.equal(m.body[0], "hidden");
  assert.equal(m.body[1], "0px");
  assert.match(m.body[2], /assets\/bg\/bg_star_fantasy\.png/);
});

test("the narrow rules start at exactly 900 px wide", async () => {
  for (const [width, narrow] of [
    [900, true],
    [901, false],
  ]) {
    const { context, measure } = await openOn({ viewport: { width, height: 900 } });
    const m = await measure(({ css }) => ({
      touch: css("#mobileControls", "display"),
      previews: css(".next-area", "display"),
      transform: css(".boards", "transform"),
    }));
    await context.close();
    assert.deepEqual(
      m,
      narrow
        ? { touch: "grid", previews: "none", transform: "matrix(0.88, 0, 0, 0.88, 0, 0)" }
        : { touch: "none", previews: "flex", transform: "none" },
      `${width} px`,
    );
  }
});

test("900 x 700 desktop window: five-column touch grid on navy, lavender buttons, a 504 px row at .88", async () => {
  const { page, context, measure } = await openOn("desktop900x700");
  await page.evaluate(() => (document.getElementById("titleScreen").style.display = "none"));
  await game.screenshot(page, "layout-900x700");
  const m = await measure(
    ({ box, css }, ROW) => ({
      coarse: matchMedia("(pointer: coarse)").matches,
      bar: box("#mobileControls"),
      grid: [
        css("#mobileControls", "display"),
        css("#mobileControls", "grid-template-columns"),
        css("#mobileControls", "grid-template-rows"),
        css("#mobileControls", "background-color"),
        css("#mobileControls", "border-top-left-radius"),
      ],
      buttons: ["#btnLeft", "#btnRight", "#btnDown", "#btnRotR", "#btnRotL"].map(box),
      lavender: css("#btnLeft", "background-image"),
      previews: css(".next-area", "display"),
      row: box(".boards"),
      rowWidth: document.querySelector(".boards").offsetWidth,
      rowTransform: css(".boards", "transform"),
      boards: [ROW[0], ROW[3]].map(box),
    }),
    ROW,
  );
  await context.close();

  assert.equal(m.coarse, false);
  assert.deepEqual(m.grid, ["grid", "82px 82px 22px 116px 116px", "74px 74px", "rgba(10, 22, 62, 0.76)", "26px"]);
  near(m.bar.cx, 450, "bar centre");
  near(m.bar.w, 470, "bar width");
  near(m.bar.bottom, 700 - 8, "bar bottom");
  assert.match(m.lavender, /rgb\(197, 205, 253\).*rgb\(169, 179, 255\) 52%.*rgb\(149, 161, 251\)/);
  const [l, r, d, rr, rl] = m.buttons;
  assert.deepEqual([l.w, l.h, rr.w, rr.h], [74, 74, 112, 74]);
  // left, right, rotate right, rotate left on the first row; down under right; a gutter in column 3.
  assert.deepEqual([r.y, rr.y, rl.y], [l.y, l.y, l.y]);
  assert.ok(l.right < r.x && r.right + 22 <= rr.x && rr.right < rl.x, "columns in order with a gutter");
  near(d.cx, r.cx, "down under right");
  near(d.y - l.y, 74 + 8, "down one row lower");

  assert.equal(m.previews, "none");
  assert.equal(m.rowWidth, 504);
  assert.equal(m.rowTransform, "matrix(0.88, 0, 0, 0.88, 0, 0)");
  near(m.row.w, 504 * 0.88, "scaled row width");
  near(m.row.cx, 450, "row centre");
  const [bl, br] = m.boards;
  near(bl.x, m.row.x, "left board at the row's left edge");
  near(br.right, m.row.right, "right board at the row's right edge");
  near(br.x - bl.right, 24 * 0.88, "gap between the boards");
});

test("phone in portrait: previews above boards in a two-by-two grid, boards at most 192 x 384, no help", async () => {
  const { page, context, measure } = await openOn("phonePortrait");
  await page.evaluate(() => (document.getElementById("titleScreen").style.display = "none"));
  await game.screenshot(page, "layout-phone-portrait");
  const m = await measure(
    ({ box, css }, ROW) => ({
      coarse: matchMedia("(pointer: coarse)").matches,
      vw: innerWidth,
      vh: innerHeight,
      row: [css(".boards", "display"), css(".boards", "transform")],
      parts: ROW.map(box),
      fills: ["#player", "#frameP", "#cpu", "#frameC"].map(box),
      previews: ["#nextP1", "#nextP2", "#nextC1", "#nextC2"].map(box),
      help: css(".help", "display"),
      hud: [css(".hud", "display"), css(".hud", "flex-wrap"), css(".hud", "font-size")],
      bar: box("#mobileControls"),
      buttons: ["#btnLeft", "#btnRight", "#btnDown", "#btnRotR", "#btnRotL"].map(box),
      bodyBottom: css("body", "padding-bottom"),
    }),
    ROW,
  );
  await context.close();

  assert.equal(m.coarse, true);
  assert.deepEqual(m.row, ["grid", "none"]);
  const [left, nextL, nextR, right] = m.parts;
  for (const [next, board, side] of [
    [nextL, left, "left"],
    [nextR, right, "right"],
  ]) {
    assert.ok(next.bottom <= board.y, `${side} previews above the board`);
    near(next.cx, board.cx, `${side} previews over their board`);
    assert.ok(board.w <= 192 && board.h <= 384, `${side} board ${board.w} x ${board.h}`);
    near(board.h, 2 * board.w, `${side} board keeps 1 : 2`);
  }
  assert.ok(left.right < right.x, "left board on the left");
  assert.deepEqual(m.fills, [left, left, right, right]);
  const [p1, p2, c1, c2] = m.previews;
  for (const [a, b] of [
    [p1, p2],
    [c1, c2],
  ]) {
    assert.equal(a.y, b.y);
    near(b.x - a.right, 8, "previews side by side");
    assert.ok(a.w <= 82 && a.w === a.h, `preview ${a.w} x ${a.h}`);
  }
  assert.equal(m.help, "none");
  assert.deepEqual(m.hud, ["flex", "wrap", "15px"]);

  assert.ok(m.bar.w <= Math.min(390, m.vw - 16) + 0.5, `bar width ${m.bar.w}`);
  near(m.bar.cx, m.vw / 2, "bar centre");
  near(m.bar.bottom, m.vh - 8, "bar bottom");
  const [l, r, d, rr, rl] = m.buttons;
  assert.deepEqual([l.w, l.h, rr.w, rr.h], [74, 70, 98, 70]);
  near(d.cx, (l.cx + r.cx) / 2, "down centred under left and right");
  assert.ok(d.y > l.bottom && rr.x > r.right && rl.x > rr.right, "placement");
  for (const b of m.buttons) assert.ok(b.x >= 0 && b.right <= m.vw, "buttons inside the screen");
  assert.equal(m.bodyBottom, "170px");
});

test("phone in landscape: boards at most 210 x 420 and wholly visible, previews at most 62 px", async () => {
  const { page, context, measure } = await openOn("phoneLandscape");
  await page.evaluate(() => (document.getElementById("titleScreen").style.display = "none"));
  await game.screenshot(page, "layout-phone-landscape");
  const m = await measure(
    ({ box, css }, ROW) => ({
      coarse: matchMedia("(pointer: coarse)").matches,
      vw: innerWidth,
      vh: innerHeight,
      row: [css(".boards", "display"), css(".boards", "transform")],
      parts: ROW.map(box),
      previews: ["#nextP1", "#nextP2", "#nextC1", "#nextC2"].map(box),
      help: css(".help", "display"),
      bar: box("#mobileControls"),
    }),
    ROW,
  );
  await context.close();

  assert.equal(m.coarse, true);
  assert.deepEqual(m.row, ["grid", "none"]);
  const [left, nextL, nextR, right] = m.parts;
  for (const [next, board, side] of [
    [nextL, left, "left"],
    [nextR, right, "right"],
  ]) {
    assert.ok(board.w <= 210 && board.h <= 420, `${side} board ${board.w} x ${board.h}`);
    near(board.h, 2 * board.w, `${side} board keeps 1 : 2`);
    assert.ok(next.bottom <= board.y, `${side} previews above the board`);
    // The whole field is on screen and the touch bar covers none of it.
    assert.ok(board.y >= 0 && board.bottom <= m.vh, `${side} board inside the screen`);
    const overlaps = board.x < m.bar.right && m.bar.x < board.right && board.y < m.bar.bottom && m.bar.y < board.bottom;
    assert.ok(!overlaps, `the touch bar covers the ${side} board`);
  }
  for (const p of m.previews) assert.ok(p.w <= 62 && p.w === p.h, `preview ${p.w} x ${p.h}`);
  assert.equal(m.previews[0].y, m.previews[1].y);
  assert.equal(m.help, "none");
  near(m.bar.cx, m.vw / 2, "bar centre");
});

test("the mobile fixes win over ordinary rules of the style sheets loaded after them", async () => {
  // The game's own style sheets load after the page's two blocks; a rule of theirs on the same
  // classes must not undo the touch layout. Read once bare and once under such a late sheet.
  const read = ({ css }) => ({
    bar: [css("#mobileControls", "display"), css("#mobileControls", "background-color")],
    button: [css("#btnLeft", "width"), css("#btnLeft", "background-image")],
    row: [css(".boards", "display"), css(".boards", "transform")],
    board: css(".board-wrap", "width"),
    help: css(".help", "display"),
  });
  for (const device of ["phonePortrait", "phoneLandscape"]) {
    const { page, context, measure } = await openOn(device);
    const bare = await measure(read);
    await page.addStyleTag({
      content: `.touch-controls { display: flex; background: rgb(255, 0, 0); }
        .touch-controls button { width: 20px; background: rgb(0, 255, 0); }
        .boards { display: flex; transform: scale(0.5); }
        .board-wrap { width: 240px; }
        .help { display: block; }`,
    });
    const late = await measure(read);
    await context.close();
    assert.deepEqual(late, bare, device);
    assert.deepEqual([bare.bar[0], bare.row[0], bare.row[1], bare.help], ["grid", "grid", "none", "none"], device);
  }
});

test("stacking: the title covers an open dialogue, which covers the message box and the touch bar", async () => {
  const { context, measure } = await openOn("desktop900x700");
  const hits = await measure(({ el, box }) => {
    // The topmost element at the centre of `sel`, named by the layer it belongs to.
    const layerAt = (sel) => {
      const b = box(sel);
      const hit = document.elementFromPoint(b.cx, b.y + b.h / 2);
      for (const id of ["titleScreen", "dialogOverlay", "message", "mobileControls", "player"])
        if (hit && hit.closest("#" + id)) return id;
      return hit && hit.tagName;
    };
    el("#message").textContent = "ステージ1 開始！";
    el("#message").style.display = "block";
    el("#dialogOverlay").style.display = "block";
    const withTitle = [layerAt("#message"), layerAt("#btnLeft")];
    el("#titleScreen").style.display = "none";
    const withDialogue = [layerAt("#message"), layerAt("#btnLeft")];
    el("#dialogOverlay").style.display = "none";
    const bare = [layerAt("#message"), layerAt("#btnLeft"), layerAt("#frameP")];
    return { withTitle, withDialogue, bare };
  });
  await context.close();
  assert.deepEqual(hits, {
    withTitle: ["titleScreen", "titleScreen"],
    withDialogue: ["dialogOverlay", "dialogOverlay"],
    bare: ["message", "mobileControls", "player"],
  });
});

test("dialogue portraits: dim, hidden, speaking and the solo presentation", async () => {
  const { page, context, measure } = await openOn("desktop");
  // Sets the classes and reads both portraits in their end states (the .25 s fades are finished
  // at once, so a busy machine cannot catch one half-way).
  const after = async (left, right, solo) => {
    await page.evaluate(
      ([l, r, s]) => {
        document.getElementById("titleScreen").style.display = "none";
        document.getElementById("dialogOverlay").style.display = "block";
        document.getElementById("dialogOverlay").classList.toggle("soloMode", s);
        document.getElementById("portraitLeft").className = ["portrait", ...l].join(" ");
        document.getElementById("portraitRight").className = ["portrait", ...r].join(" ");
      },
      [left, right, solo],
    );
    return measure(({ box, css }) => {
      for (const a of document.getAnimations()) if (a instanceof CSSTransition) a.finish();
      const read = (s) => ({
        opacity: css(s, "opacity"),
        display: css(s, "display"),
        hop: css(s, "animation-name") !== "none" && css(s, "animation-duration") === "0.56s",
      });
      return {
        left: read("#portraitLeft"),
        right: read("#portraitRight"),
        leftOff: box("#portraitLeft").cx - innerWidth / 2,
      };
    });
  };

  const plain = await after([], [], false);
  assert.deepEqual(
    [plain.left, plain.right],
    [
      { opacity: "1", display: "block", hop: false },
      { opacity: "1", display: "block", hop: false },
    ],
  );
  assert.equal(await measure(({ css }) => css("#portraitRight", "transform")), "matrix(-1, 0, 0, 1, 0, 0)");

  const opponent = await after(["dim"], ["speaking"], false);
  assert.deepEqual([opponent.left.opacity, opponent.left.hop, opponent.right.hop], ["0.38", false, true]);
  // The hop animates the transform: the right portrait must stay mirrored through it.
  assert.match(await measure(({ css }) => css("#portraitRight", "transform")), /^matrix\(-1, 0, 0, 1, /);

  const solo = await after(["speaking"], ["hidden"], true);
  await game.screenshot(page, "layout-dialogue-solo");
  assert.equal(solo.right.display, "none");
  assert.equal(solo.left.hop, true);
  near(solo.leftOff, 0, "solo portrait centred", 2);
  await context.close();
});
