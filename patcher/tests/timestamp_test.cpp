/*
 * Checks the timestamp text against a table of local times and UTC offsets in minutes; the clock
 * time stays as given and the offset is appended.
 */
#include "timestamp.hpp"

#include <gtest/gtest.h>

namespace mirovanta {
namespace {

TEST(Timestamp, Rfc3339WithZOrSignedOffset) {
    struct Case {
        LocalTime time;
        const char* expected;
    };
    // For -30 the whole hours are 0, so the sign must come from the offset itself; -570 splits
    // into 9 * 60 + 30.
    const Case cases[] = {
        {{2026, 12, 16, 9, 5, 7, 0}, "2026-12-16T09:05:07Z"},
        {{2026, 1, 2, 23, 59, 59, 540}, "2026-01-02T23:59:59+09:00"},
        {{2026, 7, 4, 0, 0, 0, -420}, "2026-07-04T00:00:00-07:00"},
        {{2026, 3, 9, 12, 30, 0, 345}, "2026-03-09T12:30:00+05:45"},
        {{2026, 3, 9, 12, 30, 0, -30}, "2026-03-09T12:30:00-00:30"},
        {{2026, 3, 9, 12, 30, 0, -570}, "2026-03-09T12:30:00-09:30"},
        {{2026, 3, 9, 12, 30, 0, 59}, "2026-03-09T12:30:00+00:59"},  // the last minute of an hour
        {{999, 10, 10, 10, 10, 10, 840}, "0999-10-10T10:10:10+14:00"},
    };
    for (const Case& c : cases) EXPECT_EQ(formatTimestamp(c.time), c.expected);
}

}  // namespace
}  // namespace mirovanta
