#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gc/PoolAllocator.h"

namespace {

TEST(PoolAllocatorTest, ContainersKeepTheirElementsAcrossGrowthWithinAndBeyondThePool) {
	// Growth passes every pooled size and then leaves the pool for the
	// general heap; moved elements must arrive whole.
	std::vector<std::string, gc::PoolAllocator<std::string>> names;
	for (int i = 0; i < 200; i++) {
		names.push_back("a name long enough to live outside the string " + std::to_string(i));
	}
	for (int i = 0; i < 200; i++) {
		ASSERT_EQ(names[i], "a name long enough to live outside the string " + std::to_string(i));
	}
	names.erase(names.begin(), names.begin() + 150);
	names.shrink_to_fit();
	ASSERT_EQ(names.size(), 50u);
	EXPECT_EQ(names.front(), "a name long enough to live outside the string 150");

	auto copy = names;
	names.clear();
	names.shrink_to_fit();
	EXPECT_EQ(copy.back(), "a name long enough to live outside the string 199");
}

}  // namespace
