#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "common/Mutex.h"
#include "gc/Object.h"

namespace osk {
class ExecutionPointer;
class Value;
struct si_t;
namespace context {
class Context;
}
}  // namespace osk
namespace types {
class Buffer;
}

namespace game {
namespace backend {

class Game;

namespace event {

// One game event: a named request with script values as its data, made on
// behalf of one slot, with its id, the argument object every handler step
// receives, and the value the master resolved. Everything but the resolved
// value is fixed once the constructor returns; only that is locked.
class Event : public gc::Object {
public:
	typedef uint32_t origin_t;
	static constexpr origin_t EO_LOCAL = 0;
	static constexpr origin_t EO_SERVER = 1;
	static constexpr origin_t EO_CLIENT = 2;

	typedef std::map<std::string, osk::Value*> data_t;

	// An empty id is replaced by the game's next one. Must run inside an
	// accumulation of the space.
	Event(Game* game, origin_t origin, size_t caller, gc::Space* space, osk::context::Context* ctx,
		const osk::si_t& si, osk::ExecutionPointer& ep, const std::string& event_name, const data_t& data,
		const std::string& event_id);

	size_t GetCaller() const { return m_caller; }
	origin_t GetOrigin() const { return m_origin; }
	const std::string& GetEventId() const { return m_event_id; }
	const std::string& GetEventName() const { return m_event_name; }
	const data_t& GetData() const { return m_data; }
	// "caller", "data" and "game".
	const data_t& GetArgs() const { return m_args; }
	Game* GetGame() const { return m_game; }

	void SetResolved(osk::Value* resolved);
	osk::Value* GetResolved() const;

	// The network form: id, name, caller, the data in key order, then the
	// resolved value when there is one. A value that cannot travel is a
	// std::runtime_error.
	types::Buffer Serialize() const;
	// Reads the network form from a peer; every refusal is a
	// std::runtime_error and makes no event.
	static Event* Unserialize(Game* game, origin_t origin, gc::Space* space, osk::context::Context* ctx,
		const osk::si_t& si, osk::ExecutionPointer& ep, types::Buffer* buffer);

	void GetReachableObjects(gc::Reachable& reachable) override;

private:
	void BuildArgs(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep);

	Game* const m_game;
	const origin_t m_origin;
	const size_t m_caller;
	std::string m_event_id;
	const std::string m_event_name;
	const data_t m_data;
	data_t m_args;
	mutable common::Mutex m_resolved_mutex;
	osk::Value* m_resolved = nullptr;
};

}  // namespace event
}  // namespace backend
}  // namespace game
