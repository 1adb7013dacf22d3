// The controls screen in the settings panel: pad use and pad choice per player, the status texts and
// input monitors, one key and one pad bind button per action and player with the conflict marks,
// and the capture of a new binding from the keyboard or a pad.
// Every text that comes from outside (pad ids, stored bindings) goes through the markup builder as text.
/* global controlCapture:writable, CONTROLS_VERSION, gamepadState, isPlainRecord, lastPadActivity, saveSettings,
   settings -- 10-state */
/* global buttonHtml, closeChoiceList, closeModal, el, focusControl, focusScreen, html, markupOf, onClick,
   setTextIfChanged, swallowKey -- 12-page-kit */
/* global playSfx -- 14-effects-sound */
/* global axisValue, buttonOn, clearInputMemory, connectedPads, CONTROL_ACTIONS, CONTROL_LABELS, keyLabel,
   padBindingLabel, padCandidates, padEnabledFor, padId, padIsConnected, playerIndex, PLAYERS, readPadsSafely,
   resetPlayerControls, resolvePadAssignments -- 18-bindings */
/* global openSettingsModal -- 45-menus */

// When a pad input counts as pressed for a capture: firmer than in play, so a resting stick or a
// light touch is never taken for the new binding.
const PAD_CAPTURE_THRESHOLD = { button: 0.55, axis: 0.68 };

// Per player: the heading, its note, and the value of the pad choice list's automatic entry.
const CONTROL_PLAYERS = {
  p1: { n: 1, name: "P1", title: "PLAYER 1", note: "メインプレイヤー", auto: "auto1" },
  p2: { n: 2, name: "P2", title: "PLAYER 2", note: "LOCAL 2P の2P側", auto: "auto2" },
};
// A list holds one automatic entry, the player's own: the two automatic choices pick alike, so a
// second entry would read the same and pick the same. The other one, stored, shows as it.
const AUTO_ENTRY_TEXT = { p1: "自動：P1用（空いているPAD）", p2: "自動：P2用（P1と別のPAD）" };

const CONTROLS_TEXT = {
  title: "操作ボタン設定",
  lead: "変更したい枠を押して、次に使いたいキー / コントローラー入力を押してください。設定は自動保存されます。",
  tipHead: "🎮 PAD ON/OFFでプレイヤーごとに使用を分離できます。",
  tipOne: "PADが1台だけ：P1で使うなら「P1 ON / P2 OFF」、P2で使うなら「P1 OFF / P2 ON」。",
  tipTwo:
    "PADが2台：両方ONにするとP1とP2へ必ず別々のコントローラーを割り当てます。同じPADが2人を同時に動かすことはありません。",
  warning: "⚠ 同じ入力が複数の操作に割り当てられています。赤い枠を確認してください。",
  help: "変更するボタンを選んでください。",
  keyPrompt: "：使いたいキーボードキーを押してください（ESCでキャンセル）",
  padPrompt: "：使いたいPADボタン / スティック方向を入力してください",
  reset: "初期化",
  resetBoth: "両方を初期設定へ戻す",
  back: "設定へ戻る",
  done: "決定",
  padOn: "🎮 PAD ON",
  padOff: "⌨ PAD OFF",
};

function otherPlayer(player) {
  return player === "p1" ? "p2" : "p1";
}

function padChoiceKey(player) {
  return player === "p2" ? "padP2" : "padP1";
}

function padIdKey(player) {
  return player === "p2" ? "padIdP2" : "padIdP1";
}

function padEnabledKey(player) {
  return player === "p2" ? "padEnabledP2" : "padEnabledP1";
}

function padName(slot, pad) {
  return padId(pad) || "Gamepad " + (slot + 1);
}

// ---- conflicts ----

// Every place ("p1:left") whose key code is bound more than once, across both players.
function keyConflictSet() {
  const places = new Map();
  for (const player of PLAYERS) {
    const keys = settings.keyBindings[player] || {};
    for (const action of CONTROL_ACTIONS) {
      const code = keys[action];
      if (typeof code !== "string" || code === "") continue;
      if (!places.has(code)) places.set(code, []);
      places.get(code).push(player + ":" + action);
    }
  }
  return conflictsOf(places);
}

// A pad binding's signature: b3, a0:+, or any: and its members' signatures sorted; null for no binding.
function padSignature(binding, nested = false) {
  if (!isPlainRecord(binding)) return null;
  if (!nested && Array.isArray(binding.any)) {
    const members = binding.any.map((b) => padSignature(b, true));
    if (members.length === 0 || members.includes(null)) return null;
    return "any:" + members.sort().join("|");
  }
  if (!Number.isInteger(binding.index)) return null;
  if (binding.type === "button") return "b" + binding.index;
  if (binding.type === "axis") return "a" + binding.index + ":" + (binding.dir === -1 ? "-" : "+");
  return null;
}

// Every place whose pad binding another action of the same player also uses; each player has a
// pad of their own, so the players never conflict with each other.
function padConflictSet() {
  const out = new Set();
  for (const player of PLAYERS) {
    const pads = settings.padBindings[player] || {};
    const places = new Map();
    for (const action of CONTROL_ACTIONS) {
      const sig = padSignature(pads[action]);
      if (sig === null) continue;
      if (!places.has(sig)) places.set(sig, []);
      places.get(sig).push(player + ":" + action);
    }
    for (const place of conflictsOf(places)) out.add(place);
  }
  return out;
}

function conflictsOf(places) {
  const out = new Set();
  for (const list of places.values()) if (list.length > 1) for (const place of list) out.add(place);
  return out;
}

// ---- the screen ----

function bindButton(kind, player, action, label, conflict) {
  const name = CONTROL_PLAYERS[player].name + " " + CONTROL_LABELS[action] + " " + kind.toUpperCase();
  return html`<button type="button" class="bind-btn bind-${kind}${conflict ? " conflict" : ""}" data-player="${player}"
    data-action="${action}" aria-label="${name}"><small>${kind === "key" ? "KEY" : "PAD"}</small><b>${label}</b></button>`;
}

// The pad choice list: the automatic entry, one per connected pad, and a chosen slot that no
// connected pad has.
function padChoiceList(player) {
  const info = CONTROL_PLAYERS[player];
  return html`<select id="padSelect${info.n}" class="pad-select" aria-label="${info.name} PAD"></select>`;
}

function fillPadChoices(select, player) {
  const info = CONTROL_PLAYERS[player];
  const choice = String(settings[padChoiceKey(player)]);
  const values = [];
  const options = [];
  const add = (value, text) => {
    values.push(value);
    options.push(html`<option value="${value}">${text}</option>`);
  };
  add(info.auto, AUTO_ENTRY_TEXT[player]);
  for (const c of connectedPads(readPadsSafely())) add(String(c.slot), c.slot + 1 + "：" + padName(c.slot, c.pad));
  if (/^[0-9]+$/.test(choice) && !values.includes(choice)) add(choice, Number(choice) + 1 + "：未接続");
  select.innerHTML = markupOf(options);
  select.value = values.includes(choice) ? choice : info.auto;
}

// A pad came or went while the screen is open: its choice lists follow, and a capture goes on.
function refreshPadChoiceLists() {
  closeChoiceList(true); // one opened for a choice would list what was there
  for (const player of PLAYERS) {
    const select = el("padSelect" + CONTROL_PLAYERS[player].n);
    if (select) fillPadChoices(select, player);
  }
}

// A new pad choice: remembered with the id of the pad in that slot, this player's memory emptied.
function choosePadFor(player, value) {
  settings[padChoiceKey(player)] = value;
  let id = "";
  if (/^[0-9]+$/.test(value)) {
    const slot = Number(value);
    const there = padCandidates(readPadsSafely()).find((c) => c.slot === slot);
    if (there) id = padId(there.pad);
  }
  settings[padIdKey(player)] = id;
  settings.controlsVersion = CONTROLS_VERSION;
  gamepadState[playerIndex(player)] = {};
  saveSettings();
  updatePadStatus();
}

function togglePadUse(player) {
  const key = padEnabledKey(player);
  settings[key] = settings[key] !== true;
  settings.controlsVersion = CONTROLS_VERSION;
  clearInputMemory();
  saveSettings();
  showControlsConfig();
}

function resetControlsOf(players) {
  for (const player of players) resetPlayerControls(player);
  clearInputMemory();
  playSfx("confirm");
  showControlsConfig();
}

function playerSection(player, keyConflicts, padConflicts) {
  const info = CONTROL_PLAYERS[player];
  const keys = settings.keyBindings[player] || {};
  const pads = settings.padBindings[player] || {};
  const rows = CONTROL_ACTIONS.map((action) => {
    const place = player + ":" + action;
    return html`<div class="bind-row"><span class="bind-label">${CONTROL_LABELS[action]}</span>${bindButton(
      "key",
      player,
      action,
      keyLabel(keys[action]),
      keyConflicts.has(place),
    )}${bindButton("pad", player, action, padBindingLabel(pads[action], true), padConflicts.has(place))}</div>`;
  });
  return html`<section class="controls-player" data-player="${player}"><h3>${info.title}<small>${info.note}</small></h3
    ><div class="pad-tools"><button type="button" id="padPower${info.n}" class="pad-power"></button
    ><button type="button" class="sale-btn secondary pad-reset">${CONTROLS_TEXT.reset}</button></div
    >${padChoiceList(player)}<div id="padStatus${info.n}" class="pad-status"></div
    ><div id="padMonitor${info.n}" class="pad-monitor" aria-live="polite"></div
    ><div class="bind-list">${rows}</div></section>`;
}

// What each control of a drawn player section does.
function wirePlayerSection(section) {
  const player = section.dataset.player;
  const info = CONTROL_PLAYERS[player];
  for (const button of section.querySelectorAll(".bind-btn")) {
    const kind = button.classList.contains("bind-key") ? "key" : "pad";
    button.addEventListener("click", () => beginControlCapture(kind, player, button.dataset.action, button));
  }
  const select = section.querySelector(".pad-select");
  fillPadChoices(select, player);
  select.addEventListener("change", () => choosePadFor(player, select.value));
  onClick("padPower" + info.n, () => togglePadUse(player));
  section.querySelector(".pad-reset").addEventListener("click", () => resetControlsOf([player]));
}

// Where the keyboard focus sits in the screen, as a selector that finds the same control after a
// redraw; null when it is elsewhere.
function focusedControl(panel) {
  const node = document.activeElement;
  if (!node || !panel.contains(node)) return null;
  if (node.id) return "#" + node.id;
  if (node.classList.contains("bind-btn")) {
    const kind = node.classList.contains("bind-key") ? "key" : "pad";
    return `.bind-${kind}[data-player="${node.dataset.player}"][data-action="${node.dataset.action}"]`;
  }
  const section = node.closest(".controls-player");
  if (section && node.classList.contains("pad-reset")) return `[data-player="${section.dataset.player}"] .pad-reset`;
  return null;
}

// Draws the controls screen into the settings panel; any capture in progress ends. A control that
// had the keyboard focus has it again after the redraw, so a keyboard player keeps their place.
function showControlsConfig() {
  endControlCapture();
  const panel = el("settingsPanel");
  if (!panel) return;
  const focused = focusedControl(panel);
  const keyConflicts = keyConflictSet();
  const padConflicts = padConflictSet();
  const anyConflict = keyConflicts.size > 0 || padConflicts.size > 0;
  const warning = "controls-warning" + (anyConflict ? " show" : "");
  panel.innerHTML = markupOf(html`<div class="controls-screen"><h2>${CONTROLS_TEXT.title}</h2
    ><p class="lead">${CONTROLS_TEXT.lead}</p><div class="controls-tip"><b>${CONTROLS_TEXT.tipHead}</b
    ><span>${CONTROLS_TEXT.tipOne}</span><span>${CONTROLS_TEXT.tipTwo}</span></div
    ><div class="controls-players">${PLAYERS.map((player) => playerSection(player, keyConflicts, padConflicts))}</div
    ><div id="controlsWarning" class="${warning}" role="alert">${CONTROLS_TEXT.warning}</div
    ><div id="captureHelp" class="capture-help" aria-live="polite">${CONTROLS_TEXT.help}</div
    ><div class="actions">${buttonHtml("controlsResetAll", "danger", CONTROLS_TEXT.resetBoth)}${buttonHtml(
      "controlsBack",
      "secondary",
      CONTROLS_TEXT.back,
    )}${buttonHtml("controlsDone", "primary", CONTROLS_TEXT.done)}</div></div>`);
  for (const section of panel.querySelectorAll(".controls-player")) wirePlayerSection(section);
  onClick("controlsResetAll", () => resetControlsOf(PLAYERS));
  onClick("controlsBack", () => openSettingsModal("controlsConfigBtn"));
  onClick("controlsDone", () => closeModal("settingsModal"));
  updatePadStatus();
  const again = focused && panel.querySelector(focused);
  if (again) focusControl(again);
  else focusScreen(panel);
}

// ---- status texts ----

// The status texts, monitors and switches of both players and the settings screen's quick status.
function updatePadStatus() {
  const pads = readPadsSafely();
  const assigned = resolvePadAssignments(pads);
  for (const player of PLAYERS) {
    const info = CONTROL_PLAYERS[player];
    const i = playerIndex(player);
    const on = padEnabledFor(player);
    const pick = assigned[i] && padIsConnected(assigned[i].pad) ? assigned[i] : null;
    let status;
    if (!on) status = "PAD OFF（キーボードのみ）";
    else if (pick) status = "PAD ON：" + (pick.slot + 1) + "番 " + padName(pick.slot, pick.pad);
    else status = player === "p2" ? "PAD ON：別PAD待ち" : "PAD ON：未接続";
    setTextIfChanged("padStatus" + info.n, status);
    let monitor;
    if (!on) monitor = "ゲームパッド入力は無効です";
    else if (lastPadActivity[i]) monitor = "入力：" + lastPadActivity[i];
    else if (pick) monitor = "入力待ち…";
    else monitor = "コントローラー未接続";
    setTextIfChanged("padMonitor" + info.n, monitor);
    const power = el("padPower" + info.n);
    if (power) {
      setTextIfChanged(power.id, on ? CONTROLS_TEXT.padOn : CONTROLS_TEXT.padOff);
      power.classList.toggle("on", on);
      power.classList.toggle("off", !on);
      power.setAttribute("aria-pressed", on ? "true" : "false");
    }
  }
  const quick = el("padQuickStatus");
  if (quick) {
    const n = connectedPads(pads).length;
    const onOff = (player) => (padEnabledFor(player) ? "ON" : "OFF");
    setTextIfChanged(
      "padQuickStatus",
      n > 0 ? "PAD " + n + "台｜P1 " + onOff("p1") + " / P2 " + onOff("p2") : "PAD 未接続",
    );
    quick.classList.toggle("ok", n > 0);
  }
}

// ---- capture ----

// Every pad input that is on for a capture, in slot order, buttons before axes:
// { sig ("0:b3", "1:a0:-1"), slot, pad, binding }.
function padInputsOn(pads) {
  const out = [];
  for (const { slot, pad } of connectedPads(pads)) {
    for (let b = 0; b < pad.buttons.length; b++) {
      if (buttonOn(pad.buttons[b], PAD_CAPTURE_THRESHOLD.button)) {
        out.push({ sig: slot + ":b" + b, slot, pad, binding: { type: "button", index: b } });
      }
    }
    for (let a = 0; a < pad.axes.length; a++) {
      const v = axisValue(pad.axes[a]);
      if (Math.abs(v) > PAD_CAPTURE_THRESHOLD.axis) {
        const dir = v < 0 ? -1 : 1;
        out.push({ sig: slot + ":a" + a + ":" + dir, slot, pad, binding: { type: "axis", index: a, dir } });
      }
    }
  }
  return out;
}

function capturePrompt(player, action, tail) {
  return CONTROL_PLAYERS[player].name + "「" + CONTROL_LABELS[action] + "」" + tail;
}

// Starts waiting for a new key or pad input for one action of one player; pad inputs already on
// now are passed over until they are released.
function beginControlCapture(kind, player, action, button) {
  const ignore = new Set();
  const pads = kind === "pad" ? readPadsSafely() : [];
  for (const input of padInputsOn(pads)) ignore.add(input.sig);
  controlCapture = { kind, player, action, ignore, otherSlot: otherPlayersSlot(player, pads) };
  for (const node of document.querySelectorAll(".bind-btn.capturing")) node.classList.remove("capturing");
  if (button) button.classList.add("capturing");
  const help = el("captureHelp");
  if (help) {
    help.textContent = capturePrompt(
      player,
      action,
      kind === "key" ? CONTROLS_TEXT.keyPrompt : CONTROLS_TEXT.padPrompt,
    );
    help.classList.add("capturing");
    help.classList.remove("warn");
  }
}

// The slot of the pad that the other player than `player` plays with now, or null.
function otherPlayersSlot(player, pads) {
  const theirs = resolvePadAssignments(pads)[playerIndex(otherPlayer(player))];
  return theirs ? theirs.slot : null;
}

// Ends any capture: nothing is bound, the screen's marks are taken off.
function endControlCapture() {
  controlCapture = null;
  for (const node of document.querySelectorAll(".bind-btn.capturing")) node.classList.remove("capturing");
  const help = el("captureHelp");
  if (help) {
    help.textContent = CONTROLS_TEXT.help;
    help.classList.remove("capturing", "warn");
  }
}

function finishKeyCapture(code) {
  const capture = controlCapture;
  if (!capture || capture.kind !== "key") return;
  settings.keyBindings[capture.player][capture.action] = code;
  settings.controlsVersion = CONTROLS_VERSION;
  saveSettings();
  endControlCapture();
  playSfx("confirm");
  showControlsConfig();
}

// Escape on the screens while a capture waits on the controls screen: the capture ends and the
// screen is drawn again. False when no capture waits there.
function cancelCaptureByEscape() {
  if (!controlCapture || !settingsModalShown()) return false;
  showControlsConfig();
  return true;
}

// One frame of a pad capture; true while the capture is in charge of the poll (no pad play then).
function pollPadCapture(pads) {
  const capture = controlCapture;
  if (!capture || capture.kind !== "pad") return false;
  if (!settingsModalShown()) {
    // the screen that asked for the input is gone; pads play again
    endControlCapture();
    return false;
  }
  const inputs = padInputsOn(pads);
  const onNow = new Set(inputs.map((input) => input.sig));
  for (const sig of [...capture.ignore]) if (!onNow.has(sig)) capture.ignore.delete(sig);
  const taken = inputs.find((input) => !capture.ignore.has(input.sig));
  if (!taken) {
    // the other player's pad as it stands before a press: an automatic choice follows the pad in
    // use, so worked out while the press is held it would be whichever pad was pressed
    capture.otherSlot = otherPlayersSlot(capture.player, pads);
    return true;
  }
  const other = otherPlayer(capture.player);
  if (padEnabledFor(other)) {
    if (capture.otherSlot === taken.slot) {
      const name = CONTROL_PLAYERS[other].name;
      const help = el("captureHelp");
      if (help) {
        help.textContent =
          "⚠ このコントローラーは" + name + "で使用中です。" + name + "のPADをOFFにするか、別のPADを入力してください。";
        help.classList.add("warn");
      }
      capture.ignore.add(taken.sig);
      return true;
    }
  }
  settings.padBindings[capture.player][capture.action] = taken.binding;
  settings[padChoiceKey(capture.player)] = String(taken.slot);
  settings[padIdKey(capture.player)] = padId(taken.pad);
  settings[padEnabledKey(capture.player)] = true;
  settings.controlsVersion = CONTROLS_VERSION;
  saveSettings();
  endControlCapture();
  clearInputMemory();
  playSfx("confirm");
  showControlsConfig();
  return true;
}

// Closing the settings modal, by any of its ways, ends a capture that waits in it.
function watchSettingsModal() {
  const modal = el("settingsModal");
  if (!modal || typeof MutationObserver !== "function") return;
  new MutationObserver(() => {
    if (controlCapture && !modal.classList.contains("show")) endControlCapture();
  }).observe(modal, { attributes: true, attributeFilter: ["class"] });
}

function settingsModalShown() {
  const modal = document.getElementById("settingsModal");
  return !!modal && modal.classList.contains("show");
}

// A key press while a key capture waits: Escape cancels (unless the pause is being bound), any
// other key with a code becomes the binding. True when the capture took the key.
function keyToCapture(e) {
  if (!controlCapture || controlCapture.kind !== "key") return false;
  if (!settingsModalShown()) {
    // the screen that asked for the key is gone; the key is an ordinary key again
    endControlCapture();
    return false;
  }
  swallowKey(e);
  if (e.code === "Escape" && controlCapture.action !== "pause") {
    endControlCapture();
    showControlsConfig();
  } else if (typeof e.code === "string" && e.code !== "") {
    finishKeyCapture(e.code);
  }
  return true;
}
