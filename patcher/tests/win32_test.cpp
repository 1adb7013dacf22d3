// The Windows side itself, run under Wine: text conversion, the mutex, the hidden program run,
// file writes and their failures, the clock and the environment.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>

#include "../src/bundle.hpp"
#include "../src/digest.hpp"
#include "../src/patch.hpp"
#include "../src/timestamp.hpp"
#include "../src/win32/platform.hpp"
#include "../src/win32/wide.hpp"

namespace mirovanta::win32 {
namespace {

std::wstring wide(std::string_view s) { return wp(s).get(); }

// A new, empty folder under the temp folder (process ids repeat between Wine sessions, so the
// name is tried until the folder is really created).
std::string freshFolder() {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::string base = narrow(temp) + "mvtest-" + std::to_string(GetTickCount64()) + "-";
    for (int n = 0;; ++n) {
        std::string path = base + std::to_string(n);
        if (CreateDirectoryW(wp(path), nullptr)) return path;
        if (GetLastError() != ERROR_ALREADY_EXISTS) {
            ADD_FAILURE() << "cannot create " << path;
            return path;
        }
    }
}

std::string readAll(const std::string& path) {
    const Bytes b = WinFileSystem{}.read(path);
    return b.status.isOk() ? b.data : "<unreadable: " + b.status.text() + ">";
}

void writeAll(const std::string& path, std::string_view bytes) {
    ASSERT_TRUE(WinFileSystem{}.writeNew(path, bytes).isOk()) << path;
}

TEST(Wp, ConvertsUtf8AndReplacesInvalidBytes) {
    EXPECT_EQ(wide("Mirovanta.exe"), L"Mirovanta.exe");
    EXPECT_EQ(wide("ミロヴァンタ\r\n①"), L"\u30DF\u30ED\u30F4\u30A1\u30F3\u30BF\r\n\u2460");
    EXPECT_EQ(wide("a\xFF"
                   "b"),
              L"a\uFFFD"
              L"b");
    EXPECT_EQ(wide("\xF0\x9F\x8E\xAE"), L"\U0001F3AE");  // outside the BMP: a surrogate pair
    EXPECT_EQ(wide(""), L"");
    const std::wstring cut = wide("ok\xE3\x81");  // a sequence cut short
    EXPECT_EQ(cut.substr(0, 2), L"ok");
    EXPECT_GT(cut.size(), 2u);
    for (wchar_t c : cut.substr(2)) EXPECT_EQ(c, L'\uFFFD');
}

TEST(Wp, TextWithANulGivesANullPointer) {
    EXPECT_EQ(wp(std::string_view("index\0.html", 11)).get(), nullptr);
    EXPECT_EQ(wp(std::string_view("\0", 1)).get(), nullptr);
    EXPECT_EQ(narrow(wide("バックアップ")), "バックアップ");
}

TEST(MutexGuard, ASecondHolderSees183EvenAfterTheFirstGuardIsGone) {
    const std::string name = "Mirovanta_test_mutex_" + std::to_string(GetCurrentProcessId());
    {
        MutexGuard first;
        EXPECT_NE(first.acquire(name), 183u);
        MutexGuard second;
        EXPECT_EQ(second.acquire(name), 183u);
    }
    // The guards are gone but their handles are not: the name stays taken for the process's
    // whole life, up to its very end.
    MutexGuard later;
    EXPECT_EQ(later.acquire(name), 183u);
}

// A copy running elevated holds a mutex this one may not open: the guard reports the denial
// (5) rather than a success, so the run can answer it like 183.
TEST(MutexGuard, AMutexThatMayNotBeOpenedReportsAccessDenied) {
    const std::string name = "Mirovanta_test_denied_" + std::to_string(GetCurrentProcessId());
    SECURITY_DESCRIPTOR sd;
    ASSERT_TRUE(InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION));
    ACL noAccess;  // an empty list: nobody is granted anything
    ASSERT_TRUE(InitializeAcl(&noAccess, sizeof noAccess, ACL_REVISION));
    ASSERT_TRUE(SetSecurityDescriptorDacl(&sd, TRUE, &noAccess, FALSE));
    SECURITY_ATTRIBUTES sa{sizeof sa, &sd, FALSE};
    UniqueHandle elevated(CreateMutexW(&sa, TRUE, wp(name)));
    ASSERT_TRUE(elevated.valid());
    EXPECT_EQ(MutexGuard{}.acquire(name), static_cast<unsigned long>(ERROR_ACCESS_DENIED));
}

// PATH and the current folder are changed for one test and put back.
struct HiddenRun : ::testing::Test {
    std::wstring savedPath;
    std::wstring savedDir;
    HiddenRun() {
        savedPath.resize(32767);
        savedPath.resize(GetEnvironmentVariableW(L"PATH", savedPath.data(), 32767));
        savedDir.resize(MAX_PATH);
        savedDir.resize(GetCurrentDirectoryW(MAX_PATH, savedDir.data()));
    }
    ~HiddenRun() override {
        SetEnvironmentVariableW(L"PATH", savedPath.c_str());
        SetCurrentDirectoryW(savedDir.c_str());
    }
    // Long enough for any program these tests start to end within it.
    static constexpr unsigned kWaitLimitMs = 60'000;
    static void copyProbe(const std::string& to) {
        ASSERT_TRUE(CopyFileW(wp(MIROVANTA_PROBE_EXE), wp(to), FALSE))
            << to << ": " << systemErrorText(GetLastError());
    }
};

TEST_F(HiddenRun, FindsTheProgramOnAnAbsolutePathEntryQuotesAndWaits) {
    const std::string dir = freshFolder();
    copyProbe(dir + "\\mvprobe.exe");
    const std::string out = dir + "\\out folder\\args.txt";
    ASSERT_TRUE(WinFileSystem{}.createDirs(dir + "\\out folder").isOk());
    SetEnvironmentVariableW(L"PATH", wp("relative;" + dir + ";C:\\windows\\system32"));
    const std::string_view args[] = {out,      "/IM", "two words",   "say \"hi\"",
                                     "ends\\", "",    "ミロヴァンタ"};
    hidden("mvprobe.exe", args, kWaitLimitMs);
    // Waited for: the file is complete as soon as hidden returns.
    EXPECT_EQ(readAll(out), "/IM\ntwo words\nsay \"hi\"\nends\\\n\nミロヴァンタ\n");
}

TEST_F(HiddenRun, NeverRunsATaskkillPlantedInTheCurrentOrTheExecutablesFolder) {
    const std::string dir = freshFolder();
    const std::string planted = dir + "\\taskkill.exe";
    copyProbe(planted);
    const std::string besideExe = exeFolder() + "\\taskkill.exe";
    copyProbe(besideExe);
    ASSERT_TRUE(SetCurrentDirectoryW(wp(dir)));
    SetEnvironmentVariableW(L"PATH", wp(".;;" + exeFolder() + ";" + narrow(savedPath)));

    const std::string out = dir + "\\planted-ran.txt";
    const std::string_view args[] = {out, "/IM", "NoSuchGame_mv.exe", "/F"};
    hidden("taskkill.exe", args, kWaitLimitMs);
    DeleteFileW(wp(besideExe));
    EXPECT_FALSE(WinFileSystem{}.exists(out)) << "a planted taskkill.exe ran";

    // With only relative entries nothing is found and nothing runs.
    SetEnvironmentVariableW(L"PATH", L".;sub;C:");
    hidden("taskkill.exe", args, kWaitLimitMs);
    EXPECT_FALSE(WinFileSystem{}.exists(out)) << "a planted taskkill.exe ran";
}

// The run's taskkill, as the installer makes it: waited for until it ends; a program that does
// not end within the limit is no longer waited for, and it is not ended either: it runs on after
// the wait has returned.
TEST_F(HiddenRun, WaitsUntilTheProgramEndsOrItsLimitThenLeavesItRunning) {
    const std::string dir = freshFolder();
    copyProbe(dir + "\\mvprobe.exe");
    SetEnvironmentVariableW(L"PATH", wp(dir));
    const std::string done = dir + "\\done.txt";
    const std::string_view slow[] = {"--after", "700", done};
    WinPrograms{}.runHidden("mvprobe.exe", slow, kWaitLimitMs);
    EXPECT_EQ(readAll(done), "done") << "returned before the program ended";

    const std::string stop = dir + "\\stop";
    const std::string ended = dir + "\\ended.txt";
    const std::string_view args[] = {"--until", stop, ended};
    WinPrograms{}.runHidden("mvprobe.exe", args, 500);
    // Without a limit the wait would last the probe's whole minute and it would have given up.
    EXPECT_FALSE(WinFileSystem{}.exists(ended)) << readAll(ended);

    writeAll(stop, "");
    std::string last;
    for (int i = 0; i < 200 && last.empty(); ++i) {
        Sleep(50);
        const Bytes b = WinFileSystem{}.read(ended);
        if (b.status.isOk()) last = b.data;
    }
    EXPECT_EQ(last, "stopped");
}

TEST_F(HiddenRun, StartsTheGameByFullPathInItsFolderWithoutArguments) {
    const std::string dir = freshFolder() + "\\Kestrowin Mirovanta";
    ASSERT_TRUE(WinFileSystem{}.createDirs(dir).isOk());
    copyProbe(dir + "\\Mirovanta.exe");
    WinPrograms{}.start(dir + "\\Mirovanta.exe", dir);  // does not wait
    std::string line;
    for (int i = 0; i < 100 && line.empty(); ++i) {
        Sleep(50);
        const Bytes b = WinFileSystem{}.read(dir + "\\started.txt");
        if (b.status.isOk()) line = b.data;
    }
    EXPECT_EQ(line, "\"" + dir + "\\Mirovanta.exe\"");
}

TEST(FileWrites, ReplaceInOneStepAndLeaveNoTemporaryFile) {
    const std::string dir = freshFolder();
    const std::string file = dir + "\\index.html";
    writeAll(file, "old");
    WinFileSystem fs;
    const std::string bytes("\xEF\xBB\xBFnew\r\nline\n\0end", 17);
    ASSERT_TRUE(writeFileReplacing(fs, file, bytes).isOk());
    EXPECT_EQ(readAll(file), bytes);
    EXPECT_FALSE(fs.exists(tempPathFor(file)));
}

TEST(FileWrites, AFileHeldOpenWithoutSharingKeepsItsOldBytes) {
    const std::string dir = freshFolder();
    const std::string file = dir + "\\index.html";
    writeAll(file, "old bytes");
    UniqueHandle held(CreateFileW(wp(file), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(held.valid());
    // Wine enforces share modes: a second open for reading is refused.
    EXPECT_FALSE(UniqueHandle(CreateFileW(wp(file), GENERIC_READ,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                          nullptr, OPEN_EXISTING, 0, nullptr))
                     .valid());

    WinFileSystem fs;
    const Status s = writeFileReplacing(fs, file, "new bytes");
    EXPECT_FALSE(s.isOk());
    EXPECT_FALSE(s.text().empty());
    EXPECT_FALSE(fs.exists(tempPathFor(file)));
    held.reset();
    EXPECT_EQ(readAll(file), "old bytes");
}

// Only "no such file" and "no such folder" read as missing; a file that is there but cannot be
// read must not pass for one that is not there.
TEST(FileReads, TellAMissingFileFromOneThatCannotBeRead) {
    const std::string dir = freshFolder();
    writeAll(dir + "\\held.html", "held bytes");
    writeAll(dir + "\\plain.html", "plain bytes");
    ASSERT_TRUE(CreateDirectoryW(wp(dir + "\\folder.html"), nullptr));
    UniqueHandle held(
        CreateFileW(wp(dir + "\\held.html"), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(held.valid());

    struct Case {
        const char* path;
        bool ok;
        bool missing;
    };
    const Case cases[] = {
        {"\\plain.html", true, false},
        {"\\nothing.html", false, true},
        {"\\no folder\\index.html", false, true},
        {"\\held.html", false, false},
        {"\\folder.html", false, false},
    };
    WinFileSystem fs;
    for (const Case& c : cases) {
        const Bytes b = fs.read(dir + c.path);
        EXPECT_EQ(b.status.isOk(), c.ok) << c.path << ": " << b.status.text();
        EXPECT_EQ(b.missing, c.missing) << c.path << ": " << b.status.text();
        if (!c.ok) {
            EXPECT_FALSE(b.status.text().empty()) << c.path;
        }
    }
    EXPECT_EQ(fs.read(dir + "\\plain.html").data, "plain bytes");
}

TEST(FileWrites, PatchDirOverAHeldPageReportsItAndKeepsItWhole) {
    const std::string dir = freshFolder();
    writeAll(dir + "\\Mirovanta.exe", "MZ");
    writeAll(dir + "\\index.html", "old page");
    writeAll(dir + "\\upgrade.js", "old upgrade");
    UniqueHandle held(
        CreateFileW(wp(dir + "\\index.html"), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(held.valid());

    struct NoBoxes final : MessageBoxes {
        int show(std::string_view, std::string_view, unsigned) override { return 0; }
    } boxes;
    MutexGuard guard;
    WinPrograms programs;
    WinEnvironment env;
    WinPause pause;
    WinClock clock;
    WinFileSystem fs;
    const auto digest = makePlatformDigest();
    const BundleEntry entries[] = {{"payload/index.html", "new page"},
                                   {"payload/upgrade.js", "new upgrade"}};
    const Bundle bundle{entries};
    const Status s =
        patchDir(Ports{boxes, guard, programs, env, pause, clock, fs, *digest, bundle}, dir);
    held.reset();

    // The held page cannot be copied, so neither file is replaced.
    EXPECT_EQ(s.text(), "バックアップに失敗しました: index.html");
    EXPECT_EQ(readAll(dir + "\\index.html"), "old page");
    EXPECT_EQ(readAll(dir + "\\upgrade.js"), "old upgrade");
    EXPECT_FALSE(fs.exists(dir + "\\_backup_before_gameplay_fix_patch\\upgrade.js"));
    EXPECT_FALSE(fs.exists(dir + "\\PATCH_GAMEPLAY_FIX_APPLIED.txt"));
    EXPECT_FALSE(fs.exists(dir + "\\index.html.gameplay_fix.tmp"));
}

TEST(Folders, CreatedWithParentsAndRefusedWhereAFileIsInTheWay) {
    const std::string dir = freshFolder();
    WinFileSystem fs;
    EXPECT_TRUE(fs.createDirs(dir + "\\a\\b\\バックアップ").isOk());
    EXPECT_TRUE(fs.createDirs(dir + "\\a\\b\\バックアップ").isOk());  // existing: fine
    EXPECT_TRUE(fs.exists(dir + "\\a\\b\\バックアップ"));
    writeAll(dir + "\\file", "x");
    const Status blocked = fs.createDirs(dir + "\\file");
    EXPECT_FALSE(blocked.isOk());
    EXPECT_FALSE(blocked.text().empty());
    const Bytes missing = fs.read(dir + "\\nothing.txt");
    EXPECT_FALSE(missing.status.isOk());
    EXPECT_FALSE(missing.status.text().empty());
    EXPECT_FALSE(missing.status.text().ends_with("\n") || missing.status.text().ends_with("\r"))
        << missing.status.text();
}

TEST(Clock, LocalTimeAgreesWithUtcThroughItsOffset) {
    SYSTEMTIME utc;
    GetSystemTime(&utc);
    const LocalTime t = WinClock{}.now();
    EXPECT_EQ(t.offsetMinutes % 15, 0);
    EXPECT_LE(std::abs(t.offsetMinutes), 14 * 60);
    const int localMinutes = t.hour * 60 + t.minute;
    const int utcMinutes = utc.wHour * 60 + utc.wMinute;
    const int diff = ((localMinutes - t.offsetMinutes - utcMinutes) % 1440 + 1440) % 1440;
    EXPECT_TRUE(diff <= 1 || diff == 1439) << formatTimestamp(t);
    EXPECT_EQ(formatTimestamp(t).size(), t.offsetMinutes == 0 ? 20u : 25u);
    // Newfoundland (the zone the tests' CMake file sets): 3:30 behind UTC, 2:30 in summer.
    if (const char* tz = std::getenv("TZ"); tz && std::string_view(tz) == "America/St_Johns") {
        EXPECT_TRUE(t.offsetMinutes == -210 || t.offsetMinutes == -150) << t.offsetMinutes;
        EXPECT_TRUE(formatTimestamp(t).ends_with("-03:30") ||
                    formatTimestamp(t).ends_with("-02:30"))
            << formatTimestamp(t);
    }
}

TEST(Environment, ReadsVariablesAndTheShellFolder) {
    WinEnvironment env;
    SetEnvironmentVariableW(L"MIROVANTA_TEST_VAR", wp("C:\\ユーザー\\かな"));
    EXPECT_EQ(env.get("MIROVANTA_TEST_VAR"), "C:\\ユーザー\\かな");
    SetEnvironmentVariableW(L"MIROVANTA_TEST_VAR", nullptr);
    EXPECT_EQ(env.get("MIROVANTA_TEST_VAR"), "");
    const std::optional<std::string> local = env.localAppDataFolder();
    ASSERT_TRUE(local.has_value());
    EXPECT_TRUE(local->size() > 3 && (*local)[1] == ':') << *local;
}

// Each of the three ways is found by its name, and after the declaration the process draws per
// monitor. Once the awareness is fixed, the per-monitor way says so and stops the search. (Wine 8
// makes every process per-monitor aware before it starts, and knows no second version: there the
// declaration finds the awareness set; Windows 10 takes the second version.)
TEST(DpiAwareness, FindsEachWayAndLeavesTheProcessPerMonitorAware) {
    WinDpiAwareness windows;
    const DpiDeclared declared = declareDpiAwareness(windows);
    EXPECT_TRUE(declared == DpiDeclared::perMonitorV2 || declared == DpiDeclared::alreadySet)
        << static_cast<int>(declared);
    EXPECT_EQ(GetAwarenessFromDpiAwarenessContext(GetThreadDpiAwarenessContext()),
              DPI_AWARENESS_PER_MONITOR_AWARE);

    EXPECT_NE(windows.perMonitorV2(), DpiOutcome::missing);
    EXPECT_EQ(windows.perMonitor(), DpiOutcome::alreadySet);
    EXPECT_NE(windows.systemWide(), DpiOutcome::missing);
    EXPECT_EQ(declareDpiAwareness(windows), DpiDeclared::alreadySet);
    EXPECT_EQ(GetAwarenessFromDpiAwarenessContext(GetThreadDpiAwarenessContext()),
              DPI_AWARENESS_PER_MONITOR_AWARE);
}

}  // namespace
}  // namespace mirovanta::win32
