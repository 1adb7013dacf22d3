// Stage and story data: the cast's names, the prologue, the seven stage records and their lookup.
// Defines: STORY_CAST, HERO_SPEAKER, DUO_SPEAKER, SPECIAL_SPEAKERS, DIALOG_DATA, getStageConfig.
// Uses: stage (match state, read when getStageConfig is called).
/* global stage */

// The eight characters by roster index: id, display name, and the short name on speaker labels.
const STORY_CAST = [
  { id: "ovina", name: "オヴィナ・ルーメル", speaker: "オヴィナ" },
  { id: "relka", name: "レルカ・ピピン", speaker: "レルカ" },
  { id: "tamiru", name: "タミル・ソラネ", speaker: "タミル" },
  { id: "bimmo", name: "ビンモ・ガルガ", speaker: "ビンモ" },
  { id: "elsira", name: "エルシラ・ヴェイン", speaker: "エルシラ" },
  { id: "dovela", name: "ドヴェラ・ノクト", speaker: "ドヴェラ" },
  { id: "zerith", name: "ゼリス・ノクト", speaker: "ゼリス" },
  { id: "grosmaw", name: "深淵王グロスモウ", speaker: "グロスモウ" },
];

// Speaker labels. The hero's lights the left portrait; the special ones dim both portraits;
// any other label is the opponent's.
const HERO_SPEAKER = STORY_CAST[0].speaker;
const DUO_SPEAKER = STORY_CAST[5].speaker + "・" + STORY_CAST[6].speaker;
const SPECIAL_SPEAKERS = ["ナレーション", "効果音", "地上の声", DUO_SPEAKER];

const DIALOG_DATA = (() => {
  const [O, RELKA, TAMIRU, BIMMO, ELSIRA, DOVELA, ZERITH, GROSMAW] = STORY_CAST.map((c) => c.speaker);
  const N = "ナレーション";
  const S = "効果音";
  const V = "地上の声";
  const DUO = DUO_SPEAKER;

  // Stage k's opponent is cast member k; its art follows the file naming of the game's assets.
  const record = (k, cpu, intro, clear) => ({
    stage: k,
    enemyName: STORY_CAST[k].name,
    frame: `assets/frames/frame${k + 1}.png`,
    bgm: `assets/audio/battle/bgm${k}.mp3`,
    portrait: `assets/characters/enemy${k}_${STORY_CAST[k].id}_full.png`,
    dialogBg: `assets/dialogue_bg/bg${k}.png`,
    cpu,
    intro,
    clear,
  });
  const cpu = (style, moveInterval, mistake, rotateChance, softDropChance, fallSpeed, depth, attackPower) => ({
    style,
    moveInterval,
    mistake,
    rotateChance,
    softDropChance,
    fallSpeed,
    depth,
    attackPower,
  });

  return {
    prologue: {
      bg: "assets/dialogue_bg/bg5.png",
      solo: true,
      lines: [
        [N, "空に浮かぶ町ミロヴァンタ。その真ん中では、星の鐘が毎晩やさしい音を鳴らしていた。"],
        [N, "ところがある朝、鐘は鳴らなかった。鐘の芯にはめこまれた七色の珠が、ひとつ残らず消えていたのだ。"],
        [O, "うそ……珠がない！　これじゃ今夜、町の灯りがともらないよ！"],
        [O, "誰かが持っていったのかな。ううん、考えてる場合じゃない。探しに行かなきゃ！"],
        [N, "鐘守りの見習い、オヴィナ。まだ一人で町の外へ出たことはない。"],
        [O, "地図よし、おやつよし、勇気は……たぶんよし。さあ、出発！"],
        [S, "ヒュウウウ……ドスン！"],
        [O, "いたた……着地、ちょっと失敗。でも、ここが地上なんだね。"],
        [N, "見上げれば浮かぶ町の影。見渡せば、知らない道がどこまでも続いていた。"],
        [V, "おーい、空から落ちてきた子！　七色の珠なら、レルカの丘で光ってたって噂だよ！"],
        [O, "ありがとう！　よーし、まずはレルカの丘へ！"],
      ],
    },
    stages: [
      record(
        1,
        cpu("practice", 470, 0.38, 0.22, 0.02, 0.325, 1, 0.9),
        [
          [O, "こんにちは！　この丘で、七色に光る珠を見なかった？"],
          [RELKA, "見たよー。っていうか拾ったよ。キラキラしてて、すっごくかわいいの！"],
          [O, "それ、わたしの町の鐘の珠なの。お願い、返してもらえないかな？"],
          [RELKA, "えー、どうしよっかな。じゃあ、パズルで勝負して勝ったら返してあげる！"],
          [O, "パズル勝負？　いいよ、受けて立つ！"],
          [RELKA, "わたし、練習ならいっぱいしてるんだからね。手加減しないよー！"],
          [O, "こっちも本気でいくよ。よろしくお願いします！"],
        ],
        [
          [RELKA, "うう、負けちゃった……。はい、約束の珠。大事にしてね。"],
          [O, "ありがとう、レルカ！　ほかの珠のことは何か知らない？"],
          [RELKA, "風の市場のタミルが、珍しい石を高く売ってるって聞いたよ。行ってみたら？"],
          [O, "風の市場だね。行ってくる！"],
        ],
      ),
      record(
        2,
        cpu("speed", 360, 0.28, 0.3, 0.09, 0.3, 1, 1.0),
        [
          [O, "すみません、この珠と同じ色の石、売っていませんか？"],
          [TAMIRU, "いらっしゃい！　あるある、仕入れたばかりの七色石。お値段は……時価！"],
          [O, "それ、町の鐘の珠なんです。どこで手に入れたんですか？"],
          [TAMIRU, "商売の秘密さ。でも、あたしより速く手を動かせたら、タダで譲ってもいいよ。"],
          [O, "速さの勝負……望むところです！"],
          [TAMIRU, "市場じゃ一瞬の迷いが命取り。ついてこられるかな？"],
          [O, "置いていかれないように、全力でいきます！"],
        ],
        [
          [TAMIRU, "まいった！　商売人が勝負で負けるとはね。ほら、持っていきな。"],
          [O, "ありがとうございます！　仕入れ先を教えてもらえませんか？"],
          [TAMIRU, "峠の洞窟に住むビンモって変わり者から買ったのさ。いたずら好きだから気をつけな。"],
          [O, "峠の洞窟ですね。行ってみます！"],
        ],
      ),
      record(
        3,
        cpu("harass", 330, 0.2, 0.36, 0.08, 0.285, 1, 1.25),
        [
          [BIMMO, "ぬっふっふ、こんな洞窟まで何の用だい、空から来たお嬢ちゃん。"],
          [O, "あなたがビンモ？　鐘の珠を市場に売ったのは、あなたね。"],
          [BIMMO, "売ったのは一個だけさ。残りはほら、ここにたっぷり隠してある。"],
          [O, "返して！　あれがないと、町の灯りがともらないの！"],
          [BIMMO, "ただで返すのはつまらんなあ。おいらのお邪魔攻撃に耐えられたら考えてやる。"],
          [O, "お邪魔なんかに負けない。ちゃんと片づけて、勝ってみせる！"],
          [BIMMO, "言ったな？　積もり積もって泣いても知らんぞ、ぬっふっふ！"],
          [O, "泣かないよ。勝負！"],
        ],
        [
          [BIMMO, "ぐぬぬ……おいらの嫌がらせが効かんとは。しかたない、返してやる。"],
          [O, "ありがとう。でも、残りの珠はどうしたの？"],
          [BIMMO, "森の塔の魔術師エルシラに取り上げられちまったんだよ。あいつは手ごわいぞ。"],
          [O, "森の塔……。ありがとう、ビンモ。もういたずらしちゃだめだよ！"],
        ],
      ),
      record(
        4,
        cpu("balance", 285, 0.14, 0.46, 0.1, 0.27, 2, 1.15),
        [
          [O, "こんにちは。鐘の珠を探して、ここまで来ました。"],
          [ELSIRA, "ようこそ、小さな鐘守りさん。珠なら、わたしが預かっているわ。"],
          [O, "預かって……？　返してもらえるんですか？"],
          [ELSIRA, "珠はとても強い力を持っているの。心の乱れた者に渡すわけにはいかない。"],
          [O, "わたしの心は乱れてなんかいません。町のみんなが待ってるんです！"],
          [ELSIRA, "それなら、落ち着いた手並みで証明してごらんなさい。攻めと守りの釣り合いを。"],
          [ELSIRA, "焦りは崩れを呼ぶもの。積み上げる一手ずつに、心を込めること。"],
          [O, "はい。一手ずつ、ていねいに。お願いします！"],
        ],
        [
          [ELSIRA, "見事だったわ。あなたになら、この珠を託せる。"],
          [O, "ありがとうございます、エルシラさん！"],
          [ELSIRA, "残りの珠は、夜の湖に住むノクト姉妹のもと。まずは姉のドヴェラを訪ねなさい。"],
          [O, "夜の湖……。わかりました、行ってきます！"],
        ],
      ),
      record(
        5,
        cpu("chain", 215, 0.07, 0.58, 0.14, 0.252, 3, 1.35),
        [
          [DOVELA, "静かな湖へようこそ。あなたが、エルシラの言っていた鐘守りね。"],
          [O, "はい、オヴィナです。珠を返してもらいに来ました。"],
          [DOVELA, "空の町から珠が落ちてきた夜、湖は七色に輝いたわ。とてもきれいだった。"],
          [O, "落ちてきた……？　誰かが盗んだんじゃないんですか？"],
          [DOVELA, "ええ。鐘を吊るす鎖が古くなって、珠がこぼれ落ちたの。誰のせいでもないわ。"],
          [O, "そうだったんだ……。みんなを疑って、悪いことしちゃったな。"],
          [DOVELA, "それでも、取り戻したい気持ちは本物ね。なら、わたしの連鎖を越えてみて。"],
          [O, "連鎖なら、ここまでの旅でたくさん練習してきました！"],
          [DOVELA, "水面の波紋のように、ひとつの消去が次を呼ぶ。見せてあげる。"],
          [O, "負けません。勝負です、ドヴェラさん！"],
        ],
        [
          [DOVELA, "ふふ、波紋ごと押し返されたわ。この珠はあなたのものよ。"],
          [O, "ありがとうございます！　妹のゼリスさんはどこに？"],
          [DOVELA, "湖の奥、月の社で最後の珠を守っているわ。あの子の守りは固いわよ。"],
          [O, "月の社ですね。がんばります！"],
        ],
      ),
      record(
        6,
        cpu("guard", 175, 0.04, 0.66, 0.16, 0.238, 3, 1.5),
        [
          [ZERITH, "ここから先は通さない。姉さんに勝ったくらいで、いい気にならないで。"],
          [O, "ゼリスさん、お願いです。町の鐘のために珠が必要なんです。"],
          [ZERITH, "知ってる。でも湖の底で、大きな影が珠を狙っているの。"],
          [O, "大きな影……？"],
          [ZERITH, "深淵の王グロスモウ。珠を集めて、空の町ごと湖に沈めるつもりよ。"],
          [O, "そんな！　だったらなおさら、早く鐘に戻さないと！"],
          [ZERITH, "あなたに守り切れる？　わたしの守りすら崩せないようなら、渡せない。"],
          [O, "崩してみせます。守るための強さ、見せてください！"],
          [ZERITH, "いいわ。どこからでも来なさい。"],
          [O, "いきます！"],
        ],
        [
          [ZERITH, "……崩された。あなた、本当に強くなったのね。"],
          [O, "みんなに鍛えてもらったから、ここまで来られたんです。"],
          [ZERITH, "グロスモウが目を覚ましたわ。珠を持って、湖の底の玉座へ急いで。"],
          [O, "はい。最後の勝負、行ってきます！"],
        ],
      ),
      record(
        7,
        cpu("boss", 115, 0.015, 0.78, 0.2, 0.22, 4, 1.8),
        [
          [O, "あなたがグロスモウ？　町の珠を狙っているって聞いたよ。"],
          [GROSMAW, "グハハ！　よく来たな、小さき鐘守り。珠の最後の一つは、この我が手の中よ。"],
          [O, "それは町の鐘の珠。あなたのものじゃない！"],
          [GROSMAW, "空の町の灯りは、湖の底まで届かぬ。ならば町ごと沈め、わが庭を照らすまでよ。"],
          [O, "灯りがほしいなら、そう言えばいいのに！　沈めるなんて、だめに決まってる！"],
          [GROSMAW, "口で言って何が変わる。力で示せ。それがこの深淵の決まりだ。"],
          [O, "わかった。力で示す。でも、勝ったら話を聞いてもらうからね！"],
          [GROSMAW, "面白い。わが連鎖は一撃ごとに重くなる。耐えられるかな？"],
          [O, "ここまで、たくさんの人に助けてもらった。その全部でぶつかるよ！"],
          [GROSMAW, "ならば来い！　深淵の底で溺れるがいい！"],
          [GROSMAW, "グオオオオ……！"],
          [O, "勝負！"],
        ],
        [
          [GROSMAW, "ぐ……ぬう……。この我が、小さき者に敗れるとは。"],
          [O, "約束だよ。珠は返してもらうね。それから、話も聞かせて。"],
          [GROSMAW, "……湖の底は暗い。昔は、空の鐘の音だけが光のように届いていたのだ。"],
          [O, "鐘が鳴らなくなって、寂しかったんだね。"],
          [GROSMAW, "……ふん。好きに思うがいい。珠は持っていけ。"],
          [O, "鐘が直ったら、いちばん大きな音で鳴らすよ。湖の底まで届くように！"],
          [N, "その夜、空の町ミロヴァンタに鐘の音が戻り、やさしい光が湖の底まで降りそそいだ。"],
          [O, "みんな、ありがとう！　旅で会った全員に、聞こえてるといいな。"],
          [DUO, "オヴィナ！　湖まで、ちゃんと聞こえてるよー！"],
          [O, "ドヴェラさん、ゼリスさん！　また遊びに行くね！"],
        ],
      ),
    ],
  };
})();

// The record of the current stage; any stage number outside 1..7 reads stage 1's.
// Returns the table's own record: callers must not change it.
function getStageConfig() {
  const list = DIALOG_DATA.stages;
  return Number.isInteger(stage) && stage >= 1 && stage <= list.length ? list[stage - 1] : list[0];
}
