// The patch run, from the single-instance guard to the closing check points.
#pragma once

#include <string>
#include <vector>

#include "ports.hpp"

namespace mirovanta {

// The two candidate install folders under a base folder (none when there is no base).
std::vector<std::string> candidateFolders(std::string_view base);

// The base folder: LOCALAPPDATA when it is set and not empty, otherwise the shell's local
// application-data folder; nothing when neither is known (never the current folder).
std::optional<std::string> baseFolder(Environment& env);

void runPatch(const Ports& ports);

}  // namespace mirovanta
