// Times one folder's patch step with the real Windows calls: a temp game folder is patched many
// times; before each timed step its two files are put back to "original" bytes (untimed), so
// every step does the full backup, replacement and check. A second series times re-runs over an
// already patched folder. The payload is synthetic, of the delivered files' sizes, so the figure
// does not move while the real payload is still growing. Prints median and p99 in milliseconds,
// and the median as a share of the step's 20 ms budget.
//   patch_step_bench [runs] [index.html bytes] [upgrade.js bytes]
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../src/bundle.hpp"
#include "../src/digest.hpp"
#include "../src/patch.hpp"
#include "../src/win32/platform.hpp"
#include "../src/win32/wide.hpp"

using namespace mirovanta;

namespace {

constexpr double kBudgetMs = 20.0;

struct NoBoxes final : MessageBoxes {
    int show(std::string_view, std::string_view, unsigned) override { return 0; }
};

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    const std::size_t i = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}

void report(const char* label, const std::vector<double>& ms) {
    const double median = percentile(ms, 0.5);
    std::printf("%-28s n=%zu  median %.2f ms  p99 %.2f ms  min %.2f ms  max %.2f ms\n", label,
                ms.size(), median, percentile(ms, 0.99), percentile(ms, 0.0), percentile(ms, 1.0));
    std::printf("%-28s p50 %.2f ms = %.2f of %.0f ms budget\n", "", median, median / kBudgetMs,
                kBudgetMs);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const int runs = argc > 1 ? std::max(1, _wtoi(argv[1])) : 100;
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::string dir =
        win32::narrow(temp) + "mvbench-" + std::to_string(GetCurrentProcessId());

    NoBoxes boxes;
    win32::MutexGuard guard;
    win32::WinPrograms programs;
    win32::WinEnvironment env;
    win32::WinPause pause;
    win32::WinClock clock;
    win32::WinFileSystem fs;
    const auto digest = makePlatformDigest();
    const std::size_t pageSize = argc > 2 ? static_cast<std::size_t>(_wtoi(argv[2])) : 70334;
    const std::size_t scriptSize = argc > 3 ? static_cast<std::size_t>(_wtoi(argv[3])) : 89479;
    std::string newPage(pageSize, '\0'), newScript(scriptSize, '\0');
    for (std::size_t i = 0; i < newPage.size(); ++i) newPage[i] = static_cast<char>(' ' + i % 90);
    for (std::size_t i = 0; i < newScript.size(); ++i)
        newScript[i] = static_cast<char>(' ' + (i * 7) % 90);
    const BundleEntry entries[] = {{"payload/index.html", newPage},
                                   {"payload/upgrade.js", newScript}};
    const Bundle bundle{entries};
    const Ports ports{boxes, guard, programs, env, pause, clock, fs, *digest, bundle};

    if (!fs.createDirs(dir).isOk()) return 1;
    const std::string page = dir + "\\index.html";
    const std::string script = dir + "\\upgrade.js";
    const std::string oldPage(pageSize, 'p');
    const std::string oldScript(scriptSize, 's');
    fs.writeNew(dir + "\\Mirovanta.exe", "MZ");

    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    auto timeOnce = [&]() {
        LARGE_INTEGER a, b;
        QueryPerformanceCounter(&a);
        const Status s = patchDir(ports, dir);
        QueryPerformanceCounter(&b);
        if (!s.isOk()) {
            std::printf("patch step failed: %s\n", s.text().c_str());
            std::exit(1);
        }
        return 1000.0 * static_cast<double>(b.QuadPart - a.QuadPart) /
               static_cast<double>(frequency.QuadPart);
    };

    std::vector<double> fresh, rerun;
    for (int i = 0; i < runs; ++i) {
        fs.writeNew(page, oldPage);
        fs.writeNew(script, oldScript);
        fresh.push_back(timeOnce());
    }
    for (int i = 0; i < runs; ++i) rerun.push_back(timeOnce());

    std::printf("payload: index.html %zu bytes, upgrade.js %zu bytes\n", oldPage.size(),
                oldScript.size());
    report("patch step (originals):", fresh);
    report("patch step (re-run):", rerun);

    for (const char* name :
         {"\\index.html", "\\upgrade.js", "\\Mirovanta.exe", "\\PATCH_GAMEPLAY_FIX_APPLIED.txt",
          "\\_backup_before_gameplay_fix_patch\\index.html",
          "\\_backup_before_gameplay_fix_patch\\upgrade.js"})
        fs.remove(dir + name);
    RemoveDirectoryW(win32::wp(dir + "\\_backup_before_gameplay_fix_patch"));
    RemoveDirectoryW(win32::wp(dir));
    return 0;
}
