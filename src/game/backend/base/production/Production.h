#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace gc {
class Space;
}
namespace osk {
class ExecutionPointer;
struct si_t;
namespace context {
class Context;
}
namespace value {
class Object;
}
}  // namespace osk
namespace types {
class Buffer;
}

namespace game {
namespace backend {
namespace unit {
class Def;
}
namespace base {

class FacilityDef;

namespace production {

// One item a player's bases can be set to produce. The player slot owns its
// choices by id; a base points to the one it produces. A choice never changes
// after construction.
class Production {
public:
	enum production_type_t : int32_t {
		PT_FACILITY = 0,
		PT_UNIT = 1,
		PT_CUSTOM = 2,
	};

	Production(const std::string& id, production_type_t type, const std::string& hint, const std::string& intent);
	virtual ~Production() = default;

	// Where the kind comes in a base's list of choices: smaller first.
	virtual uint8_t GetListOrder() const = 0;
	// A new plain script object describing the choice; changing it changes
	// nothing here.
	virtual osk::value::Object* Wrap(
		gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) const = 0;

	// The common head, then the kind's items, inline in the caller's buffer.
	void Serialize(types::Buffer& buf) const;
	// Reads a choice written by Serialize; facility and unit definitions are
	// looked up in the running game's managers. Throws std::runtime_error
	// (unknown kind, unknown definition, buffer errors) and returns nothing
	// then; with skip_unknown, a choice of a facility or unit this side does
	// not know is read whole and gives null. The caller owns the result.
	static Production* Unserialize(types::Buffer& buf, bool skip_unknown = false);
	// Where a reader finds the definitions that choices name: null for an id
	// it does not know.
	struct definitions_t {
		std::function<std::shared_ptr<const FacilityDef>(const std::string& id)> facility;
		std::function<const unit::Def*(const std::string& id)> unit;
	};
	// The same with the given definitions, as a reader that knows which
	// form each choice has (the join's catch-up) looks them up.
	static Production* Unserialize(types::Buffer& buf, const definitions_t& definitions, bool skip_unknown = false);

	const std::string id;
	const std::string hint;
	const std::string intent;
	const production_type_t type;

protected:
	virtual void SerializeKind(types::Buffer& buf) const = 0;
};

}  // namespace production
}  // namespace base
}  // namespace backend
}  // namespace game
