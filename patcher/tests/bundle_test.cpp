// The generated bundle carries exactly the assembled payload files.
#include "bundle.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace mirovanta {
namespace {

// Binary mode keeps line endings untranslated, which the byte comparison depends on.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << path;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(PayloadBundle, HoldsTheAssembledFilesByteForByte) {
    const Bundle bundle = payloadBundle();
    for (const char* name : {"index.html", "upgrade.js"}) {
        const Bytes entry = bundle.read(std::string("payload/") + name);
        ASSERT_TRUE(entry.status.isOk()) << name;
        const std::string file = slurp(std::string(MIROVANTA_PAYLOAD_DIR) + "/" + name);
        // Two empty results would compare equal, so emptiness is ruled out separately.
        EXPECT_FALSE(file.empty()) << name;
        // EXPECT_TRUE with sizes keeps a mismatch from printing both whole files.
        EXPECT_TRUE(entry.data == file)
            << name << ": bundle " << entry.data.size() << " bytes, file " << file.size();
    }
}

TEST(PayloadBundle, UnknownEntryIsAnErrorNotEmptyBytes) {
    const Bundle bundle = payloadBundle();
    // Covers an absent name, a name without its prefix, the bare prefix and an empty path. None
    // may pass as an empty file.
    for (const char* path : {"payload/upgrade.css", "index.html", "payload/", ""}) {
        const Bytes entry = bundle.read(path);
        EXPECT_FALSE(entry.status.isOk()) << path;
        EXPECT_EQ(entry.status.text(),
                  std::string("パッチに含まれるファイルが見つかりません: ") + path);
    }
}

}  // namespace
}  // namespace mirovanta
