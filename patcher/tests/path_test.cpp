// Path joining, the PATH search that never looks in the current folder, and command-line quoting.
#include "path.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>

namespace mirovanta {
namespace {

TEST(JoinPath, NormalisesSeparatorsAndDotsAndSkipsEmptyElements) {
    struct Case {
        std::initializer_list<std::string_view> parts;
        std::string expected;
    };
    const Case cases[] = {
        {{"C:\\Users\\kana\\AppData\\Local", "Programs", "Kestrowin", "Mirovanta"},
         "C:\\Users\\kana\\AppData\\Local\\Programs\\Kestrowin\\Mirovanta"},
        {{"C:\\Local\\", "Kestrowin"}, "C:\\Local\\Kestrowin"},
        {{"C:\\\\Local\\\\.\\", ".\\Kestrowin\\\\", "x"}, "C:\\Local\\Kestrowin\\x"},
        {{"C:/Local/sub", "a"}, "C:\\Local\\sub\\a"},
        {{"C:\\", "Programs"}, "C:\\Programs"},
        {{"", "Programs", "", "Kestrowin"}, "Programs\\Kestrowin"},  // empty base: relative
        {{"\\\\server\\share\\\\Local", "a"}, "\\\\server\\share\\Local\\a"},
        {{"\\Local", "a"}, "\\Local\\a"},
        {{"..\\up", "a"}, "..\\up\\a"},
        {{"C:\\ユーザー\\かな", "Mirovanta"}, "C:\\ユーザー\\かな\\Mirovanta"},
        {{"C:\\Local", "\\sub", "/x"}, "C:\\Local\\sub\\x"},  // only the first part keeps a lead
        {{"\\\\", "server", "share"}, "\\\\server\\share"},
        {{"a\\b", "c"}, "a\\b\\c"},
        // a part cut from a longer text, as the PATH search passes them: nothing past its end
        // counts
        {{std::string_view("C:\\Tools\\\\more").substr(0, 9)}, "C:\\Tools"},
    };
    for (const Case& c : cases) EXPECT_EQ(joinPath(c.parts), c.expected);
}

TEST(IsAbsolutePath, OnlyDriveRootedAndNetworkPaths) {
    EXPECT_TRUE(isAbsolutePath("C:\\Windows"));
    EXPECT_TRUE(isAbsolutePath("c:/Windows"));
    EXPECT_TRUE(isAbsolutePath("\\\\server\\share"));
    // the drive letters at both ends of both ranges, the shortest forms
    for (std::string_view p : {"A:\\x", "Z:\\x", "a:\\x", "z:\\x", "C:\\", "\\\\s"})
        EXPECT_TRUE(isAbsolutePath(p)) << p;
    for (std::string_view p : {"", ".", ".\\bin", "bin", "C:", "C:bin", "\\Windows", "\\\\\\x",
                               "1:\\x", "_:\\x", "{:\\x", "\\\\"})
        EXPECT_FALSE(isAbsolutePath(p)) << p;
    // "C:" cut from a longer text: what follows it is not part of it
    EXPECT_FALSE(isAbsolutePath(std::string_view("C:\\Windows").substr(0, 2)));
}

struct FindOnPath : ::testing::Test {
    std::set<std::string, std::less<>> present;
    std::vector<std::string> asked;
    std::optional<std::string> find(std::string_view pathValue,
                                    std::string_view program = "taskkill.exe",
                                    std::string_view exeFolder = "C:\\Users\\kana\\Downloads") {
        // Windows file names match whatever their case, as here.
        return findOnPath(pathValue, program, exeFolder, [this](std::string_view p) {
            asked.emplace_back(p);
            return std::any_of(present.begin(), present.end(), [p](const std::string& f) {
                // The four-iterator form also compares lengths, so a prefix does not match. The
                // casts keep bytes above 127 from reaching tolower as negative values, which would
                // be undefined behaviour.
                return std::equal(f.begin(), f.end(), p.begin(), p.end(), [](char a, char b) {
                    return std::tolower(static_cast<unsigned char>(a)) ==
                           std::tolower(static_cast<unsigned char>(b));
                });
            });
        });
    }
};

TEST_F(FindOnPath, SearchesOnlyAbsoluteEntriesInOrder) {
    present = {"C:\\Windows\\system32\\taskkill.exe", "C:\\Windows\\taskkill.exe",
               "bin\\taskkill.exe", "taskkill.exe", ".\\taskkill.exe"};
    EXPECT_EQ(find(".;;bin; C:\\Windows\\system32\\ ;C:\\Windows"),
              "C:\\Windows\\system32\\taskkill.exe");
    EXPECT_EQ(asked, std::vector<std::string>{"C:\\Windows\\system32\\taskkill.exe"});
    // a blank after the last letter of an entry is not part of the folder's name
    EXPECT_EQ(find(".;C:\\Windows\t; C:\\Windows\\system32"), "C:\\Windows\\taskkill.exe");
}

TEST_F(FindOnPath, NeverTheCurrentNorTheExecutablesFolder) {
    present = {"taskkill.exe", ".\\taskkill.exe", "C:\\Users\\kana\\Downloads\\taskkill.exe",
               "C:\\Tools\\taskkill.exe"};
    EXPECT_EQ(find("C:\\USERS\\kana\\Downloads\\;.;\"C:\\Tools\""), "C:\\Tools\\taskkill.exe");
    EXPECT_EQ(find(".;C:drive-relative;\\rooted;C:\\Users\\kana\\Downloads"), std::nullopt);
    EXPECT_EQ(find(""), std::nullopt);
    // the installer's folder matches whatever the case of its letters, A to Z, and only when every
    // letter matches: a folder of the same name on another drive is searched
    present = {"C:\\AZ\\Tools\\taskkill.exe"};
    EXPECT_EQ(find("C:\\AZ\\Tools", "taskkill.exe", "c:\\az\\tools"), std::nullopt);
    EXPECT_EQ(find("C:\\AZ\\Tools", "taskkill.exe", "d:\\az\\tools"),
              "C:\\AZ\\Tools\\taskkill.exe");
}

TEST_F(FindOnPath, RefusesProgramNamesWithAFolder) {
    // Both files exist, so the empty result comes from the refusal alone, made before the callback
    // is asked.
    present = {"C:\\Windows\\sub\\taskkill.exe", "C:\\taskkill.exe"};
    EXPECT_EQ(find("C:\\Windows", "sub\\taskkill.exe"), std::nullopt);
    EXPECT_EQ(find("C:\\Windows", "C:\\taskkill.exe"), std::nullopt);
    EXPECT_TRUE(asked.empty());
}

TEST(CommandLine, QuotesSoThatWindowsParsesTheArgumentsBack) {
    struct Case {
        std::string_view arg;
        std::string_view quoted;
    };
    // Backslashes are doubled only in front of a quote: two before a quote become four, plus one
    // to escape the quote. A trailing one is doubled only when a closing quote is added.
    const Case cases[] = {
        {"/IM", "/IM"},
        {"", "\"\""},
        {"two words", "\"two words\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"C:\\dir with space\\", "\"C:\\dir with space\\\\\""},
        {"a\\\\\"b", "\"a\\\\\\\\\\\"b\""},
        {"C:\\no\\space\\", "C:\\no\\space\\"},
    };
    for (const Case& c : cases) EXPECT_EQ(quoteArg(c.arg), c.quoted) << c.arg;

    // The program is quoted even without a blank in its path, and with no arguments no blank
    // follows it.
    EXPECT_EQ(commandLine("C:\\Windows\\system32\\taskkill.exe", {"/IM", "Mirovanta.exe", "/F"}),
              "\"C:\\Windows\\system32\\taskkill.exe\" /IM Mirovanta.exe /F");
    EXPECT_EQ(commandLine("C:\\Program Files\\Mirovanta.exe", {}),
              "\"C:\\Program Files\\Mirovanta.exe\"");
}

}  // namespace
}  // namespace mirovanta
