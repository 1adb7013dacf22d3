// The small interfaces through which the installer's run talks to the world. The Windows side
// implements them in win32/; the unit tests implement them with fakes.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "status.hpp"

namespace mirovanta {

class Bundle;

// Modal message boxes; returns the box's result unchanged (0 when it cannot be shown).
struct MessageBoxes {
    virtual ~MessageBoxes() = default;
    virtual int show(std::string_view caption, std::string_view text, unsigned type) = 0;
};

// The single-instance guard: creates (and keeps) the named mutex, gives the last-error code read
// right after the creation.
struct InstanceGuard {
    virtual ~InstanceGuard() = default;
    virtual unsigned long acquire(std::string_view name) = 0;
};

struct Programs {
    virtual ~Programs() = default;
    // Runs a program found on PATH with a hidden window and waits for it, but no longer than
    // waitLimitMs: after that the run goes on as if it had ended (it is left running). Outcome
    // ignored.
    virtual void runHidden(std::string_view program, std::span<const std::string_view> args,
                           unsigned waitLimitMs) = 0;
    // Starts a program by full path, no arguments, without waiting; outcome ignored.
    virtual void start(std::string_view exe, std::string_view workDir) = 0;
};

struct Environment {
    virtual ~Environment() = default;
    // An unset variable reads as empty.
    virtual std::string get(std::string_view name) = 0;
    // The user's local application-data folder as the shell knows it; nothing when that fails.
    virtual std::optional<std::string> localAppDataFolder() = 0;
};

struct Pause {
    virtual ~Pause() = default;
    virtual void sleepMs(unsigned ms) = 0;
};

// Local wall-clock time with its offset from UTC in minutes (east positive).
struct LocalTime {
    int year = 1970, month = 1, day = 1;
    int hour = 0, minute = 0, second = 0;
    int offsetMinutes = 0;
};

struct Clock {
    virtual ~Clock() = default;
    virtual LocalTime now() = 0;
};

// Paths are UTF-8 with backslash separators. Errors carry the platform's own description.
struct FileSystem {
    virtual ~FileSystem() = default;
    // Status query: does anything (file or folder) answer to this path?
    virtual bool exists(std::string_view path) = 0;
    // Creates the folder and any missing parent; an existing folder is fine.
    virtual Status createDirs(std::string_view path) = 0;
    // The whole file; a failure says whether the file is simply not there (Bytes::missing).
    virtual Bytes read(std::string_view path) = 0;
    // Creates or truncates the file, writes all bytes and flushes them to the disk.
    virtual Status writeNew(std::string_view path, std::string_view bytes) = 0;
    // Moves a file over another in one step, replacing it, written through to the disk.
    virtual Status replace(std::string_view from, std::string_view to) = 0;
    virtual void remove(std::string_view path) = 0;
};

using Sha256 = std::array<unsigned char, 32>;

struct Digest {
    virtual ~Digest() = default;
    // Nothing when the platform cannot compute it.
    virtual std::optional<Sha256> sha256(std::string_view bytes) = 0;
};

// Everything one run needs.
struct Ports {
    MessageBoxes& boxes;
    InstanceGuard& guard;
    Programs& programs;
    Environment& env;
    Pause& pause;
    Clock& clock;
    FileSystem& fs;
    Digest& digest;
    const Bundle& bundle;
};

}  // namespace mirovanta
