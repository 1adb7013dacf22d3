// The Windows implementations of the installer's interfaces.
#pragma once

#include <windows.h>

#include <span>
#include <string>
#include <string_view>

#include "../dpi.hpp"
#include "../ports.hpp"
#include "handles.hpp"

namespace mirovanta::win32 {

// One message box with no owner window; gives MessageBoxW's result unchanged.
int msg(std::string_view caption, std::string_view text, unsigned type);

// Runs a program found only through absolute PATH entries (never the current folder, never this
// executable's folder), window hidden, output discarded; waits for it at most waitLimitMs (then
// closes its handle and leaves it running) and ignores the outcome.
void hidden(std::string_view program, std::span<const std::string_view> args, unsigned waitLimitMs);

// The platform's description of an error code, as UTF-8 without a trailing line end.
std::string systemErrorText(DWORD code);

// This executable's folder.
std::string exeFolder();

class Boxes final : public MessageBoxes {
  public:
    int show(std::string_view caption, std::string_view text, unsigned type) override {
        return msg(caption, text, type);
    }
};

// Creates the named mutex, owned by the calling thread. Its handle is never closed: the mutex
// keeps a second copy out until this process has ended, not merely until the guard goes away.
class MutexGuard final : public InstanceGuard {
  public:
    unsigned long acquire(std::string_view name) override;
};

class WinPrograms final : public Programs {
  public:
    void runHidden(std::string_view program, std::span<const std::string_view> args,
                   unsigned waitLimitMs) override {
        hidden(program, args, waitLimitMs);
    }
    void start(std::string_view exe, std::string_view workDir) override;
};

class WinEnvironment final : public Environment {
  public:
    std::string get(std::string_view name) override;
    std::optional<std::string> localAppDataFolder() override;
};

class WinPause final : public Pause {
  public:
    void sleepMs(unsigned ms) override { Sleep(ms); }
};

class WinClock final : public Clock {
  public:
    LocalTime now() override;
};

class WinDpiAwareness final : public DpiAwareness {
  public:
    DpiOutcome perMonitorV2() override;
    DpiOutcome perMonitor() override;
    DpiOutcome systemWide() override;
};

class WinFileSystem final : public FileSystem {
  public:
    bool exists(std::string_view path) override;
    Status createDirs(std::string_view path) override;
    Bytes read(std::string_view path) override;
    Status writeNew(std::string_view path, std::string_view bytes) override;
    Status replace(std::string_view from, std::string_view to) override;
    void remove(std::string_view path) override;
};

}  // namespace mirovanta::win32
