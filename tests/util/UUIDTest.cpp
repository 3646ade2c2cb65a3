#include <gtest/gtest.h>

#include <set>

#include "util/UUID.h"

namespace {

TEST(UUIDTest, FormatAndSpread) {
	util::UUID::Init();
	std::set<std::string> seen;
	std::set<char> variants;
	// Which digits appeared at each random position.
	std::vector<std::set<char>> digits(36);
	for (int i = 0; i < 2000; i++) {
		const std::string id = util::UUID::Generate();
		ASSERT_EQ(id.size(), 36u);
		for (size_t pos = 0; pos < id.size(); pos++) {
			const char c = id[pos];
			if (pos == 8 || pos == 13 || pos == 18 || pos == 23) {
				ASSERT_EQ(c, '-') << id;
			}
			else {
				ASSERT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << id;
				digits[pos].insert(c);
			}
		}
		ASSERT_EQ(id[14], '4') << id;
		ASSERT_NE(std::string("89ab").find(id[19]), std::string::npos) << id;
		variants.insert(id[19]);
		seen.insert(id);
	}
	EXPECT_EQ(seen.size(), 2000u);
	EXPECT_EQ(variants.size(), 4u);
	// 2000 draws miss a digit at a position with a chance of about 2e-55.
	for (size_t pos = 0; pos < digits.size(); pos++) {
		if (!digits[pos].empty() && pos != 14 && pos != 19) {
			EXPECT_EQ(digits[pos].size(), 16u) << "position " << pos;
		}
	}
}

}  // namespace
