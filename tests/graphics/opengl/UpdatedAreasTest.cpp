#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "graphics/opengl/UpdatedAreas.h"

namespace types {
namespace texture {

void PrintTo(const Texture::updated_area_t& a, std::ostream* os) {
	*os << "{" << a.left << ", " << a.top << ", " << a.right << ", " << a.bottom << "}";
}

}  // namespace texture
}  // namespace types

namespace {

typedef types::texture::Texture::updated_areas_t areas_t;

struct MergeCase {
	const char* name;
	areas_t areas;
	areas_t expected;
};

class MergeTest : public ::testing::TestWithParam<MergeCase> {};

TEST_P(MergeTest, GivesTheRectanglesToUpload) {
	EXPECT_EQ(graphics::opengl::MergeUpdatedAreas(GetParam().areas), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
	Cases,
	MergeTest,
	::testing::Values(
		MergeCase{ "Nothing", {}, {} },
		MergeCase{ "AdjacentJoin", { { 0, 0, 10, 10 }, { 10, 0, 20, 10 } }, { { 0, 0, 20, 10 } } },
		MergeCase{ "FarApartStayTwo", { { 0, 0, 10, 10 }, { 50, 50, 60, 60 } }, { { 0, 0, 10, 10 }, { 50, 50, 60, 60 } } },
		// Right edges are exclusive, so a one-pixel gap lies between 10 and 11.
		MergeCase{ "OnePixelGapJoins", { { 0, 0, 10, 10 }, { 11, 0, 20, 10 } }, { { 0, 0, 20, 10 } } },
		MergeCase{ "TwoPixelGapDoesNot", { { 0, 0, 10, 10 }, { 12, 0, 20, 10 } }, { { 0, 0, 10, 10 }, { 12, 0, 20, 10 } } },
		MergeCase{ "CornersTouch", { { 0, 0, 10, 10 }, { 10, 10, 20, 20 } }, { { 0, 0, 20, 20 } } },
		MergeCase{ "NearOnOneAxisOnly", { { 0, 0, 10, 10 }, { 5, 20, 15, 30 } }, { { 0, 0, 10, 10 }, { 5, 20, 15, 30 } } },
		// An edge at 0 is tested like any other: 0 is not one below 2.
		MergeCase{ "ZeroEdgeDoesNotWrap", { { 2, 0, 4, 4 }, { 0, 0, 0, 4 } }, { { 2, 0, 4, 4 }, { 0, 0, 0, 4 } } },
		MergeCase{ "ZeroEdgeOneApart", { { 1, 0, 4, 4 }, { 0, 0, 0, 4 } }, { { 0, 0, 4, 4 } } },
		MergeCase{ "InsideJoins", { { 0, 0, 100, 100 }, { 40, 40, 60, 60 } }, { { 0, 0, 100, 100 } } },
		MergeCase{ "SameAreaTwice", { { 3, 3, 5, 5 }, { 3, 3, 5, 5 } }, { { 3, 3, 5, 5 } } },
		// The third area bridges the first two: the first grows, and the
		// later pass joins the second into it.
		MergeCase{ "BridgeJoinsInALaterPass",
				   { { 0, 0, 10, 10 }, { 20, 0, 30, 10 }, { 10, 0, 20, 10 } },
				   { { 0, 0, 30, 10 } } },
		// Order follows the first area of each rectangle.
		MergeCase{ "OrderKept",
				   { { 50, 0, 60, 10 }, { 0, 0, 10, 10 }, { 60, 0, 70, 10 } },
				   { { 50, 0, 70, 10 }, { 0, 0, 10, 10 } } }),
	[](const auto& info) { return std::string(info.param.name); });

}  // namespace
