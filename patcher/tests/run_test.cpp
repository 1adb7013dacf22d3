// The patch run against fakes: order, boxes (exact bytes), answers, folders and the launch.
#include "run.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "fakes.hpp"

namespace mirovanta::testing {
namespace {

// LOCALAPPDATA is set to this in the tests. It has no trailing backslash, so the paths below add
// their own separator.
const std::string kBase = "C:\\Users\\kana\\AppData\\Local";
const std::string kFirst = kBase + "\\Programs\\Kestrowin\\Mirovanta";
const std::string kSecond = kBase + "\\Kestrowin\\MirovantaGame";
const std::string kBackupFirst = kFirst + "\\_backup_before_gameplay_fix_patch";

// Joins the parts with CR LF between them and none at the end, so an empty part becomes a blank
// line: {"a", "", "b"} gives "a\r\n\r\nb". The flag, rather than a test for empty output, keeps
// the break after an empty first part.
std::string lines(std::initializer_list<const char*> parts) {
    std::string out;
    bool first = true;
    for (const char* p : parts) {
        if (!first) out += "\r\n";
        out += p;
        first = false;
    }
    return out;
}

// A Box is compared whole: caption, text and the Win32 message box flags. 64 is the information
// icon with an OK button alone.
const Box kAlreadyRunning{"ゲームプレイ修正パッチ", "パッチはすでに実行中です。", 64};
// 36 is 32 + 4, the question icon with Yes and No buttons, so the answers that matter here are 6
// (Yes) and 7 (No).
const Box kConfirm{
    "ミロヴァンタ",
    lines({"ゲームプレイ緊急修正パッチを適用しますか？", "", "修正内容：",
           "・3分スコアアタックのカウントダウン", "・PARTNERゲージの時間経過上昇",
           "・与ダメージ / 被ダメージによるPARTNERゲージ上昇", "・CPUのMAIN / PARTNERスキル使用",
           "・CPUがスキルを使わず弱く感じられる問題", "",
           "セーブ・ストーリー進行・キャラクター解放・操作設定には触れません。"}),
    36};
// 16 is the error icon, which the patch error boxes further down carry as well.
const Box kNotFound{
    "ゲームが見つかりません",
    lines({"ゲームのインストール先を確認できませんでした。", "",
           "先にCD版 / Windows版「ミロヴァンタ」をインストールしてから実行してください。"}),
    16};
// The text names the backup folder, so it must change together with the folder name in
// kBackupFirst. The re-run test appends its note to this same text.
const Box kDone{
    "修正完了！",
    lines({"ゲームプレイ修正が完了しました。", "", "今回の原因だった実戦ループのエラーを修正し、",
           "タイマー・PARTNERゲージ・CPUスキルAIを別々の安全な処理へ分離しました。", "",
           "元ファイルはゲームフォルダ内の", "_backup_before_gameplay_fix_patch",
           "へ保存しています。"}),
    64};
const Box kLaunch{"ゲームを起動", "このままゲームを起動しますか？", 36};
const Box kCheck{"確認ポイント",
                 lines({"確認してほしいところ：", "", "① 3分モードが 3:00 → 2:59… と減る",
                        "② PARTNERゲージが時間だけでも少しずつ増える",
                        "③ 攻撃を送る / 受けるとゲージがさらに増える",
                        "④ VS CPU / STORYで敵がMAIN・PARTNERスキルを使う", "",
                        "もし画面だけ古い場合は、一度だけ Ctrl+F5 を押してください。"}),
                 64};

// Makes a complete game folder. The old contents differ from the payload, so a test can tell a
// replaced file from an untouched one by its bytes alone.
void addGame(World& w, const std::string& dir) {
    w.fs.addFile(dir + "\\Mirovanta.exe", "MZ");
    w.fs.addFile(dir + "\\index.html", "old page");
    w.fs.addFile(dir + "\\upgrade.js", "old upgrade");
}

// Gives each test a fresh World whose base folder is kBase. Tests that loop over cases build a
// World of their own per case instead, because the recorded boxes, queries and starts would
// otherwise carry over from one case to the next.
struct RunTest : ::testing::Test {
    World w;
    RunTest() { w.env.vars["LOCALAPPDATA"] = kBase; }
    void run() { runPatch(w.ports()); }
};

TEST_F(RunTest, FullRunInOrderWithExactBoxes) {
    addGame(w, kFirst);
    // One answer per box, in the order shown: Yes to the confirmation, OK to the done box, Yes to
    // the launch offer, OK to the check points.
    w.boxes.answers = {6, 1, 6, 1};
    run();

    // The name is what makes two copies exclude each other, so a changed name would let a new copy
    // run beside an old one.
    EXPECT_EQ(w.guard.names, std::vector<std::string>{"Kestrowin_Mirovanta_GAMEPLAY_FIX_PATCH"});
    // The folders are looked at only after the game has been ended and the pause is over.
    EXPECT_EQ(w.journal,
              (std::vector<std::string>{
                  "mutex", "box ミロヴァンタ", "hidden taskkill.exe", "pause 700",
                  "exists " + kFirst + "\\Mirovanta.exe", "exists " + kFirst + "\\index.html",
                  "mkdir " + kBackupFirst, "exists " + kSecond + "\\Mirovanta.exe",
                  "box 修正完了！", "box ゲームを起動", "exists " + kFirst + "\\Mirovanta.exe",
                  "start", "box 確認ポイント"}));
    EXPECT_EQ(w.boxes.shown, (std::vector<Box>{kConfirm, kDone, kLaunch, kCheck}));
    ASSERT_EQ(w.programs.hiddenRuns.size(), 1u);
    // The image name must match the game's executable, and /F ends it without asking. A game left
    // running could still hold the files about to be replaced.
    EXPECT_EQ(w.programs.hiddenRuns[0],
              (std::vector<std::string>{"taskkill.exe", "/IM", "Mirovanta.exe", "/F"}));
    // A taskkill that hangs holds the run up for 15 s at most.
    EXPECT_EQ(w.programs.hiddenWaitLimits, std::vector<unsigned>{15000});
    // Each entry pairs the program's full path with the folder it is started in.
    EXPECT_EQ(
        w.programs.started,
        (std::vector<std::pair<std::string, std::string>>{{kFirst + "\\Mirovanta.exe", kFirst}}));
    EXPECT_EQ(w.fs.fileData(kFirst + "\\index.html"), w.payload("index.html"));
    EXPECT_EQ(w.fs.fileData(kFirst + "\\upgrade.js"), w.payload("upgrade.js"));
}

// 183: the mutex exists; 5: it exists but this copy may not open it (an elevated copy holds it).
TEST_F(RunTest, SecondCopyShowsAlreadyRunningAndTouchesNothing) {
    // Both codes must lead to the same single box and an untouched disk, so each gets its own
    // World with a patchable game in it.
    for (unsigned long code : {183ul, 5ul}) {
        World x;
        x.env.vars["LOCALAPPDATA"] = kBase;
        addGame(x, kFirst);
        const auto before = x.fs.snapshot();
        x.guard.lastError = code;
        // Yes is ready for further boxes too, so a run that wrongly went on past the mutex would
        // not be halted by a refusal, and the checks below would catch it.
        x.boxes.answers = {6, 6, 6, 6};
        runPatch(x.ports());
        EXPECT_EQ(x.boxes.shown, std::vector<Box>{kAlreadyRunning}) << "code " << code;
        EXPECT_TRUE(x.programs.hiddenRuns.empty()) << "code " << code;
        EXPECT_TRUE(x.pause.pauses.empty()) << "code " << code;
        // Queries holds the paths asked about, so even a harmless look at the game folders fails
        // the test.
        EXPECT_TRUE(x.fs.queries.empty()) << "code " << code;
        EXPECT_EQ(x.fs.snapshot(), before) << "code " << code;
    }
}

TEST_F(RunTest, OtherMutexErrorsLetTheRunContinue) {
    // 0 is success; the others are ordinary Win32 errors, such as 87 for an invalid parameter.
    // Failing to get the mutex for such a reason must not keep the user from patching.
    for (unsigned long code : {0ul, 2ul, 6ul, 87ul, 1450ul}) {
        World fresh;
        fresh.guard.lastError = code;
        // No ends the run at the confirmation, so seeing that box is proof enough that the mutex
        // result was let through. No base folder is needed for this.
        fresh.boxes.answers = {7};
        runPatch(fresh.ports());
        EXPECT_EQ(fresh.boxes.shown, std::vector<Box>{kConfirm}) << "code " << code;
    }
}

TEST_F(RunTest, AnythingButYesAtTheConfirmationEndsBeforeTouchingAnything) {
    // 7 is No, 0 a box that could not be shown, 1 OK and 2 Cancel. Only 6 may go on, so a failed
    // box never counts as consent.
    for (int answer : {7, 0, 1, 2}) {
        World fresh;
        fresh.env.vars["LOCALAPPDATA"] = kBase;
        addGame(fresh, kFirst);
        const auto before = fresh.fs.snapshot();
        fresh.boxes.answers = {answer};
        runPatch(fresh.ports());
        EXPECT_EQ(fresh.boxes.shown, std::vector<Box>{kConfirm}) << "answer " << answer;
        EXPECT_TRUE(fresh.programs.hiddenRuns.empty()) << "answer " << answer;
        EXPECT_TRUE(fresh.pause.pauses.empty()) << "answer " << answer;
        EXPECT_TRUE(fresh.fs.queries.empty()) << "answer " << answer;
        EXPECT_EQ(fresh.fs.snapshot(), before) << "answer " << answer;
    }
}

// Neither candidate counts as a game folder: the first is empty and the second has the page but no
// executable.
TEST_F(RunTest, NoGameFolderShowsNotFoundAndCreatesNothing) {
    w.fs.addDir(kFirst);  // an empty folder is no game folder
    w.fs.addFile(kSecond + "\\index.html", "page without the game");
    const auto before = w.fs.snapshot();
    w.boxes.answers = {6};
    run();
    EXPECT_EQ(w.boxes.shown, (std::vector<Box>{kConfirm, kNotFound}));
    EXPECT_EQ(w.programs.hiddenRuns.size(), 1u);  // the game was still ended
    EXPECT_EQ(w.fs.snapshot(), before);
    // The log records folder creation, so it shows an attempt that the comparison of snapshots
    // alone could miss if it were undone.
    EXPECT_TRUE(w.fs.log.empty());
}

TEST_F(RunTest, IsGameDirAsksForTheExecutableFirst) {
    w.boxes.answers = {6};
    run();
    // Neither folder has Mirovanta.exe, so index.html is never asked about.
    EXPECT_EQ(w.fs.queries,
              (std::vector<std::string>{kFirst + "\\Mirovanta.exe", kSecond + "\\Mirovanta.exe"}));
}

TEST_F(RunTest, BothFoldersArePatchedFirstOneFirstAndDoneShownOnce) {
    addGame(w, kFirst);
    addGame(w, kSecond);
    // The 7 refuses the launch, yet the check points box still follows and needs its own answer.
    w.boxes.answers = {6, 1, 7, 1};
    run();
    EXPECT_EQ(w.boxes.shown, (std::vector<Box>{kConfirm, kDone, kLaunch, kCheck}));
    for (const std::string& dir : {kFirst, kSecond}) {
        EXPECT_EQ(w.fs.fileData(dir + "\\index.html"), w.payload("index.html")) << dir;
        // Only the presence of this marker is checked here, not its text.
        EXPECT_TRUE(w.fs.fileData(dir + "\\PATCH_GAMEPLAY_FIX_APPLIED.txt")) << dir;
    }
    const auto firstMkdir = std::find(w.fs.log.begin(), w.fs.log.end(),
                                      "mkdir " + kFirst + "\\_backup_before_gameplay_fix_patch");
    const auto secondMkdir = std::find(w.fs.log.begin(), w.fs.log.end(),
                                       "mkdir " + kSecond + "\\_backup_before_gameplay_fix_patch");
    // Both entries must exist before their order means anything: a missing second entry would be
    // the end iterator, and the comparison below would pass without it.
    ASSERT_NE(firstMkdir, w.fs.log.end());
    ASSERT_NE(secondMkdir, w.fs.log.end());
    EXPECT_LT(firstMkdir, secondMkdir);
    EXPECT_TRUE(w.programs.started.empty());  // answered No at the launch offer
}

// The launch offer always looks in the first candidate folder.
TEST_F(RunTest, LaunchOfferStartsOnlyTheFirstFoldersGame) {
    // The first folder's contents and the launch answer vary, while the second folder always holds
    // a full game, so the run reaches the done box in each case.
    struct Case {
        const char* name;
        bool firstHasExe;
        bool firstHasPage;
        int answer;
        bool expectStart;
    };
    // Patching needs the executable and the page, but launching needs the executable alone. A
    // first folder with only Mirovanta.exe is therefore left unpatched and still started on Yes,
    // while a game found only in the second folder is patched and not started.
    const Case cases[] = {
        {"second only, Yes", false, false, 6, false},
        {"first has only the exe, Yes", true, false, 6, true},
        {"first has only the exe, No", true, false, 7, false},
        {"first has only the exe, box failed", true, false, 0, false},
    };
    for (const Case& c : cases) {
        World x;
        x.env.vars["LOCALAPPDATA"] = kBase;
        addGame(x, kSecond);
        if (c.firstHasExe) x.fs.addFile(kFirst + "\\Mirovanta.exe", "MZ");
        if (c.firstHasPage) x.fs.addFile(kFirst + "\\index.html", "page");
        x.boxes.answers = {6, 1, c.answer, 1};
        runPatch(x.ports());
        EXPECT_EQ(x.boxes.shown, (std::vector<Box>{kConfirm, kDone, kLaunch, kCheck})) << c.name;
        EXPECT_EQ(x.fs.fileData(kSecond + "\\index.html"), x.payload("index.html")) << c.name;
        EXPECT_FALSE(x.fs.fileData(kFirst + "\\PATCH_GAMEPLAY_FIX_APPLIED.txt")) << c.name;
        if (c.expectStart) {
            EXPECT_EQ(x.programs.started, (std::vector<std::pair<std::string, std::string>>{
                                              {kFirst + "\\Mirovanta.exe", kFirst}}))
                << c.name;
        } else {
            EXPECT_TRUE(x.programs.started.empty()) << c.name;
        }
    }
}

TEST_F(RunTest, PatchErrorInTheFirstFolderEndsTheRunBeforeTheSecond) {
    addGame(w, kFirst);
    addGame(w, kSecond);
    // A read-only file can still be copied to the backup, so the run fails later, at the
    // replacement, and the message speaks of the update.
    w.fs.files[kFirst + "\\upgrade.js"].readOnly = true;
    w.boxes.answers = {6};
    run();
    EXPECT_EQ(
        w.boxes.shown,
        (std::vector<Box>{kConfirm, {"パッチ エラー", "更新に失敗しました: upgrade.js", 16}}));
    EXPECT_EQ(w.fs.fileData(kSecond + "\\upgrade.js"), "old upgrade");
    // No backup folder in the second game shows that the run stopped before reaching it, not
    // merely that its files were spared.
    EXPECT_FALSE(w.fs.dirs.count(kSecond + "\\_backup_before_gameplay_fix_patch"));
}

TEST_F(RunTest, PatchErrorInTheSecondFolderHidesDoneButKeepsTheFirstPatched) {
    addGame(w, kFirst);
    addGame(w, kSecond);
    // A locked file cannot be read, so here the backup step fails, unlike the read-only file in
    // the test above, and the message says so.
    w.fs.files[kSecond + "\\index.html"].locked = true;
    w.boxes.answers = {6};
    run();
    EXPECT_EQ(w.boxes.shown,
              (std::vector<Box>{kConfirm,
                                {"パッチ エラー", "バックアップに失敗しました: index.html", 16}}));
    // A failure in the second folder does not roll back the first one.
    EXPECT_EQ(w.fs.fileData(kFirst + "\\index.html"), w.payload("index.html"));
    // The held page has no copy, so nothing in the second folder is replaced.
    EXPECT_EQ(w.fs.fileData(kSecond + "\\upgrade.js"), "old upgrade");
    EXPECT_EQ(w.fs.fileData(kSecond + "\\index.html"), "old page");
    EXPECT_TRUE(w.programs.started.empty());
}

TEST_F(RunTest, BaseFolderComesFromTheShellWhenLocalAppDataIsEmpty) {
    const std::string shellBase = "D:\\Profiles\\kana\\Local";
    // For the variable, nullopt means unset and an empty string means set to nothing; both must
    // fall back to the shell. For the known folder, nullopt stands for a failed call.
    struct Case {
        const char* name;
        std::optional<std::string> variable;
        std::optional<std::string> knownFolder;
        std::string expectedFirst;  // empty: no candidate at all
    };
    const Case cases[] = {
        {"variable set", kBase, shellBase, kFirst},
        {"variable unset", std::nullopt, shellBase, shellBase + "\\Programs\\Kestrowin\\Mirovanta"},
        {"variable empty", std::string{}, shellBase,
         shellBase + "\\Programs\\Kestrowin\\Mirovanta"},
        {"variable empty, shell fails", std::string{}, std::nullopt, ""},
        {"variable unset, shell gives empty", std::nullopt, std::string{}, ""},
    };
    for (const Case& c : cases) {
        World x;
        if (c.variable) x.env.vars["LOCALAPPDATA"] = *c.variable;
        x.env.knownFolder = c.knownFolder;
        // A game beside the current folder must never be found.
        addGame(x, "Programs\\Kestrowin\\Mirovanta");
        x.boxes.answers = {6, 1, 6, 1};
        runPatch(x.ports());
        if (c.expectedFirst.empty()) {
            EXPECT_EQ(x.boxes.shown, (std::vector<Box>{kConfirm, kNotFound})) << c.name;
            EXPECT_TRUE(x.fs.queries.empty()) << c.name;
            EXPECT_TRUE(x.fs.log.empty()) << c.name;
        } else {
            // The first path asked about is enough to tell which base was used, since no game is
            // placed there.
            EXPECT_EQ(x.fs.queries.front(), c.expectedFirst + "\\Mirovanta.exe") << c.name;
        }
        EXPECT_EQ(x.fs.fileData("Programs\\Kestrowin\\Mirovanta\\upgrade.js"), "old upgrade")
            << c.name;
        EXPECT_TRUE(x.programs.started.empty()) << c.name;
        // A value that is set is used as it stands; the shell is asked only without one.
        EXPECT_EQ(x.env.knownFolderAsked, c.variable && !c.variable->empty() ? 0 : 1) << c.name;
    }
}

// A re-run writes no copy of a file that already holds the fixed bytes. When the backup folder
// lost its copies since the first run, the done box still says the originals are there, and
// then names the files whose originals it does not hold.
TEST_F(RunTest, DoneNamesTheFilesWhoseOriginalsTheBackupFolderDoesNotHold) {
    // Starts with a blank line after the done text. Each path then follows on its own line with a
    // CR LF before it, so the box text has no trailing break.
    const std::string note =
        "\r\n\r\n※ 次のファイルはすでに修正済みだったため、元ファイルはバックアップにありません:";
    const std::string secondBackup = kSecond + "\\_backup_before_gameplay_fix_patch";
    struct Case {
        const char* name;
        std::function<void(World&)> beforeSecondRun;
        std::string text;
    };
    // The expected lists fix the order: first folder before second, and upgrade.js before
    // index.html within a folder.
    const Case cases[] = {
        {"backups kept", [](World&) {}, kDone.text},
        {"first folder's backups deleted",
         [](World& x) {
             x.fs.files.erase(kBackupFirst + "\\upgrade.js");
             x.fs.files.erase(kBackupFirst + "\\index.html");
             x.fs.dirs.erase(kBackupFirst);
         },
         kDone.text + note + "\r\n" + kFirst + "\\upgrade.js\r\n" + kFirst + "\\index.html"},
        {"one copy deleted in each folder",
         [&](World& x) {
             x.fs.files.erase(kBackupFirst + "\\index.html");
             x.fs.files.erase(secondBackup + "\\upgrade.js");
         },
         kDone.text + note + "\r\n" + kFirst + "\\index.html\r\n" + kSecond + "\\upgrade.js"},
        // A game update since: its new page is copied, and only upgrade.js has no original.
        {"backups deleted, then the game updated its page",
         [](World& x) {
             x.fs.files.erase(kBackupFirst + "\\upgrade.js");
             x.fs.files.erase(kBackupFirst + "\\index.html");
             // These bytes differ from the payload, so the second run treats the page as an
             // original, copies it and leaves it out of the note.
             x.fs.files[kFirst + "\\index.html"].data = "page of game 1.1";
         },
         kDone.text + note + "\r\n" + kFirst + "\\upgrade.js"},
    };
    for (const Case& c : cases) {
        World x;
        x.env.vars["LOCALAPPDATA"] = kBase;
        addGame(x, kFirst);
        addGame(x, kSecond);
        x.boxes.answers = {6, 1, 7, 1};
        runPatch(x.ports());
        // The first run has just copied the originals, so its done box must carry no note. Without
        // that state the second run would prove nothing, hence the assert.
        ASSERT_EQ(x.boxes.shown.at(1), kDone) << c.name;
        c.beforeSecondRun(x);
        // Drops the first run's boxes so that the comparison sees the second run alone.
        x.boxes.shown.clear();
        runPatch(x.ports());
        EXPECT_EQ(x.boxes.shown,
                  (std::vector<Box>{kConfirm, {kDone.caption, c.text, 64}, kLaunch, kCheck}))
            << c.name;
    }
}

// A trailing backslash on the base must not be doubled in the result. An empty base gives no
// candidates, because joining onto it would make paths relative to the current folder.
TEST(CandidateFolders, JoinTheFixedElementsUnderTheBase) {
    EXPECT_EQ(candidateFolders("C:\\Users\\kana\\AppData\\Local\\"),
              (std::vector<std::string>{kFirst, kSecond}));
    EXPECT_TRUE(candidateFolders("").empty());
}

}  // namespace
}  // namespace mirovanta::testing
