#pragma once

#include <string>

#include "ports.hpp"

namespace mirovanta {

// RFC 3339 date-time with whole seconds: 2026-03-01T09:05:07Z, ...+09:00, ...-03:30.
std::string formatTimestamp(const LocalTime& t);

}  // namespace mirovanta
