/*
 * Formats a local time as fixed-width text with its UTC offset, for the marker file.
 */
#include "timestamp.hpp"

namespace mirovanta {

namespace {

// Fills from the right, so 7 at width 2 gives "07". The value must not be negative, nor the width
// above 8.
void appendDigits(std::string& out, int value, int width) {
    char buf[8];
    for (int i = width - 1; i >= 0; --i) {
        buf[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    out.append(buf, static_cast<std::size_t>(width));
}

}  // namespace

std::string formatTimestamp(const LocalTime& t) {
    std::string s;
    s.reserve(25);
    appendDigits(s, t.year, 4);
    s.push_back('-');
    appendDigits(s, t.month, 2);
    s.push_back('-');
    appendDigits(s, t.day, 2);
    s.push_back('T');
    appendDigits(s, t.hour, 2);
    s.push_back(':');
    appendDigits(s, t.minute, 2);
    s.push_back(':');
    appendDigits(s, t.second, 2);
    if (t.offsetMinutes == 0) {
        s.push_back('Z');
    } else {
        // The sign comes off first because / and % would give negative digits: -210 becomes
        // "-03:30".
        int offset = t.offsetMinutes < 0 ? -t.offsetMinutes : t.offsetMinutes;
        s.push_back(t.offsetMinutes < 0 ? '-' : '+');
        appendDigits(s, offset / 60, 2);
        s.push_back(':');
        appendDigits(s, offset % 60, 2);
    }
    return s;
}

}  // namespace mirovanta
