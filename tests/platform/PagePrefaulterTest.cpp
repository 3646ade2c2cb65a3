/*
 * Asks a PagePrefaulter to bring in chosen blocks of fresh anonymous mappings, then checks with
 * mincore which pages came in and that no byte changed. FreshBlock supplies the memory and must
 * outlive the prefaulter working on it, so each prefaulter over a FreshBlock is declared after it.
 * Wait is called where the outcome has to be complete; elsewhere destruction ends the work at
 * whatever point it has reached.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include "platform/PagePrefaulter.h"

namespace {

using platform::PagePrefaulter;

// A fresh anonymous mapping: no page of it is there before the first write.
class FreshBlock {
public:
	explicit FreshBlock(size_t pages)
		: m_page(static_cast<size_t>(sysconf(_SC_PAGESIZE)))
		, m_size(pages * m_page) {
		void* data = mmap(nullptr, m_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
		// A failed mapping becomes null, which the tests check through Page(0) before they touch
		// the memory.
		m_data = data == MAP_FAILED ? nullptr : static_cast<unsigned char*>(data);
	}
	~FreshBlock() {
		if (m_data) {
			munmap(m_data, m_size);
		}
	}
	unsigned char* Page(size_t i) const { return m_data + i * m_page; }
	size_t PageSize() const { return m_page; }
	size_t Size() const { return m_size; }
	// Which pages are in place.
	std::vector<bool> Resident() const {
		std::vector<unsigned char> flags(m_size / m_page);
		std::vector<bool> resident(flags.size());
		// If mincore fails, each page is reported absent, so the caller's comparison fails instead
		// of passing on flags that were not filled in.
		if (mincore(m_data, m_size, flags.data()) == 0) {
			for (size_t i = 0; i < flags.size(); i++) {
				resident[i] = (flags[i] & 1) != 0;
			}
		}
		return resident;
	}

private:
	size_t m_page;
	size_t m_size;
	unsigned char* m_data = nullptr;
};

TEST(PagePrefaulterTest, ProvidesWholePagesInsideTheBlocksAndKeepsContents) {
	FreshBlock block(64);
	ASSERT_NE(block.Page(0), nullptr);
	const size_t page = block.PageSize();
	// Written before: kept.
	std::memset(block.Page(10), 0x5a, page);
	{
		// Pages 2 to 5 whole; the block of pages 20 and 21 starts a byte in
		// and ends a byte short, so neither is whole; pages 30 to 40 whole.
		PagePrefaulter prefaulter({ { block.Page(2), 4 * page }, { block.Page(20) + 1, 2 * page - 2 },
			{ block.Page(10), page }, { block.Page(30), 11 * page } });
		prefaulter.Wait();
	}
	// Taken before the bytes are compared below, because reading an untouched page can itself
	// bring it in.
	const std::vector<bool> resident = block.Resident();
	for (size_t i = 0; i < resident.size(); i++) {
		const bool expected = (i >= 2 && i < 6) || i == 10 || (i >= 30 && i < 41);
		EXPECT_EQ(resident[i], expected) << i;
	}
	for (size_t i = 0; i < block.Size(); i++) {
		const unsigned char expected = i / page == 10 ? 0x5a : 0;
		if (block.Page(0)[i] != expected) {
			ADD_FAILURE() << "byte " << i << " changed";
			break;
		}
	}
}

TEST(PagePrefaulterTest, AWriterAheadOrBehindKeepsWhatItWrote) {
	FreshBlock block(512);
	ASSERT_NE(block.Page(0), nullptr);
	const size_t page = block.PageSize();
	std::vector<PagePrefaulter::block_t> blocks;
	for (size_t i = 0; i < 512; i += 8) {
		blocks.push_back({ block.Page(i), 8 * page });
	}
	{
		PagePrefaulter prefaulter(std::move(blocks));
		for (size_t i = 0; i < 512; i++) {
			// The value is never zero, since its lowest bit is set: page 256 gets 257 cut to one
			// byte, which is 1. A page replaced by a fresh one would read 0 and show up.
			block.Page(i)[i % page] = static_cast<unsigned char>(i | 1);
		}
	}
	for (size_t i = 0; i < 512; i++) {
		EXPECT_EQ(block.Page(i)[i % page], static_cast<unsigned char>(i | 1)) << i;
	}
}

TEST(PagePrefaulterTest, StopsWhenDestroyedAndTakesNoBlocks) {
	FreshBlock block(2048);
	ASSERT_NE(block.Page(0), nullptr);
	std::vector<PagePrefaulter::block_t> blocks;
	for (size_t i = 0; i < 2048; i++) {
		blocks.push_back({ block.Page(i), block.PageSize() });
	}
	{
		// Destroyed at once: it returns, however far it got.
		PagePrefaulter prefaulter(std::move(blocks));
	}
	PagePrefaulter none({});
	none.Wait();
	// Wait must also return when the blocks span no bytes, whether their address is valid or null.
	PagePrefaulter empty({ { block.Page(0), 0 }, { nullptr, 0 } });
	empty.Wait();
}

}  // namespace
