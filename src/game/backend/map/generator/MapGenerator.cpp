/*
 * Shapes a grid of tiles until its heights, land share, fungus and moisture fit the map settings.
 * Generate runs the stages in order and takes raw heights and details from the two virtual passes;
 * the other methods are whole-grid steps that measure tiles or change them in place. Heights are
 * settled first, then fungus and moisture are adjusted tile by tile. The height steps that visit
 * tiles in random order share m_order, which each of them refills. A corner height is shared
 * between tiles, so shifting or mapping heights goes through the tile that stores the value, which
 * changes it once.
 */
#include "game/backend/map/generator/MapGenerator.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "game/backend/map/Consts.h"
#include "game/backend/map/tile/Tiles.h"
#include "game/backend/settings/MapSettings.h"
#include "util/Clamper.h"
#include "util/random/Random.h"

namespace game {
namespace backend {
namespace map {
namespace generator {

using tile::Tile;
using tile::Tiles;

namespace {

// The same range appears as plain numbers elsewhere: the first step in SetLandAmount, the erosion
// factor in Generate and the 7000 span in FixExtremeSlopesInCurrentRange. A change here has to be
// made there too.
constexpr int64_t kNormalMin = -3500;
constexpr int64_t kNormalMax = 3500;

// Even the largest float fits: 39 digits, a sign, the point and six decimals make 47 characters.
std::string FloatText(const float value) {
	char text[64];
	std::snprintf(text, sizeof(text), "%f", static_cast<double>(value));
	return text;
}

// Truncates toward zero; values beyond the 64-bit range saturate and NaN
// gives 0, where a plain conversion would be undefined.
int64_t Truncate(const float value) {
	// Only NaN differs from itself.
	if (!(value == value)) {
		return 0;
	}
	// This is 2^63, which a float holds exactly while INT64_MAX it cannot, so the test must
	// include equality: 2^63 itself no longer fits.
	if (value >= 9223372036854775808.0f) {
		return INT64_MAX;
	}
	// Here the comparison is strict, because -2^63 is a valid 64-bit value and converts normally.
	if (value < -9223372036854775808.0f) {
		return INT64_MIN;
	}
	return static_cast<int64_t>(value);
}

// Half the grid's slots, as each row uses only the first half of its records: an 8 x 4 grid has 16
// tiles.
uint32_t TileCount(const Tiles* tiles) {
	return (tiles->GetWidth() * tiles->GetHeight()) / 2;
}

// Calls f on every tile in grid order: a row's tiles are the first half of
// its records. Returns false when the flag was seen raised after a tile.
template <typename F>
bool ForEachTile(Tiles* tiles, const MapGenerator::cancel_t cancel, F&& f) {
	const size_t w = tiles->GetWidth();
	const size_t h = tiles->GetHeight();
	Tile* data = tiles->GetVector().data();
	for (size_t y = 0; y < h; y++) {
		// Rows start a full width apart although only half of each is used, so the tiles do not
		// form one continuous run.
		Tile* row = data + y * w;
		for (size_t i = 0; i < w / 2; i++) {
			f(row[i]);
			// The flag is read after f, so the first tile is processed even when the flag was
			// already raised. An empty grid returns true whatever the flag says, which is why some
			// callers test the flag themselves.
			if (cancel && cancel->load(std::memory_order_relaxed)) {
				return false;
			}
		}
	}
	return true;
}

}  // namespace

MapGenerator::MapGenerator(util::random::Random& random, loader_text_t loader_text)
	: m_random(&random)
	, m_loader_text(std::move(loader_text)) {
}

MapGenerator::~MapGenerator() = default;

// Each stage returns nothing about cancellation, so the flag is tested after every one before its
// result is used. Fungus and moisture are set after GenerateDetails, so they also count what that
// pass changed.
void MapGenerator::Generate(Tiles* tiles, const settings::MapSettings* settings, const cancel_t cancel) {
	const float target = 1.0f - settings->ocean_coverage;
	// Attempts left, each a fresh map with up to kTries reshapings.
	constexpr int kAttempts = 51;
	constexpr int kTries = 57;
	int attempts = kAttempts;

	for (;;) {
		tiles->Clear();
		if (IsCanceled(cancel)) {
			return;
		}
		SetLoaderText("Generating elevations");
		GenerateElevations(tiles, settings, cancel);
		if (IsCanceled(cancel)) {
			return;
		}
		SetLoaderText("Normalizing elevations");
		FixExtremeSlopesInCurrentRange(tiles, cancel);
		if (IsCanceled(cancel)) {
			return;
		}
		NormalizeElevationsRange(tiles, cancel);
		if (IsCanceled(cancel)) {
			return;
		}

		SetLoaderText("Normalizing land amount");
		// Widened by 2.5% before each comparison, so the first try accepts a miss of about 0.051
		// and the 57th one of about 0.20. It starts over with every new map.
		float tolerance = 0.05f;
		bool reached = false;
		for (int i = 0; i < kTries; i++) {
			// The steps after this one can move the land share again, so the share is measured
			// afresh at the end of each try instead of being taken as reached here.
			SetLandAmount(tiles, target, cancel);
			if (IsCanceled(cancel)) {
				return;
			}
			NormalizeElevationsRange(tiles, cancel);
			if (IsCanceled(cancel)) {
				return;
			}
			tiles->RandomizeEdges(*m_random);
			if (IsCanceled(cancel)) {
				return;
			}
			FixExtremeSlopes(tiles, map_constants.slope_limit, cancel);
			if (IsCanceled(cancel)) {
				return;
			}
			tolerance *= 1.025f;
			const float land = GetLandAmount(tiles, 0, cancel);
			if (std::fabs(static_cast<double>(land) - static_cast<double>(target)) <= tolerance) {
				reached = true;
				break;
			}
		}
		if (reached) {
			break;
		}
		if (--attempts == 0) {
			Log("Unable to achieve desired land amount of " + FloatText(target) + " in " +
				std::to_string(kAttempts - 1) + " tries, giving up");
			throw std::runtime_error("Map generator failed to generate acceptable state");
		}
		Log("Unable to achieve desired land amount of " + FloatText(target) + ", regenerating");
		if (IsCanceled(cancel)) {
			return;
		}
	}
	if (IsCanceled(cancel)) {
		return;
	}

	SetLoaderText("Normalizing erosive forces");
	const elevations_range_t range = GetElevationsRange(tiles, cancel);
	if (IsCanceled(cancel)) {
		return;
	}
	// A map without depths keeps its heights.
	float factor = 1.0f;
	// Depths and heights each get the factor that would stretch them to 3500, and the smaller one
	// counts. With min -3500 and max 2800 these are 1 and 1.25, so 1 is scaled by erosive_forces.
	// A max of 0 makes `up` infinite and leaves `down` to decide.
	if (range.min != 0) {
		const float up = 3500.0f / static_cast<float>(range.max);
		const float down = -3500.0f / static_cast<float>(range.min);
		factor = std::fabs(std::min(up, down));
		factor = static_cast<float>(static_cast<double>(factor) * static_cast<double>(settings->erosive_forces));
	}
	// The cap keeps this step from enlarging heights: a factor of 1.2 becomes 1.
	MultiplyAllTilesBy(tiles, std::min(factor, 1.0f), cancel);
	if (IsCanceled(cancel)) {
		return;
	}

	GenerateDetails(tiles, settings, cancel);
	if (IsCanceled(cancel)) {
		return;
	}
	SetLoaderText("Normalizing fungus amount");
	SetFungusAmount(tiles, settings->native_lifeforms, cancel);
	if (IsCanceled(cancel)) {
		return;
	}
	SetLoaderText("Normalizing moisture amount");
	SetMoistureAmount(tiles, settings->cloud_cover, cancel);
	if (IsCanceled(cancel)) {
		return;
	}
	SetLoaderText("Fixing impossible tiles");
	// Must follow SetMoistureAmount, which can dry out a rainy tile that already carries jungle.
	FixImpossibleTiles(tiles, cancel);
	if (IsCanceled(cancel)) {
		return;
	}

	// A cancellation during these counts only makes the values 0.
	Log("Final land amount: " + FloatText(GetLandAmount(tiles, 0, cancel)));
	Log("Final fungus amount: " + FloatText(GetFungusAmount(tiles, cancel)));
	Log("Final moisture amount: " + FloatText(GetMoistureAmount(tiles, cancel)));
	SetLoaderText("Map generation complete");
}

void MapGenerator::SetLoaderText(const std::string& text) const {
	if (m_loader_text) {
		m_loader_text(text);
	}
}

// The list is refilled in grid order before each shuffle, so the result depends only on the random
// state and not on the previous order. Code walking m_order must not call this, directly or
// through another step, until it is done.
bool MapGenerator::ShuffleAllTiles(Tiles* tiles, const cancel_t cancel) {
	m_order.clear();
	m_order.reserve(TileCount(tiles));
	if (!ForEachTile(tiles, cancel, [this](Tile& tile) { m_order.push_back(&tile); })) {
		m_order.clear();
		return false;
	}
	m_random->Shuffle(m_order);
	return true;
}

bool MapGenerator::UpdateAll(Tiles* tiles, const cancel_t cancel) {
	return ForEachTile(tiles, cancel, [](Tile& tile) { tile.Update(); });
}

bool MapGenerator::RaiseEdges(Tiles* tiles, const int64_t amount, const cancel_t cancel) {
	// Only the even columns of the right corners and of the first row of top
	// corners, and the odd columns of the second row, are edge values.
	const size_t w = tiles->GetWidth();
	for (size_t x = 0; x < w; x += 2) {
		*tiles->TopRightVertexAt(x) += amount;
		*tiles->TopVertexAt(x) += amount;
		if (IsCanceled(cancel)) {
			return false;
		}
	}
	for (size_t x = 1; x < w; x += 2) {
		*tiles->TopVertexAt(x, 1) += amount;
		if (IsCanceled(cancel)) {
			return false;
		}
	}
	return true;
}

// Returns a copy, so the caller's list survives later steps that refill m_order.
std::vector<Tile*> MapGenerator::GetTilesInRandomOrder(Tiles* tiles, const cancel_t cancel) {
	if (!ShuffleAllTiles(tiles, cancel)) {
		return {};
	}
	return m_order;
}

void MapGenerator::SmoothTerrain(Tiles* tiles, const bool smooth_land, const bool smooth_water, const cancel_t cancel) {
	ForEachTile(tiles, cancel, [smooth_land, smooth_water](Tile& tile) {
		// Earlier tiles of this pass may have moved the shared corners, so the tile is refreshed
		// before its centre and is_water are read.
		tile.Update();
		if (tile.is_water ? smooth_water : smooth_land) {
			const int64_t center = *tile.elevation.center;
			// Shared corners: later tiles see what this one wrote.
			for (int64_t* corner : tile.elevation.corners) {
				*corner = (center + *corner) / 2;
			}
		}
	});
}

// Testing the centre against -shift equals testing centre + shift against 0, so SetLandAmount can
// try a shift without touching the grid. With a shift of 100, a centre of -50 counts as land; a
// centre of exactly -100 does not. The 0 given on cancellation looks like a real share, so check
// the flag first.
float MapGenerator::GetLandAmount(Tiles* tiles, const int64_t shift, const cancel_t cancel) {
	const uint32_t n = TileCount(tiles);
	const int64_t threshold = -shift;
	uint32_t count = 0;
	if (!ForEachTile(tiles, cancel, [threshold, &count](const Tile& tile) {
			if (*tile.elevation.center > threshold) {
				count++;
			}
		})) {
		return 0.0f;
	}
	return n ? static_cast<float>(count) / static_cast<float>(n) : 0.0f;
}

float MapGenerator::GetFungusAmount(Tiles* tiles, const cancel_t cancel) {
	const uint32_t n = TileCount(tiles);
	uint32_t count = 0;
	if (!ForEachTile(tiles, cancel, [&count](const Tile& tile) {
			if (tile.features & FEATURE_XENOFUNGUS) {
				count++;
			}
		})) {
		return 0.0f;
	}
	return n ? static_cast<float>(count) / static_cast<float>(n) : 0.0f;
}

// Four arid, four moist and two rainy tiles give (4 * 0.5 + 2) / 10 = 0.4.
float MapGenerator::GetMoistureAmount(Tiles* tiles, const cancel_t cancel) {
	const uint32_t n = TileCount(tiles);
	float sum = 0.0f;
	if (!ForEachTile(tiles, cancel, [&sum](const Tile& tile) {
			switch (tile.moisture) {
				case 1:
					break;
				case 2:
					sum += 0.5f;
					break;
				case 3:
					sum += 1.0f;
					break;
				default:
					throw std::runtime_error("unknown moisture value");
			}
		})) {
		return 0.0f;
	}
	return n ? sum / static_cast<float>(n) : 0.0f;
}

void MapGenerator::FixImpossibleTiles(Tiles* tiles, const cancel_t cancel) {
	ForEachTile(tiles, cancel, [](Tile& tile) {
		if (tile.moisture != 3) {
			// The complement is computed as an int, so it is cast back to the 16 bits of the
			// field.
			tile.features &= static_cast<uint16_t>(~FEATURE_JUNGLE);
		}
	});
}

// The order does not affect the sums, but the shuffle draws random numbers, so removing it would
// change everything generated later from the same seed.
void MapGenerator::RaiseAllTilesBy(Tiles* tiles, const int64_t amount, const cancel_t cancel) {
	Log("Raising all tiles by " + std::to_string(amount));
	if (!ShuffleAllTiles(tiles, cancel)) {
		return;
	}
	for (Tile* tile : m_order) {
		tile->elevation_data.center += amount;
		tile->elevation_data.bottom += amount;
		if (IsCanceled(cancel)) {
			return;
		}
	}
	if (!RaiseEdges(tiles, amount, cancel)) {
		return;
	}
	// Runs only after all stored values have moved, because a tile's derived values depend on
	// corners stored elsewhere.
	UpdateAll(tiles, cancel);
}

// Searches for the shift first and raises the tiles once at the end. The step halves at each
// change of direction, the first move included: 3500, 1750, 875 and so on, down to 1 after 11
// halvings. That ends the search even if no shift comes within the tolerance, as when many tiles
// share one height.
void MapGenerator::SetLandAmount(Tiles* tiles, const float amount, const cancel_t cancel) {
	Log("Setting land amount to " + FloatText(amount));
	enum direction_t {
		NONE,
		UP,
		DOWN,
	};
	const float tolerance = 0.01f;
	int64_t shift = 0;
	int64_t step = 3500;
	direction_t previous = NONE;
	// An empty grid has a land share of 0 at any shift, so a larger amount would keep the search
	// going up.
	const bool empty = TileCount(tiles) == 0;
	for (;;) {
		const float land = GetLandAmount(tiles, shift, cancel);
		if (IsCanceled(cancel)) {
			return;
		}
		if (amount - tolerance <= land && land <= amount + tolerance) {
			break;
		}
		const direction_t direction = amount > land ? UP : DOWN;
		shift += direction == UP ? step : -step;
		if (direction != previous) {
			previous = direction;
			step >>= 1;
			if (IsCanceled(cancel)) {
				return;
			}
			if (step == 1) {
				break;
			}
		}
		else {
			if (IsCanceled(cancel)) {
				return;
			}
			// An amount beyond what any shift reaches (above all land or
			// below none) would keep the search moving the same way forever.
			if (empty || (direction == UP && land >= 1.0f) || (direction == DOWN && land <= 0.0f)) {
				break;
			}
		}
	}
	RaiseAllTilesBy(tiles, shift, cancel);
}

void MapGenerator::MultiplyAllTilesBy(Tiles* tiles, const float factor, const cancel_t cancel) {
	Log("Multiplying all tiles by " + FloatText(factor));
	if (!ForEachTile(tiles, cancel, [factor](Tile& tile) {
			auto& data = tile.elevation_data;
			data.center = Truncate(static_cast<float>(data.center) * factor);
			data.bottom = Truncate(static_cast<float>(data.bottom) * factor);
		})) {
		return;
	}
	UpdateAll(tiles, cancel);
}

MapGenerator::elevations_range_t MapGenerator::GetElevationsRange(Tiles* tiles, const cancel_t cancel) {
	// Starting at 0 keeps 0 inside the range: corners from 200 to 900 give 0 to 900. It also makes
	// the else below correct, since no value can be both under min and over max.
	elevations_range_t range = { 0, 0 };
	if (!ForEachTile(tiles, cancel, [&range](const Tile& tile) {
			for (const int64_t* corner : tile.elevation.corners) {
				const int64_t v = *corner;
				if (v < range.min) {
					range.min = v;
				}
				else if (v > range.max) {
					range.max = v;
				}
			}
		})) {
		return { 0, 0 };
	}
	return range;
}

void MapGenerator::NormalizeElevationsRange(Tiles* tiles, const cancel_t cancel) {
	const elevations_range_t range = GetElevationsRange(tiles, cancel);
	if (IsCanceled(cancel)) {
		return;
	}
	if (range.max == range.min) {
		// Every corner is 0: there is no range to map, and flat stays flat.
		return;
	}
	util::Clamper<int64_t> clamper;
	clamper.SetSrcRange(range.min, range.max);
	clamper.SetDstRange(kNormalMin, kNormalMax);
	if (!ShuffleAllTiles(tiles, cancel)) {
		return;
	}
	// Each tile maps the two values it stores, and the loops below map the edge values. Going
	// through the corner pointers instead would map a shared corner several times.
	for (Tile* tile : m_order) {
		tile->elevation_data.bottom = clamper.Clamp(tile->elevation_data.bottom);
		tile->elevation_data.center = clamper.Clamp(tile->elevation_data.center);
		if (IsCanceled(cancel)) {
			return;
		}
	}
	const size_t w = tiles->GetWidth();
	for (size_t x = 0; x < w; x += 2) {
		int64_t* top_right = tiles->TopRightVertexAt(x);
		*top_right = clamper.Clamp(*top_right);
		int64_t* top = tiles->TopVertexAt(x);
		*top = clamper.Clamp(*top);
		if (IsCanceled(cancel)) {
			return;
		}
	}
	for (size_t x = 1; x < w; x += 2) {
		int64_t* top = tiles->TopVertexAt(x, 1);
		*top = clamper.Clamp(*top);
		if (IsCanceled(cancel)) {
			return;
		}
	}
}

void MapGenerator::FixExtremeSlopesInCurrentRange(Tiles* tiles, const cancel_t cancel) {
	const elevations_range_t range = GetElevationsRange(tiles, cancel);
	if (IsCanceled(cancel)) {
		return;
	}
	const float min = static_cast<float>(range.min);
	const float max = static_cast<float>(range.max);
	// Carries the limit from the normal range over to the current one. For -7000 to 7000, a limit
	// of 1000 gives 4500 * 2 - 7000 = 2000.
	float t = static_cast<float>(map_constants.slope_limit + 3500) * (static_cast<float>(range.max - range.min) / 7000.0f) +
			  min;
	t = std::fmin(max, std::fmax(min, t));
	// A range lying mostly below 0 can make t negative: -3500 to 0 with a limit of 1000 gives
	// -1250, used as 1250.
	FixExtremeSlopes(tiles, std::llabs(Truncate(t)), cancel);
}

// Sweeps over all tiles until no two corners of a tile differ by more than the limit. Correcting
// one pair can upset a neighbour that shares a corner, so only a full sweep without changes ends
// the work.
void MapGenerator::FixExtremeSlopes(Tiles* tiles, int64_t max_difference, const cancel_t cancel) {
	if (!ShuffleAllTiles(tiles, cancel)) {
		return;
	}
	Log("Checking/fixing extreme slopes");
	// A negative limit would count even equal corners as too steep, and the
	// sweeps would never end.
	const int64_t a = max_difference < 0 ? 0 : max_difference;
	// Both ends move by at most a third of the limit, so a gap above the limit closes by at most
	// two thirds of it and the two values never cross.
	const int64_t step_limit = a / 3;
	int64_t step = 0;
	float divisor = 1.0f;
	for (;;) {
		if (step < step_limit) {
			step++;
		}
		// The divisor grows with each sweep and pulls corrected corners toward 0, which also
		// narrows gaps when the limit is under 3 and step stays 0. With a limit of 300, sweep 100
		// has step 100 and divisor 1.1, turning 0 and 1000 into 100 and 900, then 90 and 818.
		divisor += 0.001f;
		bool changed = false;
		const auto fix = [a, step, divisor, &changed](int64_t* p, int64_t* q) {
			const int64_t difference = *p - *q;
			if ((difference < 0 ? -difference : difference) > a) {
				if (*p < *q) {
					*p += step;
				}
				else {
					*p -= step;
				}
				if (*q < *p) {
					*q += step;
				}
				else {
					*q -= step;
				}
				*p = Truncate(static_cast<float>(*p) / divisor);
				*q = Truncate(static_cast<float>(*q) / divisor);
				changed = true;
			}
		};
		for (Tile* tile : m_order) {
			auto& e = tile->elevation;
			fix(e.left, e.right);
			fix(e.left, e.top);
			fix(e.left, e.bottom);
			fix(e.right, e.top);
			fix(e.right, e.bottom);
			fix(e.top, e.bottom);
			// The flag covers the whole sweep, so tiles after the first correction are refreshed
			// even if their own pairs were fine; they may share a corner that moved.
			if (changed) {
				tile->Update();
			}
			if (IsCanceled(cancel)) {
				return;
			}
		}
		if (!changed) {
			return;
		}
		m_random->Shuffle(m_order);
		if (IsCanceled(cancel)) {
			return;
		}
	}
}

void MapGenerator::SetFungusAmount(Tiles* tiles, const float amount, const cancel_t cancel) {
	std::vector<Tile*> with;
	std::vector<Tile*> without;
	if (!ForEachTile(tiles, cancel, [&with, &without](Tile& tile) {
			(tile.features & FEATURE_XENOFUNGUS ? with : without).push_back(&tile);
		})) {
		return;
	}
	// With 200 tiles and an amount of 0.25 the target is 50, so 30 fungus tiles gain 20 more.
	const float wanted = std::roundf(static_cast<float>(TileCount(tiles)) * amount);
	// A negative amount asks for none.
	const uint64_t target = wanted > 0.0f ? static_cast<uint64_t>(wanted) : 0;
	const uint64_t current = with.size();
	if (target > current) {
		const uint64_t count = target - current;
		Log("Adding fungus to " + std::to_string(static_cast<int64_t>(count)) + " tiles");
		m_random->Shuffle(without);
		// An amount above 1 asks for more tiles than there are, so the list's end also stops the
		// loop. The removal below needs no such bound, as its count never exceeds the list.
		for (size_t i = 0; i < count && i < without.size(); i++) {
			without[i]->features |= FEATURE_XENOFUNGUS;
			if (IsCanceled(cancel)) {
				return;
			}
		}
	}
	else if (target < current) {
		const uint64_t count = current - target;
		Log("Removing fungus from " + std::to_string(static_cast<int64_t>(count)) + " tiles");
		m_random->Shuffle(with);
		for (size_t i = 0; i < count; i++) {
			with[i]->features &= static_cast<uint16_t>(~FEATURE_XENOFUNGUS);
			if (IsCanceled(cancel)) {
				return;
			}
		}
	}
}

void MapGenerator::SetMoistureAmount(Tiles* tiles, const float amount, const cancel_t cancel) {
	std::vector<Tile*> arid;
	std::vector<Tile*> moist;
	std::vector<Tile*> rainy;
	float sum = 0.0f;
	if (!ForEachTile(tiles, cancel, [&](Tile& tile) {
			switch (tile.moisture) {
				case 1:
					arid.push_back(&tile);
					break;
				case 2:
					moist.push_back(&tile);
					sum += 0.5f;
					break;
				case 3:
					rainy.push_back(&tile);
					sum += 1.0f;
					break;
				default:
					throw std::runtime_error("unknown moisture value");
			}
		})) {
		return;
	}
	// In the same units as sum, where a moist tile counts 0.5 and a rainy one 1.
	const float target = static_cast<float>(TileCount(tiles)) * amount;

	// Moving toward the target in half steps: `from` tiles go one level
	// toward `to`, middle tiles the rest of the way, and once both lists are
	// spent the tiles that moved one level move on.
	const auto move = [this, cancel, &moist, &sum](std::vector<Tile*>& from, const uint8_t middle_value,
						  const uint8_t to_value, const float half, const auto& reached) {
		m_random->Shuffle(from);
		if (IsCanceled(cancel)) {
			return;
		}
		m_random->Shuffle(moist);
		if (IsCanceled(cancel)) {
			return;
		}
		std::vector<Tile*> moved;
		moved.reserve(from.size());
		size_t fi = 0;
		size_t mi = 0;
		for (;;) {
			if (fi < from.size()) {
				// The random choice is drawn only while both lists still have tiles; reordering
				// the conditions would shift every later draw.
				if (mi < moist.size() && m_random->GetBool()) {
					moist[mi++]->moisture = to_value;
				}
				else {
					from[fi]->moisture = middle_value;
					moved.push_back(from[fi]);
					fi++;
				}
			}
			else if (mi < moist.size()) {
				moist[mi++]->moisture = to_value;
			}
			else {
				// Reached only when every tile outside the target level has moved once. If the
				// amount lies beyond 0 to 1, this runs out of tiles and leaves them all at
				// to_value.
				for (size_t i = 0; i < moved.size() && !reached(); i++) {
					moved[i]->moisture = to_value;
					sum += half;
				}
				return;
			}
			if (IsCanceled(cancel)) {
				return;
			}
			sum += half;
			// Tested after each change, so the sum can pass the target by less than one half step.
			if (reached()) {
				return;
			}
		}
	};

	// Two arid, one moist and one rainy tile sum to 1.5. An amount of 0.75 makes the target 3, so
	// three half steps follow: both arid tiles become moist and the moist one rainy. An equal sum
	// changes nothing and draws nothing.
	if (target > sum) {
		Log("Adding moisture to " + FloatText(target - sum) + " tiles");
		move(arid, 2, 3, 0.5f, [&sum, target]() { return !(target > sum); });
	}
	else if (target < sum) {
		Log("Removing moisture from " + FloatText(sum - target) + " tiles");
		move(rainy, 2, 1, -0.5f, [&sum, target]() { return !(target < sum); });
	}
}

}  // namespace generator
}  // namespace map
}  // namespace backend
}  // namespace game
