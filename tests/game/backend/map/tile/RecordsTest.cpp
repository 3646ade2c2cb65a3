// The records of a diamond grid: which slots hold one, what iteration and
// lookups see, that records are made and destroyed once each, and that the
// slots past a row's tiles take no memory.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>
#include <utility>
#include <vector>

#include "game/backend/map/tile/Records.h"

namespace {

using game::backend::map::tile::Records;

struct Counted {
	static int alive;
	static int made;
	static int fail_at;
	Counted() {
		if (made == fail_at) {
			throw std::runtime_error("no more");
		}
		made++;
		alive++;
	}
	~Counted() { alive--; }
	int value = 7;
};
int Counted::alive = 0;
int Counted::made = 0;
int Counted::fail_at = -1;

TEST(RecordsTest, OnlyTheSlotsOfTilesHoldRecords) {
	Counted::made = 0;
	{
		Records<Counted> records(6, 3);
		EXPECT_EQ(records.size(), 18u);
		EXPECT_FALSE(records.empty());
		// Three slots of each row of six.
		std::vector<size_t> slots;
		for (Counted& record : records) {
			EXPECT_EQ(record.value, 7);
			slots.push_back(static_cast<size_t>(&record - records.data()));
		}
		EXPECT_EQ(slots, (std::vector<size_t>{ 0, 1, 2, 6, 7, 8, 12, 13, 14 }));
		EXPECT_EQ(Counted::alive, 9);
		EXPECT_TRUE(records.HasRecord(14));
		EXPECT_FALSE(records.HasRecord(3));
		EXPECT_FALSE(records.HasRecord(18));
		EXPECT_EQ(&records.at(7), &records[7]);
		EXPECT_THROW(records.at(5), std::out_of_range);
		EXPECT_THROW(records.at(18), std::out_of_range);

		// An odd width: its first row has one tile more than the second.
		records.Resize(5, 2);
		EXPECT_EQ(Counted::alive, 6);
		EXPECT_TRUE(records.HasRecord(2));
		EXPECT_FALSE(records.HasRecord(3));

		// Moved whole: the records stay where they were.
		Counted* first = records.data();
		Records<Counted> moved(std::move(records));
		EXPECT_EQ(moved.data(), first);
		EXPECT_TRUE(records.empty());
		EXPECT_EQ(records.begin(), records.end());
		records = std::move(moved);
		EXPECT_EQ(records.data(), first);
		EXPECT_EQ(Counted::alive, 6);

		records.Resize(0, 4);
		EXPECT_TRUE(records.empty());
		EXPECT_EQ(Counted::alive, 0);
		records.Resize(2, 2);
	}
	EXPECT_EQ(Counted::alive, 0);

	// A record that cannot be made leaves none behind.
	Counted::made = 0;
	Counted::fail_at = 4;
	Records<Counted> failing;
	EXPECT_THROW(failing.Resize(4, 4), std::runtime_error);
	EXPECT_TRUE(failing.empty());
	EXPECT_EQ(Counted::alive, 0);
	Counted::fail_at = -1;
}

TEST(RecordsTest, TheSlotsPastARowsTilesTakeNoMemory) {
	const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
	struct Big {
		unsigned char bytes[4 * 4096] = { 1 };
	};
	Records<Big> records(8, 16);
	const auto resident = [page](const void* p, size_t size) {
		std::vector<unsigned char> in(size / page);
		EXPECT_EQ(mincore(const_cast<void*>(p), size, in.data()), 0);
		size_t count = 0;
		for (const unsigned char c : in) {
			count += c & 1;
		}
		return count;
	};
	ASSERT_EQ(sizeof(Big) % page, 0u);
	for (size_t i = 0; i < records.size(); i++) {
		const size_t pages = resident(&records[i], sizeof(Big));
		if (records.HasRecord(i)) {
			EXPECT_EQ(pages, sizeof(Big) / page) << i;
		} else {
			EXPECT_EQ(pages, 0u) << i;
		}
	}
}

}  // namespace
