/*
 * Finds payload bytes by a linear scan with an exact, case-sensitive path match, and returns a
 * copy.
 */
#include "bundle.hpp"

#include "texts.hpp"

namespace mirovanta {

Bytes Bundle::read(std::string_view path) const {
    for (const BundleEntry& e : entries_)
        if (e.path == path) return {Status::ok(), std::string(e.bytes)};
    return {Status::fail(texts::bundleEntryMissing(path)), {}};
}

}  // namespace mirovanta
