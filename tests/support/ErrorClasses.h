#pragma once

#include <string>

namespace test {

// Error classes as scripts see them, spelled out rather than taken from the
// engine, so that a renamed class fails the tests.
inline const std::string kInvalidCall = "OSKInvalidCall";
inline const std::string kGameError = "OSKGameError";

}  // namespace test
