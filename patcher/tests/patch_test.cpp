// One folder's patch against a fake file system: results, every failure, torn-file safety and
// the backups of the originals.
#include "patch.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "fakes.hpp"

namespace mirovanta::testing {
namespace {

// Runs patchDir, markerText and isGameDir against fakes and compares the resulting files, the log
// of operations and the returned text. A test arranges a World, breaks something in it if a
// failure is wanted, patches one folder, then looks at the install, the backups and the marker.
// The order under test is backup folder, upgrade.js backed up and replaced, index.html likewise,
// marker last. Loops over a table build a new World for each row, so no row sees another's files
// or faults.
const std::string kDir = "C:\\Games\\Mirovanta";
const std::string kBackup = kDir + "\\_backup_before_gameplay_fix_patch";
const std::string kUpgrade = kDir + "\\upgrade.js";
const std::string kPage = kDir + "\\index.html";
// Written after both files are in place and checked, so its absence after a run means that the run
// stopped early or that writing the marker itself failed.
const std::string kMarker = kDir + "\\PATCH_GAMEPLAY_FIX_APPLIED.txt";

// The old contents differ from the payloads, so a test can tell by the bytes which files were
// replaced.
struct PatchTest : ::testing::Test {
    World w;
    PatchTest() {
        w.fs.addFile(kDir + "\\Mirovanta.exe", "MZ");
        w.fs.addFile(kPage, "original page\n");
        w.fs.addFile(kUpgrade, "original upgrade\r\n");
    }
    Status patch() { return patchDir(w.ports(), kDir); }
    bool anyTempLeft() const {
        for (const auto& [path, file] : w.fs.files)
            if (path.ends_with(".tmp")) return true;
        return false;
    }
};

TEST_F(PatchTest, BacksUpReplacesAndMarks) {
    ASSERT_TRUE(patch().isOk());
    EXPECT_EQ(w.fs.fileData(kBackup + "\\upgrade.js"), "original upgrade\r\n");
    EXPECT_EQ(w.fs.fileData(kBackup + "\\index.html"), "original page\n");
    // Byte for byte: the BOM and the mixed line ends of the payload survive.
    EXPECT_EQ(w.fs.fileData(kUpgrade), "\xEF\xBB\xBF// new upgrade\r\n");
    EXPECT_EQ(w.fs.fileData(kPage), "<!doctype html>\r\nnew page\n");
    EXPECT_EQ(w.fs.fileData(kMarker),
              "ミロヴァンタ ゲームプレイ緊急修正パッチ\r\n"
              "適用日時: 2026-12-16T18:04:05+09:00\r\n"
              "修正: 3分タイマー / PARTNERゲージ / CPUスキルAI\r\n");
    EXPECT_FALSE(anyTempLeft());
}

// Each file goes through a temporary file beside it and one move; upgrade.js is handled whole
// before index.html is begun.
TEST_F(PatchTest, WritesGoThroughATemporaryFileAndOneMove) {
    ASSERT_TRUE(patch().isOk());
    auto viaTemp = [](const std::string& target) {
        return std::vector<std::string>{"write " + target + ".gameplay_fix.tmp",
                                        "move " + target + ".gameplay_fix.tmp -> " + target};
    };
    std::vector<std::string> expected{"mkdir " + kBackup};
    for (const std::string& t :
         {kBackup + "\\upgrade.js", kUpgrade, kBackup + "\\index.html", kPage, kMarker}) {
        auto steps = viaTemp(t);
        expected.insert(expected.end(), steps.begin(), steps.end());
    }
    // Comparing the whole log pins order and number alike: one mkdir plus two entries for each of
    // five targets makes eleven, and an extra or swapped step fails.
    EXPECT_EQ(w.fs.log, expected);
}

TEST_F(PatchTest, MissingUpgradeScriptGetsNoBackupButThePayload) {
    w.fs.files.erase(kUpgrade);
    ASSERT_TRUE(patch().isOk());
    // An absent file gives an empty optional, so this checks that no backup exists, not that one
    // is empty.
    EXPECT_FALSE(w.fs.fileData(kBackup + "\\upgrade.js"));
    EXPECT_EQ(w.fs.fileData(kUpgrade), w.payload("upgrade.js"));
    EXPECT_EQ(w.fs.fileData(kBackup + "\\index.html"), "original page\n");
}

// Only a file that is not there goes without a backup. One that is there but cannot be read
// stops the patch before either file is replaced, whichever of the two it is.
TEST_F(PatchTest, AnOriginalThatCannotBeReadStopsThePatchBeforeAnythingIsReplaced) {
    struct Case {
        const char* name;
        std::function<void(World&)> arrange;
        const char* file;
    };
    // upgrade.js is normally replaced before the backup of index.html is written, so the
    // index.html rows pass only if both originals are read before the first replacement.
    const Case cases[] = {
        {"upgrade.js held open without sharing",
         [](World& x) { x.fs.files[kUpgrade].locked = true; }, "upgrade.js"},
        {"index.html denied", [](World& x) { x.fs.failReadOnce.insert(kPage); }, "index.html"},
        {"index.html is a folder",
         [](World& x) {
             x.fs.files.erase(kPage);
             x.fs.addDir(kPage);
         },
         "index.html"},
        {"upgrade.js missing, index.html held",
         [](World& x) {
             // The missing script alone would be accepted, so the error must name the held page.
             x.fs.files.erase(kUpgrade);
             x.fs.files[kPage].locked = true;
         },
         "index.html"},
    };
    for (const Case& c : cases) {
        World x;
        x.fs.addFile(kDir + "\\Mirovanta.exe", "MZ");
        x.fs.addFile(kPage, "original page\n");
        x.fs.addFile(kUpgrade, "original upgrade\r\n");
        c.arrange(x);
        std::vector<std::string> before = x.fs.snapshot();
        // The new backup folder is the only permitted difference, so it joins the expected list,
        // and both lists are sorted before they are compared.
        before.push_back(kBackup);
        std::sort(before.begin(), before.end());
        const Status s = patchDir(x.ports(), kDir);
        EXPECT_FALSE(s.isOk()) << c.name;
        EXPECT_EQ(s.text(), std::string("バックアップに失敗しました: ") + c.file) << c.name;
        // The backup folder is made first; nothing else is written, moved or removed.
        EXPECT_EQ(x.fs.log, std::vector<std::string>{"mkdir " + kBackup}) << c.name;
        std::vector<std::string> after = x.fs.snapshot();
        std::sort(after.begin(), after.end());
        EXPECT_EQ(after, before) << c.name;
    }
}

TEST_F(PatchTest, ExistingBackupFolderIsReusedAndItsCopiesOverwritten) {
    w.fs.addFile(kBackup + "\\index.html", "older backup");
    w.fs.addFile(kBackup + "\\notes.txt", "kept");
    ASSERT_TRUE(patch().isOk());
    // The installed page is still an original, so its copy replaces the older backup, while a file
    // the patch does not handle is left alone.
    EXPECT_EQ(w.fs.fileData(kBackup + "\\index.html"), "original page\n");
    EXPECT_EQ(w.fs.fileData(kBackup + "\\notes.txt"), "kept");
}

TEST_F(PatchTest, BackupFolderThatIsAFileFailsAndChangesNothing) {
    w.fs.addFile(kBackup, "not a folder");
    const auto before = w.fs.snapshot();
    const Status s = patch();
    ASSERT_FALSE(s.isOk());
    EXPECT_EQ(s.text(), "フォルダを作成できませんでした: " + kBackup + "\r\na file is in the way");
    EXPECT_EQ(w.fs.snapshot(), before);
}

struct FailureRow {
    const char* name;
    std::function<void(World&)> arrange;
    std::string error;  // empty: the patch still succeeds
    // Expected install bytes afterwards: "old", "new" (the payload's), "missing", or "corrupt"
    // (neither the old bytes nor the new).
    const char* upgradeAfter;
    const char* pageAfter;
    bool marker;
};

const std::string kOldUpgrade = "original upgrade\r\n";
const std::string kOldPage = "original page\n";
const std::string kNotPutBack = "\r\n元に戻せませんでした: ";
const std::string kBackupKept =
    "（_backup_before_gameplay_fix_patch フォルダはそのまま残しています）";

// A failure leaves the folder as it was before the run: a file replaced before it is put back
// (its copy stays in the backup folder). Only when that fails too is a file left changed, and
// the error says which.
TEST_F(PatchTest, EveryFailureReturnsItsTextAndPutsTheFolderBack) {
    const std::string readBack = "ファイルを読み込めませんでした: " + kPage + "\r\nread refused";
    const FailureRow rows[] = {
        {"creating the backup folder", [](World& x) { x.fs.failCreateDirs.insert(kBackup); },
         "フォルダを作成できませんでした: " + kBackup + "\r\nmkdir refused", "old", "old", false},
        {"writing the upgrade.js backup",
         [](World& x) { x.fs.failWriteNew.insert(kBackup + "\\upgrade.js.gameplay_fix.tmp"); },
         "バックアップに失敗しました: upgrade.js", "old", "old", false},
        {"moving the index.html backup into place",
         [](World& x) { x.fs.failReplace.insert(kBackup + "\\index.html"); },
         "バックアップに失敗しました: index.html", "old", "old", false},
        {"the bundle lacks index.html",
         [](World& x) {
             x.entries.erase(x.entries.begin());
             x.bundle = Bundle{x.entries};
         },
         "パッチに含まれるファイルが見つかりません: payload/index.html", "old", "old", false},
        {"writing the temporary upgrade.js",
         [](World& x) { x.fs.failWriteNew.insert(kUpgrade + ".gameplay_fix.tmp"); },
         "更新に失敗しました: upgrade.js", "old", "old", false},
        {"moving upgrade.js into place", [](World& x) { x.fs.failReplace.insert(kUpgrade); },
         "更新に失敗しました: upgrade.js", "old", "old", false},
        {"read-only upgrade.js", [](World& x) { x.fs.files[kUpgrade].readOnly = true; },
         "更新に失敗しました: upgrade.js", "old", "old", false},
        {"index.html held open without sharing",
         [](World& x) {
             x.fs.files[kPage].locked = true;  // unreadable, so there is no copy to keep
         },
         "バックアップに失敗しました: index.html", "old", "old", false},
        {"moving index.html into place", [](World& x) { x.fs.failReplace.insert(kPage); },
         "更新に失敗しました: index.html", "old", "old", false},
        {"index.html written wrong once",
         [](World& x) { x.fs.corruptWritesOnce.insert(kPage + ".gameplay_fix.tmp"); },
         "更新後の確認に失敗しました: index.html", "old", "old", false},
        {"upgrade.js was missing, index.html cannot be moved",
         [](World& x) {
             x.fs.files.erase(kUpgrade);
             x.fs.failReplace.insert(kPage);
         },
         "更新に失敗しました: index.html", "missing", "old", false},
        {"writing the marker",
         [](World& x) { x.fs.failWriteNew.insert(kMarker + ".gameplay_fix.tmp"); }, "", "new",
         "new", false},
        // The rollback fails as well.
        {"upgrade.js cannot be moved back",
         [](World& x) {
             x.fs.failReplace.insert(kPage);
             x.fs.movesBeforeFailure[kUpgrade] = 1;
         },
         "更新に失敗しました: index.html" + kNotPutBack + "upgrade.js" + kBackupKept, "new", "old",
         false},
        {"index.html cannot be read back at all",
         [](World& x) { x.fs.readsBeforeFailure[kPage] = 1; },
         readBack + kNotPutBack + "index.html" + kBackupKept, "old", "old", false},
        {"index.html written wrong every time",
         [](World& x) { x.fs.corruptWrites.insert(kPage + ".gameplay_fix.tmp"); },
         "更新後の確認に失敗しました: index.html" + kNotPutBack + "index.html" + kBackupKept, "old",
         "corrupt", false},
        {"both cannot be put back",
         [](World& x) {
             x.fs.corruptWrites.insert(kPage + ".gameplay_fix.tmp");
             x.fs.movesBeforeFailure[kUpgrade] = 1;
         },
         "更新後の確認に失敗しました: index.html" + kNotPutBack + "index.html / upgrade.js" +
             kBackupKept,
         "new", "corrupt", false},
        {"upgrade.js was missing and cannot be removed",
         [](World& x) {
             x.fs.files.erase(kUpgrade);
             x.fs.failReplace.insert(kPage);
             x.fs.failRemove.insert(kUpgrade);
         },
         "更新に失敗しました: index.html" + kNotPutBack + "upgrade.js" + kBackupKept, "new", "old",
         false},
    };
    for (const FailureRow& row : rows) {
        World x;
        x.fs.addFile(kDir + "\\Mirovanta.exe", "MZ");
        x.fs.addFile(kPage, kOldPage);
        x.fs.addFile(kUpgrade, kOldUpgrade);
        row.arrange(x);
        const bool hadUpgrade = x.fs.fileData(kUpgrade).has_value();
        const Status s = patchDir(x.ports(), kDir);
        if (row.error.empty()) {
            EXPECT_TRUE(s.isOk()) << row.name << ": " << s.text();
        } else {
            EXPECT_FALSE(s.isOk()) << row.name;
            EXPECT_EQ(s.text(), row.error) << row.name;
        }
        const struct {
            std::string path, old, name;
            std::string_view after;
        } files[] = {{kUpgrade, kOldUpgrade, "upgrade.js", row.upgradeAfter},
                     {kPage, kOldPage, "index.html", row.pageAfter}};
        for (const auto& f : files) {
            const std::optional<std::string> now = x.fs.fileData(f.path);
            if (f.after == "missing") {
                EXPECT_FALSE(now) << row.name << ": " << f.name;
            } else if (f.after == "corrupt") {
                EXPECT_TRUE(now && *now != f.old && *now != x.payload(f.name))
                    << row.name << ": " << f.name;
            } else {
                EXPECT_EQ(now, f.after == "old" ? f.old : x.payload(f.name))
                    << row.name << ": " << f.name;
            }
        }
        EXPECT_EQ(x.fs.fileData(kMarker).has_value(), row.marker) << row.name;
        for (const auto& [path, file] : x.fs.files)
            EXPECT_FALSE(path.ends_with(".tmp")) << row.name << ": " << path;
        // A copy once made stays, and an original that was replaced at any moment has one.
        const std::string upgradeMove = "move " + kUpgrade + ".gameplay_fix.tmp -> " + kUpgrade;
        if (hadUpgrade && std::count(x.fs.log.begin(), x.fs.log.end(), upgradeMove)) {
            EXPECT_EQ(x.fs.fileData(kBackup + "\\upgrade.js"), kOldUpgrade) << row.name;
        }
        for (const auto& f : files) {
            const auto copy = x.fs.fileData(kBackup + "\\" + f.name);
            if (copy) {
                EXPECT_EQ(*copy, f.old) << row.name << ": " << f.name;
            }
        }
    }
}

// The copy that puts a file back goes through the same temporary file and one move, and is
// read back.
TEST_F(PatchTest, APutBackGoesThroughATemporaryFileAndIsReadBack) {
    w.fs.failReplace.insert(kPage);
    ASSERT_FALSE(patch().isOk());
    const std::vector<std::string> tail(w.fs.log.end() - 2, w.fs.log.end());
    EXPECT_EQ(tail,
              (std::vector<std::string>{"write " + kUpgrade + ".gameplay_fix.tmp",
                                        "move " + kUpgrade + ".gameplay_fix.tmp -> " + kUpgrade}));
    EXPECT_EQ(w.fs.fileData(kUpgrade), kOldUpgrade);
    // Read back: a put-back that cannot be read back is reported (the original and the check
    // after the replacement are the two reads before it).
    World x;
    x.fs.addFile(kDir + "\\Mirovanta.exe", "MZ");
    x.fs.addFile(kPage, kOldPage);
    x.fs.addFile(kUpgrade, kOldUpgrade);
    x.fs.failReplace.insert(kPage);
    x.fs.readsBeforeFailure[kUpgrade] = 2;
    const Status s = patchDir(x.ports(), kDir);
    EXPECT_EQ(s.text(),
              "更新に失敗しました: index.html" + kNotPutBack + "upgrade.js" + kBackupKept);
}

// A re-run over a patched folder whose index.html then fails: upgrade.js already held the
// payload's bytes and passed its check, so there is nothing to put back and nothing to report.
TEST_F(PatchTest, AReRunPutsBackNothingThatWasAlreadyThePayload) {
    ASSERT_TRUE(patch().isOk());
    w.fs.files[kPage].data = "page of game 1.1";
    w.fs.failReplace.insert(kPage);
    w.fs.movesBeforeFailure[kUpgrade] = 1;  // a put-back would fail and be reported
    const Status s = patch();
    EXPECT_EQ(s.text(), "更新に失敗しました: index.html");
    EXPECT_EQ(w.fs.fileData(kUpgrade), w.payload("upgrade.js"));
    EXPECT_EQ(w.fs.fileData(kBackup + "\\upgrade.js"), kOldUpgrade);
}

// Running again over patched files must not copy the payload over the saved originals. A file is
// backed up anew once its bytes are no longer the patch's own.
TEST_F(PatchTest, ReRunsKeepTheBackupsOfTheOriginals) {
    ASSERT_TRUE(patch().isOk());
    // The last number is the UTC offset in minutes; zero is written as Z and not as +00:00.
    w.clock.time = {2027, 1, 2, 3, 4, 5, 0};
    ASSERT_TRUE(patch().isOk());
    EXPECT_EQ(w.fs.fileData(kBackup + "\\upgrade.js"), "original upgrade\r\n");
    EXPECT_EQ(w.fs.fileData(kBackup + "\\index.html"), "original page\n");
    EXPECT_NE(w.fs.fileData(kMarker)->find("適用日時: 2027-01-02T03:04:05Z\r\n"),
              std::string::npos);
    // The second run still wrote and checked both files.
    EXPECT_EQ(std::count(w.fs.log.begin(), w.fs.log.end(),
                         "move " + kUpgrade + ".gameplay_fix.tmp -> " + kUpgrade),
              2);

    // A game update brings new files; the next run backs those up.
    w.fs.files[kPage].data = "page of game 1.1";
    ASSERT_TRUE(patch().isOk());
    // The page changed, so its copy is replaced; upgrade.js still held the payload, so the copy
    // from the first run stays.
    EXPECT_EQ(w.fs.fileData(kBackup + "\\index.html"), "page of game 1.1");
    EXPECT_EQ(w.fs.fileData(kBackup + "\\upgrade.js"), "original upgrade\r\n");
}

TEST(MarkerText, HasThreeLinesEachEndingInCrLf) {
    // An offset of -300 minutes becomes -05:00. The clock fields are not shifted by it, only
    // padded to two digits, so hour 3 becomes 03.
    EXPECT_EQ(markerText({2026, 1, 2, 3, 4, 5, -300}),
              "ミロヴァンタ ゲームプレイ緊急修正パッチ\r\n適用日時: 2026-01-02T03:04:05-05:00\r\n"
              "修正: 3分タイマー / PARTNERゲージ / CPUスキルAI\r\n");
}

TEST(IsGameDir, NeedsTheExecutableAndThePage) {
    FakeFileSystem fs;
    fs.addFile("C:\\a\\index.html", "");
    fs.addFile("C:\\b\\Mirovanta.exe", "");
    fs.addFile("C:\\c\\Mirovanta.exe", "");
    fs.addDir("C:\\c\\index.html");  // the kind of entry is not examined
    EXPECT_FALSE(isGameDir(fs, "C:\\a"));
    EXPECT_FALSE(isGameDir(fs, "C:\\b"));
    EXPECT_TRUE(isGameDir(fs, "C:\\c"));
    // The exact list fixes the order and the early stop: folder a has no executable, so its page
    // is never asked about, while b and c get both questions.
    EXPECT_EQ(fs.queries, (std::vector<std::string>{"C:\\a\\Mirovanta.exe", "C:\\b\\Mirovanta.exe",
                                                    "C:\\b\\index.html", "C:\\c\\Mirovanta.exe",
                                                    "C:\\c\\index.html"}));
}

}  // namespace
}  // namespace mirovanta::testing

namespace mirovanta::testing {
namespace {

// An empty optional means that no digest could be made, which differs from the digest of empty
// data.
struct NoDigest final : Digest {
    std::optional<Sha256> sha256(std::string_view) override { return std::nullopt; }
};

// Two failed digests must not compare equal and pass the check.
TEST(PatchDir, UnavailableDigestFailsTheCheck) {
    World w;
    // There is no executable and no page here: patchDir does not itself ask for a complete game
    // folder, and upgrade.js, being handled first, is where the check fails.
    w.fs.addFile("C:\\g\\upgrade.js", "old");
    w.digest = std::make_unique<NoDigest>();
    const Status s = patchDir(w.ports(), "C:\\g");
    EXPECT_EQ(s.text(), "更新後の確認に失敗しました: upgrade.js");
    EXPECT_FALSE(w.fs.fileData("C:\\g\\PATCH_GAMEPLAY_FIX_APPLIED.txt"));
}

}  // namespace
}  // namespace mirovanta::testing
