#include "patch.hpp"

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

// Backup, replacement and check of one file of the install folder.
Status patchFile(const Ports& p, std::string_view dir, std::string_view backupDir,
                 std::string_view name) {
    const std::string target = joinPath({dir, name});
    std::string entryName(texts::kBundlePrefix);
    entryName.append(name);
    const Bytes entry = p.bundle.read(entryName);

    // A file that cannot be read (it may be missing) gets no backup. A file that already holds
    // the payload's bytes gets none either, so the copies of the originals survive a re-run.
    const Bytes installed = p.fs.read(target);
    if (installed.status.isOk() && !(entry.status.isOk() && installed.data == entry.data)) {
        if (!writeFileReplacing(p.fs, joinPath({backupDir, name}), installed.data).isOk())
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

    for (std::string_view name : {texts::kUpgradeScript, texts::kGamePage}) {
        if (Status done = patchFile(p, dir, backupDir, name); !done.isOk()) return done;
    }

    // The marker is a courtesy: failing to write it does not undo a good patch.
    (void)writeFileReplacing(p.fs, joinPath({dir, texts::kMarkerFile}), markerText(p.clock.now()));
    return Status::ok();
}

}  // namespace mirovanta
