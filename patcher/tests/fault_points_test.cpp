// Every file-system call of a full two-folder run, made to fail in each way Windows can fail it,
// and the run cut short at every call as if the process were killed: after each, what the
// player is left with must be sound.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>

#include "fakes.hpp"
#include "run.hpp"

namespace mirovanta::testing {
namespace {

const std::string kBase = "C:\\Users\\kana\\AppData\\Local";
const std::string kFolders[] = {kBase + "\\Programs\\Kestrowin\\Mirovanta",
                                kBase + "\\Kestrowin\\MirovantaGame"};
const char* const kNames[] = {"upgrade.js", "index.html"};
const std::string kBackupFolder = "_backup_before_gameplay_fix_patch";
const std::string kMarker = "PATCH_GAMEPLAY_FIX_APPLIED.txt";

// The ways a Windows file call fails, each as the Windows side reports it.
enum class Kind { NotFound, AccessDenied, SharingViolation, DiskFull };
const Kind kKinds[] = {Kind::NotFound, Kind::AccessDenied, Kind::SharingViolation, Kind::DiskFull};

const char* kindName(Kind k) {
    switch (k) {
        case Kind::NotFound:
            return "not found";
        case Kind::AccessDenied:
            return "access denied";
        case Kind::SharingViolation:
            return "sharing violation";
        case Kind::DiskFull:
            return "disk full";
    }
    return "?";
}

// Thrown by the file system once it has stopped answering: the process is gone.
struct Killed {};

// The fake file system behind a counter of calls: call number `failAt` (from 1) fails the way
// `kind` says, and after `answered` calls nothing answers any more.
struct FaultyFileSystem final : FileSystem {
    FakeFileSystem& inner;
    int failAt = 0;
    Kind kind = Kind::NotFound;
    std::optional<int> answered;
    std::vector<std::string> calls;  // "operation path", in order

    explicit FaultyFileSystem(FakeFileSystem& fs) : inner(fs) {}

    bool exists(std::string_view path) override {
        if (next("exists", path)) return false;
        return inner.exists(path);
    }
    Status createDirs(std::string_view path) override {
        if (next("mkdir", path)) return failure();
        return inner.createDirs(path);
    }
    Bytes read(std::string_view path) override {
        if (next("read", path)) return {failure(), {}, kind == Kind::NotFound};
        return inner.read(path);
    }
    Status writeNew(std::string_view path, std::string_view bytes) override {
        if (next("write", path)) {
            // The file was made, and the disk filled part of the way through its bytes.
            if (kind == Kind::DiskFull &&
                inner.dirs.count(FakeFileSystem::parent(std::string(path))))
                inner.files[std::string(path)] = {std::string(bytes.substr(0, bytes.size() / 2))};
            return failure();
        }
        return inner.writeNew(path, bytes);
    }
    Status replace(std::string_view from, std::string_view to) override {
        if (next("move", to)) return failure();
        return inner.replace(from, to);
    }
    void remove(std::string_view path) override {
        if (next("remove", path)) return;
        inner.remove(path);
    }

  private:
    // Counts the call; true when this one is to fail.
    bool next(const char* op, std::string_view path) {
        if (answered && static_cast<int>(calls.size()) >= *answered) throw Killed{};
        calls.push_back(std::string(op) + " " + std::string(path));
        return static_cast<int>(calls.size()) == failAt;
    }
    Status failure() const { return Status::fail(kindName(kind)); }
};

std::string oldBytes(std::size_t folder, std::string_view name) {
    return "old " + std::string(name) + " of folder " + std::to_string(folder) + "\r\n";
}

// Both folders hold the game; the second has no upgrade.js, so a put-back there removes one.
void layGames(World& w) {
    w.env.vars["LOCALAPPDATA"] = kBase;
    for (std::size_t f = 0; f < 2; ++f) {
        w.fs.addFile(kFolders[f] + "\\Mirovanta.exe", "MZ");
        w.fs.addFile(kFolders[f] + "\\index.html", oldBytes(f, "index.html"));
        if (f == 0) w.fs.addFile(kFolders[f] + "\\upgrade.js", oldBytes(f, "upgrade.js"));
    }
}

std::optional<std::string> original(std::size_t folder, std::string_view name) {
    if (folder == 1 && name == "upgrade.js") return std::nullopt;
    return oldBytes(folder, name);
}

// Yes to go on, OK, Yes to start the game, OK.
void runOnce(World& w, FileSystem& fs) {
    w.boxes.shown.clear();
    w.boxes.answers = {6, 1, 6, 1};
    runPatch(Ports{w.boxes, w.guard, w.programs, w.env, w.pause, w.clock, fs, *w.digest, w.bundle});
}

enum class Folder { AllOld, AllNew, Mixed };

Folder stateOf(const World& w, std::size_t f) {
    bool allOld = true, allNew = true;
    for (const char* name : kNames) {
        const auto now = w.fs.fileData(kFolders[f] + "\\" + name);
        allOld = allOld && now == original(f, name);
        allNew = allNew && now == w.payload(name);
    }
    return allNew ? Folder::AllNew : allOld ? Folder::AllOld : Folder::Mixed;
}

// The checks after any run; `where` names the point for the messages.
void expectSound(const World& w, const std::string& where) {
    for (std::size_t f = 0; f < 2; ++f) {
        const std::string& dir = kFolders[f];
        // Every original is in place unchanged, or byte for byte in the backup folder.
        for (const char* name : kNames) {
            const auto orig = original(f, name);
            if (!orig) continue;
            const bool inPlace = w.fs.fileData(dir + "\\" + name) == orig;
            const bool copied = w.fs.fileData(dir + "\\" + kBackupFolder + "\\" + name) == orig;
            EXPECT_TRUE(inPlace || copied)
                << where << ": the original " << dir << "\\" << name << " is lost";
        }
        const Folder state = stateOf(w, f);
        EXPECT_NE(state, Folder::Mixed) << where << ": " << dir << " is half patched";
        if (state == Folder::AllOld) {
            EXPECT_FALSE(w.fs.fileData(dir + "\\" + kMarker)) << where << ": marker in " << dir;
        }
    }
    for (const auto& [path, file] : w.fs.files)
        EXPECT_FALSE(path.ends_with(".tmp")) << where << ": left " << path;
    // Nothing else was touched: the games' executables, and nothing outside the two folders.
    for (const std::string& dir : kFolders) {
        EXPECT_EQ(w.fs.fileData(dir + "\\Mirovanta.exe"), "MZ") << where << ": " << dir;
    }
    for (const auto& [path, file] : w.fs.files) {
        EXPECT_TRUE(path.starts_with(kFolders[0] + "\\") || path.starts_with(kFolders[1] + "\\"))
            << where << ": wrote " << path;
    }
}

std::vector<std::string> captions(const World& w) {
    std::vector<std::string> c;
    for (const Box& b : w.boxes.shown) c.push_back(b.caption);
    return c;
}

const std::vector<std::string> kFullRun = {"ミロヴァンタ", "修正完了！", "ゲームを起動",
                                           "確認ポイント"};

TEST(FaultPoints, EveryCallFailingOrCutShortLeavesEveryFolderWholeAndEveryOriginalKept) {
    // The calls of a full run with nothing failing.
    std::vector<std::string> fullRun;
    {
        World w;
        layGames(w);
        FaultyFileSystem fs(w.fs);
        runOnce(w, fs);
        ASSERT_EQ(captions(w), kFullRun);
        ASSERT_EQ(stateOf(w, 0), Folder::AllNew);
        ASSERT_EQ(stateOf(w, 1), Folder::AllNew);
        fullRun = fs.calls;
    }
    const int total = static_cast<int>(fullRun.size());
    // The call after which the first folder is patched and marked: a failure later than that
    // leaves it patched.
    const int firstDone = static_cast<int>(
        std::find(fullRun.begin(), fullRun.end(), "move " + kFolders[0] + "\\" + kMarker) -
        fullRun.begin() + 1);
    ASSERT_LE(firstDone, total);
    int points = 0;

    // One call fails; the run goes on as it will.
    for (int n = 1; n <= total; ++n) {
        for (Kind kind : kKinds) {
            World w;
            layGames(w);
            FaultyFileSystem fs(w.fs);
            fs.failAt = n;
            fs.kind = kind;
            const std::string where =
                "call " + std::to_string(n) + " (" + fullRun[n - 1] + ") " + kindName(kind);
            try {
                runOnce(w, fs);
            } catch (...) {
                ADD_FAILURE() << where << ": the run did not end normally";
                continue;
            }
            ++points;
            expectSound(w, where);
            if (n > firstDone) {
                EXPECT_EQ(stateOf(w, 0), Folder::AllNew) << where << ": " << kFolders[0];
                EXPECT_TRUE(w.fs.fileData(kFolders[0] + "\\" + kMarker)) << where;
            }
            const std::vector<std::string> seen = captions(w);
            const auto error = std::find(seen.begin(), seen.end(), "パッチ エラー");
            if (error != seen.end()) {
                // The error box ends the run: no success, no launch, nothing after it.
                EXPECT_EQ(error + 1, seen.end()) << where;
                EXPECT_EQ(std::count(seen.begin(), seen.end(), "修正完了！"), 0) << where;
                EXPECT_TRUE(w.programs.started.empty()) << where;
            } else {
                // Without an error box every game folder the run found is patched.
                for (std::size_t f = 0; f < 2; ++f) {
                    if (std::count(fs.calls.begin(), fs.calls.end(),
                                   "mkdir " + kFolders[f] + "\\" + kBackupFolder)) {
                        EXPECT_EQ(stateOf(w, f), Folder::AllNew) << where << ": " << kFolders[f];
                    }
                }
            }
        }
    }

    // The process dies after call n; a second, whole run then finishes the job.
    int cuts = 0;
    for (int n = 0; n < total; ++n) {
        World w;
        layGames(w);
        const std::string where = "cut after call " + std::to_string(n) +
                                  (n ? " (" + fullRun[n - 1] + ")" : std::string{});
        {
            FaultyFileSystem fs(w.fs);
            fs.answered = n;
            EXPECT_THROW(runOnce(w, fs), Killed) << where;
        }
        FaultyFileSystem fs(w.fs);
        runOnce(w, fs);
        ++cuts;
        EXPECT_EQ(captions(w), kFullRun) << where;
        expectSound(w, where + ", then a second run");
        for (std::size_t f = 0; f < 2; ++f) {
            EXPECT_EQ(stateOf(w, f), Folder::AllNew) << where << ": " << kFolders[f];
            EXPECT_TRUE(w.fs.fileData(kFolders[f] + "\\" + kMarker))
                << where << ": " << kFolders[f];
            // Every original can be had back from the backup folder.
            for (const char* name : kNames) {
                if (const auto orig = original(f, name)) {
                    EXPECT_EQ(w.fs.fileData(kFolders[f] + "\\" + kBackupFolder + "\\" + name), orig)
                        << where << ": " << kFolders[f] << "\\" << name;
                }
            }
        }
    }

    std::printf(
        "fault points: %d calls in a full run; %d failed calls (%d kinds each), %d runs "
        "cut short and run again\n",
        total, points, static_cast<int>(std::size(kKinds)), cuts);
}

}  // namespace
}  // namespace mirovanta::testing
