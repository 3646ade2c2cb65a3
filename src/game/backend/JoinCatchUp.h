#pragma once

#include <cstddef>
#include <string>

#include "osk/Types.h"

namespace gc {
class Space;
}
namespace osk {
class ExecutionPointer;
namespace context {
class Context;
}
}  // namespace osk

namespace game {
namespace backend {

class State;

namespace base {
class BaseManager;
}

// What the host's world holds that a joining client's world snapshot does
// not carry: every seat's values and production choices, and every base's
// current production. The host writes it together with the snapshot, in the
// same script-context step, and sends it as game events (its parts, see
// REST_KEY) right after the snapshot's size; the client applies it once the
// snapshot's bases stand, so it tells exactly the world of the snapshot's
// moment, and the events relayed after it change that world as they change
// the host's.
//
// The form: an int with the number of seats, then for each seat in index
// order its index, an int with the number of values, each value as its name
// and the bits of its 64-bit float, in name order, then an int with the
// number of its choices, each in the seat's order as its name, an int that
// names the form of the facility or unit definition it builds as the
// snapshot's sections do (see RetiredForms; 0 for a custom choice) and the
// choice's form; then an int with the number of bases that produce
// something, each as its id and the id of its choice, by id; then an int
// with the number of bases that work tiles or hold custom values, each by id
// as its id, an int with the number of worked tiles, each as its x and y in
// map order, its values, an int with the number of its pops that hold
// values, each by id as its id and its values. Values are an int with their
// number, each as its key and a string with the serialized value, in key
// order; a value that cannot be serialized (a function) stays behind. Last
// an int with the number of tiles that hold custom values, each in the
// grid's order as its x, its y and its values.
class JoinCatchUp {
public:
	// The name of the event that carries it: a client takes an event of this
	// name from the host only, and never hands it to a script.
	static const std::string EVENT_NAME;
	// The key of the event data that holds the bytes.
	static const std::string DATA_KEY;
	// The bytes travel in parts of at most PART_SIZE, one event each, so
	// that each fits a packet; the Int under REST_KEY tells how many parts
	// follow it, and the one that tells 0 completes them.
	static const std::string REST_KEY;
	static constexpr size_t PART_SIZE = 16384;

	static std::string Write(const State* state, const base::BaseManager* bm);
	// Values are set to the host's; each seat's choices become the host's
	// (of the forms the snapshot read last listed); each base listed gets
	// its production, then its worked tiles and its and its pops' custom
	// values; each tile listed its custom values. Bytes that do not read are
	// a std::runtime_error, a base, pop, tile, choice or form this side does
	// not know one too; what was applied before stays.
	static void Apply(State* state, base::BaseManager* bm, const std::string& bytes, gc::Space* space,
		osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep);
};

}  // namespace backend
}  // namespace game
