// Running taskkill hidden, and starting the game.
#include <windows.h>

#include "../path.hpp"
#include "platform.hpp"
#include "wide.hpp"

namespace mirovanta::win32 {

// The search uses a callback that accepts existing non-folders only. If nothing is found, or a
// later step fails, the function returns silently.
void hidden(std::string_view program, std::span<const std::string_view> args,
            unsigned waitLimitMs) {
    const std::optional<std::string> found =
        findOnPath(WinEnvironment{}.get("PATH"), program, exeFolder(), [](std::string_view path) {
            const WideText w = wp(path);
            if (!w.get()) return false;
            const DWORD attributes = GetFileAttributesW(w);
            return attributes != INVALID_FILE_ATTRIBUTES &&
                   !(attributes & FILE_ATTRIBUTE_DIRECTORY);
        });
    if (!found) return;

    // The TRUE makes the NUL handle inheritable; without it the child could not use the handle as
    // its standard streams.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    UniqueHandle nul(CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                                 nullptr));
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_HIDE;
    // If NUL cannot be opened the program still runs, only without redirected streams. The same
    // test decides handle inheritance below, because STARTF_USESTDHANDLES needs it.
    if (nul.valid()) {
        si.dwFlags |= STARTF_USESTDHANDLES;
        si.hStdInput = si.hStdOutput = si.hStdError = nul.get();
    }

    const WideText app = wp(*found);
    const WideText line = wp(commandLine(*found, args.data(), args.size()));
    if (!app.get() || !line.get()) return;
    std::wstring mutableLine(line.get());  // CreateProcessW may write into its command line
    PROCESS_INFORMATION pi{};
    // Passing the full path as the application name keeps Windows from searching for the program
    // itself.
    if (!CreateProcessW(app, mutableLine.data(), nullptr, nullptr, nul.valid(), CREATE_NO_WINDOW,
                        nullptr, nullptr, &si, &pi))
        return;
    UniqueHandle process(pi.hProcess);
    UniqueHandle thread(pi.hThread);
    // Past the limit the program is left to itself; closing our handle does not end it.
    WaitForSingleObject(process.get(), waitLimitMs);
}

// Starts the program and returns at once, without waiting. A path holding a NUL, or a failed
// start, is dropped silently.
void WinPrograms::start(std::string_view exe, std::string_view workDir) {
    const WideText app = wp(exe);
    const WideText dir = wp(workDir);
    const WideText line = wp(commandLine(exe, {}));
    if (!app.get() || !dir.get() || !line.get()) return;
    std::wstring mutableLine(line.get());
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(app, mutableLine.data(), nullptr, nullptr, FALSE, 0, nullptr, dir, &si,
                        &pi))
        return;
    // Both returned handles belong to us and must be closed; doing so does not end the started
    // program.
    UniqueHandle process(pi.hProcess);
    UniqueHandle thread(pi.hThread);
}

}  // namespace mirovanta::win32
