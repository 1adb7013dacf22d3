// Every text the installer shows or writes, in one place, as UTF-8. Lines are joined by CR LF.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace mirovanta::texts {

// One source line per line of text.
// clang-format off
#define MV_CRLF "\r\n"

inline constexpr std::string_view kMutexName = "Kestrowin_Mirovanta_GAMEPLAY_FIX_PATCH";
inline constexpr std::string_view kGameExe = "Mirovanta.exe";
inline constexpr std::string_view kGamePage = "index.html";
inline constexpr std::string_view kUpgradeScript = "upgrade.js";
inline constexpr std::string_view kTaskkill = "taskkill.exe";
inline constexpr std::string_view kLocalAppDataVar = "LOCALAPPDATA";
inline constexpr std::string_view kBackupFolder = "_backup_before_gameplay_fix_patch";
inline constexpr std::string_view kMarkerFile = "PATCH_GAMEPLAY_FIX_APPLIED.txt";
inline constexpr std::string_view kBundlePrefix = "payload/";

// Message-box types.
inline constexpr unsigned kInfo = 64;      // OK, information icon
inline constexpr unsigned kQuestion = 36;  // Yes/No, question icon
inline constexpr unsigned kError = 16;     // OK, error icon
inline constexpr int kYes = 6;
inline constexpr unsigned long kAlreadyExists = 183;
inline constexpr unsigned long kAccessDenied = 5;

inline constexpr std::string_view kAlreadyRunningCaption = "ゲームプレイ修正パッチ";
inline constexpr std::string_view kAlreadyRunningText = "パッチはすでに実行中です。";

inline constexpr std::string_view kConfirmCaption = "ミロヴァンタ";
inline constexpr std::string_view kConfirmText =
    "ゲームプレイ緊急修正パッチを適用しますか？" MV_CRLF
    MV_CRLF
    "修正内容：" MV_CRLF
    "・3分スコアアタックのカウントダウン" MV_CRLF
    "・PARTNERゲージの時間経過上昇" MV_CRLF
    "・与ダメージ / 被ダメージによるPARTNERゲージ上昇" MV_CRLF
    "・CPUのMAIN / PARTNERスキル使用" MV_CRLF
    "・CPUがスキルを使わず弱く感じられる問題" MV_CRLF
    MV_CRLF
    "セーブ・ストーリー進行・キャラクター解放・操作設定には触れません。";

inline constexpr std::string_view kPatchErrorCaption = "パッチ エラー";

inline constexpr std::string_view kNotFoundCaption = "ゲームが見つかりません";
inline constexpr std::string_view kNotFoundText =
    "ゲームのインストール先を確認できませんでした。" MV_CRLF
    MV_CRLF
    "先にCD版 / Windows版「ミロヴァンタ」をインストールしてから実行してください。";

inline constexpr std::string_view kDoneCaption = "修正完了！";
inline constexpr std::string_view kDoneText =
    "ゲームプレイ修正が完了しました。" MV_CRLF
    MV_CRLF
    "今回の原因だった実戦ループのエラーを修正し、" MV_CRLF
    "タイマー・PARTNERゲージ・CPUスキルAIを別々の安全な処理へ分離しました。" MV_CRLF
    MV_CRLF
    "元ファイルはゲームフォルダ内の" MV_CRLF
    "_backup_before_gameplay_fix_patch" MV_CRLF
    "へ保存しています。";

inline constexpr std::string_view kLaunchCaption = "ゲームを起動";
inline constexpr std::string_view kLaunchText = "このままゲームを起動しますか？";

inline constexpr std::string_view kCheckCaption = "確認ポイント";
inline constexpr std::string_view kCheckText =
    "確認してほしいところ：" MV_CRLF
    MV_CRLF
    "① 3分モードが 3:00 → 2:59… と減る" MV_CRLF
    "② PARTNERゲージが時間だけでも少しずつ増える" MV_CRLF
    "③ 攻撃を送る / 受けるとゲージがさらに増える" MV_CRLF
    "④ VS CPU / STORYで敵がMAIN・PARTNERスキルを使う" MV_CRLF
    MV_CRLF
    "もし画面だけ古い場合は、一度だけ Ctrl+F5 を押してください。";

// The marker file's fixed lines.
inline constexpr std::string_view kMarkerTitle = "ミロヴァンタ ゲームプレイ緊急修正パッチ";
inline constexpr std::string_view kMarkerWhen = "適用日時: ";
inline constexpr std::string_view kMarkerWhat = "修正: 3分タイマー / PARTNERゲージ / CPUスキルAI";

#undef MV_CRLF
// clang-format on

// Errors of one folder's patch; the name is the file's bare name.
std::string backupFailed(std::string_view name);
std::string updateFailed(std::string_view name);
std::string verifyFailed(std::string_view name);
// The done box's text followed by our own lines naming the files whose originals the backup
// folder does not hold (they were already the fixed files).
std::string doneWithoutCopies(std::span<const std::string> paths);
// Our own line after a patch error when files replaced before it could not be put back.
std::string rollbackFailed(std::span<const std::string_view> names);
// Errors that carry the platform's own description of what went wrong.
std::string createFolderFailed(std::string_view path, std::string_view detail);
std::string readBackFailed(std::string_view path, std::string_view detail);
std::string bundleEntryMissing(std::string_view entry);

}  // namespace mirovanta::texts
