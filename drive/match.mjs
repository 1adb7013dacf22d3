// Story battles for the skill and task tests: a story script stand-in that hands out a loadout,
// the skill HUD's elements, and a record of every skill banner with the state of both boards at
// the moment it appeared.
//
//   const page = await openMatchPage(game);                  // the whole game, stand-in installed
//   await startMatch(page, { main: "ovina", ally: "dovela", enemy: "zerith", enemyAlly: "bimmo" });
//   await page.clock.runFor(200);
//   await page.evaluate(() => __banners);                    // [{ at, removedAt, side, type, ... , state }]
//
// The CPU board fires its skills by itself; the player's board stays idle (its pair hangs at the
// top), so that a long battle never ends by the player topping out.
/* global boardP, boardC, fx, gameStarted, transitioning */
import { openLayer, quietBattle } from "./layer.mjs";

// The story script's surface as a test needs it: the current loadout, set by the test.
function storyStandIn() {
  window.OrvelStory = { getLoadout: () => window.__loadout || null };
}

// The skill HUD's elements (the battle screen builds them in the game; here the test adds them).
export const HUD_IDS = [
  "skillLeftMainState",
  "skillLeftAllyState",
  "allyGaugeLeft",
  "skillRightMainState",
  "skillRightAllyState",
  "allyGaugeRight",
  "effectListLeft",
  "effectListRight",
  "visionMaskP",
  "visionMaskC",
  "wallMaskP",
  "wallMaskC",
];

function installRecorder(ids) {
  for (const id of ids) {
    if (document.getElementById(id)) continue;
    const node = document.createElement("div");
    node.id = id;
    document.body.appendChild(node);
  }
  const now = () => performance.now();
  const until = (b, f) => Math.max(0, (Number(b[f]) || 0) - now());
  const boardState = (b) => ({
    rows: fx.rows(b),
    warning: b.incomingSmall,
    gauge: b.allyGauge,
    mainUsed: b.mainSkillUsed,
    gravity: b.gravityTimer,
    suppress: b.suppressSkillAttack,
    left: {
      reverseMove: until(b, "reverseMoveUntil"),
      reverseRotate: until(b, "reverseRotateUntil"),
      speed: until(b, "speedUntil"),
      chainBuff: until(b, "chainBuffUntil"),
      freeze: until(b, "freezeUntil"),
      rotationSeal: until(b, "rotationSealUntil"),
      blind: until(b, "blindUntil"),
      wall: until(b, "wallUntil"),
    },
    speedFactor: b.speedFactor,
    chainBuffValue: b.chainBuffValue,
    blindStrength: b.blindStrength,
  });
  const texts = (id) => Array.from(document.getElementById(id).children, (n) => n.textContent);
  // the state classes only (active, large), not the element's own
  const classes = (id) =>
    [...document.getElementById(id).classList]
      .filter((c) => !["vision-mask", "justice-wall"].includes(c))
      .sort()
      .join(" ");
  window.__state = () => ({
    cpu: boardState(boardC),
    player: boardState(boardP),
    effectsLeft: texts("effectListLeft"),
    effectsRight: texts("effectListRight"),
    visionP: classes("visionMaskP"),
    wallP: classes("wallMaskP"),
    gameStarted,
    transitioning,
  });
  window.__banners = [];
  const seen = new Map();
  new MutationObserver((records) => {
    for (const r of records) {
      for (const node of r.addedNodes) {
        if (!node.classList || !node.classList.contains("skill-banner")) continue;
        const entry = {
          at: now(),
          removedAt: null,
          classes: node.className,
          src: node.querySelector("img")?.getAttribute("src"),
          type: node.querySelector("small")?.textContent,
          title: node.querySelector("b")?.textContent,
          who: node.querySelector("span")?.textContent,
          text: node.textContent,
          state: window.__state(),
        };
        seen.set(node, entry);
        window.__banners.push(entry);
      }
      for (const node of r.removedNodes) if (seen.has(node)) seen.get(node).removedAt = now();
    }
  }).observe(document.body, { childList: true });
}

export async function openMatchPage(game, options = {}) {
  const page = await openLayer(game, { seed: 11, ...options, story: storyStandIn });
  await page.evaluate(installRecorder, HUD_IDS);
  return page;
}

// A new story battle with this loadout (roster ids); the player's pair hangs where it was dealt.
// Answers the match's start time and the CPU's MAIN due time (ms of performance.now()).
export async function startMatch(page, loadout) {
  await page.evaluate((lo) => {
    window.__loadout = lo;
    window.__banners = [];
  }, loadout);
  await quietBattle(page, { stage: 1, ...loadout }, { cpu: true, hold: "P" });
  return page.evaluate(() => ({ start: boardC.matchStartTs, due: boardC.cpuMainDue }));
}
