// Owners for Windows handles and buffers: each closes or frees exactly once.
#pragma once

#include <windows.h>

#include <utility>

namespace mirovanta::win32 {

// Traits supplies the empty value, the validity test and the closing call, so one class serves
// resources with different rules.
template <typename T, typename Traits>
class Unique {
  public:
    Unique() = default;
    // Takes ownership: the caller must not close the value afterwards.
    explicit Unique(T value) : value_(value) {}
    ~Unique() { reset(); }
    Unique(const Unique&) = delete;
    Unique& operator=(const Unique&) = delete;
    Unique(Unique&& other) noexcept : value_(std::exchange(other.value_, Traits::invalid())) {}
    Unique& operator=(Unique&& other) noexcept {
        // Without this test a self-move would close the handle it is meant to keep.
        if (this != &other) {
            reset();
            value_ = std::exchange(other.value_, Traits::invalid());
        }
        return *this;
    }

    T get() const { return value_; }
    bool valid() const { return Traits::isValid(value_); }
    void reset() {
        if (valid()) Traits::close(value_);
        // Clearing the value makes a second reset, or the destructor after it, do nothing.
        value_ = Traits::invalid();
    }

  private:
    T value_ = Traits::invalid();
};

// Kernel object handles: both null and INVALID_HANDLE_VALUE mean "none".
struct HandleTraits {
    static HANDLE invalid() { return nullptr; }
    // CreateFileW reports failure as INVALID_HANDLE_VALUE, while many other calls return null.
    static bool isValid(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
    static void close(HANDLE h) { CloseHandle(h); }
};
using UniqueHandle = Unique<HANDLE, HandleTraits>;

// For memory Windows allocates with LocalAlloc, such as the FormatMessageW buffer.
struct LocalTraits {
    static HLOCAL invalid() { return nullptr; }
    static bool isValid(HLOCAL h) { return h != nullptr; }
    static void close(HLOCAL h) { LocalFree(h); }
};
using UniqueLocal = Unique<HLOCAL, LocalTraits>;

struct ModuleTraits {
    static HMODULE invalid() { return nullptr; }
    static bool isValid(HMODULE h) { return h != nullptr; }
    // Function pointers taken from the module must not be called after this.
    static void close(HMODULE h) { FreeLibrary(h); }
};
using UniqueModule = Unique<HMODULE, ModuleTraits>;

// A function of a loaded DLL by its name, as the given pointer type; null when the DLL or the
// function is not there (a null module would otherwise mean this executable itself).
template <typename Fn>
Fn entryPoint(HMODULE module, const char* name) {
    return module ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)))
                  : nullptr;
}

}  // namespace mirovanta::win32
