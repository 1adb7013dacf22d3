/*
 * Converts between UTF-8 and UTF-16 in two passes: Windows first reports the length, then fills a
 * string of that size. A NUL or a failed conversion makes wp return the null WideText, whereas
 * narrow returns an empty string on failure.
 */
#include "wide.hpp"

#include <windows.h>

namespace mirovanta::win32 {

WideText wp(std::string_view utf8) {
    if (utf8.find('\0') != std::string_view::npos) return WideText{};
    // The conversion call rejects a zero length, so empty text must be settled here.
    if (utf8.empty()) return WideText{std::wstring{}};
    const int size = static_cast<int>(utf8.size());
    const int units = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    if (units <= 0) return WideText{};
    std::wstring out(static_cast<std::size_t>(units), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, out.data(), units);
    return WideText{std::move(out)};
}

std::string narrow(std::wstring_view wide) {
    if (wide.empty()) return {};
    const int size = static_cast<int>(wide.size());
    const int bytes =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return {};
    std::string out(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, out.data(), bytes, nullptr, nullptr);
    return out;
}

}  // namespace mirovanta::win32
