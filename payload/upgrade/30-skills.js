// The roster, the skill names, the MAIN and PARTNER skills and the skill HUD.
// Uses from the page: STORY_CAST.
/* global STORY_CAST */

// The eight characters by index: the story's cast names, their pictures, and the story stage at
// which each one is the opponent (a free battle against them is fought on that stage).
const ROSTER_ART = [
  ["ovina", "assets/characters/ovina_full.png", 1],
  ["relka", "assets/characters/enemy1_relka_full.png", 1],
  ["tamiru", "assets/characters/enemy2_tamiru_full.png", 2],
  ["bimmo", "assets/characters/enemy3_bimmo_full.png", 3],
  ["elsira", "assets/characters/enemy4_elsira_full.png", 4],
  ["dovela", "assets/characters/enemy5_dovela_full.png", 5],
  ["zerith", "assets/characters/enemy6_zerith_full.png", 6],
  ["grosmaw", "assets/characters/enemy7_grosmaw_full.png", 7],
];

const roster = ROSTER_ART.map(([id, portrait, stage], i) => ({
  id,
  name: (STORY_CAST[i] && STORY_CAST[i].name) || id,
  portrait,
  select: `assets/select/select_${id}.png`,
  frame: `assets/frames/frame${i + 1}.png`,
  stage,
}));

// Skill names by roster id: what each skill does, in a few words.
const SKILLS = {
  ovina: { main: "星鐘の大掃除", ally: "おじゃま払い" },
  relka: { main: "あべこべ大作戦", ally: "左右あべこべ" },
  tamiru: { main: "連鎖おまけセール", ally: "せかせか早落とし" },
  bimmo: { main: "おじゃま総変身", ally: "おじゃま小変身" },
  elsira: { main: "深霧のとばり", ally: "薄霧のとばり" },
  dovela: { main: "湖底の連鎖封じ", ally: "静水の守り" },
  zerith: { main: "星縛りの凍結", ally: "一瞬の凍結" },
  grosmaw: { main: "深淵のせり上げ", ally: "深淵の左右壁" },
};

// The roster index of an id; 0 for anything that is not a roster id.
function rosterIndex(id) {
  const i = roster.findIndex((c) => c.id === id);
  return i < 0 ? 0 : i;
}

// The roster entry at an index; entry 0 when the index is not in the roster.
function characterAt(index) {
  return Number.isInteger(index) && index >= 0 && index < roster.length ? roster[index] : roster[0];
}

function activateMainSkill(board) {
  return false;
}

function activateAllySkill(board) {
  return false;
}

function updateSkillUi(force) {}
