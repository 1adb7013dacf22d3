// Whole-file reads and writes, folders and moves with CreateFileW / MoveFileExW.
#include <windows.h>

#include "platform.hpp"
#include "wide.hpp"

namespace mirovanta::win32 {

namespace {

// Call this straight after the failing call, since another API call may overwrite the thread's
// error code. In a return statement it runs before the local handle owners close.
Status lastError() { return Status::fail(systemErrorText(GetLastError())); }

// Stands in for a Windows error when wp gave a null pointer and no file call was made.
Status badName() { return Status::fail(systemErrorText(ERROR_INVALID_NAME)); }

bool isFolder(const wchar_t* path) {
    const DWORD attributes = GetFileAttributesW(path);
    // INVALID_FILE_ATTRIBUTES has every bit set, so without the first test a missing path would
    // pass as a folder.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

bool WinFileSystem::exists(std::string_view path) {
    const WideText w = wp(path);
    return w.get() && GetFileAttributesW(w) != INVALID_FILE_ATTRIBUTES;
}

// Tries the deepest folder first and climbs only when a parent is missing. With only C:\a present,
// C:\a\b\c fails, the recursion makes C:\a\b, and the second attempt makes c.
Status WinFileSystem::createDirs(std::string_view path) {
    const WideText w = wp(path);
    if (!w.get()) return badName();
    if (isFolder(w)) return Status::ok();
    if (CreateDirectoryW(w, nullptr)) return Status::ok();
    DWORD error = GetLastError();
    if (error == ERROR_PATH_NOT_FOUND) {
        // A parent is missing: make it, then try again.
        const std::size_t cut = path.find_last_of("\\/");
        // Stops at the drive root: in C:\x the cut is at 2 and the character before it is the
        // colon, so there is no parent to make.
        if (cut != std::string_view::npos && cut > 0 && path[cut - 1] != ':') {
            if (Status parent = createDirs(path.substr(0, cut)); !parent.isOk()) return parent;
            if (CreateDirectoryW(w, nullptr)) return Status::ok();
            error = GetLastError();
        }
    }
    // The folder may have appeared since the first check, which counts as success. A plain file of
    // that name gives the same error but stays a failure.
    if (error == ERROR_ALREADY_EXISTS && isFolder(w)) return Status::ok();
    return Status::fail(systemErrorText(error));
}

Bytes WinFileSystem::read(std::string_view path) {
    const WideText w = wp(path);
    if (!w.get()) return {badName(), {}};
    UniqueHandle file(CreateFileW(w, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file.valid()) {
        // Only these two mean the file is not there; a denied or held file is a real failure.
        const DWORD error = GetLastError();
        const bool missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
        return {Status::fail(systemErrorText(error)), {}, missing};
    }
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file.get(), &size)) return {lastError(), {}};
    // The cap of 2 GiB less one byte keeps the size within size_t and each ReadFile count within a
    // DWORD.
    if (size.QuadPart > 0x7fffffffLL)
        return {Status::fail(systemErrorText(ERROR_FILE_TOO_LARGE)), {}};
    std::string data(static_cast<std::size_t>(size.QuadPart), '\0');
    std::size_t done = 0;
    while (done < data.size()) {
        DWORD got = 0;
        if (!ReadFile(file.get(), data.data() + done, static_cast<DWORD>(data.size() - done), &got,
                      nullptr))
            return {lastError(), {}};
        if (got == 0) break;  // the file shrank under us
        done += got;
    }
    data.resize(done);
    return {Status::ok(), std::move(data)};
}

// CREATE_ALWAYS empties a file that is already there. After a failed write, whatever was written
// so far stays on disk.
Status WinFileSystem::writeNew(std::string_view path, std::string_view bytes) {
    const WideText w = wp(path);
    if (!w.get()) return badName();
    UniqueHandle file(
        CreateFileW(w, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) return lastError();
    std::size_t done = 0;
    while (done < bytes.size()) {
        DWORD put = 0;
        if (!WriteFile(file.get(), bytes.data() + done, static_cast<DWORD>(bytes.size() - done),
                       &put, nullptr))
            return lastError();
        done += put;
    }
    // Success is reported only after the file's buffers are flushed, so a write error that
    // surfaces late still reaches the caller.
    if (!FlushFileBuffers(file.get())) return lastError();
    return Status::ok();
}

Status WinFileSystem::replace(std::string_view from, std::string_view to) {
    const WideText source = wp(from);
    const WideText target = wp(to);
    if (!source.get() || !target.get()) return badName();
    // Without MOVEFILE_COPY_ALLOWED a move to another volume fails rather than turning into a
    // copy.
    if (!MoveFileExW(source, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return lastError();
    return Status::ok();
}

// Best effort: a missing or locked file is not reported.
void WinFileSystem::remove(std::string_view path) {
    const WideText w = wp(path);
    if (w.get()) DeleteFileW(w);
}

}  // namespace mirovanta::win32
