/*
 * Keeps the script-defined resources of a game in step with the frontend and the world snapshot.
 * Script calls enter through the closures built in Wrap, which check liveness, write access,
 * arguments and duplicates before they hand finished values to the plain C++ methods. Those change
 * the registry and then queue a frontend request. Unserialize ends in the same define methods, so
 * a loaded registry reaches the frontend the same way. The map owns the Resource pointers while
 * the id list keeps their order, so the two must change together.
 */
#include "game/backend/resource/ResourceManager.h"

#include <algorithm>
#include <stdexcept>
#include <unordered_set>
#include <utility>

#include "game/FrontendRequest.h"
#include "game/backend/Game.h"
#include "game/backend/ManagerMethods.h"
#include "game/backend/State.h"
#include "osk/Bindings.h"
#include "osk/ErrorClass.h"
#include "osk/Exception.h"
#include "osk/callable/Native.h"
#include "osk/value/Array.h"
#include "osk/value/Callable.h"
#include "osk/value/Int.h"
#include "osk/value/Object.h"
#include "osk/value/String.h"
#include "osk/value/Undefined.h"
#include "types/Buffer.h"

namespace game {
namespace backend {
namespace resource {

// Wrap stamps this name on the script object and Unwrap compares against it, so both must use the
// same constant.
const std::string ResourceManager::CLASS_NAME = "ResourceManager";

namespace {

// The one render type that define and define_no_resource accept.
const std::string kSprites = "sprites";

// A shared cell that holds the manager's address. The script closures keep copies of the shared
// pointer, so the cell outlives the manager and can still tell them that it is gone.
typedef std::shared_ptr<ResourceManager*> self_t;

// The no-resource's file and rectangle, as its frontend request and the
// snapshot's tail carry them.
void WriteNoResource(types::Buffer& buffer, const Resource::render_info_t& render) {
	// front() needs at least one rectangle. DefineNoResource refuses an empty list before it sets
	// the defined flag, and Serialize comes here only when that flag is set.
	const auto& rect = render.coords.front();
	// Unserialize reads these five items back one by one in this order, so a change here needs the
	// same change there.
	buffer.WriteString(render.file);
	buffer.WriteInt(rect.x1);
	buffer.WriteInt(rect.y1);
	buffer.WriteInt(rect.x2);
	buffer.WriteInt(rect.y2);
}

// Reads the properties of a script definition, failing with the script error
// of the first one that is missing or of another type.
class DefinitionReader {
public:
	DefinitionReader(osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep)
		: m_ctx(ctx)
		, m_si(si)
		, m_ep(ep) {}

	// Being noreturn, it lets the checks below go straight on to use a value without a return
	// after each failure.
	[[noreturn]] void Fail(const std::string& error_class, const std::string& reason) const {
		throw osk::Exception(error_class, reason, m_ctx, m_si, m_ep);
	}

	osk::Value* Required(const osk::value::Object* object, const std::string& key, osk::Value::type_t type) const {
		const auto it = object->GetProperties().find(key);
		// An absent key, an empty slot and a reference that leads to nothing all become null here
		// and give the same "not found" error as an undefined value. References are followed
		// first, so the type test sees the final value.
		osk::Value* value = it != object->GetProperties().end() && it->second ? it->second->Deref() : nullptr;
		if (!value || value->type == osk::Value::T_UNDEFINED) {
			Fail(osk::EC_INVALID_CALL, "Property '" + key + "' is expected but not found");
		}
		// Nothing is converted. The exact match of the type code is what makes the static casts in
		// Object, String and Array valid.
		if (value->type != type) {
			Fail(osk::EC_INVALID_CALL,
				"Property '" + key + "' is expected to be " + osk::Value::GetTypeStringStatic(type) +
					", found: " + value->GetTypeString());
		}
		return value;
	}
	osk::value::Object* Object(const osk::value::Object* object, const std::string& key) const {
		return static_cast<osk::value::Object*>(Required(object, key, osk::Value::T_OBJECT));
	}
	const std::string& String(const osk::value::Object* object, const std::string& key) const {
		return static_cast<osk::value::String*>(Required(object, key, osk::Value::T_STRING))->Text();
	}
	osk::value::Array* Array(const osk::value::Object* object, const std::string& key) const {
		return static_cast<osk::value::Array*>(Required(object, key, osk::Value::T_ARRAY));
	}

	// One rectangle: an Array of exactly four Ints.
	void ParseCoords(std::vector<Resource::rect_t>& coords, osk::Value* value) const {
		// Array elements can be null or references, so the value is resolved before its type is
		// read; the same is done for each number below.
		value = value ? value->Deref() : nullptr;
		if (!value || value->type != osk::Value::T_ARRAY) {
			Fail(osk::EC_GAME, "Resource coords must be array.");
		}
		const auto& elements = static_cast<const osk::value::Array*>(value)->elements;
		// Tested before the loop, which indexes elements 0 to 3 without a check of its own.
		if (elements.size() != 4) {
			Fail(osk::EC_GAME, "Resource coords arrays must contain exactly 4 elements (x1, y1, x2, y2).");
		}
		// The numbers are gathered first and pushed together, so a bad element never leaves half a
		// rectangle in coords. An array [0, 10, 56, 66] becomes x1 = 0, y1 = 10, x2 = 56, y2 = 66.
		int64_t numbers[4];
		for (size_t i = 0; i < 4; i++) {
			const osk::Value* element = elements[i] ? elements[i]->Deref() : nullptr;
			if (!element || element->type != osk::Value::T_INT) {
				Fail(osk::EC_GAME, "Resource coords array elements must be of type Int.");
			}
			numbers[i] = static_cast<const osk::value::Int*>(element)->value;
		}
		coords.push_back({ numbers[0], numbers[1], numbers[2], numbers[3] });
	}

private:
	osk::context::Context* const m_ctx;
	// Held by reference, as is the execution pointer, so a reader must not outlive the script call
	// that made it.
	const osk::si_t& m_si;
	osk::ExecutionPointer& m_ep;
};

// Turns the shared cell back into a manager, or into a script error once the destructor has
// emptied the cell. Each script method calls it before it touches anything of the manager.
ResourceManager* Live(const self_t& self, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
	if (!*self) {
		throw osk::Exception(osk::EC_GAME, "Resource manager no longer exists", ctx, si, ep);
	}
	return *self;
}

const std::string& StringArg(const std::vector<osk::Value*>& args, size_t index, osk::context::Context* ctx,
	const osk::si_t& si, osk::ExecutionPointer& ep) {
	// The cast checks nothing itself; it relies on ExpectArgType having been asked for T_STRING.
	return static_cast<osk::value::String*>(osk::ExpectArgType(args, index, osk::Value::T_STRING, ctx, si, ep))
		->Text();
}

// The space of the game's state, in which the game's managers live.
gc::Space* SpaceOf(const Game* game) {
	// A game without a state yields a null space, which goes to the base class as it is.
	const State* state = game->GetState();
	return state ? state->GetGCSpace() : nullptr;
}

}  // namespace

// The base class is initialised before the members, so the space is looked up through the argument
// and not through m_game, which has no value yet at that point.
ResourceManager::ResourceManager(Game* game)
	: osk::GCWrappable(SpaceOf(game))
	, m_game(game)
	, m_self(std::make_shared<ResourceManager*>(this)) {}

// The cell is emptied first, so a script member called from then on fails in Live instead of
// reaching a dead object. Clear queues no request, so the game is not called during destruction.
ResourceManager::~ResourceManager() {
	*m_self = nullptr;
	Clear();
}

// emplace leaves an existing entry alone while the id list would still grow, so a known id would
// break the match between the two. The define script method and Unserialize each make sure that
// the id is new.
void ResourceManager::DefineResource(Resource* resource) {
	Log("Defining resource ('" + resource->id + "')");
	m_resources.emplace(resource->id, resource);
	m_resource_ids.push_back(resource->id);
	FrontendRequest request(FrontendRequest::FR_RESOURCE_DEFINE);
	// The request carries the serialised bytes and not the Resource pointer, so it stays usable
	// even if UndefineResource deletes the object before the request is handled.
	request.data.resource_define.serialized_resource = new std::string(resource->Serialize().ToString());
	m_game->AddFrontendRequest(request);
}

// The id is read again for the request after both erasures, so it must not be a reference into the
// registry's own strings. The script method passes the text of its argument.
void ResourceManager::UndefineResource(const std::string& id) {
	Log("Undefining resource ('" + id + "')");
	const auto it = m_resources.find(id);
	if (it != m_resources.end()) {
		delete it->second;
		m_resources.erase(it);
	}
	// A linear search, since the list is kept in definition order and not sorted. Erasing closes
	// the gap and keeps the order of the rest: a, b, c without b is a, c.
	const auto pos = std::find(m_resource_ids.begin(), m_resource_ids.end(), id);
	if (pos != m_resource_ids.end()) {
		m_resource_ids.erase(pos);
	}
	FrontendRequest request(FrontendRequest::FR_RESOURCE_UNDEFINE);
	request.data.resource_undefine.resource_id = new std::string(id);
	m_game->AddFrontendRequest(request);
}

void ResourceManager::DefineNoResource(const Resource::render_info_t& render) {
	if (render.coords.empty()) {
		// Both callers give one rectangle; without one there is nothing to draw.
		throw std::logic_error("no-resource without a rectangle");
	}
	Log("Defining no-resource");
	m_no_resource_defined = true;
	m_no_resource.file = render.file;
	// Copies the first rectangle only, which is also the only one that WriteNoResource sends.
	m_no_resource.coords.assign(render.coords.begin(), render.coords.begin() + 1);
	types::Buffer buffer;
	WriteNoResource(buffer, m_no_resource);
	FrontendRequest request(FrontendRequest::FR_NO_RESOURCE_DEFINE);
	request.data.no_resource_define.serialized_resource = new std::string(buffer.ToString());
	m_game->AddFrontendRequest(request);
}

// The request needs no data, because there is at most one no-resource and thus nothing to name.
void ResourceManager::UndefineNoResource() {
	Log("Undefining no-resource");
	m_no_resource_defined = false;
	m_no_resource.file.clear();
	m_no_resource.coords.clear();
	// clear() alone keeps the vector's storage; this asks for it to be given back.
	m_no_resource.coords.shrink_to_fit();
	m_game->AddFrontendRequest(FrontendRequest(FrontendRequest::FR_NO_RESOURCE_UNDEFINE));
}

// The map holds raw pointers, so each Resource is deleted by hand before the entries go.
// Afterwards the registry is as empty as a new one and can be filled again, which Unserialize does
// at once.
void ResourceManager::Clear() {
	for (auto& it : m_resources) {
		delete it.second;
	}
	m_resources.clear();
	m_resource_ids.clear();
	m_no_resource_defined = false;
	m_no_resource.file.clear();
	m_no_resource.coords.clear();
}

void ResourceManager::Serialize(types::Buffer& buffer) const {
	Log("Serializing " + std::to_string(m_resource_ids.size()) + " resources");
	buffer.WriteInt(static_cast<int64_t>(m_resource_ids.size()));
	// Walks the id list because the unordered map has no dependable order. at() throws if the list
	// ever names an id that the map lacks.
	for (const auto& id : m_resource_ids) {
		buffer.WriteString(id);
		// The record is nested as one String item, so the reader can cut it out and parse it in a
		// buffer of its own.
		buffer.WriteString(m_resources.at(id)->Serialize().ToString());
	}
	// Written in either case, so the reader knows whether the five items of a no-resource follow
	// or the registry ends here.
	buffer.WriteBool(m_no_resource_defined);
	if (m_no_resource_defined) {
		Log("Serializing no-resource");
		WriteNoResource(buffer, m_no_resource);
	}
}

void ResourceManager::Unserialize(types::Buffer& buffer) {
	// The count sizes the reservations below, so it is held against the bytes left before memory
	// is taken for it. If the overhead were 8 bytes, 160 remaining bytes would admit at most 160 /
	// 16 = 10 definitions.
	const int64_t count = buffer.ReadInt();
	// Every definition takes two String items of at least their overhead.
	if (count < 0 || static_cast<uint64_t>(count) > buffer.GetRemaining() / (2 * types::Buffer::kItemOverhead)) {
		throw std::runtime_error("invalid resource count: " + std::to_string(count));
	}
	Log("Deserializing " + std::to_string(count) + " resources");
	// The new definitions are owned here until the whole list is read. An exception on the way
	// frees them and leaves the registry untouched.
	std::vector<std::unique_ptr<Resource>> resources;
	resources.reserve(static_cast<size_t>(count));
	std::unordered_set<std::string> ids;
	ids.reserve(static_cast<size_t>(count));
	for (int64_t i = 0; i < count; i++) {
		buffer.ReadString();  // The key; the record names itself.
		types::Buffer record(buffer.ReadString());
		std::unique_ptr<Resource> resource(Resource::Unserialize(record));
		// insert reports false for an id seen before. Refusing it here gives DefineResource the
		// unique ids it depends on.
		if (!ids.insert(resource->id).second) {
			throw std::runtime_error("duplicate resource id: " + resource->id);
		}
		resources.push_back(std::move(resource));
	}
	const bool no_resource_defined = buffer.ReadBool();
	Resource::render_info_t no_resource;
	if (no_resource_defined) {
		Log("Deserializing no-resource");
		no_resource.file = buffer.ReadString();
		Resource::rect_t rect;
		// Separate statements fix the reading order, which must be that of WriteNoResource.
		rect.x1 = buffer.ReadInt();
		rect.y1 = buffer.ReadInt();
		rect.x2 = buffer.ReadInt();
		rect.y2 = buffer.ReadInt();
		no_resource.coords.push_back(rect);
	}

	// Everything was read and checked: only now does the old registry go.
	Clear();
	m_resources.reserve(resources.size());
	m_resource_ids.reserve(resources.size());
	for (auto& resource : resources) {
		// release() passes ownership on to the map. The registry is empty and the ids were found
		// distinct, so none can collide. Each call also queues a define request, in the order of
		// the snapshot.
		DefineResource(resource.release());
	}
	if (no_resource_defined) {
		DefineNoResource(no_resource);
	}
}

// Builds a new script object on each call. Its methods work on the manager itself, so objects from
// different calls all change the same registry.
osk::Value* ResourceManager::Wrap(
	gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
	// A local copy, so that the closures capture the shared cell by value and not the manager's
	// own pointer.
	const self_t self = m_self;
	typedef osk::callable::Native::executor_t executor_t;
	// Each callable is made in the space and context of this Wrap call, while its executor
	// receives those of the script call as parameters.
	const auto native = [space, ctx](executor_t executor) {
		return new osk::callable::Native(space, ctx, std::move(executor));
	};
	osk::value::Object::properties_t members;
	// The event methods get a function that finds the manager, not a pointer, so they too pass
	// through Live.
	methods::AddEventMethods(
		space, ctx,
		[self](osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) -> osk::Wrappable* {
			return Live(self, ctx, si, ep);
		},
		members);
	// Registers one resource from an id and a definition object. Liveness comes first because the
	// access check already goes through the manager's game.
	members.emplace("define",
		native([self](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
				   const std::vector<osk::Value*>& args) -> osk::Value* {
			ResourceManager* manager = Live(self, ctx, si, ep);
			manager->m_game->CheckRW(space, ctx, si, ep);
			osk::ExpectArgs(args, 2, ctx, si, ep);
			const std::string& id = StringArg(args, 0, ctx, si, ep);
			const auto* definition =
				static_cast<osk::value::Object*>(osk::ExpectArgType(args, 1, osk::Value::T_OBJECT, ctx, si, ep));
			const DefinitionReader r(ctx, si, ep);
			// The properties are read before the id is looked up, so a definition that lacks a
			// name fails over the name even when its id is taken as well.
			const std::string& name = r.String(definition, "name");
			const auto* render = r.Object(definition, "render");
			const std::string& type = r.String(render, "type");
			// DefineResource does not test for a known id itself and relies on this check.
			if (manager->m_resources.count(id)) {
				r.Fail(osk::EC_GAME, "Resource '" + id + "' already exists");
			}
			if (type != kSprites) {
				r.Fail(osk::EC_GAME, "Unsupported resource type: " + type);
			}
			// The render info is completed before the Resource is made, so a faulty rectangle ends
			// the call with the registry unchanged.
			Resource::render_info_t info;
			info.file = r.String(render, "file");
			const auto* coords = r.Array(render, "coords");
			info.coords.reserve(coords->elements.size());
			// Here coords is an array of rectangles: [[0, 0, 10, 10], [10, 0, 20, 10]] gives two
			// entries, kept in script order.
			for (osk::Value* element : coords->elements) {
				r.ParseCoords(info.coords, element);
			}
			manager->DefineResource(new Resource(id, name, info));
			return new osk::value::Undefined(space);
		}));
	members.emplace("undefine",
		native([self](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
				   const std::vector<osk::Value*>& args) -> osk::Value* {
			ResourceManager* manager = Live(self, ctx, si, ep);
			manager->m_game->CheckRW(space, ctx, si, ep);
			osk::ExpectArgs(args, 1, ctx, si, ep);
			const std::string& id = StringArg(args, 0, ctx, si, ep);
			// UndefineResource queues its request even for an id it does not find, so unknown ids
			// are stopped here and reported to the script.
			if (!manager->m_resources.count(id)) {
				throw osk::Exception(osk::EC_GAME, "Resource \"" + id + "\" does not exist", ctx, si, ep);
			}
			manager->UndefineResource(id);
			return new osk::value::Undefined(space);
		}));
	members.emplace("define_no_resource",
		native([self](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
				   const std::vector<osk::Value*>& args) -> osk::Value* {
			ResourceManager* manager = Live(self, ctx, si, ep);
			manager->m_game->CheckRW(space, ctx, si, ep);
			osk::ExpectArgs(args, 1, ctx, si, ep);
			const auto* definition =
				static_cast<osk::value::Object*>(osk::ExpectArgType(args, 0, osk::Value::T_OBJECT, ctx, si, ep));
			const DefinitionReader r(ctx, si, ep);
			const auto* render = r.Object(definition, "render");
			const std::string& type = r.String(render, "type");
			// DefineNoResource would simply overwrite the old one. A script has to call
			// undefine_no_resource before it can set another.
			if (manager->m_no_resource_defined) {
				r.Fail(osk::EC_GAME, "No-resource already defined");
			}
			if (type != kSprites) {
				r.Fail(osk::EC_GAME, "Unsupported resource type: " + type);
			}
			Resource::render_info_t info;
			info.file = r.String(render, "file");
			// Unlike in define, coords is itself the one rectangle, such as [0, 0, 10, 10], with
			// no outer array. That gives DefineNoResource exactly the one entry it needs.
			r.ParseCoords(info.coords, r.Array(render, "coords"));
			manager->DefineNoResource(info);
			return new osk::value::Undefined(space);
		}));
	members.emplace("undefine_no_resource",
		native([self](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
				   const std::vector<osk::Value*>& args) -> osk::Value* {
			ResourceManager* manager = Live(self, ctx, si, ep);
			manager->m_game->CheckRW(space, ctx, si, ep);
			osk::ExpectArgs(args, 0, ctx, si, ep);
			// Keeps the requests paired: through this method the frontend is told to drop a
			// no-resource only while one is defined.
			if (!manager->m_no_resource_defined) {
				throw osk::Exception(osk::EC_GAME, "No-resource is not defined", ctx, si, ep);
			}
			manager->UndefineNoResource();
			return new osk::value::Undefined(space);
		}));
	// Wrapped without a setter: scripts cannot replace the members.
	return new osk::value::Object(space, ctx, si, ep, std::move(members), CLASS_NAME, this);
}

ResourceManager* ResourceManager::Unwrap(osk::Value* value) {
	if (!value) {
		return nullptr;
	}
	const osk::Value* object = value->Deref();
	if (object->type != osk::Value::T_OBJECT) {
		return nullptr;
	}
	const auto* obj = static_cast<const osk::value::Object*>(object);
	// The class name is compared first and the dynamic cast then confirms the wrapped object's
	// real type, so a null or foreign wrapped object also ends as null.
	if (obj->GetObjectClass() != CLASS_NAME) {
		return nullptr;
	}
	return dynamic_cast<ResourceManager*>(obj->GetWrapobj());
}

}  // namespace resource
}  // namespace backend
}  // namespace game
