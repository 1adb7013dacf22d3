// The page's markup as shipped: head order, every id and class with its parent and place, texts,
// accessible names, picture paths, script order and query strings; the page loading cleanly; the
// orb pictures reaching `images` only once loaded.
/* global DIALOG_DATA, COLS, ROWS, TILE, FALL_INIT, MATCH_N, MAX_STAGE, ICONS, images */
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startGame } from "../../drive/game.mjs";
import { openPageAlone } from "../../drive/page-alone.mjs";

let game;
let page; // the page on its own, for the parsed source and the live checks
before(async () => {
  game = await startGame();
  ({ page } = await openPageAlone(game));
});
after(async () => {
  await game?.close();
});

// Parses the served index.html (not the live DOM, which scripts may change) and hands `fn` the document.
function inSource(fn) {
  return page.evaluate(async (src) => {
    const text = await (await fetch("index.html")).text();
    const doc = new DOMParser().parseFromString(text, "text/html");
    return new Function("doc", `return (${src})(doc);`)(doc);
  }, fn.toString());
}

test("the head holds its elements in order with their exact attributes", async () => {
  const head = await inSource((doc) => ({
    doctype: doc.doctype && doc.doctype.name,
    lang: doc.documentElement.getAttribute("lang"),
    title: doc.title,
    children: [...doc.head.children].map((e) => [
      e.tagName.toLowerCase(),
      Object.fromEntries([...e.attributes].map((a) => [a.name, a.value])),
    ]),
  }));
  assert.equal(head.doctype, "html");
  assert.equal(head.lang, "ja");
  assert.equal(head.title, "ミロヴァンタ");
  assert.deepEqual(head.children, [
    ["meta", { "http-equiv": "Cache-Control", content: "no-store, no-cache, must-revalidate" }],
    ["meta", { "http-equiv": "Pragma", content: "no-cache" }],
    ["meta", { "http-equiv": "Expires", content: "0" }],
    ["meta", { charset: "UTF-8" }],
    ["meta", { name: "viewport", content: "width=device-width, initial-scale=1.0, viewport-fit=cover" }],
    ["meta", { name: "theme-color", content: "#ffd779" }],
    ["meta", { name: "apple-mobile-web-app-capable", content: "yes" }],
    ["meta", { name: "apple-mobile-web-app-title", content: "ミロヴァンタ" }],
    ["meta", { name: "apple-mobile-web-app-status-bar-style", content: "black-translucent" }],
    ["link", { rel: "apple-touch-icon", href: "apple-touch-icon.png" }],
    ["link", { rel: "apple-touch-icon", sizes: "180x180", href: "apple-touch-icon.png" }],
    ["link", { rel: "icon", type: "image/png", sizes: "192x192", href: "icon-192.png" }],
    ["link", { rel: "manifest", href: "manifest.json" }],
    ["title", {}],
    ["style", {}],
    ["style", { id: "v11-mobile-layout-fixes" }],
    ["link", { rel: "stylesheet", href: "upgrade.css?build=current-release" }],
    ["link", { rel: "stylesheet", href: "story_system.css?build=current-release" }],
  ]);
});

test("the body's outline: every id and class under its parent, in document order", async () => {
  // An element is written as its id and classes (with its tag where the tag is its job:
  // canvas, img, button, br); children follow in order. Scripts are checked on their own.
  const outline = await inSource((doc) => {
    const TAGGED = ["CANVAS", "IMG", "BUTTON", "BR"];
    const name = (e) =>
      (TAGGED.includes(e.tagName) ? e.tagName.toLowerCase() : "") +
      (e.id ? "#" + e.id : "") +
      [...e.classList].map((c) => "." + c).join("");
    const walk = (e) => {
      const kids = [...e.children].filter((c) => c.tagName !== "SCRIPT").map(walk);
      return kids.length ? [name(e), kids] : [name(e)];
    };
    return [...doc.body.children].filter((c) => c.tagName !== "SCRIPT").map(walk);
  });
  assert.deepEqual(outline, [
    [
      "#titleScreen",
      [
        ["#titleBg"],
        [
          ".title-panel",
          [
            [".title-kicker"],
            [".title-main", [[".accent"]]],
            [".title-sub", [["br"]]],
            ["button#btnTitleStart.title-start"],
          ],
        ],
      ],
    ],
    [".hud", [["#stageNum"], ["#enemyName"], ["#scoreP"], ["#scoreC"], ["button#btnStart"], ["button#btnReset"]]],
    [
      ".boards",
      [
        [".board-wrap", [["canvas#player.board"], ["img#frameP.frame"]]],
        [".next-area", [["canvas#nextP1"], ["canvas#nextP2"]]],
        [".next-area", [["canvas#nextC1"], ["canvas#nextC2"]]],
        [".board-wrap", [["canvas#cpu.board"], ["img#frameC.frame"]]],
      ],
    ],
    [".help"],
    ["#message"],
    [
      "#mobileControls.touch-controls",
      [
        ["button#btnLeft.ctrl-left"],
        ["button#btnRight.ctrl-right"],
        ["button#btnDown.ctrl-down"],
        ["button#btnRotR.wide.ctrl-rot-r"],
        ["button#btnRotL.wide.ctrl-rot-l"],
      ],
    ],
    [
      "#dialogOverlay",
      [
        ["#dialogBg"],
        ["#dialogStageLabel.dialogStageLabel"],
        ["img#portraitLeft.portrait"],
        ["img#portraitRight.portrait"],
        [".dialogBox", [["#dialogSpeaker.speaker"], ["#dialogText.dialogText"], [".dialogHint"]]],
      ],
    ],
  ]);
});

test("texts, canvas sizes and picture paths are the page's own", async () => {
  const got = await inSource((doc) => {
    const q = (s) => doc.querySelector(s);
    const hud = q(".hud");
    const beforeButtons = [];
    for (const n of hud.childNodes) {
      if (n.nodeName === "BUTTON") break;
      beforeButtons.push(n.textContent);
    }
    const sub = q(".title-sub");
    return {
      texts: Object.fromEntries(
        [
          ".title-kicker",
          ".title-main",
          "#btnTitleStart",
          "#btnStart",
          "#btnReset",
          ".help",
          "#message",
          "#dialogStageLabel",
          "#dialogText",
          ".dialogHint",
          "#btnLeft",
          "#btnRight",
          "#btnDown",
          "#btnRotR",
          "#btnRotL",
        ].map((s) => [s, q(s).textContent]),
      ),
      hud: beforeButtons.join("").trimEnd(),
      accent: q(".title-main .accent").textContent,
      subLines: sub.innerHTML.split(/<br\s*\/?>/).map((s) => s.trim()),
      canvases: [...doc.querySelectorAll("canvas")].map((c) => [
        c.id,
        c.getAttribute("width"),
        c.getAttribute("height"),
      ]),
      images: [...doc.querySelectorAll("img")].map((i) => [i.id, i.getAttribute("src"), i.getAttribute("alt")]),
      speaker: q("#dialogSpeaker").textContent,
    };
  });
  assert.deepEqual(got.texts, {
    ".title-kicker": "KESTROWIN PUZZLE STORY",
    ".title-main": "ミロヴァンタ",
    "#btnTitleStart": "探しに行く",
    "#btnStart": "スタート",
    "#btnReset": "リセット",
    ".help":
      "PC操作：←→ 移動 / ↓ 落下 / Z 右回転 / X 左回転　｜　会話：クリック / Enter / Space　｜　スマホ：下のボタンで操作",
    "#message": "",
    "#dialogStageLabel": "STAGE 1",
    "#dialogText": "",
    ".dialogHint": "クリック / Enter / Space で次へ",
    "#btnLeft": "◀",
    "#btnRight": "▶",
    "#btnDown": "▼",
    "#btnRotR": "右回転",
    "#btnRotL": "左回転",
  });
  // The accent wraps the closing part of the title, not all of it.
  assert.ok(got.accent.length > 0 && got.accent.length < "ミロヴァンタ".length, got.accent);
  assert.ok("ミロヴァンタ".endsWith(got.accent), got.accent);
  assert.equal(got.subLines.length, 2);
  assert.ok(
    got.subLines.every((l) => /[぀-ヿ一-鿿]/.test(l)),
    got.subLines.join(" / "),
  );

  const names = await page.evaluate(() => ({
    hero: DIALOG_DATA.prologue.lines.find((l) => l[0] !== "ナレーション")[0],
    stage1: DIALOG_DATA.stages[0].enemyName,
  }));
  assert.equal(got.hud, `ステージ: 1\u3000敵: ${names.stage1}\u3000プレイヤー: 0\u3000CPU: 0`);
  assert.equal(got.speaker, names.hero);
  assert.deepEqual(got.canvases, [
    ["player", "240", "480"],
    ["nextP1", "80", "80"],
    ["nextP2", "80", "80"],
    ["nextC1", "80", "80"],
    ["nextC2", "80", "80"],
    ["cpu", "240", "480"],
  ]);
  assert.deepEqual(got.images, [
    ["frameP", "assets/frames/frame1.png", "player frame"],
    ["frameC", "assets/frames/frame2.png", "cpu frame"],
    ["portraitLeft", "assets/characters/ovina_full.png", names.hero],
    ["portraitRight", "assets/characters/enemy1_relka_full.png", "敵"],
  ]);
});

test("the touch buttons are found by their accessible names", async () => {
  // A touch screen, where the bar is shown (hidden elements have no accessible role).
  const { page: touch, context } = await openPageAlone(game, { device: "phonePortrait" });
  for (const [name, id] of [
    ["左", "btnLeft"],
    ["右", "btnRight"],
    ["下", "btnDown"],
    ["右回転", "btnRotR"],
    ["左回転", "btnRotL"],
  ]) {
    // Strict locator: fails when the name matches no button or more than one.
    assert.equal(await touch.getByRole("button", { name, exact: true }).getAttribute("id"), id, name);
  }
  await context.close();
});

test("the body ends with the inline script and the three scripts in order, none deferred or async", async () => {
  const scripts = await inSource((doc) => {
    const kids = [...doc.body.children];
    const tail = kids.slice(-4);
    return {
      allScripts: doc.querySelectorAll("script").length,
      tail: tail.map((s) => ({
        tag: s.tagName,
        src: s.getAttribute("src"),
        defer: s.hasAttribute("defer"),
        async: s.hasAttribute("async"),
        type: s.getAttribute("type"),
        inline: s.textContent.length,
      })),
    };
  });
  assert.equal(scripts.allScripts, 4);
  const plain = { tag: "SCRIPT", defer: false, async: false, type: null };
  const [inline, ...rest] = scripts.tail;
  assert.deepEqual({ ...inline, inline: undefined }, { ...plain, src: null, inline: undefined });
  assert.ok(inline.inline > 1000, "the inline script carries the page's code");
  assert.deepEqual(
    rest.map((s) => ({ ...s, inline: undefined })),
    [
      "upgrade.js?patch=gameplay-fix-20260828-2",
      "production.js?build=current-release",
      "story_system.js?build=current-release",
    ].map((src) => ({ ...plain, src, inline: undefined })),
  );
});

test("the page loads without script errors, alone and with the sandbox's files", async () => {
  for (const block of [undefined, []]) {
    const { page: p, errors, context } = await openPageAlone(game, { block });
    const state = await p.evaluate(() => ({
      title: getComputedStyle(document.getElementById("titleScreen")).display,
      message: getComputedStyle(document.getElementById("message")).display,
      dialog: getComputedStyle(document.getElementById("dialogOverlay")).display,
    }));
    await context.close();
    assert.deepEqual(errors.map(String), [], block ? "with the sandbox's files" : "alone");
    assert.deepEqual(state, { title: "flex", message: "none", dialog: "none" });
  }
});

test("the page-wide constants and the orb kinds", async () => {
  const c = await page.evaluate(() => ({ COLS, ROWS, TILE, FALL_INIT, MATCH_N, MAX_STAGE, ICONS }));
  assert.deepEqual(c, {
    COLS: 6,
    ROWS: 12,
    TILE: 40,
    FALL_INIT: 0.3,
    MATCH_N: 4,
    MAX_STAGE: 7,
    ICONS: ["zerith", "elsira", "dovela", "bimmo", "relka", "tamiru", "ojama"].map((id) => ({
      id,
      src: `assets/icons/${id}.png`,
    })),
  });
});

test("images gets an orb's entry only once its picture has loaded, and never for a failed one", async () => {
  // tamiru (5) is held back until released; bimmo (3) fails.
  let release;
  const held = new Promise((ok) => (release = ok));
  const { page: p, context } = await openPageAlone(game, {
    waitUntil: "domcontentloaded",
    route: [
      ["**/assets/icons/tamiru.png", async (r) => (await held, r.continue())],
      ["**/assets/icons/bimmo.png", (r) => r.abort()],
    ],
  });
  const loadedOthers = () => p.waitForFunction(() => [0, 1, 2, 4, 6].every((i) => images[i] && images[i].complete));
  await loadedOthers();
  const early = await p.evaluate(() => ({
    held: 5 in images,
    failed: 3 in images,
    others: [0, 1, 2, 4, 6].map((i) => images[i].naturalWidth > 0 && images[i].src.endsWith(ICONS[i].src)),
  }));
  assert.deepEqual(early, { held: false, failed: false, others: [true, true, true, true, true] });

  release();
  await p.waitForFunction(() => 5 in images);
  await p.waitForLoadState("load");
  const late = await p.evaluate(() => ({ tamiru: images[5].naturalWidth > 0, failed: 3 in images }));
  await context.close();
  assert.deepEqual(late, { tamiru: true, failed: false });
});

test("every picture and track the page names is in the install and can be used", async () => {
  const { paths, failed } = await page.evaluate(async () => {
    const names = [
      ...ICONS.map((i) => i.src),
      DIALOG_DATA.prologue.bg,
      ...DIALOG_DATA.stages.flatMap((s) => [s.frame, s.portrait, s.dialogBg, s.bgm]),
      ...[...document.images].map((i) => i.getAttribute("src")),
    ];
    // The style blocks' pictures, as the styles resolve them.
    for (const el of [document.body, document.getElementById("titleBg")])
      names.push(getComputedStyle(el).backgroundImage);
    const urls = [
      ...new Set(
        names.flatMap((n) => (n.startsWith("url(") ? [...n.matchAll(/url\("([^"]+)"\)/g)].map((m) => m[1]) : [n])),
      ),
    ];
    const failed = [];
    for (const url of urls) {
      if (url.endsWith(".mp3")) {
        const r = await fetch(url);
        if (!r.ok || (await r.arrayBuffer()).byteLength === 0) failed.push(url);
      } else {
        const img = new Image();
        img.src = url;
        await img.decode().catch(() => failed.push(url));
      }
    }
    return { paths: urls.map((u) => new URL(u, location.href).pathname), failed };
  });
  assert.deepEqual(failed, []);
  // The collection reached each kind of name: markup, styles and data.
  for (const p of [
    "frame1.png",
    "bg_star_fantasy.png",
    "title_bg.png",
    "frame8.png",
    "bg7.png",
    "bgm7.mp3",
    "ojama.png",
  ])
    assert.ok(
      paths.some((x) => x.endsWith("/" + p)),
      p,
    );
});
