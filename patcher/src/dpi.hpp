// The process's DPI awareness, declared at its start. A program that does not declare it is drawn
// by Windows at 96 DPI and stretched on a high-DPI screen, which blurs every text of its boxes.
// The executable carries no manifest, so the declaration is made through the API; each Windows
// knows the ways of its own time and those before, so the newest one there is taken.
#pragma once

namespace mirovanta {

// One way of declaring it, as it went.
enum class DpiOutcome {
    missing,     // this Windows has no such function: an older way may serve
    refused,     // the function said no: an older way may still serve
    alreadySet,  // the process's awareness is fixed already (by the user's compatibility
                 // setting, say): no later call can change it
    declared,
};

struct DpiAwareness {
    virtual ~DpiAwareness() = default;
    // Per monitor, second version: boxes scaled by Windows to each screen's DPI, captions and
    // buttons included (SetProcessDpiAwarenessContext, Windows 10 1703 on).
    virtual DpiOutcome perMonitorV2() = 0;
    // Per monitor (SetProcessDpiAwareness, Windows 8.1 on).
    virtual DpiOutcome perMonitor() = 0;
    // The whole system's DPI, as it was when the user logged on (SetProcessDPIAware, Vista on).
    virtual DpiOutcome systemWide() = 0;
};

// What the process ended up declaring.
enum class DpiDeclared { perMonitorV2, perMonitor, systemWide, alreadySet, none };

// Tries the ways newest first until one is declared, or the awareness is found already set.
DpiDeclared declareDpiAwareness(DpiAwareness& api);

}  // namespace mirovanta
