/*
 * Carries a map's parameters to a buffer and back, and to scripts and back. Serialize and
 * Unserialize agree only through the order of their calls, eight items from the type to the cloud
 * cover, so the two must change together. For scripts, Wrap builds an object bound to the members
 * and passes WrapSet as its setter, which checks a value's type before storing it. The map type is
 * a number in memory and in the buffer but a name in scripts, and map_types translates between
 * them.
 */
#include "game/backend/settings/MapSettings.h"

#include <limits>
#include <stdexcept>

#include "game/backend/settings/Assignment.h"
#include "game/backend/settings/NameTable.h"
#include "osk/value/Float.h"
#include "osk/value/Int.h"
#include "osk/value/Object.h"
#include "osk/value/Ptr.h"
#include "osk/value/String.h"

namespace game {
namespace backend {
namespace settings {

// A map type needs a row here to be usable: without one Unserialize refuses its number, Wrap
// leaves the property out and WrapSet does not find its name.
const NameTable<MapSettings::map_type_t> map_types = {
	{ MapSettings::MAP_RANDOM, "random" },
	{ MapSettings::MAP_CUSTOM, "custom" },
	{ MapSettings::MAP_MAPFILE, "mapfile" },
};

namespace {

const std::string MAP_SETTINGS = "MapSettings";
const std::string TYPE = "type";
const std::string FILENAME = "filename";
const std::string SIZE_X = "size_x";
const std::string SIZE_Y = "size_y";
const std::string OCEAN_COVERAGE = "ocean_coverage";
const std::string EROSIVE_FORCES = "erosive_forces";
const std::string NATIVE_LIFEFORMS = "native_lifeforms";
const std::string CLOUD_COVER = "cloud_cover";

// The text after the last separator of either kind: a host's directories
// mean nothing to its guests.
std::string BaseNameOf(const std::string& path) {
	// For example, "maps/old\a.map" gives "a.map", and a path ending in a separator gives an empty
	// name.
	const size_t pos = path.find_last_of("/\\");
	return pos == std::string::npos ? path : path.substr(pos + 1);
}

long long ReadSize(types::Buffer& buffer, const char* what) {
	const int64_t size = buffer.ReadInt();
	// Tested on the signed 64-bit number, before anything can wrap: 0 and 4294967295 pass, -1 and
	// 4294967296 throw.
	if (size < 0 || size > std::numeric_limits<uint32_t>::max()) {
		throw std::runtime_error(std::string("map settings: invalid ") + what + " " + std::to_string(size));
	}
	return size;
}

}  // namespace

// Unserialize stores its result through this list, so a parameter missing here would be read and
// then silently dropped.
void MapSettings::SetValues(const MapSettings& other) {
	type = other.type;
	filename = other.filename;
	size_x = other.size_x;
	size_y = other.size_y;
	ocean_coverage = other.ocean_coverage;
	erosive_forces = other.erosive_forces;
	native_lifeforms = other.native_lifeforms;
	cloud_cover = other.cloud_cover;
}

types::Buffer MapSettings::Serialize() const {
	types::Buffer buffer;
	buffer.WriteInt(static_cast<uint32_t>(type));
	buffer.WriteString(BaseNameOf(filename));
	buffer.WriteInt(size_x);
	buffer.WriteInt(size_y);
	buffer.WriteFloat(ocean_coverage);
	buffer.WriteFloat(erosive_forces);
	buffer.WriteFloat(native_lifeforms);
	buffer.WriteFloat(cloud_cover);
	return buffer;
}

void MapSettings::Unserialize(types::Buffer& buffer) {
	const int64_t number = buffer.ReadInt();
	// The range is tested before the cast, which keeps only the low 32 bits: 4294967296 would
	// otherwise become 0 and pass for "random". A 3 is within range but has no name, so it is
	// refused as well.
	if (number < 0 || number > std::numeric_limits<uint32_t>::max() ||
		!map_types.GetName(static_cast<map_type_t>(number))) {
		throw std::runtime_error("map settings: invalid map type " + std::to_string(number));
	}
	// Filled apart from the members, so a read that throws halfway, say at the height, leaves
	// these settings as they were.
	MapSettings read;
	read.type = static_cast<map_type_t>(number);
	read.filename = buffer.ReadString();
	read.size_x = ReadSize(buffer, "width");
	read.size_y = ReadSize(buffer, "height");
	read.ocean_coverage = buffer.ReadFloat();
	read.erosive_forces = buffer.ReadFloat();
	read.native_lifeforms = buffer.ReadFloat();
	read.cloud_cover = buffer.ReadFloat();
	SetValues(read);
}

osk::Value* MapSettings::Wrap(
	gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
	// The pointer values get the members' addresses, so the settings must outlive any use of them
	// by scripts. The type cannot be bound this way, as its member holds a number where scripts
	// expect a name.
	osk::value::Object::properties_t properties = {
		{ FILENAME, new osk::value::Ptr<std::string>(space, &filename) },
		{ SIZE_X, new osk::value::Ptr<long long>(space, &size_x) },
		{ SIZE_Y, new osk::value::Ptr<long long>(space, &size_y) },
		{ OCEAN_COVERAGE, new osk::value::Ptr<float>(space, &ocean_coverage) },
		{ EROSIVE_FORCES, new osk::value::Ptr<float>(space, &erosive_forces) },
		{ NATIVE_LIFEFORMS, new osk::value::Ptr<float>(space, &native_lifeforms) },
		{ CLOUD_COVER, new osk::value::Ptr<float>(space, &cloud_cover) },
	};
	// Only native code can store a number without a name; such a type is left
	// out rather than shown as something it is not.
	if (const std::string* name = map_types.GetName(type)) {
		properties.emplace(TYPE, new osk::value::String(space, *name));
	}
	return new osk::value::Object(space, ctx, si, ep, std::move(properties), MAP_SETTINGS, this, &MapSettings::WrapSet);
}

void MapSettings::WrapSet(
	osk::Wrappable* wrapobj, const std::string& key, osk::Value* value, gc::Space*, osk::context::Context* ctx,
	const osk::si_t& si, osk::ExecutionPointer& ep) {
	if (!wrapobj) {
		return;
	}
	// Valid because Wrap passes its own object along with this setter. Wrappable is the second
	// base, so the cast may have to adjust the address.
	auto* settings = static_cast<MapSettings*>(wrapobj);
	// The casts to a value class in this function rely on ExpectAssignedType not returning when
	// the type differs.
	const auto assign_float = [&](float& target) {
		ExpectAssignedType(value, osk::Value::T_FLOAT, ctx, si, ep);
		target = static_cast<const osk::value::Float*>(value)->value;
	};
	const auto assign_int = [&](long long& target) {
		ExpectAssignedType(value, osk::Value::T_INT, ctx, si, ep);
		target = static_cast<const osk::value::Int*>(value)->value;
	};
	if (key == TYPE) {
		ExpectAssignedType(value, osk::Value::T_STRING, ctx, si, ep);
		const std::string& text = static_cast<const osk::value::String*>(value)->Text();
		const map_type_t* number = map_types.GetValue(text);
		// "mapfile" finds 2, while "Mapfile" finds nothing and ends here. The refusal must not
		// return, since the pointer is dereferenced next.
		if (!number) {
			RefuseUnknownValue(text, map_types.GetSupportedValues(), ctx, si, ep);
		}
		settings->type = *number;
	}
	else if (key == FILENAME) {
		ExpectAssignedType(value, osk::Value::T_STRING, ctx, si, ep);
		settings->filename = static_cast<const osk::value::String*>(value)->Text();
	}
	else if (key == SIZE_X) {
		assign_int(settings->size_x);
	}
	else if (key == SIZE_Y) {
		assign_int(settings->size_y);
	}
	else if (key == OCEAN_COVERAGE) {
		assign_float(settings->ocean_coverage);
	}
	else if (key == EROSIVE_FORCES) {
		assign_float(settings->erosive_forces);
	}
	else if (key == NATIVE_LIFEFORMS) {
		assign_float(settings->native_lifeforms);
	}
	else if (key == CLOUD_COVER) {
		assign_float(settings->cloud_cover);
	}
	else {
		RefuseProperty(ctx, si, ep);
	}
}

}  // namespace settings
}  // namespace backend
}  // namespace game
