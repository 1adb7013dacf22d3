// The page kit: small DOM utilities, the modals and the focus they take and give back, the title
// shown and hidden, one-shot animation classes, the one markup builder every screen uses, a list
// opened for a choice by keys or a pad, and the focus in the open screen moved by direction, pressed
// and sent back.
/* global boardP -- the page */
/* global currentMode, settings -- 10-state */

// How long a one-shot animation class stays on after its last start, in ms.
const PULSE_MS = 360;

// What can take the focus inside a screen.
const FOCUSABLE = "button, input, select, textarea, a[href], [tabindex]";

// Per screen (its panel, or the title): the control that takes the focus when it opens, the first
// of these that is there. The settings panel holds three screens; each has only one of its three.
const SCREEN_MAIN = {
  titleScreen: [".menu-card"],
  modePanel: [".mode-choice button"],
  charPanel: [".char-card.selected:not(:disabled)", ".pick-pill.active"],
  settingsPanel: ["#cpuLevelRange", "#guideBack", "#padPower1"],
  resultPanel: ["#resultAgain", "#soloAgain"],
  pausePanel: ["#pauseResume"],
};

// Per screen: its close or back button, which Escape and the pad's B press. A result has none:
// it is left only by its own two buttons.
const SCREEN_BACK = {
  modePanel: ["#freeBack", "#soloBack"],
  charPanel: ["#charBack"],
  settingsPanel: ["#controlsBack", "#guideBack", "#settingsDone"],
  pausePanel: ["#pauseResume"],
};

// A focus move across the screen: the distance across the direction weighs this much more than along
// it, and a control off to the side of the focused one counts as this much farther than any in line.
const ACROSS_WEIGHT = 2;
const OFF_LINE = 10000;

// Up or down with no control that way scrolls a screen taller than the window by this share of its height.
const SCREEN_SCROLL_SHARE = 0.6;

// ---- DOM, input kind and focus ----

function clamp(v, min, max) {
  return Math.min(max, Math.max(min, v));
}

function el(id) {
  return document.getElementById(id);
}

function setText(id, text) {
  const node = el(id);
  if (node) node.textContent = text;
}

// Writes a text only when it differs, so a refresh of every frame leaves the page alone.
function setTextIfChanged(id, text) {
  const node = el(id);
  if (node && node.textContent !== text) node.textContent = text;
}

function boardFrame(board) {
  return el(board === boardP ? "boardWrapP" : "boardWrapC");
}

function boardVfxLayer(board) {
  return el(board === boardP ? "vfxP" : "vfxC");
}

// The clock text: whole minutes, a colon and two-digit seconds, the seconds rounded up.
function formatTime(ms) {
  const total = Math.max(0, Math.ceil((Number(ms) || 0) / 1000));
  return Math.floor(total / 60) + ":" + String(total % 60).padStart(2, "0");
}

// Logs an error under its tag the first time only; `flag` names the window's once-flag.
function logFirstError(flag, tag, error) {
  if (window[flag]) return;
  window[flag] = true;
  console.error(tag, error);
}

// A screen whose main pointer is a finger: the player there may have no keyboard, so the skill
// cards name the tap in place of keys.
const COARSE_POINTER = typeof window.matchMedia === "function" ? window.matchMedia("(pointer: coarse)") : null;

function touchScreen() {
  return !!COARSE_POINTER && COARSE_POINTER.matches;
}

// Calls `fn` whenever the screen turns into a touch screen or stops being one (a tablet's keyboard).
function onTouchScreenChange(fn) {
  if (COARSE_POINTER && typeof COARSE_POINTER.addEventListener === "function")
    COARSE_POINTER.addEventListener("change", fn);
}

// Suppresses the key's default and keeps every later handler, the page's included, from seeing it.
function swallowKey(e) {
  e.preventDefault();
  e.stopImmediatePropagation();
}

// How the player last reached for the game: "pointer", "key" or "pad"; null before any input.
let inputKind = null;

function noteInputKind(kind) {
  inputKind = kind;
}

// Gives a control the focus. Its ring shows when the player came by keys or a pad, not after a click.
function focusControl(node, options = {}) {
  if (!node || typeof node.focus !== "function") return false;
  if (inputKind === "pointer") node.focus({ ...options, focusVisible: false });
  else if (inputKind) node.focus({ ...options, focusVisible: true });
  else node.focus(options);
  return document.activeElement === node;
}

// Whether a control can take the focus now: in the page, shown, enabled and not behind a modal.
function canTakeFocus(node) {
  return (
    node instanceof HTMLElement &&
    node.isConnected &&
    node !== document.body &&
    !node.disabled &&
    !node.closest("[inert]") &&
    node.getClientRects().length > 0 &&
    getComputedStyle(node).visibility !== "hidden"
  );
}

// ---- modals and the title ----

// The control that had the focus when each modal opened; it has the focus again when the modal closes.
const focusBeforeModal = new Map();

function showModal(id) {
  const node = el(id);
  if (node && !node.classList.contains("show")) focusBeforeModal.set(id, document.activeElement);
  if (node) node.classList.add("show");
  keepModalInFront();
}

function closeModal(id) {
  const node = el(id);
  const wasShown = !!node && node.classList.contains("show");
  if (node) node.classList.remove("show");
  keepModalInFront();
  if (wasShown) handFocusBack(node);
}

// With none shown nothing changes, and nothing is looked at (the start-up enters the title this way).
function closeAllModals() {
  const shown = [...document.querySelectorAll(".sale-modal.show")];
  if (shown.length === 0) return;
  for (const node of shown) node.classList.remove("show");
  keepModalInFront();
  for (const node of shown) handFocusBack(node);
}

// A modal has closed: the control that had the focus before it opened takes it back, unless the
// focus has already moved on outside the modal; with none to take it, the focus leaves the modal.
function handFocusBack(modal) {
  const before = focusBeforeModal.get(modal.id);
  focusBeforeModal.delete(modal.id);
  const now = document.activeElement;
  if (now && now !== document.body && !modal.contains(now)) return;
  if (canTakeFocus(before)) focusControl(before);
  else if (now && modal.contains(now) && typeof now.blur === "function") now.blur();
}

// While a modal is up, the page behind it is inert: the keyboard's focus cannot wander to the
// title's cards or the HUD under the backdrop, and Enter cannot press them. A dialogue shown over
// the page keeps it so too. Only what this made inert is given back.
let madeInert = [];

function keepModalInFront() {
  for (const node of madeInert) node.inert = false;
  madeInert = [];
  const overlay = el("dialogOverlay");
  const inFront = document.querySelector(".sale-modal.show")
    ? (node) => node.classList.contains("sale-modal")
    : overlay && getComputedStyle(overlay).display !== "none"
      ? (node) => node === overlay
      : null;
  if (!inFront) return;
  for (const node of document.body.children) {
    if (inFront(node) || node.inert) continue;
    node.inert = true;
    madeInert.push(node);
  }
}

// The page shows and hides its dialogue by the overlay's style; the page behind follows.
function watchDialogueOverlay() {
  const overlay = el("dialogOverlay");
  if (!overlay || typeof MutationObserver !== "function") return;
  new MutationObserver(keepModalInFront).observe(overlay, { attributes: true, attributeFilter: ["style"] });
}

// The title's card the player pressed last: leaving what it opened for the title, by any way,
// hands the focus back to it.
let titleCardPressed = null;

function noteTitleCard(id) {
  titleCardPressed = id;
}

function hideTitle() {
  const node = el("titleScreen");
  if (node) node.style.display = "none";
}

function showTitle() {
  const node = el("titleScreen");
  if (node) node.style.display = "flex";
}

// ---- one-shot animation classes ----

// Restarts a one-shot animation class on a node and takes it off again after it has played. A class
// not on the node starts its animation as it is added. One still on is taken off and put back only
// once a frame has been drawn without it: the style system must see it gone for the animation to
// start over, whether the pulse comes from a frame's own work, a key press or a timer, and waiting
// for the frame forces no style or layout pass of its own. The class comes off PULSE_MS after its
// last start (an earlier pulse's timer never cuts a later one short).
const pulseStates = new WeakMap();

function pulseClass(node, cls) {
  if (!node) return;
  let states = pulseStates.get(node);
  if (!states) pulseStates.set(node, (states = new Map()));
  let state = states.get(cls);
  if (!state) states.set(cls, (state = { timer: 0, pending: false }));
  if (state.pending) return;
  clearTimeout(state.timer);
  const start = () => {
    state.pending = false;
    node.classList.add(cls);
    state.timer = setTimeout(() => node.classList.remove(cls), PULSE_MS);
  };
  if (!node.classList.contains(cls)) return start();
  node.classList.remove(cls);
  state.pending = true;
  afterNextFrameDrawn(start);
}

// Runs `fn` in a task of its own after the next frame has been drawn.
function afterNextFrameDrawn(fn) {
  requestAnimationFrame(() => setTimeout(fn, 0));
}

// ---- markup: every value put into a template is escaped unless it is markup itself ----

// Any value as text fit to be put between markup tags or in a quoted attribute.
function escapeHtml(v) {
  return String(v).replace(
    /[&<>"']/g,
    (c) => ({ "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;", "'": "&#39;" })[c],
  );
}

class Markup {
  constructor(text) {
    this.text = text;
  }
  toString() {
    return this.text;
  }
}

function markupOf(v) {
  if (v instanceof Markup) return v.text;
  if (Array.isArray(v)) return v.map(markupOf).join("");
  if (v == null || v === false) return "";
  return escapeHtml(v);
}

// A tagged template: html`<b>${name}</b>` puts `name` in as text.
function html(strings, ...values) {
  let out = strings[0];
  values.forEach((v, i) => {
    out += markupOf(v) + strings[i + 1];
  });
  return new Markup(out);
}

// Replaces a container's content; nothing when the container is missing.
function fillPanel(id, markup) {
  const node = el(id);
  if (node) node.innerHTML = markupOf(markup);
  return node;
}

function onClick(id, handler) {
  const node = el(id);
  if (node) node.addEventListener("click", handler);
}

function buttonHtml(id, kind, text) {
  return html`<button id="${id}" class="sale-btn ${kind}" type="button">${text}</button>`;
}

// ---- a list opened for a choice ----

// A list (a select) keeps its choice under the arrows, which move the focus off it as off any
// control. Enter, Space or the pad's A open it: its entries, each a button, stand in a column under
// it with the current one focused; the arrows move among them, Enter, Space or A take the focused
// one and Escape or B close the column with the choice unchanged. The focus is on the list again
// either way. A click or a tap on the list opens the runtime's own.
let openChoice = null; // { select, box }

function openChoiceList(select) {
  closeChoiceList(false);
  if (!(select instanceof HTMLSelectElement) || select.options.length === 0) return;
  const box = document.createElement("div");
  box.className = "choice-list";
  box.setAttribute("role", "listbox");
  box.setAttribute("aria-label", select.getAttribute("aria-label") || "");
  for (const option of select.options) {
    const entry = document.createElement("button");
    entry.type = "button";
    entry.className = "choice-option";
    entry.setAttribute("role", "option");
    entry.setAttribute("aria-selected", option.selected ? "true" : "false");
    entry.textContent = option.textContent;
    entry.addEventListener("click", () => takeChoice(select, option.value));
    box.appendChild(entry);
  }
  select.insertAdjacentElement("afterend", box);
  select.setAttribute("aria-expanded", "true");
  openChoice = { select, box };
  // the focus gone elsewhere (Tab, a click) closes the column
  box.addEventListener("focusout", (e) => {
    if (openChoice && openChoice.box === box && !box.contains(e.relatedTarget)) closeChoiceList(false);
  });
  focusControl(box.querySelector('[aria-selected="true"]') || box.firstElementChild);
}

function takeChoice(select, value) {
  const changed = select.value !== value;
  select.value = value;
  closeChoiceList(true);
  if (changed) select.dispatchEvent(new Event("change", { bubbles: true }));
}

// Closes the open column, if any; `refocus` gives the focus back to its list.
function closeChoiceList(refocus) {
  if (!openChoice) return;
  const { select, box } = openChoice;
  openChoice = null;
  select.removeAttribute("aria-expanded");
  const hadFocus = box.contains(document.activeElement);
  box.remove();
  if ((refocus || hadFocus) && canTakeFocus(select)) focusControl(select);
}

// ---- the open screen and the focus in it ----

// The screen in front: a list opened for a choice, else the panel of the modal on top, else the
// title menu; null in play and in a dialogue. A title left up in the story mode holds the story
// script's own select, which is not ours to steer.
function openScreen() {
  if (openChoice && openChoice.box.isConnected) return openChoice.box;
  openChoice = null;
  const modals = document.querySelectorAll(".sale-modal.show");
  if (modals.length > 0) return modals[modals.length - 1].querySelector(".sale-panel");
  const title = el("titleScreen");
  if (currentMode().title && title && getComputedStyle(title).display !== "none") return title;
  return null;
}

// Whether the title is left up in the story mode, holding the story script's own select.
function storyScreenShown() {
  const title = el("titleScreen");
  return !!currentMode().story && !!title && getComputedStyle(title).display !== "none";
}

function focusablesIn(root) {
  return [...root.querySelectorAll(FOCUSABLE)].filter((n) => n.tabIndex >= 0 && canTakeFocus(n));
}

function firstOf(root, selectors) {
  for (const selector of selectors || []) {
    const node = [...root.querySelectorAll(selector)].find(canTakeFocus);
    if (node) return node;
  }
  return null;
}

// The control a screen gives the focus to when it opens: its main one, else its first.
function screenMainControl(root) {
  return firstOf(root, SCREEN_MAIN[root.id]) || focusablesIn(root)[0] || null;
}

// Gives the focus to the named control of the open screen, else to the screen's main control. The
// focused control is in view: when it is not (at the foot of a screen taller than the window, or
// kept out of sight by `preventScroll`), its screen scrolls it there.
function focusScreen(root = openScreen(), id = null, options = {}) {
  if (!root) return false;
  const named = id ? el(id) : null;
  const node = named && root.contains(named) && canTakeFocus(named) ? named : screenMainControl(root);
  if (!focusControl(node, options)) return false;
  if (!inView(node)) node.scrollIntoView({ block: "nearest", inline: "nearest" });
  return true;
}

// Whether a control lies wholly inside the window and inside every box around it that scrolls.
function inView(node) {
  const r = node.getBoundingClientRect();
  if (r.top < 0 || r.left < 0 || r.bottom > innerHeight || r.right > innerWidth) return false;
  for (let box = node.parentElement; box && box !== document.body; box = box.parentElement) {
    if (box.scrollHeight <= box.clientHeight + 1 || getComputedStyle(box).overflowY === "visible") continue;
    const b = box.getBoundingClientRect();
    if (r.top < b.top || r.bottom > b.bottom) return false;
  }
  return true;
}

function focusInside(root) {
  const node = document.activeElement;
  return !!node && node !== document.body && root.contains(node) && canTakeFocus(node);
}

// How far `to` lies from `from` in the direction, or null when it does not lie that way (it must
// begin past the middle of `from`). One in line with `from` (overlapping it across the direction)
// always comes before one off to the side; among those, the nearer, and the better in line.
function directionScore(from, to, dir) {
  const horizontal = dir === "left" || dir === "right";
  const forward = dir === "right" || dir === "down";
  const [lo, hi, toLo, toHi] = horizontal
    ? [from.left, from.right, to.left, to.right]
    : [from.top, from.bottom, to.top, to.bottom];
  const middle = (lo + hi) / 2;
  if (forward ? toLo < middle : toHi > middle) return null;
  const along = Math.max(0, forward ? toLo - hi : lo - toHi);
  const [aLo, aHi, bLo, bHi] = horizontal
    ? [from.top, from.bottom, to.top, to.bottom]
    : [from.left, from.right, to.left, to.right];
  const across = Math.max(0, Math.max(aLo, bLo) - Math.min(aHi, bHi));
  const misaligned = Math.abs((aLo + aHi) / 2 - (bLo + bHi) / 2);
  return (across > 0 ? OFF_LINE : 0) + along + ACROSS_WEIGHT * across + misaligned / 1000;
}

// Moves the focus to the nearest control of the open screen in the direction ("up", "down",
// "left", "right"); with none to that side, left and right go to the previous or the next one in
// order. With the focus outside the screen, its main control takes it. True when the screen took
// the move.
function moveFocus(dir) {
  const root = openScreen();
  if (!root) return false;
  const from = document.activeElement;
  if (!focusInside(root)) return focusScreen(root);
  const rect = from.getBoundingClientRect();
  let best = null;
  let bestScore = Infinity;
  for (const node of focusablesIn(root)) {
    if (node === from) continue;
    const score = directionScore(rect, node.getBoundingClientRect(), dir);
    if (score !== null && score < bestScore) {
      best = node;
      bestScore = score;
    }
  }
  // nothing lies to that side (the end of a row, or a list from top to bottom): on to the next
  // control in order, or back to the one before, without wrapping round
  if (!best && (dir === "left" || dir === "right")) {
    const list = focusablesIn(root);
    best = list[list.indexOf(from) + (dir === "right" ? 1 : -1)] || null;
  }
  if (best) focusControl(best);
  // nothing above or below: a screen taller than the window moves its text instead (the guide)
  else if (dir === "up" || dir === "down") scrollScreen(root, from, dir === "down" ? 1 : -1);
  return true;
}

// Scrolls the part of the screen that holds `from` and can scroll, by a share of its height.
function scrollScreen(root, from, sign) {
  for (let node = from; node && root.contains(node); node = node.parentElement) {
    if (node.scrollHeight <= node.clientHeight + 1) continue;
    const overflow = getComputedStyle(node).overflowY;
    if (overflow !== "auto" && overflow !== "scroll") continue;
    node.scrollBy({
      top: sign * node.clientHeight * SCREEN_SCROLL_SHARE,
      behavior: settings.reducedMotion ? "auto" : "smooth",
    });
    return;
  }
}

// A slider under the focus takes left and right as its own: one step of its value.
function stepFocusedValue(dir) {
  const node = document.activeElement;
  const by = dir === "left" ? -1 : dir === "right" ? 1 : 0;
  if (by === 0) return false;
  if (node instanceof HTMLInputElement && node.type === "range") {
    const before = node.value;
    if (node.dataset.step) node.value = String(nextCoarseStep(node, by));
    else if (by > 0) node.stepUp();
    else node.stepDown();
    if (node.value !== before) {
      node.dispatchEvent(new Event("input", { bubbles: true }));
      node.dispatchEvent(new Event("change", { bubbles: true }));
    }
    return true;
  }
  return false;
}

// The value one coarse step (the slider's data-step) from a slider's value that way, on the grid of
// those steps from its minimum: a value between two steps goes to the next one that way.
function nextCoarseStep(node, by) {
  const min = Number(node.min) || 0;
  const max = node.max === "" ? 100 : Number(node.max);
  const perUnit = Math.round(1 / Number(node.dataset.step));
  const units = (Number(node.value) - min) * perUnit;
  const near = Math.round(units);
  const at = Math.abs(units - near) < 1e-6 ? near : by > 0 ? Math.floor(units) : Math.ceil(units);
  return clamp(min + (at + by) / perUnit, min, max);
}

// Presses the focused control of the open screen; with the focus outside it, the screen's main
// control takes the focus and nothing is pressed.
function pressFocused() {
  const root = openScreen();
  if (!root) return false;
  if (!focusInside(root)) return focusScreen(root);
  const node = document.activeElement;
  if (node instanceof HTMLButtonElement) node.click();
  else if (node instanceof HTMLSelectElement) openChoiceList(node);
  return true;
}

// Leaves the open screen as its close or back button does (a list opened for a choice closes
// unchanged). False when it has none.
function closeOpenScreen() {
  const root = openScreen();
  if (root && openChoice && root === openChoice.box) {
    closeChoiceList(true);
    return true;
  }
  const back = root && firstOf(root, SCREEN_BACK[root.id]);
  if (!back) return false;
  back.click();
  return true;
}
