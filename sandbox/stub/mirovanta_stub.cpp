// Stand-in for the game's executable. On start it appends one line to a start log:
//   started<TAB>pid<TAB>working folder<TAB>command line<TAB>LOCALAPPDATA<CR><LF>   (UTF-8)
// The last field is the LOCALAPPDATA it was given, as its starter passed the environment on
// (empty when unset).
// The log is %MIROVANTA_STUB_LOG% when that is set, else "stub-started.log" beside the exe.
// Then it shows a small window and runs until it is closed or ended (taskkill /F).
#include <windows.h>

#include <string>

namespace {

// Converts in two passes, the first only measuring. The explicit length keeps a terminating NUL
// out of the result, and empty input returns early because the API rejects a length of 0.
std::string utf8(const std::wstring& w) {
    if (w.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0,
                                      nullptr, nullptr);
    std::string s(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr,
                        nullptr);
    return s;
}

std::wstring logPath() {
    wchar_t buf[32768];
    DWORD n = GetEnvironmentVariableW(L"MIROVANTA_STUB_LOG", buf, 32768);
    // 0 means unset or empty; a result of 32768 or more is the size needed, with no usable text in
    // buf.
    if (n > 0 && n < 32768) return std::wstring(buf, n);
    n = GetModuleFileNameW(nullptr, buf, 32768);
    std::wstring exe(buf, n);
    const size_t slash = exe.find_last_of(L"\\/");
    // The slash is kept, so C:\g\a.exe gives C:\g\stub-started.log.
    return (slash == std::wstring::npos ? std::wstring() : exe.substr(0, slash + 1)) +
           L"stub-started.log";
}

std::wstring variable(const wchar_t* name) {
    wchar_t buf[32768];
    const DWORD n = GetEnvironmentVariableW(name, buf, 32768);
    return n > 0 && n < 32768 ? std::wstring(buf, n) : std::wstring();
}

void recordStart() {
    wchar_t cwd[32768];
    const DWORD n = GetCurrentDirectoryW(32768, cwd);
    const std::string line = "started\t" + std::to_string(GetCurrentProcessId()) + "\t" +
                             utf8(std::wstring(cwd, n)) + "\t" + utf8(GetCommandLineW()) + "\t" +
                             utf8(variable(L"LOCALAPPDATA")) + "\r\n";
    HANDLE f = CreateFileW(logPath().c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(f, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    CloseHandle(f);
}

LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    // Closing the window lands here: the default handling of WM_CLOSE destroys it, which brings
    // WM_DESTROY and ends the message loop.
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
    // Logged before the window exists, so whoever sees the window can already look for the line.
    recordStart();
    WNDCLASSW wc{};
    wc.lpfnWndProc = windowProc;
    wc.hInstance = instance;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = L"MirovantaStandIn";
    RegisterClassW(&wc);
    HWND hwnd = CreateWindowExW(0, wc.lpszClassName, L"ミロヴァンタ (stand-in)",
                                WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, 320, 200,
                                nullptr, nullptr, instance, nullptr);
    if (hwnd) ShowWindow(hwnd, show);
    MSG m;
    // GetMessageW returns 0 for WM_QUIT but -1 on error, so a plain truth test would keep looping
    // on failure.
    while (GetMessageW(&m, nullptr, 0, 0) > 0) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
    return 0;
}
