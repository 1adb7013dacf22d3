// The payload bundle: a read-only table compiled into the installer, path -> exact bytes.
#pragma once

#include <span>
#include <string_view>

#include "status.hpp"

namespace mirovanta {

struct BundleEntry {
    std::string_view path;
    std::string_view bytes;
};

class Bundle {
  public:
    explicit Bundle(std::span<const BundleEntry> entries) : entries_(entries) {}
    Bytes read(std::string_view path) const;

  private:
    std::span<const BundleEntry> entries_;
};

// The two files built into this installer (generated at build time).
Bundle payloadBundle();

}  // namespace mirovanta
