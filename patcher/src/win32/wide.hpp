// UTF-8 <-> UTF-16 at the calls into Windows.
#pragma once

#include <string>
#include <string_view>

namespace mirovanta::win32 {

// A NUL-terminated UTF-16 copy of a UTF-8 text that converts to the pointer Windows wants. It
// lives to the end of the full expression that made it, so `MessageBoxW(0, wp(a), wp(b), t)`
// is safe; keep the object itself to use the pointer longer.
class WideText {
  public:
    WideText() = default;
    explicit WideText(std::wstring text) : text_(std::move(text)), valid_(true) {}
    operator const wchar_t*() const { return valid_ ? text_.c_str() : nullptr; }
    const wchar_t* get() const { return *this; }

  private:
    std::wstring text_;
    bool valid_ = false;
};

// Bytes that are not valid UTF-8 become U+FFFD; a text holding a NUL gives a null pointer.
WideText wp(std::string_view utf8);

// UTF-16 from Windows back to UTF-8.
std::string narrow(std::wstring_view wide);

}  // namespace mirovanta::win32
