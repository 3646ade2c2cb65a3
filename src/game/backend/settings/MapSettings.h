#pragma once

#include <cstdint>
#include <string>

#include "osk/Wrappable.h"
#include "types/Serializable.h"

namespace game {
namespace backend {
namespace settings {

template <typename T>
class NameTable;

// How the map of a game is obtained: generated from the parameters below, or
// loaded from a map file.
class MapSettings : public types::Serializable, public osk::Wrappable {
	TORVIN_CLASS(types::Serializable, "MapSettings")

public:
	enum map_type_t : uint32_t {
		MAP_RANDOM = 0,
		MAP_CUSTOM = 1,
		MAP_MAPFILE = 2,
	};

	// Copies the parameters only; the copy has its own id and script state.
	void SetValues(const MapSettings& other);

	// The file name travels without its directory.
	types::Buffer Serialize() const override;
	// Reads a whole form and checks it before anything changes: a map type
	// without a name and sizes outside 0 to 2^32 - 1 (the map grid's range)
	// are refused with std::runtime_error, as are the buffer's own errors.
	void Unserialize(types::Buffer& buffer) override;

	// An object of class "MapSettings": the type by name (as it is now), the
	// other members bound to the settings.
	osk::Value* Wrap(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep)
		override;

	map_type_t type = MAP_RANDOM;
	std::string filename;
	long long size_x = 112;
	long long size_y = 56;
	float ocean_coverage = 0.4f;
	float erosive_forces = 0.75f;
	float native_lifeforms = 0.5f;
	float cloud_cover = 0.5f;

private:
	static void WrapSet(
		osk::Wrappable* wrapobj, const std::string& key, osk::Value* value, gc::Space* space,
		osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep);
};

extern const NameTable<MapSettings::map_type_t> map_types;

}  // namespace settings
}  // namespace backend
}  // namespace game
