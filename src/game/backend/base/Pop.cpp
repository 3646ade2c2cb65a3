/*
 * Implements one pop of a base: how it is copied, what scripts can do with it, and two forms of
 * writing it. Wrap builds a script object whose functions reach the pop through a shared cell that
 * the destructor clears. Serialize and Unserialize carry the pop's own fields, while the
 * registered value serializer writes just the base's id and the pop's and finds the live pop again
 * through the base manager. Functions that change the pop pass CheckRW before they touch anything.
 */
#include "game/backend/base/Pop.h"

#include <mutex>
#include <stdexcept>
#include <string>

#include "game/backend/Game.h"
#include "game/backend/ManagerMethods.h"
#include "game/backend/base/Base.h"
#include "game/backend/base/BaseManager.h"
#include "game/backend/base/PopDef.h"
#include "osk/Bindings.h"
#include "osk/ErrorClass.h"
#include "osk/ValueSerializer.h"
#include "osk/Exception.h"
#include "osk/callable/Native.h"
#include "osk/value/Bool.h"
#include "osk/value/Int.h"
#include "osk/value/Object.h"
#include "osk/value/String.h"
#include "osk/value/Undefined.h"
#include "types/Buffer.h"

namespace game {
namespace backend {
namespace base {

const std::string Pop::CLASS_NAME = "Pop";

namespace {

typedef std::shared_ptr<Pop*> pop_self_t;

// The cell is shared with the script functions and outlives the pop, so testing it never touches a
// destroyed object. Call this at the start of each script call and don't keep the pointer for a
// later one.
Pop* Live(const pop_self_t& self, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
	if (!*self) {
		throw osk::Exception(osk::EC_GAME, "Pop no longer exists", ctx, si, ep);
	}
	return *self;
}

using methods::StringArg;

// A null game counts as read-only and throws here; otherwise the game's own check decides.
void CheckRW(Game* game, gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
	if (!game) {
		throw osk::Exception(osk::EC_GAME, "Game state is read-only. Try using events?", ctx, si, ep);
	}
	game->CheckRW(space, ctx, si, ep);
}

}  // namespace

Pop::Pop(Game* game)
	: GameObject(game) {}

Pop::Pop(Base* base, size_t id, const PopDef* def, uint8_t variant)
	: GameObject(base ? base->GetGame() : nullptr)
	, base(base)
	, id(id)
	, def(def)
	, variant(variant) {}

// The cell and custom_keys are left out on purpose. With a shared cell, script functions of the
// copy would act on the original, and destroying either pop would cut off the other.
Pop::Pop(const Pop& other)
	: osk::Wrappable(other)
	, GameObject(other.m_game)
	, base(other.base)
	, id(other.id)
	, def(other.def)
	, variant(other.variant) {}

// The target keeps its own cell, so functions scripts already hold for it go on working and see
// the assigned definition and base. Its custom_keys stay as well, matching the custom values it
// keeps.
Pop& Pop::operator=(const Pop& other) {
	if (this != &other) {
		osk::Wrappable::operator=(other);
		m_game = other.m_game;
		base = other.base;
		id = other.id;
		def = other.def;
		variant = other.variant;
	}
	return *this;
}

void Pop::RegisterValueSerializer() {
	// Later calls, from other threads too, pass by without registering the class a second time.
	static std::once_flag once;
	std::call_once(once, []() {
		methods::RegisterValueClass(
			CLASS_NAME,
			[](types::Buffer* buf, osk::Wrappable* wrapobj) {
				const auto* pop = static_cast<const Pop*>(wrapobj);
				if (!pop || !pop->base) {
					throw std::runtime_error("pop without a base for serialization");
				}
				buf->WriteInt(static_cast<int64_t>(pop->base->m_id));
				buf->WriteInt(static_cast<int64_t>(pop->id));
			},
			[](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
				Game* game, types::Buffer* buf) -> osk::Value* {
				const int64_t base_id = buf->ReadInt();
				const int64_t pop_id = buf->ReadInt();
				// Signs are tested before the casts, as -1 would turn into a huge size_t. A base
				// id has to be above zero while a pop id may be zero: the pair 3 and 0 looks for
				// pop 0 in base 3, and the pair 0 and 3 goes straight to ObjectNotFound, as does a
				// null game or base manager.
				Base* base = game && game->GetBM() && base_id > 0 ? game->GetBM()->GetBase(static_cast<size_t>(base_id))
																  : nullptr;
				if (base && pop_id >= 0) {
					const auto it = base->m_pops.find(static_cast<size_t>(pop_id));
					if (it != base->m_pops.end()) {
						// Wraps the element inside the base's map, not a copy, so the script gets
						// the live pop.
						return it->second.Wrap(space, ctx, si, ep);
					}
				}
				throw osk::ObjectNotFound("pop not found: " + std::to_string(base_id) + " " + std::to_string(pop_id));
			});
	});
}

Pop::~Pop() {
	if (m_self) {
		*m_self = nullptr;
	}
}

osk::Value* Pop::Wrap(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
	// Made once and shared by each later Wrap, so the single write in the destructor reaches the
	// functions of all the script objects handed out.
	if (!m_self) {
		m_self = std::make_shared<Pop*>(this);
	}
	const pop_self_t self = m_self;
	typedef osk::callable::Native::executor_t executor_t;
	const auto native = [space, ctx](executor_t executor) {
		return new osk::callable::Native(space, ctx, std::move(executor));
	};
	// The pop behind a member that changes its script values, once the write
	// guard let it pass; null for a pop of a base being despawned, which goes
	// with its base: what would be stored there is kept by nothing the
	// collector walks, as the base has left the manager's table.
	const auto writer = [self](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
							osk::ExecutionPointer& ep) -> Pop* {
		Pop* pop = Live(self, ctx, si, ep);
		CheckRW(pop->m_game, space, ctx, si, ep);
		return pop->base && pop->base->m_despawning ? nullptr : pop;
	};
	osk::value::Object::properties_t members;
	// The id and variant are copied as plain numbers now, so a script object kept for long shows
	// the values from the time of Wrap. The functions below ask the pop at each call instead.
	members.emplace("id", new osk::value::Int(space, static_cast<int64_t>(id)));
	members.emplace("variant", new osk::value::Int(space, variant));
	members.emplace("set",
		native([writer](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
				   const std::vector<osk::Value*>& args) -> osk::Value* {
			// The writer runs before the arguments are checked, so on a despawning base the call
			// returns undefined even with wrong arguments.
			Pop* pop = writer(space, ctx, si, ep);
			if (!pop) {
				return new osk::value::Undefined(space);
			}
			osk::ExpectArgs(args, 2, ctx, si, ep);
			// The key set goes along with the value, as custom_keys has to name what the scripts
			// have set.
			methods::SetCustomValue(pop, pop->custom_keys, StringArg(args, 0, ctx, si, ep), args[1]);
			return new osk::value::Undefined(space);
		}));
	members.emplace("unset",
		native([writer](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
				   const std::vector<osk::Value*>& args) -> osk::Value* {
			Pop* pop = writer(space, ctx, si, ep);
			if (!pop) {
				return new osk::value::Undefined(space);
			}
			osk::ExpectArgs(args, 1, ctx, si, ep);
			const std::string key = StringArg(args, 0, ctx, si, ep);
			// Value and key are removed together; otherwise custom_keys would go on naming a value
			// that is gone.
			pop->UnsetCustomValue(key);
			pop->custom_keys.erase(key);
			return new osk::value::Undefined(space);
		}));
	members.emplace("has",
		native([self](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
				   const std::vector<osk::Value*>& args) -> osk::Value* {
			Pop* pop = Live(self, ctx, si, ep);
			osk::ExpectArgs(args, 1, ctx, si, ep);
			return new osk::value::Bool(space, pop->HasCustomValue(StringArg(args, 0, ctx, si, ep)));
		}));
	members.emplace("get",
		native([self](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
				   const std::vector<osk::Value*>& args) -> osk::Value* {
			Pop* pop = Live(self, ctx, si, ep);
			osk::ExpectArgs(args, 1, ctx, si, ep);
			osk::Value* value = pop->GetCustomValue(StringArg(args, 0, ctx, si, ep));
			// A null result becomes undefined, so scripts can ask for a key that was never set.
			return value ? value : new osk::value::Undefined(space);
		}));
	members.emplace("get_type",
		native([self](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
				   const std::vector<osk::Value*>& args) -> osk::Value* {
			Pop* pop = Live(self, ctx, si, ep);
			osk::ExpectArgs(args, 0, ctx, si, ep);
			return new osk::value::String(space, pop->def ? pop->def->id : std::string());
		}));
	members.emplace("get_base",
		native([self](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
				   const std::vector<osk::Value*>& args) -> osk::Value* {
			Pop* pop = Live(self, ctx, si, ep);
			osk::ExpectArgs(args, 0, ctx, si, ep);
			if (!pop->base) {
				return new osk::value::Undefined(space);
			}
			return pop->base->Wrap(space, ctx, si, ep);
		}));
	members.emplace("set_type",
		native([self](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
				   const std::vector<osk::Value*>& args) -> osk::Value* {
			Pop* pop = Live(self, ctx, si, ep);
			// A pop without a base has nothing to write to: the guard refuses.
			CheckRW(pop->base ? pop->base->GetGame() : nullptr, space, ctx, si, ep);
			osk::ExpectArgs(args, 1, ctx, si, ep);
			const std::string& type = StringArg(args, 0, ctx, si, ep);
			// The base can't be null here: a null one gave CheckRW a null game, and that throws.
			pop->base->SetPopType(space, ctx, si, ep, pop->id, type);
			return new osk::value::Undefined(space);
		}));
	return new osk::value::Object(space, ctx, si, ep, std::move(members), CLASS_NAME, this);
}

// Both casts are unchecked, so a value that is not an object wrapping a Pop would be misread
// rather than refused. Deref comes first because the value may be a reference to the object.
Pop* Pop::Unwrap(osk::Value* value) {
	const osk::Value* object = value->Deref();
	return static_cast<Pop*>(static_cast<const osk::value::Object*>(object)->GetWrapobj());
}

// Neither the base nor the custom values are written, and Unserialize leaves both as they are in
// the target. A pop without a definition writes an empty id.
void Pop::Serialize(types::Buffer& buf, const int64_t def_ref) const {
	buf.WriteInt(static_cast<int64_t>(id));
	buf.WriteString(def ? def->id : std::string());
	buf.WriteInt(variant);
	buf.WriteInt(def_ref);
}

void Pop::Unserialize(types::Buffer& buf, Game* game) {
	const auto read_id = static_cast<size_t>(buf.ReadInt());
	const std::string def_id = buf.ReadString();
	const auto read_variant = static_cast<uint8_t>(buf.ReadInt());
	const int64_t def_ref = buf.ReadInt();
	// All four items are taken before the lookup and the fields are set after it, so a failed read
	// leaves the pop as it was. A null game or base manager ends in the same error as an unknown
	// definition. The variant keeps its low 8 bits: 258 is read as 2.
	const PopDef* found = game && game->GetBM() ? game->GetBM()->GetPopDefToRead(def_ref, def_id) : nullptr;
	if (!found) {
		throw std::runtime_error("can't deserialize pop - def not found: " + def_id);
	}
	id = read_id;
	def = found;
	variant = read_variant;
	m_game = game;
}

}  // namespace base
}  // namespace backend
}  // namespace game
