// The DPI awareness calls, each looked up at run time: a Windows older than one of them still
// runs the installer, with the next older way.
#include <windows.h>
// after windows.h
#include <shellscalingapi.h>

#include "handles.hpp"
#include "platform.hpp"

namespace mirovanta::win32 {

namespace {

using SetContextFn = BOOL(WINAPI*)(DPI_AWARENESS_CONTEXT);
using SetAwarenessFn = HRESULT(WINAPI*)(PROCESS_DPI_AWARENESS);
using SetAwareFn = BOOL(WINAPI*)();

// user32.dll is loaded already: the boxes come from it.
HMODULE user32() { return GetModuleHandleW(L"user32.dll"); }

}  // namespace

DpiOutcome WinDpiAwareness::perMonitorV2() {
    const auto set = entryPoint<SetContextFn>(user32(), "SetProcessDpiAwarenessContext");
    if (!set) return DpiOutcome::missing;
    if (set(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2)) return DpiOutcome::declared;
    return GetLastError() == ERROR_ACCESS_DENIED ? DpiOutcome::alreadySet : DpiOutcome::refused;
}

DpiOutcome WinDpiAwareness::perMonitor() {
    // Like bcrypt.dll, taken from System32 only.
    const UniqueModule shcore(LoadLibraryExW(L"shcore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
    const auto set = entryPoint<SetAwarenessFn>(shcore.get(), "SetProcessDpiAwareness");
    if (!set) return DpiOutcome::missing;
    const HRESULT result = set(PROCESS_PER_MONITOR_DPI_AWARE);
    if (SUCCEEDED(result)) return DpiOutcome::declared;
    return result == E_ACCESSDENIED ? DpiOutcome::alreadySet : DpiOutcome::refused;
}

DpiOutcome WinDpiAwareness::systemWide() {
    const auto set = entryPoint<SetAwareFn>(user32(), "SetProcessDPIAware");
    if (!set) return DpiOutcome::missing;
    return set() ? DpiOutcome::declared : DpiOutcome::refused;
}

}  // namespace mirovanta::win32
