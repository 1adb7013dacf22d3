/*
 * Brings path text into one normal form and builds on it a PATH search and Windows command lines.
 * findOnPath passes both the entry and the excluded folder through joinPath before comparing them,
 * so different spellings of one folder match. commandLine sends its arguments through quoteArg but
 * quotes the program itself. The code works on text alone and asks about files only through the
 * caller's exists function.
 */
#include "path.hpp"

#include <vector>

namespace mirovanta {

namespace {

bool isSep(char c) { return c == '\\' || c == '/'; }

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    return true;
}

std::string_view trimSpaces(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

}  // namespace

std::string joinPath(std::initializer_list<std::string_view> parts) {
    std::string out;
    bool first = true;
    bool any = false;  // an element has been written
    for (std::string_view part : parts) {
        if (part.empty()) continue;
        if (first) {
            first = false;
            // Only the first non-empty part can set a root; leading separators of later parts are
            // dropped, so "C:\a" and "\b" give "C:\a\b".
            if (part.size() >= 2 && isSep(part[0]) && isSep(part[1])) {
                out = "\\\\";
            } else if (isSep(part[0])) {
                out = "\\";
            }
        }
        std::size_t i = 0;
        while (i < part.size()) {
            while (i < part.size() && isSep(part[i])) ++i;
            std::size_t start = i;
            while (i < part.size() && !isSep(part[i])) ++i;
            std::string_view element = part.substr(start, i - start);
            if (element.empty() || element == ".") continue;
            // Tests the flag, not out.empty(): out may already hold the root "\\", and a further
            // backslash would spoil it.
            if (any) out.push_back('\\');
            out.append(element);
            any = true;
        }
    }
    return out;
}

bool isAbsolutePath(std::string_view path) {
    if (path.size() >= 3 &&
        ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) &&
        path[1] == ':' && isSep(path[2]))
        return true;
    return path.size() >= 3 && isSep(path[0]) && isSep(path[1]) && !isSep(path[2]);
}

std::optional<std::string> findOnPath(std::string_view pathValue, std::string_view program,
                                      std::string_view excludedFolder,
                                      const std::function<bool(std::string_view)>& exists) {
    // A name with a separator or colon could lead out of the entry's folder, past the exclusion
    // below.
    if (program.empty() || program.find_first_of("\\/:") != std::string_view::npos)
        return std::nullopt;
    const std::string excluded =
        excludedFolder.empty() ? std::string{} : joinPath({excludedFolder});
    while (true) {
        std::size_t cut = pathValue.find(';');
        std::string_view entry = trimSpaces(pathValue.substr(0, cut));
        if (entry.size() >= 2 && entry.front() == '"' && entry.back() == '"')
            entry = entry.substr(1, entry.size() - 2);
        if (isAbsolutePath(entry)) {
            std::string folder = joinPath({entry});
            if (excluded.empty() || !equalsNoCase(folder, excluded)) {
                std::string candidate = joinPath({folder, program});
                if (exists(candidate)) return candidate;
            }
        }
        // With no ';' left, substr took the whole rest, so the last entry has been searched by
        // now.
        if (cut == std::string_view::npos) break;
        pathValue.remove_prefix(cut + 1);
    }
    return std::nullopt;
}

std::string quoteArg(std::string_view arg) {
    // An empty argument falls through and becomes "", since unquoted it would vanish from the
    // command line.
    if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string_view::npos)
        return std::string(arg);
    std::string out = "\"";
    std::size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes count double only right before a quote.
        out.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        out.push_back(c);
    }
    out.append(backslashes * 2, '\\');
    out.push_back('"');
    return out;
}

std::string commandLine(std::string_view program, const std::string_view* args, std::size_t count) {
    // The program's text goes in without escaping, so it must not contain a quote itself.
    std::string out = "\"";
    out.append(program).push_back('"');
    for (std::size_t i = 0; i < count; ++i) out.append(" ").append(quoteArg(args[i]));
    return out;
}

std::string commandLine(std::string_view program, std::initializer_list<std::string_view> args) {
    return commandLine(program, args.begin(), args.size());
}

}  // namespace mirovanta
