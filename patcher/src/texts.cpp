/*
 * Builds the message texts that carry a file name, a path or an error description, each as a fixed
 * Japanese phrase with the variable part added. Lines within a message are parted by CRLF. The
 * results are plain strings, which patchDir wraps into a failed Status.
 */
#include "texts.hpp"

namespace mirovanta::texts {

namespace {

std::string concat(std::string_view a, std::string_view b) {
    std::string s;
    s.reserve(a.size() + b.size());
    s.append(a).append(b);
    return s;
}

std::string withDetail(std::string_view head, std::string_view path, std::string_view detail) {
    std::string s = concat(head, path);
    // An empty detail adds no line break, so the message does not end in a blank line.
    if (!detail.empty()) s.append("\r\n").append(detail);
    return s;
}

}  // namespace

std::string backupFailed(std::string_view name) {
    return concat("バックアップに失敗しました: ", name);
}
std::string updateFailed(std::string_view name) { return concat("更新に失敗しました: ", name); }
std::string verifyFailed(std::string_view name) {
    return concat("更新後の確認に失敗しました: ", name);
}

std::string doneWithoutCopies(std::span<const std::string> paths) {
    std::string s(kDoneText);
    s.append(
        "\r\n\r\n※ 次のファイルはすでに修正済みだったため、元ファイルはバックアップにありません:");
    for (const std::string& path : paths) s.append("\r\n").append(path);
    return s;
}

std::string rollbackFailed(std::span<const std::string_view> names) {
    std::string s = "元に戻せませんでした: ";
    // The separator goes before each name but the first: "index.html / upgrade.js". rollBack calls
    // this only with at least one name.
    for (std::size_t i = 0; i < names.size(); ++i) s.append(i ? " / " : "").append(names[i]);
    s.append("（").append(kBackupFolder).append(" フォルダはそのまま残しています）");
    return s;
}

std::string createFolderFailed(std::string_view path, std::string_view detail) {
    return withDetail("フォルダを作成できませんでした: ", path, detail);
}

std::string readBackFailed(std::string_view path, std::string_view detail) {
    return withDetail("ファイルを読み込めませんでした: ", path, detail);
}

std::string bundleEntryMissing(std::string_view entry) {
    return concat("パッチに含まれるファイルが見つかりません: ", entry);
}

}  // namespace mirovanta::texts
