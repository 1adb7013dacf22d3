// Holds a file open, as another program might.
//   holdfile FILE READY STOP [reading]
// Opens FILE for reading and writing with share mode 0 (with "reading": for reading only, letting
// others read it too but not write, move or delete it), then creates READY and keeps FILE open
// until STOP exists or the process is ended. Exit 1 when FILE cannot be opened.
#include <windows.h>

#include <cstdio>
#include <cwchar>

int wmain(int argc, wchar_t** argv) {
    const bool reading = argc == 5 && wcscmp(argv[4], L"reading") == 0;
    if (argc != 4 && !reading) {
        fputs("usage: holdfile FILE READY STOP [reading]\n", stderr);
        return 2;
    }
    const DWORD access = reading ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
    const DWORD share = reading ? FILE_SHARE_READ : 0;
    HANDLE held =
        CreateFileW(argv[1], access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (held == INVALID_HANDLE_VALUE) {
        fprintf(stderr, "holdfile: cannot open (%lu)\n", GetLastError());
        return 1;
    }
    HANDLE ready = CreateFileW(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    if (ready != INVALID_HANDLE_VALUE) CloseHandle(ready);
    while (GetFileAttributesW(argv[3]) == INVALID_FILE_ATTRIBUTES) Sleep(20);
    CloseHandle(held);
    return 0;
}
