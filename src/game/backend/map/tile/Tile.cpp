/*
 * Holds a map tile's terrain logic, its binary form and its script face. Corner heights are the
 * source data: Update derives the centre and is_water from them and has to follow a change of the
 * corners. Serialize and Unserialize carry the whole terrain, while a tile inside a script value
 * travels as coordinates alone and is looked up in the receiver's own map. Wrap builds the script
 * object, whose functions find the tile again on each call, and the resource methods hand the
 * question to a script event.
 */
#include "game/backend/map/tile/Tile.h"

#include <mutex>
#include <stdexcept>
#include <unordered_map>
#include <vector>

#include "game/backend/Game.h"
#include "game/backend/ManagerMethods.h"
#include "game/backend/Player.h"
#include "game/backend/State.h"
#include "game/backend/base/Base.h"
#include "game/backend/map/Map.h"
#include "game/backend/map/tile/TileManager.h"
#include "game/backend/resource/ResourceManager.h"
#include "game/backend/slot/Slot.h"
#include "game/backend/slot/Slots.h"
#include "game/backend/unit/Unit.h"
#include "osk/Bindings.h"
#include "osk/ErrorClass.h"
#include "osk/Exception.h"
#include "osk/ValueSerializer.h"
#include "osk/callable/Native.h"
#include "osk/value/Array.h"
#include "osk/value/Bool.h"
#include "osk/value/Int.h"
#include "osk/value/Null.h"
#include "osk/value/Object.h"
#include "osk/value/String.h"
#include "osk/value/Undefined.h"
#include "types/Buffer.h"
#include "util/String.h"

namespace game {
namespace backend {
namespace map {
namespace tile {

// One name ties three things together: the key of the value serializer, the class of the objects
// Wrap makes, and the class check on script arguments.
const std::string Tile::CLASS_NAME = "Tile";

namespace {

const std::unordered_map<uint8_t, std::string> s_direction_names = {
	{ D_W, "W" }, { D_NW, "NW" }, { D_N, "N" }, { D_NE, "NE" },
	{ D_E, "E" }, { D_SE, "SE" }, { D_S, "S" }, { D_SW, "SW" },
};

// Feature names by bit; bit 15 has none.
const std::vector<std::string> s_feature_names = {
	"RIVER",	 "MONOLITH",	   "XENOFUNGUS",		 "JUNGLE",		 "URANIUM",
	"GEOTHERMAL", "UNITY_POD",	   "VOLCANO",			 "SUNNY_MESA",	 "GARLAND_CRATER",
	"FOSSIL_FIELD_RIDGE", "UNITY_ENERGY", "UNITY_CHOPPER", "UNITY_RADAR", "DUNES",
};

// Bonus names for the values 1, 2 and 3.
const std::vector<std::string> s_bonus_names = { "NUTRIENT", "ENERGY", "MINERALS" };

}  // namespace

// D_NONE gives the tile itself. The throw after the switch is reached by a number that matches no
// enumerator, such as one cast from a raw byte.
Tile* Tile::GetNeighbour(const direction_t direction) {
	switch (direction) {
		case D_NONE:
			return this;
		case D_W:
			return W;
		case D_NW:
			return NW;
		case D_N:
			return N;
		case D_NE:
			return NE;
		case D_E:
			return E;
		case D_SE:
			return SE;
		case D_S:
			return S;
		case D_SW:
			return SW;
	}
	throw std::runtime_error("unknown tile direction: " + std::to_string(static_cast<unsigned>(direction)));
}

const std::string& Tile::GetDirectionName(const direction_t direction) {
	// There is no entry for D_NONE, so it throws std::out_of_range, as does an unknown value.
	return s_direction_names.at(direction);
}

int64_t Tile::CornerMean(const int64_t left, const int64_t top, const int64_t right, const int64_t bottom) {
	// Four 64-bit heights can exceed 64 bits when added, hence the wider sum. The division
	// truncates toward zero: corners -1, -1, -1 and 0 add up to -3 and give 0, not -1.
	const __int128 sum = static_cast<__int128>(left) + top + right + bottom;
	return static_cast<int64_t>(sum / 4);
}

void Tile::Update() {
	*elevation.center = CornerMean(*elevation.left, *elevation.top, *elevation.right, *elevation.bottom);
	// The centre has a vote beside the corners, so it must be computed first.
	int below = *elevation.center < 0 ? 1 : 0;
	for (const int64_t* corner : elevation.corners) {
		if (*corner < 0) {
			below++;
		}
	}
	// Water needs three votes. Corners -10, -10, 5 and 5 have the mean -2, so the centre makes the
	// third and the tile is water; with -10, -10, 10 and 10 the mean is 0 and the tile stays land.
	is_water = below > 2;
}

// Resets the terrain alone: the lock, units, base and custom values stay as they were.
void Tile::Clear() {
	for (int64_t* corner : elevation.corners) {
		*corner = 0;
	}
	is_water = false;
	moisture = 0;
	rockiness = 0;
	bonus = 0;
	features = 0;
	terraforming = 0;
}

// Compares addresses, not coordinates, so the other tile must come from the same map.
bool Tile::IsAdjacentTo(const Tile* other) const {
	for (const Tile* neighbour : neighbours) {
		if (neighbour == other) {
			return true;
		}
	}
	return false;
}

void Tile::Lock(const uint64_t owner) {
	locked_by = owner;
	is_locked = true;
}

// The last owner stays in locked_by, which therefore says something only while is_locked is set.
void Tile::Unlock() {
	is_locked = false;
}

// Writes twelve integers whose order is the format: Unserialize picks them out by position. A new
// field needs a write here, a larger array there and an index at the same place. The lock, units,
// base and custom values are not part of it.
types::Buffer Tile::Serialize(const Tile* tile) {
	types::Buffer buffer;
	buffer.WriteInt(static_cast<int64_t>(tile->x));
	buffer.WriteInt(static_cast<int64_t>(tile->y));
	buffer.WriteInt(*tile->elevation.center);
	buffer.WriteInt(*tile->elevation.left);
	buffer.WriteInt(*tile->elevation.top);
	buffer.WriteInt(*tile->elevation.right);
	buffer.WriteInt(*tile->elevation.bottom);
	buffer.WriteInt(tile->moisture);
	buffer.WriteInt(tile->rockiness);
	buffer.WriteInt(tile->bonus);
	buffer.WriteInt(tile->features);
	buffer.WriteInt(tile->terraforming);
	return buffer;
}

void Tile::Unserialize(Tile* tile, types::Buffer& buffer) {
	int64_t values[12];
	// Everything is read before the check, so a mismatch throws with the tile still unchanged,
	// though the buffer has already moved past the record.
	for (int64_t& value : values) {
		value = buffer.ReadInt();
	}
	if (values[0] < 0 || values[1] < 0 || static_cast<uint64_t>(values[0]) != tile->x ||
		static_cast<uint64_t>(values[1]) != tile->y) {
		throw std::runtime_error(
			"tile coordinates mismatch ( " + std::to_string(values[0]) + "x" + std::to_string(values[1]) +
			" at " + std::to_string(tile->x) + "x" + std::to_string(tile->y) + " )");
	}
	*tile->elevation.center = values[2];
	*tile->elevation.left = values[3];
	*tile->elevation.top = values[4];
	*tile->elevation.right = values[5];
	*tile->elevation.bottom = values[6];
	tile->moisture = static_cast<uint8_t>(values[7]);
	tile->rockiness = static_cast<uint8_t>(values[8]);
	tile->bonus = static_cast<uint8_t>(values[9]);
	tile->features = static_cast<uint16_t>(values[10]);
	tile->terraforming = static_cast<uint16_t>(values[11]);
	// The record has no is_water, so it is derived here. Update also replaces the centre just read
	// with the mean of the corners.
	tile->Update();
}

void Tile::SerializeWrapped(types::Buffer* buffer, const Tile* tile) {
	buffer->WriteInt(static_cast<int64_t>(tile->x));
	buffer->WriteInt(static_cast<int64_t>(tile->y));
}

// Makes no new tile: it reads the two coordinates in the order SerializeWrapped wrote them and
// wraps the tile that this game's map has there. A null game counts as having no map.
osk::Value* Tile::UnserializeWrapped(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
	osk::ExecutionPointer& ep, Game* game, types::Buffer* buffer) {
	const int64_t x = buffer->ReadInt();
	const int64_t y = buffer->ReadInt();
	Map* map = game ? game->GetMap() : nullptr;
	if (!map) {
		throw std::runtime_error("tile in a script value, but there is no map");
	}
	// The coordinates come from a peer: a refusal must be the protocol
	// error the readers catch, never a logic error.
	const auto refuse = [&]() {
		return std::runtime_error(
			"tile coordinates out of range ( " + std::to_string(x) + "x" + std::to_string(y) + " )");
	};
	// The bounds must hold before GetTile is asked; the check for a position between tiles can
	// come only after, as it compares with the tile found.
	if (x < 0 || y < 0 || static_cast<uint64_t>(x) >= map->GetWidth() ||
		static_cast<uint64_t>(y) >= map->GetHeight()) {
		throw refuse();
	}
	Tile* tile = map->GetTile(static_cast<size_t>(x), static_cast<size_t>(y));
	// The grid holds every other column of a row: coordinates between two
	// tiles would name a neighbour.
	if (tile->x != static_cast<size_t>(x) || tile->y != static_cast<size_t>(y)) {
		// With slots numbered as in Records, x = 4 and x = 5 of a row both lead to slot y * width
		// + 2, and just one of them is the x of the tile stored there.
		throw refuse();
	}
	return tile->Wrap(space, ctx, si, ep);
}

void Tile::RegisterValueSerializer() {
	static std::once_flag once;
	// Callers on several threads may arrive together; one registers and the others wait for it.
	// The inner test covers a name that is already registered by another route.
	std::call_once(once, []() {
		if (!osk::ValueSerializer::IsRegistered(CLASS_NAME)) {
			osk::ValueSerializer::Register(
				CLASS_NAME,
				[](types::Buffer* buffer, osk::Wrappable* wrapobj) {
					// The serializer is chosen by class name, so the native type still has to be
					// confirmed before the coordinates are read.
					const auto* tile = dynamic_cast<const Tile*>(wrapobj);
					if (!tile) {
						throw std::runtime_error("object of class Tile without a tile");
					}
					SerializeWrapped(buffer, tile);
				},
				&Tile::UnserializeWrapped);
		}
	});
}

// Resources are not stored on the tile: each call raises the get_tile_resources event and returns
// its result. The managers are checked before the slot, so a tile without a game reports that
// first, even when the slot is null.
osk::Value* Tile::GetResourcesAsValue(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
	osk::ExecutionPointer& ep, slot::Slot* slot) {
	TileManager* tm = game ? game->GetTM() : nullptr;
	resource::ResourceManager* rm = game ? game->GetRM() : nullptr;
	if (!tm || !rm) {
		throw osk::Exception(osk::EC_GAME, "Tile resources are not available outside a game", ctx, si, ep);
	}
	if (!slot || !slot->GetPlayer()) {
		throw osk::Exception(osk::EC_GAME, "Tile resources need a player in a slot", ctx, si, ep);
	}
	return TriggerResourcesEvent(space, ctx, si, ep, tm, rm, "get_tile_resources",
		[this, slot](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
			std::map<std::string, osk::Value*>& args) {
			args.emplace("tile", Wrap(space, ctx, si, ep));
			// The event's "player" argument is the wrapped slot, not the Player object.
			args.emplace("player", slot->Wrap(space, ctx, si, ep));
		});
}

std::unordered_map<std::string, uint8_t> Tile::GetResources(gc::Space* space, osk::context::Context* ctx,
	const osk::si_t& si, osk::ExecutionPointer& ep, slot::Slot* slot) {
	// The casts here and in the loop test nothing: they rely on the event result being an object
	// whose properties are all integers. Each amount is narrowed to a byte, so it must lie between
	// 0 and 255 to arrive intact.
	const auto* result = static_cast<const osk::value::Object*>(GetResourcesAsValue(space, ctx, si, ep, slot));
	std::unordered_map<std::string, uint8_t> resources;
	resources.reserve(result->GetProperties().size());
	for (const auto& [key, value] : result->GetProperties()) {
		resources.emplace(key, static_cast<uint8_t>(static_cast<const osk::value::Int*>(value->Deref())->value));
	}
	return resources;
}

std::string Tile::ToString() const {
	return "@[ " + std::to_string(x) + " " + std::to_string(y) + " ]";
}

Tile* Tile::Unwrap(osk::Value* value) {
	const osk::Value* deref = value->Deref();
	// Null is the answer for a value that is not an object, for an object with no native part and
	// for one wrapping another native type, so callers must test the result.
	if (deref->type != osk::Value::T_OBJECT) {
		return nullptr;
	}
	// The class is not checked by contract; the cast still refuses another
	// kind of native object instead of misreading it.
	return dynamic_cast<Tile*>(static_cast<const osk::value::Object*>(deref)->GetWrapobj());
}

// Makes a new script object on each call. Plain properties such as moisture, elevation, is_water
// and the feature flags are copied at that moment and do not follow later changes; functions such
// as get_units and get_base read the tile when they are called.
osk::Value* Tile::Wrap(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
	// Every method reaches the tile through the cell: a script may keep one
	// past a reset or a new map.
	const methods::self_t self = m_self.Get(this);
	const auto live = [self](osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
		return static_cast<Tile*>(methods::Live(self, "Tile", ctx, si, ep));
	};
	typedef std::vector<osk::Value*> args_t;
	const auto method = [space, ctx](osk::callable::Native::executor_t executor) {
		return new osk::callable::Native(space, ctx, std::move(executor));
	};
	// Takes a pointer to one of the link members, so one body serves eight directions. The
	// neighbour is wrapped when the script calls the getter; wrapping it here would recurse from
	// tile to tile without end. The inner function copies live because it outlasts this call.
	const auto neighbour_getter = [&live, &method](Tile* Tile::*link) {
		return method([live, link](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
						  osk::ExecutionPointer& ep, const args_t&) -> osk::Value* {
			return (live(ctx, si, ep)->*link)->Wrap(space, ctx, si, ep);
		});
	};
	// Gives one lower-case boolean per name, with the place in the list handed to is_set. For
	// features the place is the bit: URANIUM is at 4 and tests 0x10. For bonuses it is the value
	// less one, so bonus 2 sets energy alone and 0 sets none.
	const auto flags = [space, ctx, &si, &ep](const std::vector<std::string>& names, const auto& is_set) {
		osk::value::Object::properties_t properties;
		for (size_t i = 0; i < names.size(); i++) {
			properties.emplace(util::String::ToLowerCaseCopy(names[i]), new osk::value::Bool(space, is_set(i)));
		}
		return new osk::value::Object(space, ctx, si, ep, std::move(properties));
	};

	// Only an event's apply or rollback step may change a tile; a tile of no
	// game has no events, so it is read-only too.
	const auto writer = [live](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
							osk::ExecutionPointer& ep) {
		Tile* tile = live(ctx, si, ep);
		if (!tile->game) {
			throw osk::Exception(osk::EC_GAME, "Game state is read-only. Try using events?", ctx, si, ep);
		}
		tile->game->CheckRW(space, ctx, si, ep);
		return tile;
	};

	osk::value::Object::properties_t properties = {
		{ "set", method([writer](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
							 osk::ExecutionPointer& ep, const args_t& args) -> osk::Value* {
			  // Write access is tested before the arguments, so a call outside an event fails as
			  // read-only whatever was passed.
			  Tile* tile = writer(space, ctx, si, ep);
			  osk::ExpectArgs(args, 2, ctx, si, ep);
			  const auto* key = osk::ExpectArgType(args, 0, osk::Value::T_STRING, ctx, si, ep);
			  // The tile's custom_keys goes along with the value, so the set of keys is maintained
			  // together with the stored values.
			  methods::SetCustomValue(
				  tile, tile->custom_keys, static_cast<const osk::value::String*>(key)->Text(), args[1]);
			  return new osk::value::Undefined(space);
		  }) },
		{ "unset", method([writer](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
							   osk::ExecutionPointer& ep, const args_t& args) -> osk::Value* {
			  Tile* tile = writer(space, ctx, si, ep);
			  osk::ExpectArgs(args, 1, ctx, si, ep);
			  const auto* key = osk::ExpectArgType(args, 0, osk::Value::T_STRING, ctx, si, ep);
			  tile->UnsetCustomValue(static_cast<const osk::value::String*>(key)->Text());
			  // The value and its entry in custom_keys must go together, or the key would outlive
			  // its value.
			  tile->custom_keys.erase(static_cast<const osk::value::String*>(key)->Text());
			  return new osk::value::Undefined(space);
		  }) },
		{ "has", method([live](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
							 osk::ExecutionPointer& ep, const args_t& args) -> osk::Value* {
			  Tile* tile = live(ctx, si, ep);
			  osk::ExpectArgs(args, 1, ctx, si, ep);
			  const auto* key = osk::ExpectArgType(args, 0, osk::Value::T_STRING, ctx, si, ep);
			  return new osk::value::Bool(
				  space, tile->HasCustomValue(static_cast<const osk::value::String*>(key)->Text()));
		  }) },
		{ "get", method([live](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
							 osk::ExecutionPointer& ep, const args_t& args) -> osk::Value* {
			  Tile* tile = live(ctx, si, ep);
			  osk::ExpectArgs(args, 1, ctx, si, ep);
			  const auto* key = osk::ExpectArgType(args, 0, osk::Value::T_STRING, ctx, si, ep);
			  osk::Value* value = tile->GetCustomValue(static_cast<const osk::value::String*>(key)->Text());
			  // A missing key is not an error for scripts: the null pointer becomes undefined.
			  return value ? value : new osk::value::Undefined(space);
		  }) },
		{ "x", new osk::value::Int(space, static_cast<int64_t>(x)) },
		{ "y", new osk::value::Int(space, static_cast<int64_t>(y)) },
		{ "is_locked", method([live](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
								   osk::ExecutionPointer& ep, const args_t& args) -> osk::Value* {
			  Tile* tile = live(ctx, si, ep);
			  osk::ExpectArgs(args, 0, ctx, si, ep);
			  // Being a function, this reports the lock as it is at the call, unlike the
			  // properties fixed when the object was made.
			  return new osk::value::Bool(space, tile->is_locked);
		  }) },
		{ "is_water", new osk::value::Bool(space, is_water) },
		{ "is_land", new osk::value::Bool(space, !is_water) },
		{ "moisture", new osk::value::Int(space, moisture) },
		{ "rockiness", new osk::value::Int(space, rockiness) },
		{ "elevation", new osk::value::Int(space, *elevation.center) },
		{ "get_W", neighbour_getter(&Tile::W) },
		{ "get_NW", neighbour_getter(&Tile::NW) },
		{ "get_N", neighbour_getter(&Tile::N) },
		{ "get_NE", neighbour_getter(&Tile::NE) },
		{ "get_E", neighbour_getter(&Tile::E) },
		{ "get_SE", neighbour_getter(&Tile::SE) },
		{ "get_S", neighbour_getter(&Tile::S) },
		{ "get_SW", neighbour_getter(&Tile::SW) },
		{ "is_adjactent_to", method([live](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
										 osk::ExecutionPointer& ep, const args_t& args) -> osk::Value* {
			  Tile* tile = live(ctx, si, ep);
			  osk::ExpectArgs(args, 1, ctx, si, ep);
			  const auto* other = osk::ExpectArgObjectClass(args, 0, CLASS_NAME, ctx, si, ep);
			  return new osk::value::Bool(space, tile->IsAdjacentTo(dynamic_cast<const Tile*>(other->GetWrapobj())));
		  }) },
		{ "get_surrounding_tiles", method([live](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
											   osk::ExecutionPointer& ep, const args_t& args) -> osk::Value* {
			  Tile* tile = live(ctx, si, ep);
			  osk::ExpectArgs(args, 0, ctx, si, ep);
			  std::vector<osk::Value*> elements;
			  elements.reserve(tile->neighbours.size());
			  // The array keeps the order of the neighbour ring, the same one Prepare walks to
			  // find two adjacent water tiles.
			  for (Tile* neighbour : tile->neighbours) {
				  elements.push_back(neighbour->Wrap(space, ctx, si, ep));
			  }
			  return new osk::value::Array(space, std::move(elements));
		  }) },
		{ "features", flags(s_feature_names, [this](size_t bit) { return (features & (1u << bit)) != 0; }) },
		{ "bonuses", flags(s_bonus_names, [this](size_t i) { return bonus == i + 1; }) },
		{ "get_units", method([live](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
								   osk::ExecutionPointer& ep, const args_t& args) -> osk::Value* {
			  Tile* tile = live(ctx, si, ep);
			  osk::ExpectArgs(args, 0, ctx, si, ep);
			  std::vector<osk::Value*> elements;
			  elements.reserve(tile->units.size());
			  for (const auto& it : tile->units) {
				  elements.push_back(it.second->Wrap(space, ctx, si, ep));
			  }
			  return new osk::value::Array(space, std::move(elements));
		  }) },
		{ "get_base", method([live](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
								  osk::ExecutionPointer& ep, const args_t& args) -> osk::Value* {
			  Tile* tile = live(ctx, si, ep);
			  osk::ExpectArgs(args, 0, ctx, si, ep);
			  if (tile->base) {
				  return tile->base->Wrap(space, ctx, si, ep);
			  }
			  // No base is reported as null, whereas get answers undefined for a key that was not
			  // set.
			  return new osk::value::Null(space);
		  }) },
		{ "get_resources", method([live](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
									   osk::ExecutionPointer& ep, const args_t& args) -> osk::Value* {
			  Tile* tile = live(ctx, si, ep);
			  osk::ExpectArgsMax(args, 1, ctx, si, ep);
			  slot::Slot* slot = nullptr;
			  if (args.empty()) {
				  // The seat of the game's own player.
				  const Player* player = tile->game ? tile->game->GetPlayer() : nullptr;
				  slot = player ? player->GetSlot() : nullptr;
			  } else {
				  // The class check raises a script error for a wrong argument before Unwrap sees
				  // it.
				  osk::ExpectArgObjectClass(args, 0, Player::WRAP_CLASS, ctx, si, ep);
				  const Player* player = Player::Unwrap(args[0]);
				  slot = player ? player->GetSlot() : nullptr;
			  }
			  // A slot still null here, for want of a game or a player, is turned into a script
			  // error by GetResourcesAsValue.
			  return tile->GetResourcesAsValue(space, ctx, si, ep, slot);
		  }) },
	};
	// Passing the class name and this makes the object recognisable later: Unwrap gets the tile
	// back from it, and the value serializer is found by that name.
	return new osk::value::Object(space, ctx, si, ep, std::move(properties), CLASS_NAME, this);
}

}  // namespace tile
}  // namespace map
}  // namespace backend
}  // namespace game
