#include "patch.hpp"

#include <array>
#include <optional>
#include <utility>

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

// Backup, replacement and check of one file of the install folder.
Status patchFile(const Ports& p, std::string_view dir, std::string_view backupDir,
                 const Original& original) {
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

    const Bytes readBack = p.fs.read(target);
    if (!readBack.status.isOk())
        return Status::fail(texts::readBackFailed(target, readBack.status.text()));

    const std::string written = shaHex(p.digest, readBack.data);
    if (written.empty() || written != shaHex(p.digest, entry.data))
        return Status::fail(texts::verifyFailed(name));
    return Status::ok();
}

}  // namespace

Status patchDir(const Ports& p, std::string_view dir) {
    const std::string backupDir = joinPath({dir, texts::kBackupFolder});
    if (Status made = p.fs.createDirs(backupDir); !made.isOk())
        return Status::fail(texts::createFolderFailed(backupDir, made.text()));

    // Both originals are read before anything is replaced. Only a file that is not there goes
    // without a backup: one that is there but cannot be read (access denied, held open by
    // another program) would be overwritten with no copy kept, so it stops the patch while the
    // folder is still as it was.
    std::array<Original, 2> originals{{{texts::kUpgradeScript, {}}, {texts::kGamePage, {}}}};
    for (Original& original : originals) {
        Bytes read = p.fs.read(joinPath({dir, original.name}));
        if (read.status.isOk()) {
            original.bytes = std::move(read.data);
        } else if (!read.missing) {
            return Status::fail(texts::backupFailed(original.name));
        }
    }

    for (const Original& original : originals) {
        if (Status done = patchFile(p, dir, backupDir, original); !done.isOk()) return done;
    }

    // The marker is a courtesy: failing to write it does not undo a good patch.
    (void)writeFileReplacing(p.fs, joinPath({dir, texts::kMarkerFile}), markerText(p.clock.now()));
    return Status::ok();
}

}  // namespace mirovanta
