// Every call into the game's story script. The script loads after this layer, so its surface is
// looked up at each use; a missing surface or operation, a throw, or an answer of the wrong kind
// all count as the script being absent, and each caller has its own course for that.
/* global isPlainRecord -- 10-state */

// Calls one operation of the story script: { ok: true, value } when it ran, { ok: false } otherwise.
function callStory(name, ...args) {
  try {
    const story = window.OrvelStory;
    if (!story || (typeof story !== "object" && typeof story !== "function")) return { ok: false };
    const fn = story[name];
    if (typeof fn !== "function") return { ok: false };
    return { ok: true, value: fn.apply(story, args) };
  } catch {
    return { ok: false };
  }
}

// The story's stage record for its current step, or null.
function storyStageConfig() {
  const r = callStory("getStageConfig");
  return r.ok && isPlainRecord(r.value) ? r.value : null;
}

// The story's current loadout (roster ids main, ally, enemy, enemyAlly), or null.
function storyLoadout() {
  const r = callStory("getLoadout");
  return r.ok && isPlainRecord(r.value) ? r.value : null;
}

// Opens the story script's own select screen; false when the script cannot.
function storyOpenSelect() {
  return callStory("openStorySelect").ok;
}

// Whether a character may be picked in free battle: only an answer of true frees one; all may
// when the script has no such operation or it throws.
function storyIsFreeUnlocked(id) {
  const r = callStory("isFreeUnlocked", id);
  return r.ok ? r.value === true : true;
}

// The story script's test switch: every attack of the player becomes ten garbage rows.
function storyGarbageCheat() {
  try {
    const story = window.OrvelStory;
    return !!story && story.secretGarbageCheat === true;
  } catch {
    return false;
  }
}
