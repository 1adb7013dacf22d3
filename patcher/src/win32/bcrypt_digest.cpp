// SHA-256 through BCrypt. bcrypt.dll is not one of the DLLs Windows always takes from the system
// folder, so it is loaded at run time from System32 only, never from beside the executable.
#include <windows.h>
// after windows.h, which defines its types
#include <bcrypt.h>

#include "../digest.hpp"
#include "handles.hpp"

namespace mirovanta {

namespace {

using OpenFn = NTSTATUS(WINAPI*)(BCRYPT_ALG_HANDLE*, LPCWSTR, LPCWSTR, ULONG);
using CloseFn = NTSTATUS(WINAPI*)(BCRYPT_ALG_HANDLE, ULONG);
using CreateFn = NTSTATUS(WINAPI*)(BCRYPT_ALG_HANDLE, BCRYPT_HASH_HANDLE*, PUCHAR, ULONG, PUCHAR,
                                   ULONG, ULONG);
using DataFn = NTSTATUS(WINAPI*)(BCRYPT_HASH_HANDLE, PUCHAR, ULONG, ULONG);
using FinishFn = NTSTATUS(WINAPI*)(BCRYPT_HASH_HANDLE, PUCHAR, ULONG, ULONG);
using DestroyFn = NTSTATUS(WINAPI*)(BCRYPT_HASH_HANDLE);

// The constructor looks up six functions and opens one SHA-256 provider, which the sha256 calls
// then share. algorithm_ doubles as the readiness flag: it stays null when the DLL, a function or
// the provider can't be had, and sha256 then answers nullopt, so a failed start shows up at the
// first hash and not at construction.
class BcryptDigest final : public Digest {
  public:
    BcryptDigest() : module_(LoadLibraryExW(L"bcrypt.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) {
        if (!module_.valid()) return;
        open_ = win32::entryPoint<OpenFn>(module_.get(), "BCryptOpenAlgorithmProvider");
        close_ = win32::entryPoint<CloseFn>(module_.get(), "BCryptCloseAlgorithmProvider");
        create_ = win32::entryPoint<CreateFn>(module_.get(), "BCryptCreateHash");
        data_ = win32::entryPoint<DataFn>(module_.get(), "BCryptHashData");
        finish_ = win32::entryPoint<FinishFn>(module_.get(), "BCryptFinishHash");
        destroy_ = win32::entryPoint<DestroyFn>(module_.get(), "BCryptDestroyHash");
        // All six or nothing: the provider is opened only once every pointer is set, so the
        // destructor and sha256 need to test algorithm_ alone.
        if (!open_ || !close_ || !create_ || !data_ || !finish_ || !destroy_) return;
        if (!BCRYPT_SUCCESS(open_(&algorithm_, BCRYPT_SHA256_ALGORITHM, nullptr, 0)))
            algorithm_ = nullptr;
    }
    ~BcryptDigest() override {
        // Members are destroyed after this body, so module_ still keeps the DLL loaded while
        // close_ calls into it.
        if (algorithm_) close_(algorithm_, 0);
    }
    BcryptDigest(const BcryptDigest&) = delete;
    BcryptDigest& operator=(const BcryptDigest&) = delete;

    std::optional<Sha256> sha256(std::string_view bytes) override {
        if (!algorithm_) return std::nullopt;
        BCRYPT_HASH_HANDLE hash = nullptr;
        if (!BCRYPT_SUCCESS(create_(algorithm_, &hash, nullptr, 0, nullptr, 0, 0)))
            return std::nullopt;
        // Made only after the hash exists, so every return below, failed or not, destroys it
        // exactly once.
        struct Destroy {
            DestroyFn fn;
            BCRYPT_HASH_HANDLE h;
            ~Destroy() { fn(h); }
        } owner{destroy_, hash};
        // BCryptHashData takes its input through a non-const pointer; the cast is only for that
        // signature.
        auto* p = reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data()));
        std::size_t left = bytes.size();
        while (left > 0) {
            // ULONG has 32 bits while size_t may have 64, so the input goes in pieces of at most 1
            // GiB: 2.5 GiB is hashed as 1, 1 and 0.5. Empty input skips the loop and still gets
            // the digest of an empty message.
            const ULONG chunk = left > 0x40000000u ? 0x40000000u : static_cast<ULONG>(left);
            if (!BCRYPT_SUCCESS(data_(hash, p, chunk, 0))) return std::nullopt;
            p += chunk;
            left -= chunk;
        }
        Sha256 out{};
        if (!BCRYPT_SUCCESS(finish_(hash, out.data(), static_cast<ULONG>(out.size()), 0)))
            return std::nullopt;
        return out;
    }

  private:
    win32::UniqueModule module_;
    OpenFn open_ = nullptr;
    CloseFn close_ = nullptr;
    CreateFn create_ = nullptr;
    DataFn data_ = nullptr;
    FinishFn finish_ = nullptr;
    DestroyFn destroy_ = nullptr;
    BCRYPT_ALG_HANDLE algorithm_ = nullptr;
};

}  // namespace

std::unique_ptr<Digest> makePlatformDigest() { return std::make_unique<BcryptDigest>(); }

}  // namespace mirovanta
