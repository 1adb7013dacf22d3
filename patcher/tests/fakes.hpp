// In-memory stand-ins for the installer's interfaces, recording what the run asks of them.
#pragma once

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "bundle.hpp"
#include "digest.hpp"
#include "dpi.hpp"
#include "ports.hpp"

namespace mirovanta::testing {

// The defaulted equality compares caption, text and type, so whole lists of shown boxes can be
// compared at once.
struct Box {
    std::string caption;
    std::string text;
    unsigned type;
    bool operator==(const Box&) const = default;
};

// Answers boxes from a script (missing answers are 1, an OK) and keeps every box shown.
struct FakeBoxes final : MessageBoxes {
    std::vector<int> answers;
    std::vector<Box> shown;
    // Null means no journal. World points several fakes at one shared list, which shows the order
    // of calls across them.
    std::vector<std::string>* journal = nullptr;
    int show(std::string_view caption, std::string_view text, unsigned type) override {
        shown.push_back({std::string(caption), std::string(text), type});
        if (journal) journal->push_back("box " + std::string(caption));
        // The index is that of the box just added, so answers go by position: with answers {6},
        // the first box gets 6 and the second gets 1.
        const std::size_t i = shown.size() - 1;
        return i < answers.size() ? answers[i] : 1;
    }
};

struct FakeGuard final : InstanceGuard {
    // What acquire returns. 0 means no error; 183, ERROR_ALREADY_EXISTS, plays a copy that is
    // already running.
    unsigned long lastError = 0;
    std::vector<std::string> names;
    std::vector<std::string>* journal = nullptr;
    unsigned long acquire(std::string_view name) override {
        names.emplace_back(name);
        if (journal) journal->push_back("mutex");
        return lastError;
    }
};

struct FakePrograms final : Programs {
    std::vector<std::vector<std::string>> hiddenRuns;          // program, then its arguments
    std::vector<unsigned> hiddenWaitLimits;                    // ms, one per hidden run
    std::vector<std::pair<std::string, std::string>> started;  // exe, working folder
    std::vector<std::string>* journal = nullptr;
    void runHidden(std::string_view program, std::span<const std::string_view> args,
                   unsigned waitLimitMs) override {
        // Grows in step with hiddenRuns, so the same index in both lists belongs to the same run.
        hiddenWaitLimits.push_back(waitLimitMs);
        std::vector<std::string> run{std::string(program)};
        for (std::string_view a : args) run.emplace_back(a);
        hiddenRuns.push_back(run);
        if (journal) journal->push_back("hidden " + std::string(program));
    }
    void start(std::string_view exe, std::string_view dir) override {
        started.emplace_back(exe, dir);
        if (journal) journal->push_back("start");
    }
};

struct FakeEnvironment final : Environment {
    // std::less<> lets find take a string_view without building a string first.
    std::map<std::string, std::string, std::less<>> vars;
    std::optional<std::string> knownFolder;
    int knownFolderAsked = 0;
    std::string get(std::string_view name) override {
        auto it = vars.find(name);
        // An unset variable and one set to nothing both come back as an empty string.
        return it == vars.end() ? std::string{} : it->second;
    }
    std::optional<std::string> localAppDataFolder() override {
        ++knownFolderAsked;
        return knownFolder;
    }
};

struct FakePause final : Pause {
    std::vector<unsigned> pauses;
    std::vector<std::string>* journal = nullptr;
    // Notes the length and returns at once, so no test really waits.
    void sleepMs(unsigned ms) override {
        pauses.push_back(ms);
        if (journal) journal->push_back("pause " + std::to_string(ms));
    }
};

struct FakeClock final : Clock {
    // Time stands still until a test sets it, so text built from it can be compared exactly.
    LocalTime time{2026, 12, 16, 18, 4, 5, 540};
    LocalTime now() override { return time; }
};

// A Windows of some age: each way of declaring DPI awareness answers as scripted, and every call
// is kept in order.
struct FakeDpiAwareness final : DpiAwareness {
    DpiOutcome v2 = DpiOutcome::missing, monitor = DpiOutcome::missing,
               system = DpiOutcome::missing;
    std::vector<std::string> calls;
    DpiOutcome perMonitorV2() override { return call("perMonitorV2", v2); }
    DpiOutcome perMonitor() override { return call("perMonitor", monitor); }
    DpiOutcome systemWide() override { return call("systemWide", system); }

  private:
    // The call is noted whatever the outcome, so a way that answers missing still appears in
    // calls.
    DpiOutcome call(const char* name, DpiOutcome outcome) {
        calls.emplace_back(name);
        return outcome;
    }
};

// A file system held in maps. Paths are compared as written. Failures are injected per path.
struct FakeFileSystem final : FileSystem {
    struct File {
        std::string data;
        // Blocks writeNew and replace onto this file, while read still works. locked blocks read
        // as well.
        bool readOnly = false;
        bool locked = false;  // held open by another process without sharing
    };
    std::map<std::string, File, std::less<>> files;
    std::set<std::string, std::less<>> dirs;

    // A path in one of these sets fails each time until it is taken out. failReplace goes by the
    // target of the move, not its source.
    std::set<std::string, std::less<>> failCreateDirs, failWriteNew, failReplace, failRemove;
    // With 2 here, two reads succeed and the ones after them fail. A path with no entry has no
    // limit.
    std::map<std::string, int, std::less<>> readsBeforeFailure;  // path -> good reads left
    std::map<std::string, int, std::less<>> movesBeforeFailure;  // target -> good moves left
    std::set<std::string, std::less<>> corruptWrites;            // writes flip a byte
    std::set<std::string, std::less<>> corruptWritesOnce;        // the next write flips a byte
    std::set<std::string, std::less<>> failReadOnce;             // the next read is denied
    std::vector<std::string> queries;                            // exists() calls in order
    // Entries are added before the outcome is known, so refused changes are listed too. Reads are
    // not logged.
    std::vector<std::string> log;                                // changes in order
    std::vector<std::string>* journal = nullptr;  // status queries and folder creation

    // For setting up: it skips the log and the injected failures, makes the parent folders, and
    // clears the flags of a file already at that path.
    void addFile(const std::string& path, std::string data) {
        addParents(path);
        files[path] = File{std::move(data)};
    }
    void addDir(const std::string& path) {
        addParents(path);
        dirs.insert(path);
    }
    std::optional<std::string> fileData(std::string_view path) const {
        auto it = files.find(path);
        if (it == files.end()) return std::nullopt;
        return it->second.data;
    }
    // Every path that holds anything, for "nothing changed" checks.
    std::vector<std::string> snapshot() const {
        // Both containers are sorted, so equal contents give equal lists. The readOnly and locked
        // flags are not part of it.
        std::vector<std::string> all(dirs.begin(), dirs.end());
        for (const auto& [path, file] : files) all.push_back(path + "=" + file.data);
        return all;
    }

    bool exists(std::string_view path) override {
        queries.emplace_back(path);
        if (journal) journal->push_back("exists " + std::string(path));
        return files.count(path) || dirs.count(path);
    }
    Status createDirs(std::string_view path) override {
        log.push_back("mkdir " + std::string(path));
        if (journal) journal->push_back("mkdir " + std::string(path));
        if (failCreateDirs.count(path)) return Status::fail("mkdir refused");
        // Checks the path and each folder above it: for C:\a\b that is C:\a\b, C:\a and C:, where
        // the missing backslash ends the loop. Without this a folder could come to lie beneath a
        // file.
        for (std::string p(path);; p = parent(p)) {
            if (files.count(p)) return Status::fail("a file is in the way");
            if (p.find('\\') == std::string::npos) break;
        }
        addDir(std::string(path));
        return Status::ok();
    }
    Bytes read(std::string_view path) override {
        // Comes before the countdown, so a read denied here uses up none of the good reads left.
        if (auto once = failReadOnce.find(path); once != failReadOnce.end()) {
            failReadOnce.erase(once);
            return {Status::fail("read refused"), {}};
        }
        auto countdown = readsBeforeFailure.find(path);
        if (countdown != readsBeforeFailure.end() && countdown->second-- <= 0)
            return {Status::fail("read refused"), {}};
        auto it = files.find(path);
        if (it == files.end()) {
            if (dirs.count(path)) return {Status::fail("access denied"), {}};
            // Only a path that holds nothing sets the third value. Refused, locked and folder
            // reads leave it unset, so a caller can tell absence from failure.
            return {Status::fail("no such file"), {}, true};
        }
        if (it->second.locked) return {Status::fail("sharing violation"), {}};
        return {Status::ok(), it->second.data};
    }
    Status writeNew(std::string_view path, std::string_view bytes) override {
        log.push_back("write " + std::string(path));
        // Parent folders are not made here; createDirs or the set-up must have added them.
        if (!dirs.count(parent(std::string(path)))) return Status::fail("no such folder");
        // Half the size rounds down, so 7 bytes leave 3 behind.
        if (failWriteNew.count(path)) {
            // the disk filled up part of the way: the file is there with what got written
            files[std::string(path)] = File{std::string(bytes.substr(0, bytes.size() / 2))};
            return Status::fail("disk full");
        }
        auto it = files.find(path);
        if (it != files.end() && (it->second.readOnly || it->second.locked))
            return Status::fail("access denied");
        std::string data(bytes);
        bool corrupt = corruptWrites.count(path) > 0;
        if (auto once = corruptWritesOnce.find(path); once != corruptWritesOnce.end()) {
            corruptWritesOnce.erase(once);
            corrupt = true;
        }
        // Flips the lowest bit of the first byte, so 'a' becomes '`'. The size stays the same and
        // the status is still ok, so only reading the file back shows the damage. Empty data has
        // no byte to flip and is stored as it is.
        if (corrupt && !data.empty()) data[0] = static_cast<char>(data[0] ^ 1);
        files[std::string(path)] = File{std::move(data)};
        return Status::ok();
    }
    Status replace(std::string_view from, std::string_view to) override {
        log.push_back("move " + std::string(from) + " -> " + std::string(to));
        if (failReplace.count(to)) return Status::fail("move refused");
        // Counted per target, so moving an old file back onto the same path counts as well: with
        // 1, the first move works and the move back fails.
        auto countdown = movesBeforeFailure.find(to);
        if (countdown != movesBeforeFailure.end() && countdown->second-- <= 0)
            return Status::fail("move refused");
        auto src = files.find(from);
        if (src == files.end()) return Status::fail("no such file");
        if (dirs.count(to)) return Status::fail("access denied");
        auto dst = files.find(to);
        if (dst != files.end() && (dst->second.readOnly || dst->second.locked))
            return Status::fail("access denied");
        // Copied before the erase, which invalidates src. The flags travel with the data.
        File moved = src->second;
        files.erase(src);
        files[std::string(to)] = std::move(moved);
        return Status::ok();
    }
    void remove(std::string_view path) override {
        log.push_back("remove " + std::string(path));
        // No status is returned, so a caller can learn of the failure only by looking at the path
        // again.
        if (failRemove.count(path)) return;
        auto it = files.find(path);
        if (it != files.end()) files.erase(it);
    }

    // C:\a\b gives C:\a, and C: gives an empty string, which is what ends the loop in addParents.
    static std::string parent(const std::string& path) {
        const std::size_t cut = path.rfind('\\');
        return cut == std::string::npos ? std::string{} : path.substr(0, cut);
    }

  private:
    void addParents(const std::string& path) {
        for (std::string p = parent(path); !p.empty(); p = parent(p)) dirs.insert(p);
    }
};

// Everything wired together, with a small payload.
struct World {
    std::vector<std::string> journal;
    FakeBoxes boxes;
    FakeGuard guard;
    FakePrograms programs;
    FakeEnvironment env;
    FakePause pause;
    FakeClock clock;
    FakeFileSystem fs;
    std::unique_ptr<Digest> digest = makePlatformDigest();
    // Mixed line ends and a leading byte order mark make a text conversion on the way to disk show
    // up as changed bytes.
    std::vector<BundleEntry> entries{{"payload/index.html", "<!doctype html>\r\nnew page\n"},
                                     {"payload/upgrade.js", "\xEF\xBB\xBF// new upgrade\r\n"}};
    // Must stay below entries: members are initialized in the order they are declared, and this
    // one is built from that list.
    Bundle bundle{entries};

    // The fakes keep pointers to this object's journal, so a World has to stay where it was built.
    // env and clock have no journal, so their calls do not appear there.
    World() {
        boxes.journal = &journal;
        guard.journal = &journal;
        programs.journal = &journal;
        pause.journal = &journal;
        fs.journal = &journal;
    }
    // The fakes are passed by reference, so the result must not outlive this World.
    Ports ports() { return Ports{boxes, guard, programs, env, pause, clock, fs, *digest, bundle}; }
    // Gives an empty string when no entry has that name.
    std::string payload(std::string_view name) const {
        for (const BundleEntry& e : entries)
            if (e.path == "payload/" + std::string(name)) return std::string(e.bytes);
        return {};
    }
};

}  // namespace mirovanta::testing
