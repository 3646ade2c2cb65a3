/*
 * Owns the game's factions and lets scripts define, remove and list them and import legacy data.
 * Two maps must change together: one finds an entry by id, the other maps a rising index to the id
 * and drives the list and the network form. Factions are freed through one release path that calls
 * an optional hook first. A script definition or a network list is read completely before the maps
 * change. Script methods that need the manager reach it through a shared cell that the destructor
 * empties.
 */
#include "game/backend/faction/FactionManager.h"

#include <iterator>
#include <optional>
#include <stdexcept>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/Engine.h"
#include "game/backend/ManagerMethods.h"
#include "game/backend/faction/Faction.h"
#include "loader/texture/TextureLoader.h"
#include "loader/txt/FactionTXTLoader.h"
#include "loader/txt/TXTLoaders.h"
#include "osk/Bindings.h"
#include "osk/ErrorClass.h"
#include "osk/Exception.h"
#include "osk/callable/Native.h"
#include "osk/value/Array.h"
#include "osk/value/Bool.h"
#include "osk/value/Float.h"
#include "osk/value/Int.h"
#include "osk/value/Object.h"
#include "osk/value/String.h"
#include "osk/value/Undefined.h"

namespace game {
namespace backend {
namespace faction {

namespace {

const std::string FACTION_MANAGER = "FactionManager";
const std::string COLOR = "Color";
const std::string SPRITE_GRID = "sprite_grid";

// Where the legacy faction image keeps the faction's colours.
struct color_pixel_t {
	const char* key;
	uint64_t x;
	uint64_t y;
};
// ImportColors asks for the pixels in this order and pairs the answers with the keys by position,
// so a key and its coordinates must stay on one row. The keys become the property names that
// scripts read.
constexpr color_pixel_t kColorPixels[] = {
	{ "faction", 4, 739 },
	{ "faction_shadow", 4, 747 },
	{ "text", 4, 755 },
	{ "text_shadow", 4, 763 },
	{ "border", 161, 749 },
	{ "border_alpha", 161, 757 },
	{ "vehicle", 435, 744 },
};

// A shared cell holding the manager's address. Script callables copy the shared pointer, not the
// address, so setting the cell to null once is seen through every copy.
typedef std::shared_ptr<FactionManager*> self_t;

// Reads the properties of a script definition, failing with the script error
// of the first one that is missing or of another type.
class DefinitionReader {
public:
	DefinitionReader(osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep)
		: m_ctx(ctx)
		, m_si(si)
		, m_ep(ep) {}

	[[noreturn]] void Fail(const std::string& error_class, const std::string& reason) const {
		throw osk::Exception(error_class, reason, m_ctx, m_si, m_ep);
	}

	// The value through references, or null when the property is absent.
	static osk::Value* Find(const osk::value::Object* object, const std::string& key) {
		const auto it = object->GetProperties().find(key);
		if (it == object->GetProperties().end() || !it->second) {
			return nullptr;
		}
		osk::Value* value = it->second->Deref();
		// Undefined counts as absent, so such a property gets the caller's default or the "not
		// found" error. A script null does not: it is returned as a value and then fails the type
		// check.
		return value->type == osk::Value::T_UNDEFINED ? nullptr : value;
	}

	// Null means absent, which the caller may turn into a default. A value that is there must have
	// exactly the asked type: nothing is converted, so an Int 1 given for a Float property is a
	// script error.
	osk::Value* Optional(const osk::value::Object* object, const std::string& key, osk::Value::type_t type) const {
		osk::Value* value = Find(object, key);
		if (value && value->type != type) {
			Fail(osk::EC_INVALID_CALL,
				"Property '" + key + "' is expected to be " + osk::Value::GetTypeStringStatic(type) +
					", found: " + value->GetTypeString());
		}
		return value;
	}

	osk::Value* Required(const osk::value::Object* object, const std::string& key, osk::Value::type_t type) const {
		osk::Value* value = Optional(object, key, type);
		if (!value) {
			Fail(osk::EC_INVALID_CALL, "Property '" + key + "' is expected but not found");
		}
		return value;
	}

	osk::value::Object* Object(const osk::value::Object* object, const std::string& key) const {
		return static_cast<osk::value::Object*>(Required(object, key, osk::Value::T_OBJECT));
	}
	const std::string& String(const osk::value::Object* object, const std::string& key) const {
		return static_cast<osk::value::String*>(Required(object, key, osk::Value::T_STRING))->Text();
	}
	int64_t Int(const osk::value::Object* object, const std::string& key) const {
		return static_cast<osk::value::Int*>(Required(object, key, osk::Value::T_INT))->value;
	}
	bool Flag(const osk::value::Object* object, const std::string& key) const {
		const auto* value = Optional(object, key, osk::Value::T_BOOL);
		return value && static_cast<const osk::value::Bool*>(value)->value;
	}

	// A plain object with the same four properties is refused by its class name first. Channels of
	// 1, 0.5, 0 and 1 pass, since Int is taken beside Float; a colour without "a" fails, as alpha
	// has no default here.
	types::Color Color(const osk::value::Object* colors, const std::string& key) const {
		const auto* color = Object(colors, key);
		if (color->GetObjectClass() != COLOR) {
			Fail(osk::EC_INVALID_CALL,
				"Value is expected to be object of class " + COLOR + ", found class: " + color->GetObjectClass());
		}
		// Scripts may change a colour object's channels, so they are checked
		// here rather than left to the colour's own reader.
		for (const char* channel : { "r", "g", "b", "a" }) {
			const osk::Value* value = Find(color, channel);
			if (!value) {
				Fail(osk::EC_INVALID_CALL, std::string("Property '") + channel + "' is expected but not found");
			}
			if (value->type != osk::Value::T_FLOAT && value->type != osk::Value::T_INT) {
				Fail(osk::EC_INVALID_CALL,
					std::string("Property '") + channel + "' is expected to be Float, found: " +
						value->GetTypeString());
			}
		}
		return types::Color::Unwrap(const_cast<osk::value::Object*>(color));
	}

	// Elements are checked one at a time, so the error names the zero-based index of the first
	// wrong one: a String followed by an Int reports argument 1.
	std::vector<std::string> Strings(const osk::value::Object* object, const std::string& key) const {
		const auto* array = static_cast<osk::value::Array*>(Required(object, key, osk::Value::T_ARRAY));
		std::vector<std::string> result;
		result.reserve(array->elements.size());
		for (size_t i = 0; i < array->elements.size(); i++) {
			const osk::Value* element = array->elements[i]->Deref();
			if (element->type != osk::Value::T_STRING) {
				Fail(osk::EC_INVALID_CALL,
					"Argument " + std::to_string(i) + " is expected to be String, found: " + element->GetTypeString());
			}
			result.push_back(static_cast<const osk::value::String*>(element)->Text());
		}
		return result;
	}

private:
	osk::context::Context* const m_ctx;
	const osk::si_t& m_si;
	osk::ExecutionPointer& m_ep;
};

FactionManager* Live(
	const self_t& self, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
	if (!*self) {
		throw osk::Exception(osk::EC_GAME, "Faction manager no longer exists", ctx, si, ep);
	}
	return *self;
}

const std::string& StringArg(const std::vector<osk::Value*>& args, size_t index, osk::context::Context* ctx,
	const osk::si_t& si, osk::ExecutionPointer& ep) {
	return static_cast<osk::value::String*>(osk::ExpectArgType(args, index, osk::Value::T_STRING, ctx, si, ep))
		->Text();
}

osk::Value* ImportColors(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
	osk::ExecutionPointer& ep, const std::string& filename) {
	std::vector<std::pair<uint64_t, uint64_t>> positions;
	for (const auto& pixel : kColorPixels) {
		positions.emplace_back(pixel.x, pixel.y);
	}
	std::optional<std::vector<uint32_t>> pixels;
	auto* loader = g_engine ? g_engine->GetTextureLoader() : nullptr;
	if (loader) {
		try {
			pixels = loader->TryReadPixels(filename, positions);
		} catch (const std::runtime_error&) {
			// A file that is there but cannot be read fails as a missing one.
			pixels.reset();
		}
	}
	if (!pixels) {
		throw osk::Exception(osk::EC_GAME, "Could not import colors from file: " + filename, ctx, si, ep);
	}
	osk::value::Object::properties_t properties;
	// Relies on the loader answering in the order the positions were given: the third answer, read
	// at 4, 755, becomes "text".
	for (size_t i = 0; i < std::size(kColorPixels); i++) {
		properties.emplace(kColorPixels[i].key, types::Color::FromRGBA((*pixels)[i]).Wrap(space, ctx, si, ep));
	}
	return new osk::value::Object(space, ctx, si, ep, std::move(properties));
}

osk::Value* Names(gc::Space* space, const std::vector<std::string>& names) {
	std::vector<osk::Value*> elements;
	elements.reserve(names.size());
	for (const auto& name : names) {
		elements.push_back(new osk::value::String(space, name));
	}
	return new osk::value::Array(space, std::move(elements));
}

osk::Value* ImportBaseNames(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
	osk::ExecutionPointer& ep, const std::string& filename) {
	auto* loaders = g_engine ? g_engine->GetTXTLoaders() : nullptr;
	if (!loaders || !loaders->factions) {
		throw osk::Exception(osk::EC_GAME, "Could not import base names from file: " + filename, ctx, si, ep);
	}
	// The pointer is declared outside the try so that the catch covers only the lookup, and errors
	// from building the script object pass on unchanged.
	const loader::txt::faction_data_t* data = nullptr;
	try {
		data = &loaders->factions->GetFactionDataByName(filename);
	} catch (const std::runtime_error& e) {
		// The loader's own text, as a script error the script can catch.
		throw osk::Exception(osk::EC_GAME, e.what(), ctx, si, ep);
	}
	return new osk::value::Object(space, ctx, si, ep,
		{
			{ "land", Names(space, data->land_base_names) },
			{ "water", Names(space, data->water_base_names) },
		});
}

}  // namespace

FactionManager::FactionManager()
	: m_self(std::make_shared<FactionManager*>(this)) {}

// The cell is emptied before the factions go, so a script method called during or after the
// teardown gets the error from Live instead of a manager that is being destroyed.
FactionManager::~FactionManager() {
	*m_self = nullptr;
	Clear();
}

// Takes ownership and files the faction under its id with a fresh index. A faction already using
// the id is released and its index dropped, so the newcomer does not inherit the old place: if a,
// b and c hold 1, 2 and 3, adding another b leaves a with 1, c with 3 and b with 4.
void FactionManager::Add(Faction* faction) {
	const auto it = m_factions.find(faction->id);
	if (it != m_factions.end()) {
		// Adding the very same object again only renews its index; releasing it here would free
		// the faction about to be stored.
		if (it->second.faction != faction) {
			Release(it->second.faction);
		}
		m_faction_ids_by_index.erase(it->second.index);
		m_factions.erase(it);
	}
	const uint64_t index = ++m_next_index;
	m_factions.emplace(faction->id, entry_t{ faction, index });
	m_faction_ids_by_index.emplace(index, faction->id);
}

// An unknown id is ignored. After the lookup everything goes through the iterator, so id may even
// refer to the text inside the faction being deleted.
void FactionManager::Remove(const std::string& id) {
	const auto it = m_factions.find(id);
	if (it == m_factions.end()) {
		return;
	}
	Release(it->second.faction);
	m_faction_ids_by_index.erase(it->second.index);
	m_factions.erase(it);
}

void FactionManager::Clear() {
	for (auto& it : m_factions) {
		Release(it.second.faction);
	}
	m_factions.clear();
	m_faction_ids_by_index.clear();
	// The next faction gets index 1 again, which cannot clash because both maps were just emptied.
	m_next_index = 0;
}

// The hook runs while the faction is still whole, so holders of the pointer can drop it before the
// delete. The callers are still using map iterators at that moment, so the hook must not add or
// remove factions.
void FactionManager::Release(Faction* faction) {
	if (m_on_release) {
		m_on_release(faction);
	}
	delete faction;
}

Faction* FactionManager::Get(const std::string& id) const {
	const auto it = m_factions.find(id);
	return it == m_factions.end() ? nullptr : it->second.faction;
}

std::vector<Faction*> FactionManager::GetAll() const {
	std::vector<Faction*> result;
	result.reserve(m_faction_ids_by_index.size());
	for (const auto& it : m_faction_ids_by_index) {
		result.push_back(m_factions.at(it.second).faction);
	}
	return result;
}

// Each faction travels as its id and its own network form packed into one string item. The id is
// thus written twice, which lets the reader compare the two.
types::Buffer FactionManager::Serialize() const {
	types::Buffer buf;
	buf.WriteInt(static_cast<int64_t>(m_faction_ids_by_index.size()));
	for (const auto& it : m_faction_ids_by_index) {
		buf.WriteString(it.second);
		buf.WriteString(m_factions.at(it.second).faction->Serialize().ToString());
	}
	return buf;
}

// Replaces the whole list, or throws and keeps the old one. If the bytes left amount to ten item
// overheads, a count of 5 passes and 6 is refused.
void FactionManager::Unserialize(types::Buffer& buf) {
	const int64_t count = buf.ReadInt();
	// Every entry takes two string items of at least their overhead each, so
	// the bytes left bound the count before anything is reserved.
	if (count < 0 || static_cast<uint64_t>(count) > buf.GetRemaining() / (2 * types::Buffer::kItemOverhead)) {
		throw std::runtime_error("invalid faction count: " + std::to_string(count));
	}
	std::vector<std::unique_ptr<Faction>> factions;
	factions.reserve(static_cast<size_t>(count));
	std::unordered_set<std::string> ids;
	ids.reserve(static_cast<size_t>(count));
	for (int64_t i = 0; i < count; i++) {
		std::string id = buf.ReadString();
		// Without this check a repeated id would fail to enter the id map at the emplace below,
		// after its faction had been released from the unique_ptr, while its second index would
		// still be added.
		if (!ids.insert(id).second) {
			throw std::runtime_error("duplicate faction id: " + id);
		}
		auto faction = std::make_unique<Faction>();
		types::Buffer faction_buf(buf.ReadString());
		faction->Unserialize(faction_buf);
		// The key must name the faction it stands for.
		if (faction->id != id) {
			throw std::runtime_error("faction id mismatch: " + id + " != " + faction->id);
		}
		factions.push_back(std::move(faction));
	}

	// Everything was read and checked: only now does the old list go.
	Clear();
	m_factions.reserve(factions.size());
	for (auto& faction : factions) {
		// Indices are not part of the network form and are dealt out anew in reading order, so a
		// sender's 2 and 5 become 1 and 2 here.
		const uint64_t index = ++m_next_index;
		m_faction_ids_by_index.emplace(index, faction->id);
		// Taken before release, which empties the unique_ptr but does not destroy the faction, so
		// the reference stays valid. Reading faction->id in the same call as release could go
		// through a null pointer, as the order of arguments is not fixed.
		const std::string& id = faction->id;
		m_factions.emplace(id, entry_t{ faction.release(), index });
	}
}

// Builds the faction without touching the manager, so a fault in the definition leaves the list as
// it was and the unique_ptr frees the unfinished object.
std::unique_ptr<Faction> FactionManager::ParseDefinition(const std::string& id, osk::value::Object* definition,
	osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) const {
	const DefinitionReader r(ctx, si, ep);
	auto faction = std::make_unique<Faction>(id, r.String(definition, "name"));

	const auto* colors = r.Object(definition, "colors");
	faction->colors.text.Set(r.Color(colors, "text"));
	faction->colors.text_shadow.Set(r.Color(colors, "text_shadow"));
	faction->colors.border.Set(r.Color(colors, "border"));

	if (r.Flag(definition, "is_naval")) {
		faction->faction_flags |= Faction::FF_NAVAL;
	}
	if (r.Flag(definition, "is_progenitor")) {
		faction->faction_flags |= Faction::FF_PROGENITOR;
	}

	const auto* bases = r.Object(definition, "bases");
	const auto* render = r.Object(bases, "render");
	const std::string& type = r.String(render, "type");
	// Tested before the grid fields are read, so another type is reported as unsupported rather
	// than as lacking a field.
	if (type != SPRITE_GRID) {
		r.Fail(osk::EC_GAME, "Unsupported bases render type: " + type);
	}
	auto& out = faction->bases_render;
	out.file = r.String(render, "file");
	out.grid_x = r.Int(render, "grid_x");
	out.grid_y = r.Int(render, "grid_y");
	out.cell_width = r.Int(render, "cell_width");
	out.cell_height = r.Int(render, "cell_height");
	const auto* cell_cx = r.Optional(render, "cell_cx", osk::Value::T_INT);
	// A missing cell_cx becomes half the width by integer division, so 101 gives 50. The width and
	// height must therefore be read before these defaults.
	out.cell_cx = cell_cx ? static_cast<const osk::value::Int*>(cell_cx)->value : out.cell_width / 2;
	const auto* cell_cy = r.Optional(render, "cell_cy", osk::Value::T_INT);
	out.cell_cy = cell_cy ? static_cast<const osk::value::Int*>(cell_cy)->value : out.cell_height / 2;
	out.cell_padding = r.Int(render, "cell_padding");
	const auto* scale_x = r.Optional(render, "scale_x", osk::Value::T_FLOAT);
	out.scale_x = scale_x ? static_cast<const osk::value::Float*>(scale_x)->value : 1.0f;
	const auto* scale_y = r.Optional(render, "scale_y", osk::Value::T_FLOAT);
	out.scale_y = scale_y ? static_cast<const osk::value::Float*>(scale_y)->value : 1.0f;

	const auto* names = r.Object(bases, "names");
	faction->base_names.land = r.Strings(names, "land");
	faction->base_names.water = r.Strings(names, "water");
	return faction;
}

// The methods capture self, a copy of the shared pointer, and not this, so they can still be
// called after the manager is gone and then answer with a script error. The two importers capture
// nothing, as they use only the engine's loaders.
osk::Value* FactionManager::Wrap(
	gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
	const self_t self = m_self;
	typedef osk::callable::Native::executor_t executor_t;
	const auto native = [space, ctx](executor_t executor) {
		return new osk::callable::Native(space, ctx, std::move(executor));
	};
	osk::value::Object::properties_t members;
	methods::AddEventMethods(
		space, ctx,
		[self](osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) -> osk::Wrappable* {
			return Live(self, ctx, si, ep);
		},
		members);
	members.emplace("import_base_names",
		native([](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
				   const std::vector<osk::Value*>& args) -> osk::Value* {
			osk::ExpectArgs(args, 1, ctx, si, ep);
			return ImportBaseNames(space, ctx, si, ep, StringArg(args, 0, ctx, si, ep));
		}));
	members.emplace("import_colors",
		native([](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
				   const std::vector<osk::Value*>& args) -> osk::Value* {
			osk::ExpectArgs(args, 1, ctx, si, ep);
			return ImportColors(space, ctx, si, ep, StringArg(args, 0, ctx, si, ep));
		}));
	members.emplace("add",
		native([self](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
				   const std::vector<osk::Value*>& args) -> osk::Value* {
			osk::ExpectArgs(args, 2, ctx, si, ep);
			const std::string& id = StringArg(args, 0, ctx, si, ep);
			auto* definition =
				static_cast<osk::value::Object*>(osk::ExpectArgType(args, 1, osk::Value::T_OBJECT, ctx, si, ep));
			FactionManager* manager = Live(self, ctx, si, ep);
			// Parsing may throw, so Add is reached only with a complete faction. The plain pointer
			// is kept for wrapping because release empties the unique_ptr and the manager owns the
			// object from then on.
			std::unique_ptr<Faction> faction = manager->ParseDefinition(id, definition, ctx, si, ep);
			Faction* added = faction.get();
			manager->Add(faction.release());
			return added->Wrap(space, ctx, si, ep);
		}));
	members.emplace("remove",
		native([self](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
				   const std::vector<osk::Value*>& args) -> osk::Value* {
			osk::ExpectArgs(args, 1, ctx, si, ep);
			const std::string& id = StringArg(args, 0, ctx, si, ep);
			FactionManager* manager = Live(self, ctx, si, ep);
			// Remove ignores an unknown id without a word, so the script's error has to come from
			// here.
			if (!manager->Get(id)) {
				throw osk::Exception(osk::EC_GAME, "Unknown faction: " + id, ctx, si, ep);
			}
			manager->Remove(id);
			return new osk::value::Undefined(space);
		}));
	members.emplace("list",
		native([self](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
				   const std::vector<osk::Value*>& args) -> osk::Value* {
			osk::ExpectArgs(args, 0, ctx, si, ep);
			const FactionManager* manager = Live(self, ctx, si, ep);
			std::vector<osk::Value*> elements;
			elements.reserve(manager->m_faction_ids_by_index.size());
			for (const auto& it : manager->m_faction_ids_by_index) {
				// Wraps each faction anew, so two calls give distinct script objects for the same
				// faction.
				elements.push_back(manager->m_factions.at(it.second).faction->Wrap(space, ctx, si, ep));
			}
			return new osk::value::Array(space, std::move(elements));
		}));
	// Wrapped without a setter: the members cannot be replaced by scripts.
	return new osk::value::Object(space, ctx, si, ep, std::move(members), FACTION_MANAGER, this);
}

// Follows references, then gives null rather than an error for a null value, a non-object, another
// class or an object without a wrapped pointer, leaving the report to the caller.
FactionManager* FactionManager::Unwrap(osk::Value* value) {
	if (!value) {
		return nullptr;
	}
	const osk::Value* object = value->Deref();
	if (object->type != osk::Value::T_OBJECT) {
		return nullptr;
	}
	const auto* obj = static_cast<const osk::value::Object*>(object);
	if (obj->GetObjectClass() != FACTION_MANAGER || !obj->GetWrapobj()) {
		return nullptr;
	}
	return dynamic_cast<FactionManager*>(obj->GetWrapobj());
}

}  // namespace faction
}  // namespace backend
}  // namespace game
