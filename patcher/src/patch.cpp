#include "patch.hpp"

#include <array>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "bundle.hpp"
#include "digest.hpp"
#include "path.hpp"
#include "texts.hpp"
#include "timestamp.hpp"

namespace mirovanta {

bool isGameDir(FileSystem& fs, std::string_view dir) {
    return fs.exists(joinPath({dir, texts::kGameExe})) &&
           fs.exists(joinPath({dir, texts::kGamePage}));
}

std::string tempPathFor(std::string_view path) {
    std::string temp(path);
    temp.append(".gameplay_fix.tmp");
    return temp;
}

Status writeFileReplacing(FileSystem& fs, std::string_view path, std::string_view bytes) {
    const std::string temp = tempPathFor(path);
    Status written = fs.writeNew(temp, bytes);
    if (written.isOk()) written = fs.replace(temp, path);
    if (!written.isOk()) fs.remove(temp);
    return written;
}

std::string markerText(const LocalTime& when) {
    std::string s;
    s.append(texts::kMarkerTitle).append("\r\n");
    s.append(texts::kMarkerWhen).append(formatTimestamp(when)).append("\r\n");
    s.append(texts::kMarkerWhat).append("\r\n");
    return s;
}

namespace {

// One file of the install folder as it was before the run: its bytes, or nothing when it is not
// there.
struct Original {
    std::string_view name;
    std::optional<std::string> bytes;
};

// True when the original was already byte for byte the payload's file (a re-run).
bool holdsPayload(const Bundle& bundle, const Original& original) {
    if (!original.bytes) return false;
    std::string entryName(texts::kBundlePrefix);
    entryName.append(original.name);
    const Bytes entry = bundle.read(entryName);
    return entry.status.isOk() && entry.data == *original.bytes;
}

// Backup, replacement and check of one file of the install folder. `replaced` is set once the
// install file has been moved over, whatever happens after.
Status patchFile(const Ports& p, std::string_view dir, std::string_view backupDir,
                 const Original& original, bool& replaced) {
    const std::string_view name = original.name;
    const std::string target = joinPath({dir, name});
    std::string entryName(texts::kBundlePrefix);
    entryName.append(name);
    const Bytes entry = p.bundle.read(entryName);

    // A file that is not there gets no backup. A file that already holds the payload's bytes
    // gets none either, so the copies of the originals survive a re-run.
    if (original.bytes && !(entry.status.isOk() && *original.bytes == entry.data)) {
        if (!writeFileReplacing(p.fs, joinPath({backupDir, name}), *original.bytes).isOk())
            return Status::fail(texts::backupFailed(name));
    }
    if (!entry.status.isOk()) return entry.status;

    if (!writeFileReplacing(p.fs, target, entry.data).isOk())
        return Status::fail(texts::updateFailed(name));
    replaced = true;

    const Bytes readBack = p.fs.read(target);
    if (!readBack.status.isOk())
        return Status::fail(texts::readBackFailed(target, readBack.status.text()));

    const std::string written = shaHex(p.digest, readBack.data);
    if (written.empty() || written != shaHex(p.digest, entry.data))
        return Status::fail(texts::verifyFailed(name));
    return Status::ok();
}

// Puts one install file back as it was before the run: its original bytes, written the same
// way as the replacement and read back, or no file at all when there was none. True when the
// file is seen to be as it was.
bool restore(FileSystem& fs, std::string_view dir, const Original& original) {
    const std::string target = joinPath({dir, original.name});
    if (!original.bytes) {
        fs.remove(target);
        return !fs.exists(target);
    }
    if (!writeFileReplacing(fs, target, *original.bytes).isOk()) return false;
    const Bytes readBack = fs.read(target);
    return readBack.status.isOk() && readBack.data == *original.bytes;
}

// After a failure, puts back every file of the folder the run has changed, last changed first.
// The failure's text stays; files that could not be put back add a line after it.
Status rollBack(const Ports& p, std::string_view dir, std::span<const Original* const> changed,
                const Status& failure) {
    std::vector<std::string_view> notRestored;
    for (auto it = changed.rbegin(); it != changed.rend(); ++it) {
        if (!restore(p.fs, dir, **it)) notRestored.push_back((*it)->name);
    }
    if (notRestored.empty()) return failure;
    return Status::fail(failure.text() + "\r\n" + texts::rollbackFailed(notRestored));
}

}  // namespace

Status patchDir(const Ports& p, std::string_view dir, std::vector<std::string>* uncopied) {
    const std::string backupDir = joinPath({dir, texts::kBackupFolder});
    if (Status made = p.fs.createDirs(backupDir); !made.isOk())
        return Status::fail(texts::createFolderFailed(backupDir, made.text()));

    // Both originals are read before anything is replaced. Only a file that is not there goes
    // without a backup: one that is there but cannot be read (access denied, held open by
    // another program) would be overwritten with no copy kept, so it stops the patch while the
    // folder is still as it was. A read that says "not there" is asked again by a status query,
    // so that a file only briefly out of reach is not taken for a missing one.
    std::array<Original, 2> originals{{{texts::kUpgradeScript, {}}, {texts::kGamePage, {}}}};
    for (Original& original : originals) {
        const std::string path = joinPath({dir, original.name});
        Bytes read = p.fs.read(path);
        if (read.status.isOk()) {
            original.bytes = std::move(read.data);
        } else if (!read.missing || p.fs.exists(path)) {
            return Status::fail(texts::backupFailed(original.name));
        }
    }

    // A folder is either all as it was or all patched: a failure puts back what was replaced.
    // A file that passed its check and already held the payload's bytes has nothing to put back.
    std::vector<const Original*> changed;
    for (const Original& original : originals) {
        bool replaced = false;
        const Status done = patchFile(p, dir, backupDir, original, replaced);
        if (replaced && !(done.isOk() && holdsPayload(p.bundle, original))) {
            changed.push_back(&original);
        }
        if (!done.isOk()) return rollBack(p, dir, changed, done);
    }

    if (uncopied) {
        for (const Original& original : originals) {
            if (holdsPayload(p.bundle, original) &&
                !p.fs.exists(joinPath({backupDir, original.name})))
                uncopied->push_back(joinPath({dir, original.name}));
        }
    }

    // The marker is a courtesy: failing to write it does not undo a good patch.
    (void)writeFileReplacing(p.fs, joinPath({dir, texts::kMarkerFile}), markerText(p.clock.now()));
    return Status::ok();
}

}  // namespace mirovanta
