#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "game/backend/GameObject.h"
#include "osk/Wrappable.h"

namespace types {
class Buffer;
}

namespace game {
namespace backend {
namespace base {

class Base;
class PopDef;

// One population unit of a base. Bases hold their pops by value, keyed by
// id; copying a pop gives the copy a fresh script side (no handlers, no
// custom values), and assigning keeps the target's own.
class Pop : public osk::Wrappable, public GameObject {
public:
	static const std::string CLASS_NAME;

	// A blank pop for reading, of the given game.
	explicit Pop(Game* game = nullptr);
	Pop(Base* base, size_t id, const PopDef* def, uint8_t variant);
	Pop(const Pop& other);
	Pop& operator=(const Pop& other);
	~Pop() override;

	osk::Value* Wrap(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep)
		override;
	// The pop behind a script object of class "Pop"; the caller checks the class.
	static Pop* Unwrap(osk::Value* value);

	// The script-side writer and reader of "Pop" values, registered once: a
	// pop travels as its base's id and its own.
	static void RegisterValueSerializer();

	// Four items into the caller's buffer: id, definition id, variant and
	// the reference to the definition's form (see RetiredForms).
	void Serialize(types::Buffer& buf, int64_t def_ref) const;
	// The definition is the form the reference names among those of the
	// game's base manager (BaseManager::GetPopDefToRead); one it does not
	// name is a std::runtime_error, and buffer errors pass through.
	void Unserialize(types::Buffer& buf, Game* game);

	void SetBase(Base* base) { this->base = base; }
	Game* GetGame() const { return m_game; }

	Base* base = nullptr;
	size_t id = 0;
	const PopDef* def = nullptr;
	uint8_t variant = 0;
	// The keys of the custom values the scripts have set; a copy starts
	// without any, as it starts without the values.
	std::set<std::string> custom_keys;

private:
	// The script members reach the pop through this, so a member kept by a
	// script after the pop is gone fails cleanly. Made on the first Wrap.
	std::shared_ptr<Pop*> m_self;
};

}  // namespace base
}  // namespace backend
}  // namespace game
