// One install folder's patch: backups, replacement, read-back check, marker.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ports.hpp"

namespace mirovanta {

// True when the folder holds Mirovanta.exe and then index.html (the page is not asked about
// when the executable is missing).
bool isGameDir(FileSystem& fs, std::string_view dir);

// Writes a file so that it is always either its old bytes or the new ones: the bytes go to a
// temporary file beside it, are flushed, and the temporary file is moved over the target in one
// step. On failure the temporary file is removed and the platform's description is returned.
Status writeFileReplacing(FileSystem& fs, std::string_view path, std::string_view bytes);

// The temporary file that writeFileReplacing uses for a target.
std::string tempPathFor(std::string_view path);

// The marker file's content for the given local time.
std::string markerText(const LocalTime& when);

// Patches one install folder; on error gives the text to show. `uncopied`, when given, receives
// the paths of the files that already held the payload's bytes while the backup folder holds no
// copy of them (it was deleted since an earlier run): their originals are nowhere to be had.
Status patchDir(const Ports& ports, std::string_view dir,
                std::vector<std::string>* uncopied = nullptr);

}  // namespace mirovanta
