// Windows path text handled as UTF-8: joining, and finding a program on PATH.
#pragma once

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace mirovanta {

// Joins the elements with backslashes and normalises: '/' becomes '\', doubled separators and
// "." elements go, empty elements are skipped. A leading "\\" (network or device path) and a
// single leading "\" are kept.
std::string joinPath(std::initializer_list<std::string_view> parts);

// True for "X:\..." and "\\server\..." forms; drive-relative ("X:foo"), rooted ("\foo") and
// relative paths are not absolute.
bool isAbsolutePath(std::string_view path);

// Looks a bare program name up in a PATH value (entries separated by ';', optionally quoted).
// Only absolute entries are searched, and never the folder given as excluded (the installer's
// own folder); the current folder is therefore never searched. Gives the full path of the first
// match for which exists() is true.
std::optional<std::string> findOnPath(std::string_view pathValue, std::string_view program,
                                      std::string_view excludedFolder,
                                      const std::function<bool(std::string_view)>& exists);

// Quotes one argument so that the usual Windows command-line parsing gives it back unchanged.
std::string quoteArg(std::string_view arg);

// A command line: the program's full path, always quoted, then the arguments, quoted as needed.
std::string commandLine(std::string_view program, std::initializer_list<std::string_view> args);
std::string commandLine(std::string_view program, const std::string_view* args, std::size_t count);

}  // namespace mirovanta
