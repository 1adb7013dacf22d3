/*
 * Walks a fixed table of API calls, newest first, and stops at the first answer that settles the
 * process's awareness.
 */
#include "dpi.hpp"

namespace mirovanta {

DpiDeclared declareDpiAwareness(DpiAwareness& api) {
    struct Way {
        DpiOutcome (DpiAwareness::*call)();
        DpiDeclared gives;
    };
    static constexpr Way kNewestFirst[] = {
        {&DpiAwareness::perMonitorV2, DpiDeclared::perMonitorV2},
        {&DpiAwareness::perMonitor, DpiDeclared::perMonitor},
        {&DpiAwareness::systemWide, DpiDeclared::systemWide},
    };
    for (const Way& way : kNewestFirst) {
        switch ((api.*way.call)()) {
            case DpiOutcome::declared:
                return way.gives;
            case DpiOutcome::alreadySet:
                return DpiDeclared::alreadySet;
            case DpiOutcome::missing:
            case DpiOutcome::refused:
                // Leaves only the switch, so the loop moves on to the next older way; after the
                // last one the result is none.
                break;
        }
    }
    return DpiDeclared::none;
}

}  // namespace mirovanta
