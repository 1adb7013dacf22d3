#include "run.hpp"

#include "patch.hpp"
#include "path.hpp"
#include "texts.hpp"

namespace mirovanta {

namespace {

// taskkill normally ends within a second; one that hangs must not hold the run up for good.
constexpr unsigned kTaskkillWaitLimitMs = 15'000;
constexpr unsigned kPauseAfterTaskkillMs = 700;

}  // namespace

std::vector<std::string> candidateFolders(std::string_view base) {
    if (base.empty()) return {};
    return {joinPath({base, "Programs", "Kestrowin", "Mirovanta"}),
            joinPath({base, "Kestrowin", "MirovantaGame"})};
}

std::optional<std::string> baseFolder(Environment& env) {
    std::string value = env.get(texts::kLocalAppDataVar);
    if (!value.empty()) return value;
    return env.localAppDataFolder();
}

void runPatch(const Ports& p) {
    using namespace texts;

    // Denied: another copy holds the mutex and we may not open it (it may run elevated).
    if (const unsigned long guardError = p.guard.acquire(kMutexName);
        guardError == kAlreadyExists || guardError == kAccessDenied) {
        p.boxes.show(kAlreadyRunningCaption, kAlreadyRunningText, kInfo);
        return;
    }
    if (p.boxes.show(kConfirmCaption, kConfirmText, kQuestion) != kYes) return;

    const std::string_view killArgs[] = {"/IM", kGameExe, "/F"};
    p.programs.runHidden(kTaskkill, killArgs, kTaskkillWaitLimitMs);
    p.pause.sleepMs(kPauseAfterTaskkillMs);

    const std::optional<std::string> base = baseFolder(p.env);
    const std::vector<std::string> folders = candidateFolders(base ? *base : std::string{});

    int patched = 0;
    std::vector<std::string> uncopied;
    for (const std::string& folder : folders) {
        if (!isGameDir(p.fs, folder)) continue;
        if (Status done = patchDir(p, folder, &uncopied); !done.isOk()) {
            p.boxes.show(kPatchErrorCaption, done.text(), kError);
            return;
        }
        ++patched;
    }
    if (patched == 0) {
        p.boxes.show(kNotFoundCaption, kNotFoundText, kError);
        return;
    }

    // The box says the originals are in the backup folder; where one is not, it says so too.
    p.boxes.show(kDoneCaption,
                 uncopied.empty() ? std::string(kDoneText) : doneWithoutCopies(uncopied), kInfo);
    if (p.boxes.show(kLaunchCaption, kLaunchText, kQuestion) == kYes) {
        // Always the first candidate folder, whichever folders were patched.
        const std::string exe = joinPath({folders.front(), kGameExe});
        if (p.fs.exists(exe)) p.programs.start(exe, folders.front());
    }
    p.boxes.show(kCheckCaption, kCheckText, kInfo);
}

}  // namespace mirovanta
