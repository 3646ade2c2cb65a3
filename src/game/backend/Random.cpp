/*
 * Lets game scripts draw integers and floats from the game's generator, and keeps those draws
 * apart from native ones through a scoped hold. Wrap builds a script object whose two members
 * follow one path: find the live generator through the shared cell, check the arguments and their
 * order, check the master role, then draw under a Hold and box the result. The members share
 * ownership of the cell, so it outlasts the generator, whose destructor nulls it.
 */
#include "game/backend/Random.h"

#include <string>
#include <vector>

#include "game/backend/Game.h"
#include "game/backend/ManagerMethods.h"
#include "osk/Bindings.h"
#include "osk/ErrorClass.h"
#include "osk/Exception.h"
#include "osk/callable/Native.h"
#include "osk/value/Float.h"
#include "osk/value/Int.h"
#include "osk/value/Object.h"

namespace game {
namespace backend {

namespace {

const std::string RANDOM = "Random";

}  // namespace

Random::Hold::Hold(Random* random)
	: m_random(random) {
	// Reading the holder without the mutex is enough: it equals this thread's id only if this
	// thread stored it. A nested Hold then leaves m_taken false, so the outermost one alone
	// unlocks.
	if (!m_random || m_random->m_holder.load() == std::this_thread::get_id()) {
		return;
	}
	m_random->m_mutex.lock();
	m_random->m_holder.store(std::this_thread::get_id());
	m_taken = true;
}

Random::Hold::~Hold() {
	if (m_taken) {
		// Cleared while the mutex is still held: after the unlock, this store could wipe the next
		// holder's id, and that thread's nested Hold would then lock a second time.
		m_random->m_holder.store(std::thread::id());
		m_random->m_mutex.unlock();
	}
}

Random::Random(Game* game, const uint32_t seed)
	: util::random::Random(seed)
	, osk::Wrappable()
	, m_game(game)
	, m_self(std::make_shared<osk::Wrappable*>(static_cast<osk::Wrappable*>(this))) {}

Random::~Random() {
	*m_self = nullptr;
}

void Random::CheckMaster(osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) const {
	// Without a game there is no master, so the draw is refused too.
	if (!m_game || !m_game->IsMaster()) {
		throw osk::Exception(osk::EC_INVALID_CALL, "Only master is allowed to generate random values", ctx, si, ep);
	}
}

osk::Value* Random::Wrap(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
	const methods::self_t self = m_self;
	// The generator behind a member at the time of its call.
	const auto live = [self](osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
		// The cell holds the address of the osk::Wrappable base, the second one, so this cast also
		// adjusts the pointer.
		return static_cast<Random*>(methods::Live(self, "Random", ctx, si, ep));
	};
	osk::value::Object::properties_t members;
	members.emplace("get_int",
		new osk::callable::Native(space, ctx,
			[live](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
				const std::vector<osk::Value*>& args) -> osk::Value* {
				Random* random = live(ctx, si, ep);
				osk::ExpectArgs(args, 2, ctx, si, ep);
				const int64_t min =
					static_cast<osk::value::Int*>(osk::ExpectArgType(args, 0, osk::Value::T_INT, ctx, si, ep))->value;
				const int64_t max =
					static_cast<osk::value::Int*>(osk::ExpectArgType(args, 1, osk::Value::T_INT, ctx, si, ep))->value;
				// Equal bounds pass: 5 and 5 go on to the draw, while 5 and 4 are refused with "(
				// 4 < 5 )".
				if (max < min) {
					throw osk::Exception(osk::EC_INVALID_CALL,
						"Maximum value is smaller than minimum ( " + std::to_string(max) + " < " + std::to_string(min) +
							" )",
						ctx, si, ep);
				}
				random->CheckMaster(ctx, si, ep);
				int64_t value;
				{
					// The inner scope releases the generator before the script value is allocated.
					const Hold hold(random);
					value = random->GetInt64(min, max);
				}
				return new osk::value::Int(space, value);
			}));
	members.emplace("get_float",
		new osk::callable::Native(space, ctx,
			[live](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
				const std::vector<osk::Value*>& args) -> osk::Value* {
				Random* random = live(ctx, si, ep);
				osk::ExpectArgs(args, 2, ctx, si, ep);
				const float min =
					static_cast<osk::value::Float*>(osk::ExpectArgType(args, 0, osk::Value::T_FLOAT, ctx, si, ep))
						->value;
				const float max =
					static_cast<osk::value::Float*>(osk::ExpectArgType(args, 1, osk::Value::T_FLOAT, ctx, si, ep))
						->value;
				// A NaN passes, as the comparison is false for it.
				if (min > max) {
					throw osk::Exception(osk::EC_INVALID_CALL,
						"Maximum value is smaller than minimum ( " + std::to_string(max) + " < " + std::to_string(min) +
							" )",
						ctx, si, ep);
				}
				random->CheckMaster(ctx, si, ep);
				float value;
				{
					const Hold hold(random);
					value = random->GetFloat(min, max);
				}
				return new osk::value::Float(space, value);
			}));
	return new osk::value::Object(space, ctx, si, ep, std::move(members), RANDOM, this);
}

}  // namespace backend
}  // namespace game
