// DPI awareness at the start, on Windows of each age: the newest way there is taken, a missing or
// refused one gives way to the next older, and an awareness already fixed is left alone.
#include "dpi.hpp"

#include <gtest/gtest.h>

#include "fakes.hpp"

namespace mirovanta::testing {
namespace {

using enum DpiOutcome;

const std::vector<std::string> kV2{"perMonitorV2"};
const std::vector<std::string> kV2ThenV1{"perMonitorV2", "perMonitor"};
const std::vector<std::string> kAllThree{"perMonitorV2", "perMonitor", "systemWide"};

struct Row {
    const char* windows;
    DpiOutcome v2, monitor, system;  // how each way answers
    const std::vector<std::string>& calls;
    DpiDeclared declared;
};

TEST(DpiAwareness, TakesTheNewestWayThisWindowsHas) {
    const Row rows[] = {
        {"Windows 10 1703 and later", declared, declared, declared, kV2, DpiDeclared::perMonitorV2},
        {"Windows 8.1 and 10 before 1703", missing, declared, declared, kV2ThenV1,
         DpiDeclared::perMonitor},
        {"Windows Vista and 7", missing, missing, declared, kAllThree, DpiDeclared::systemWide},
        {"the second version refused", refused, declared, declared, kV2ThenV1,
         DpiDeclared::perMonitor},
        {"both per-monitor ways refused", refused, refused, declared, kAllThree,
         DpiDeclared::systemWide},
        {"fixed by the user's compatibility setting", alreadySet, declared, declared, kV2,
         DpiDeclared::alreadySet},
        {"fixed already, on Windows 8.1", missing, alreadySet, declared, kV2ThenV1,
         DpiDeclared::alreadySet},
        {"no way at all", missing, missing, missing, kAllThree, DpiDeclared::none},
        {"every way refused", refused, refused, refused, kAllThree, DpiDeclared::none},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.windows);
        FakeDpiAwareness windows;
        windows.v2 = row.v2;
        windows.monitor = row.monitor;
        windows.system = row.system;
        EXPECT_EQ(declareDpiAwareness(windows), row.declared);
        EXPECT_EQ(windows.calls, row.calls);
    }
}

}  // namespace
}  // namespace mirovanta::testing
