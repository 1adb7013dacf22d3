// The installer's entry point: hardens DLL loading, declares DPI awareness, wires the Windows side
// to the run, exits 0.
#include <windows.h>

#include "../bundle.hpp"
#include "../digest.hpp"
#include "../run.hpp"
#include "platform.hpp"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    // Before anything can load a DLL: only System32, never the executable's (downloads) folder.
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);

    using namespace mirovanta;
    // Before the first box: a window keeps the awareness it was made with.
    win32::WinDpiAwareness dpi;
    declareDpiAwareness(dpi);

    win32::Boxes boxes;
    win32::MutexGuard guard;
    win32::WinPrograms programs;
    win32::WinEnvironment env;
    win32::WinPause pause;
    win32::WinClock clock;
    win32::WinFileSystem fs;
    const std::unique_ptr<Digest> digest = makePlatformDigest();
    const Bundle bundle = payloadBundle();
    runPatch(Ports{boxes, guard, programs, env, pause, clock, fs, *digest, bundle});
    return 0;
}
