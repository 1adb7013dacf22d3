// Boxes, the single-instance mutex, the environment, the clock and error texts.
#include <windows.h>
// after windows.h
#include <shlobj.h>

#include "platform.hpp"
#include "wide.hpp"

namespace mirovanta::win32 {

int msg(std::string_view caption, std::string_view text, unsigned type) {
    return MessageBoxW(nullptr, wp(text), wp(caption), type);
}

// Tries the system's message table first and falls back to the number, so the result is never
// empty.
std::string systemErrorText(DWORD code) {
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    // FORMAT_MESSAGE_ALLOCATE_BUFFER makes Windows allocate the text, which the caller must
    // release with LocalFree. On failure the pointer is still null and nothing is freed.
    UniqueLocal owner(buffer);
    std::string text = length ? narrow(std::wstring_view(buffer, length)) : std::string{};
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    if (text.empty()) {
        text = "Windows error ";
        text.append(std::to_string(code));
    }
    return text;
}

std::string exeFolder() {
    std::wstring path(MAX_PATH, L'\0');
    while (true) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return {};
        // A truncated path returns the full buffer size, so only a smaller count is complete.
        // Otherwise the buffer doubles, from 260 to 520 and so on.
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(path.size() * 2);
    }
    const std::size_t cut = path.find_last_of(L"\\/");
    return narrow(cut == std::wstring::npos ? std::wstring_view{}
                                            : std::wstring_view(path).substr(0, cut));
}

// Returns zero for a newly made mutex and ERROR_ALREADY_EXISTS when the name was already taken.
unsigned long MutexGuard::acquire(std::string_view name) {
    // The name's UTF-16 copy outlives the call, so that nothing (not even freeing it) runs
    // between CreateMutexW and GetLastError.
    const WideText wideName = wp(name);
    CreateMutexW(nullptr, TRUE, wideName);  // the handle stays open until the process ends
    return GetLastError();
}

// An unset variable and an empty one both give an empty string.
std::string WinEnvironment::get(std::string_view name) {
    const WideText wideName = wp(name);
    if (!wideName.get()) return {};
    std::wstring value(256, L'\0');
    while (true) {
        SetLastError(ERROR_SUCCESS);
        const DWORD n =
            GetEnvironmentVariableW(wideName, value.data(), static_cast<DWORD>(value.size()));
        if (n == 0) return {};
        // On success n leaves out the NUL. A value of 300 units first returns 301, the buffer
        // grows to 301, and the second call returns 300. The loop also covers a value that grows
        // in between.
        if (n < value.size()) {
            value.resize(n);
            return narrow(value);
        }
        value.resize(n);  // n counts the terminating NUL when the buffer was too small
    }
}

std::optional<std::string> WinEnvironment::localAppDataFolder() {
    wchar_t* path = nullptr;
    const HRESULT hr = SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &path);
    // The buffer must be freed whether or not the call succeeded, and CoTaskMemFree accepts null.
    struct Free {
        wchar_t* p;
        ~Free() { CoTaskMemFree(p); }
    } owner{path};
    if (FAILED(hr) || !path || !*path) return std::nullopt;
    return narrow(path);
}

namespace {

// FILETIME counts units of 100 ns, so ten million make a second. The division drops seconds, and a
// failed conversion gives 0.
ULONGLONG minutesOf(const SYSTEMTIME& t) {
    FILETIME ft;
    if (!SystemTimeToFileTime(&t, &ft)) return 0;
    ULARGE_INTEGER v;
    v.LowPart = ft.dwLowDateTime;
    v.HighPart = ft.dwHighDateTime;
    return v.QuadPart / (10'000'000ULL * 60);
}

}  // namespace

LocalTime WinClock::now() {
    SYSTEMTIME utc;
    GetSystemTime(&utc);
    SYSTEMTIME local;
    // If the conversion fails the time is reported as UTC, and the offset below comes out as 0.
    if (!SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) local = utc;
    LocalTime t;
    t.year = local.wYear;
    t.month = local.wMonth;
    t.day = local.wDay;
    t.hour = local.wHour;
    t.minute = local.wMinute;
    t.second = local.wSecond;
    // Both values are made signed first, since zones west of UTC need a negative result. Local
    // 18:04 against 09:04 UTC gives 540.
    t.offsetMinutes = static_cast<int>(static_cast<long long>(minutesOf(local)) -
                                       static_cast<long long>(minutesOf(utc)));
    return t;
}

}  // namespace mirovanta::win32
