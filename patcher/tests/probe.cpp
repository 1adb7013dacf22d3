// Test helper: writes each of its arguments after the first, one per line in UTF-8, to the file
// named by the first. Started by the Windows tests to see what ran and with which arguments.
// Started with no arguments, it writes its whole command line to started.txt in its working
// folder. Started as `probe --until STOP ENDED`, it runs until the file STOP exists (then writes
// "stopped" to ENDED) or, should nobody ever make it, for 60 s (then writes "gave up"). Started as
// `probe --after MS DONE`, it sleeps MS milliseconds, then writes "done" to DONE.
#include <windows.h>

#include <string>
#include <string_view>

namespace {

std::string utf8(const wchar_t* text) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? static_cast<std::size_t>(n) : 0u, '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
    if (!out.empty()) out.pop_back();  // the NUL
    return out;
}

int writeFile(const wchar_t* path, const std::string& bytes) {
    HANDLE file =
        CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 3;
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return writeFile(L"started.txt", utf8(GetCommandLineW()));
    if (argc == 4 && std::wstring_view(argv[1]) == L"--until") {
        for (int waited = 0; waited < 60'000; waited += 20) {
            if (GetFileAttributesW(argv[2]) != INVALID_FILE_ATTRIBUTES)
                return writeFile(argv[3], "stopped");
            Sleep(20);
        }
        return writeFile(argv[3], "gave up");
    }
    if (argc == 4 && std::wstring_view(argv[1]) == L"--after") {
        Sleep(static_cast<DWORD>(_wtoi(argv[2])));
        return writeFile(argv[3], "done");
    }
    std::string out;
    for (int i = 2; i < argc; ++i) out += utf8(argv[i]) + '\n';
    return writeFile(argv[1], out);
}
