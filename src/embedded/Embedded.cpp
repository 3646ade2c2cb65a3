#include "embedded/Embedded.h"

#include "embedded/Entry.h"

namespace embedded {

namespace generated {
// Written by the build: every embedded file, then a null pointer.
extern const Entry* const g_entries[];
}  // namespace generated

const files_t& GetFiles() {
	static const files_t s_files = [] {
		files_t files;
		for (const Entry* const* entry = generated::g_entries; *entry; entry++) {
			files.emplace((*entry)->key, std::string_view((*entry)->data, (*entry)->size));
		}
		return files;
	}();
	return s_files;
}

namespace {
// Completes the table before main runs, so no lookup ever pays for it.
[[maybe_unused]] const files_t& s_filled = GetFiles();
}  // namespace

}  // namespace embedded
