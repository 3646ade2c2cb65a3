/*
 * Compares each seed byte for byte with its stored file, or rewrites the files when the
 * environment asks for it.
 */
#include "support/Seeds.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace test {

void ExpectSeeds(const std::string& corpus, const seeds_t& seeds) {
	const std::string dir = std::string(TORVIN_SOURCE_DIR) + "/fuzz/corpus/" + corpus + "/";
	const char* write = std::getenv("TORVIN_WRITE_SEEDS");
	for (const auto& [name, bytes] : seeds) {
		if (write && std::string(write) == "1") {
			std::ofstream(dir + name, std::ios::binary) << bytes;
			continue;
		}
		std::ifstream in(dir + name, std::ios::binary);
		// A file that cannot be opened ends the function, leaving later seeds unchecked, whereas
		// differing bytes let the loop go on.
		ASSERT_TRUE(in.good()) << corpus << "/" << name;
		const std::string stored{ std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
		EXPECT_EQ(stored, bytes) << corpus << "/" << name;
	}
}

}  // namespace test
