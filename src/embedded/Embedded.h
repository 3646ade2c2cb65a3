#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

namespace embedded {

// Key of the built-in font.
inline constexpr const char* BUILTIN_FONT = "resource/font/dejavu/DejaVuSansMono.ttf";

// The files compiled into the program, by key: a relative path written with
// '/' ("TORVIN_data/default/main.trv.js"). Each value views the file's exact
// bytes, without terminator, in the program's read-only data.
typedef std::unordered_map<std::string, std::string_view> files_t;

// The one table of embedded files. It is filled on first use (at the latest
// during static initialisation) and never changes afterwards, so it may be
// read from any thread without a lock.
const files_t& GetFiles();

}  // namespace embedded
