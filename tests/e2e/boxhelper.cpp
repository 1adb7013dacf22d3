// Drives a program that talks only through message boxes, inside one Wine session.
//
//   boxhelper run [--cwd DIR] [--log FILE] [--gate DIR] [--timeout MS] [--unset NAME] EXE
//                 [ANSWER...]
//     Starts EXE and, for each ANSWER (yes, no or ok) in turn, waits for a visible top-level
//     dialog (class #32770) of that process, records its caption, buttons and static text,
//     answers it with PostMessageW(box, WM_COMMAND, IDYES/IDNO/IDOK, 0) and waits until it
//     is gone. With --gate DIR, box number N (from 1) is answered only once DIR\N exists.
//     With --unset NAME, EXE is started without the environment variable NAME.
//     After the last answer it waits for EXE to end; a box shown then is recorded as
//     "extra" and answered No (or OK). Exit 0 when EXE ended, 2 on a time-out (EXE is then
//     terminated), 3 on bad usage or when EXE cannot be started.
//   boxhelper running IMAGE
//     Exit 0 when a process with that image name runs, 1 otherwise.
//   boxhelper count IMAGE
//     Exit code: how many processes with that image name run (at most 100).
//
// Log lines are UTF-8, fields separated by TAB; backslash, CR, LF and TAB in a field are
// written as \\, \r, \n and \t:
//   start  PID
//   box    N  CAPTION  BUTTONS  TEXT        BUTTONS is "yes,no" or "ok" (the buttons present)
//   answer N  yes|no|ok
//   extra  N  CAPTION  BUTTONS  TEXT
//   exit   CODE
//   timeout WHAT
#include <windows.h>
// after windows.h
#include <tlhelp32.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

std::string utf8(const std::wstring& w) {
    if (w.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0,
                                      nullptr, nullptr);
    std::string s(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr,
                        nullptr);
    return s;
}

std::string escape(const std::wstring& w) {
    std::string out;
    for (char c : utf8(w)) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                out += c;
        }
    }
    return out;
}

class Log {
  public:
    explicit Log(std::wstring path) : path_(std::move(path)) {}
    // Each line is appended and the file closed again, so a reader sees it at once.
    void line(const std::string& text) const {
        const std::string l = text + "\n";
        if (path_.empty()) {
            fwrite(l.data(), 1, l.size(), stdout);
            fflush(stdout);
            return;
        }
        HANDLE f = CreateFileW(path_.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (f == INVALID_HANDLE_VALUE) return;
        DWORD written = 0;
        WriteFile(f, l.data(), static_cast<DWORD>(l.size()), &written, nullptr);
        CloseHandle(f);
    }

  private:
    std::wstring path_;
};

std::wstring windowText(HWND hwnd) {
    wchar_t buf[8192];
    int n = GetWindowTextW(hwnd, buf, 8192);
    if (n <= 0) {
        // Fall back to asking the window itself; the system marshals WM_GETTEXT.
        DWORD_PTR got = 0;
        if (SendMessageTimeoutW(hwnd, WM_GETTEXT, 8192, reinterpret_cast<LPARAM>(buf),
                                SMTO_ABORTIFHUNG, 2000, &got))
            n = static_cast<int>(got);
    }
    return n > 0 ? std::wstring(buf, static_cast<size_t>(n)) : std::wstring();
}

std::wstring className(HWND hwnd) {
    wchar_t buf[256];
    const int n = GetClassNameW(hwnd, buf, 256);
    return n > 0 ? std::wstring(buf, static_cast<size_t>(n)) : std::wstring();
}

struct Found {
    DWORD pid;
    HWND box;
};

BOOL CALLBACK findBox(HWND hwnd, LPARAM param) {
    auto* f = reinterpret_cast<Found*>(param);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    if (pid == f->pid && IsWindowVisible(hwnd) && className(hwnd) == L"#32770") {
        f->box = hwnd;
        return FALSE;
    }
    return TRUE;
}

HWND boxOf(DWORD pid) {
    Found f{pid, nullptr};
    EnumWindows(findBox, reinterpret_cast<LPARAM>(&f));
    return f.box;
}

BOOL CALLBACK findText(HWND child, LPARAM param) {
    auto* text = reinterpret_cast<std::wstring*>(param);
    const LONG style = GetWindowLongW(child, GWL_STYLE);
    if (_wcsicmp(className(child).c_str(), L"Static") == 0 && (style & SS_TYPEMASK) != SS_ICON) {
        const std::wstring t = windowText(child);
        if (!t.empty()) {
            *text = t;
            return FALSE;
        }
    }
    return TRUE;
}

struct Box {
    std::wstring caption;
    std::wstring text;
    bool yesNo;
};

Box readBox(HWND box) {
    Box b{windowText(box), {}, GetDlgItem(box, IDYES) != nullptr};
    EnumChildWindows(box, findText, reinterpret_cast<LPARAM>(&b.text));
    return b;
}

std::string describe(int n, const Box& b) {
    return std::to_string(n) + "\t" + escape(b.caption) + "\t" + (b.yesNo ? "yes,no" : "ok") +
           "\t" + escape(b.text);
}

bool fileExists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Waits until the box is gone, so the next search cannot find it again.
bool waitGone(HWND box, DWORD deadline) {
    while (IsWindow(box) && IsWindowVisible(box)) {
        if (GetTickCount() > deadline) return false;
        Sleep(20);
    }
    return true;
}

int answerId(const std::wstring& a) {
    if (a == L"yes") return IDYES;
    if (a == L"no") return IDNO;
    if (a == L"ok") return IDOK;
    return 0;
}

int usage() {
    fputs(
        "usage: boxhelper run [--cwd DIR] [--log FILE] [--gate DIR] [--timeout MS] [--unset NAME] "
        "EXE [yes|no|ok...]\n"
        "       boxhelper running IMAGE\n"
        "       boxhelper count IMAGE\n",
        stderr);
    return 3;
}

int run(int argc, wchar_t** argv) {
    std::wstring cwd, logPath, gate;
    DWORD timeout = 20000;
    int i = 2;
    for (; i + 1 < argc && wcsncmp(argv[i], L"--", 2) == 0; i += 2) {
        const std::wstring opt = argv[i];
        if (opt == L"--cwd")
            cwd = argv[i + 1];
        else if (opt == L"--log")
            logPath = argv[i + 1];
        else if (opt == L"--gate")
            gate = argv[i + 1];
        else if (opt == L"--timeout")
            timeout = wcstoul(argv[i + 1], nullptr, 10);
        else if (opt == L"--unset")
            SetEnvironmentVariableW(argv[i + 1], nullptr);  // the child inherits the rest
        else
            return usage();
    }
    if (i >= argc) return usage();
    const std::wstring exe = argv[i++];
    std::vector<std::wstring> answers(argv + i, argv + argc);
    for (const auto& a : answers)
        if (!answerId(a)) return usage();

    const Log log(logPath);
    std::wstring cmd = L"\"" + exe + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        cwd.empty() ? nullptr : cwd.c_str(), &si, &pi)) {
        log.line("error\tcannot start (" + std::to_string(GetLastError()) + ")");
        return 3;
    }
    CloseHandle(pi.hThread);
    log.line("start\t" + std::to_string(pi.dwProcessId));

    auto fail = [&](const std::string& what) {
        log.line("timeout\t" + what);
        TerminateProcess(pi.hProcess, 1);
        CloseHandle(pi.hProcess);
        return 2;
    };

    int n = 0;
    for (const auto& a : answers) {
        ++n;
        const DWORD deadline = GetTickCount() + timeout;
        HWND box = nullptr;
        while (!(box = boxOf(pi.dwProcessId))) {
            if (WaitForSingleObject(pi.hProcess, 0) == WAIT_OBJECT_0) {
                DWORD code = 0;
                GetExitCodeProcess(pi.hProcess, &code);
                log.line("exit\t" + std::to_string(code));
                CloseHandle(pi.hProcess);
                return 0;
            }
            if (GetTickCount() > deadline) return fail("box " + std::to_string(n));
            Sleep(20);
        }
        log.line("box\t" + describe(n, readBox(box)));
        if (!gate.empty()) {
            const std::wstring key = gate + L"\\" + std::to_wstring(n);
            while (!fileExists(key)) {
                if (GetTickCount() > deadline + 10 * timeout)
                    return fail("gate " + std::to_string(n));
                Sleep(20);
            }
        }
        PostMessageW(box, WM_COMMAND, static_cast<WPARAM>(answerId(a)), 0);
        log.line("answer\t" + std::to_string(n) + "\t" + utf8(a));
        if (!waitGone(box, GetTickCount() + timeout))
            return fail("box " + std::to_string(n) + " to close");
    }

    // No answers left: the program should end by itself. Any further box is recorded.
    const DWORD deadline = GetTickCount() + timeout;
    while (WaitForSingleObject(pi.hProcess, 20) != WAIT_OBJECT_0) {
        if (HWND box = boxOf(pi.dwProcessId)) {
            const Box b = readBox(box);
            log.line("extra\t" + describe(++n, b));
            PostMessageW(box, WM_COMMAND, b.yesNo ? IDNO : IDOK, 0);
            waitGone(box, GetTickCount() + timeout);
        }
        if (GetTickCount() > deadline) return fail("exit");
    }
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    log.line("exit\t" + std::to_string(code));
    CloseHandle(pi.hProcess);
    return 0;
}

// The processes with that image name, or -1 when the list cannot be read.
int processCount(const wchar_t* image) {
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snap == INVALID_HANDLE_VALUE) return -1;
    PROCESSENTRY32W pe{};
    pe.dwSize = sizeof pe;
    int n = 0;
    for (BOOL ok = Process32FirstW(snap, &pe); ok; ok = Process32NextW(snap, &pe))
        n += _wcsicmp(pe.szExeFile, image) == 0 ? 1 : 0;
    CloseHandle(snap);
    return n;
}

int running(const wchar_t* image) {
    const int n = processCount(image);
    return n < 0 ? 3 : (n > 0 ? 0 : 1);
}

int count(const wchar_t* image) {
    const int n = processCount(image);
    return n < 0 ? 255 : (n > 100 ? 100 : n);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc >= 3 && wcscmp(argv[1], L"run") == 0) return run(argc, argv);
    if (argc == 3 && wcscmp(argv[1], L"running") == 0) return running(argv[2]);
    if (argc == 3 && wcscmp(argv[1], L"count") == 0) return count(argv[2]);
    return usage();
}
