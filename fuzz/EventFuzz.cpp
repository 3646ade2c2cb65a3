// Feeds arbitrary bytes to the reader of an event's network form, which
// reads what master and slaves send each other. It makes an event or refuses
// with std::runtime_error; an event it makes writes itself to bytes that read
// again to the very same bytes.
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "game/backend/event/Event.h"
#include "gc/Space.h"
#include "osk/ExecutionPointer.h"
#include "osk/OSK.h"
#include "osk/Types.h"
#include "osk/context/GlobalContext.h"
#include "types/Buffer.h"
#include "Check.h"

namespace {

using game::backend::event::Event;

using fuzz::Check;

struct event_world_t {
	osk::OSK* osk;
	osk::context::GlobalContext* global = nullptr;
};

// Made once and kept for the whole run; each input's objects are collected.
event_world_t& EventWorld() {
	static event_world_t* world = []() {
		auto* w = new event_world_t{ new osk::OSK() };
		w->osk->GetGCSpace()->Accumulate(w->osk, [w]() {
			w->global = new osk::context::GlobalContext(w->osk, "");
			w->osk->Persist(w->global);
		});
		return w;
	}();
	return *world;
}

Event* Read(event_world_t& world, const std::string& bytes, osk::ExecutionPointer& ep, uint32_t* left) {
	types::Buffer buf(bytes);
	// No game: references to players, units, bases and tiles are refused.
	Event* event = Event::Unserialize(
		nullptr, Event::EO_CLIENT, world.osk->GetGCSpace(), world.global, osk::si_t(), ep, &buf);
	*left = buf.GetRemaining();
	return event;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	auto& world = EventWorld();
	gc::Space* space = world.osk->GetGCSpace();
	const std::string bytes(reinterpret_cast<const char*>(data), size);
	space->Accumulate(world.osk, [&]() {
		osk::ExecutionPointer ep;
		uint32_t left = 0;
		Event* event = nullptr;
		try {
			event = Read(world, bytes, ep, &left);
		} catch (const std::runtime_error&) {
			return;
		}
		Check(event->GetOrigin() == Event::EO_CLIENT);
		Check(event->GetArgs().count("data") == 1 && event->GetArgs().count("caller") == 1);
		// Repeated keys and trailing bytes make the first writing differ
		// from the input; from then on it is fixed.
		const std::string once = event->Serialize().ToString();
		const Event* again = Read(world, once, ep, &left);
		Check(left == 0);
		Check(again->Serialize().ToString() == once);
	});
	while (space->Collect()) {
	}
	return 0;
}
