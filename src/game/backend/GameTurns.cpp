// The game's turn sequence: the turn status, advancing and completing turns.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "game/backend/Game.h"
#include "game/backend/Player.h"
#include "game/backend/State.h"
#include "game/backend/base/Base.h"
#include "game/backend/base/BaseManager.h"
#include "game/backend/event/Event.h"
#include "game/backend/slot/Slot.h"
#include "game/backend/slot/Slots.h"
#include "game/backend/unit/Unit.h"
#include "game/backend/unit/UnitManager.h"
#include "osk/ExecutionPointer.h"
#include "osk/Types.h"
#include "osk/value/Int.h"
#include "osk/value/String.h"

namespace game {
namespace backend {

// Carries the game from one turn to the next and keeps the players' completed flags and the shown
// turn status in step. AdvanceTurn sets the id, hands the turn handlers to the script side,
// reopens the players' turns and works out the own status anew. SetTurnStatus reports a status to
// both the frontend and scripts. On the master, CompleteAbsentTurns ends the turns of players who
// have left and ReturnTurn gives them back, with m_absent_turns_completed as their shared record.
// FirstTurn sets id 1 and raises an advance_turn event instead of calling AdvanceTurn.
void Game::FirstTurn(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
	m_current_turn.SetId(1);
	Log("Advancing turn ( id = " + std::to_string(m_current_turn.GetId()) + " )");
	AddEvent(space, ctx, si, ep, "advance_turn",
		{ { "turn_id", new osk::value::Int(space, static_cast<int64_t>(m_current_turn.GetId())) } });
}

// The frontend request is queued in any case, while the script event needs a state to be triggered
// on. Without one, the method ends after the request.
void Game::SetTurnStatus(const turn::turn_status_t status) {
	FrontendRequest request(FrontendRequest::FR_TURN_STATUS);
	request.data.turn_status.status = status;
	AddFrontendRequest(request);
	const auto it = turn::TURN_STATUS_NAMES.find(status);
	const std::string name = it != turn::TURN_STATUS_NAMES.end() ? it->second : "";
	if (!m_state) {
		return;
	}
	backend::State* state = m_state;
	WithOSK([this, state, name](gc::Space*, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&) {
		RunReported([&]() {
			state->TriggerObject(this, "turn_status",
				[name](gc::Space* space, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&,
					std::map<std::string, osk::Value*>& args) {
					args.emplace("status", new osk::value::String(space, name));
				});
		});
	});
}

// The order matters: the id is set before any handler can ask for it, and the own status is worked
// out only after the players' turns have been reopened.
void Game::AdvanceTurn(const size_t turn_id) {
	m_current_turn.SetId(turn_id);
	m_is_turn_complete = false;
	Log("Turn started: " + std::to_string(turn_id));
	FrontendRequest request(FrontendRequest::FR_TURN_ADVANCE);
	request.data.turn_advance.turn_id = turn_id;
	AddFrontendRequest(request);
	if (m_state) {
		backend::State* state = m_state;
		WithOSK([this, state, turn_id](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
					osk::ExecutionPointer& ep) {
			// Each record's turn event, in ascending id order; a handler's
			// error is shown and the walk goes on. The ids are taken first,
			// and each record looked up again, as a handler may despawn what
			// the walk has not reached yet.
			const auto walk = [&](osk::Wrappable* manager, const auto& records, const std::string& event,
								  const std::string& key, const auto& get, const auto& refresh) {
				std::vector<size_t> ids;
				ids.reserve(records.size());
				for (const auto& it : records) {
					ids.push_back(it.first);
				}
				for (const size_t id : ids) {
					auto* record = get(id);
					if (!record) {
						continue;
					}
					RunReported([&]() {
						state->TriggerObject(manager, event,
							[record, &key](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
								osk::ExecutionPointer& ep, std::map<std::string, osk::Value*>& args) {
								args.emplace(key, record->Wrap(space, ctx, si, ep));
							});
					});
					// Looked up once more because the handler may have removed this very record,
					// which would leave the pointer dangling for the refresh.
					if ((record = get(id))) {
						refresh(record);
					}
				}
			};
			if (auto* um = GetUM()) {
				walk(um, um->GetUnits(), "unit_turn", "unit", [um](size_t id) { return um->GetUnit(id); },
					[&](unit::Unit* unit) {
						// Cleared after the unit's event, so its handler still runs with the flag
						// as the previous turn left it.
						unit->SetMovedThisTurn(false);
						um->RefreshUnit(space, ctx, si, ep, unit);
					});
			}
			if (auto* bm = GetBM()) {
				walk(bm, bm->GetBases(), "base_turn", "base", [bm](size_t id) { return bm->GetBase(id); },
					[bm](base::Base* base) { bm->RefreshBase(base); });
			}
			// Triggered on the master alone, after the walks over units and bases, so its handlers
			// find those already refreshed.
			if (state->IsMaster()) {
				RunReported([&]() {
					state->TriggerObject(this, "turn",
						[turn_id](gc::Space* space, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&,
							std::map<std::string, osk::Value*>& args) {
							args.emplace("year", new osk::value::Int(space, turn::YearOf(turn_id)));
						});
				});
			}
		});
		for (uint64_t i = 0; i < m_state.load()->slots->GetCount(); i++) {
			slot::Slot* slot = m_state.load()->slots->GetSlot(i);
			if (slot->GetState() == slot::Slot::SS_PLAYER && slot->GetPlayer()) {
				slot->GetPlayer()->UncompleteTurn();
			}
		}
	}
	// Cleared again, as scripts may have changed it since. CheckTurnComplete reports only a
	// change, so it has to start from false: if no own unit can move, it finds true and sends
	// TS_TURN_COMPLETE; otherwise it returns silently and TS_ACTIVE is sent below.
	m_is_turn_complete = false;
	CheckTurnComplete();
	if (!m_is_turn_complete) {
		SetTurnStatus(turn::TS_ACTIVE);
	}
	// The entries belong to the turn that has ended. If they stayed, a player absent for two turns
	// would be skipped in the second and its turn would remain open.
	m_absent_turns_completed.clear();
	if (m_state) {
		backend::State* state = m_state;
		WithOSK([this, state](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
					osk::ExecutionPointer& ep) {
			// The step acts only if the state is still the one it was requested for; after a reset
			// or a new game it does nothing.
			if (m_state == state) {
				CompleteAbsentTurns(space, ctx, si, ep);
			}
		});
	}
}

void Game::CompleteAbsentTurns(
	gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
	if (!m_state || !m_state.load()->IsMaster() || m_game_state.load() != GS_RUNNING || !FindHandler("complete_turn")) {
		return;
	}
	for (uint64_t i = 0; i < m_state.load()->slots->GetCount(); i++) {
		const slot::Slot* slot = m_state.load()->slots->GetSlot(i);
		const Player* player = slot->GetPlayer();
		// A seat of another program whose connection has gone; the host's own
		// seat never leaves.
		if (i == m_slot_num || slot->GetState() != slot::Slot::SS_PLAYER || !player ||
			player->GetRole() != Player::PR_CLIENT || player->IsConnected() || player->IsTurnCompleted() ||
			std::find(m_absent_turns_completed.begin(), m_absent_turns_completed.end(), i) !=
				m_absent_turns_completed.end()) {
			continue;
		}
		Log("Completing the turn of the player who left slot " + std::to_string(i));
		// Noted before the event is queued. The player's own flag changes only once its turn is
		// completed, so a second call before that relies on this entry: two calls for slot 3 queue
		// one event.
		m_absent_turns_completed.push_back(i);
		// The event is made in the name of the absent player's slot i, not the host's.
		QueueEvent(new event::Event(this, event::Event::EO_LOCAL, i, space, ctx, si, ep, "complete_turn", {}, ""));
	}
}

// Acts only for turns that CompleteAbsentTurns ended. A player who completed the turn before
// leaving is not in the list and finds it still completed on return.
void Game::ReturnTurn(const size_t slot_index, gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
	osk::ExecutionPointer& ep) {
	const auto it = std::find(m_absent_turns_completed.begin(), m_absent_turns_completed.end(), slot_index);
	if (it == m_absent_turns_completed.end()) {
		return;
	}
	// Removed before the checks below, so the entry goes even when no event is queued. It also
	// lets the turn be completed again if the player leaves once more.
	m_absent_turns_completed.erase(it);
	if (!m_state || !m_state.load()->IsMaster() || m_game_state.load() != GS_RUNNING || !FindHandler("uncomplete_turn")) {
		return;
	}
	Log("Returning the turn to the player back in slot " + std::to_string(slot_index));
	QueueEvent(
		new event::Event(this, event::Event::EO_LOCAL, slot_index, space, ctx, si, ep, "uncomplete_turn", {}, ""));
}

void Game::CheckTurnComplete() {
	// The own turn is complete unless an own unit can still move.
	bool complete = true;
	// Without an own slot, a unit manager or any own units, nothing can still move and the turn
	// counts as complete.
	const slot::Slot* own = GetSlot();
	const unit::UnitManager* um = GetUM();
	if (own && um) {
		for (const auto& it : um->GetUnits()) {
			if (it.second->GetOwner() == own && it.second->HasMovesLeft()) {
				complete = false;
				break;
			}
		}
	}
	if (complete == m_is_turn_complete) {
		return;
	}
	// Stored before the status is sent, since that can run script handlers; a check made from one
	// of them then compares with the new value and does not send it twice.
	m_is_turn_complete = complete;
	Log(std::string("Sending turn complete status: ") + (complete ? "1" : "0"));
	SetTurnStatus(complete ? turn::TS_TURN_COMPLETE : turn::TS_ACTIVE);
}

// An index out of range or a slot without a player is passed over silently; the script functions
// reject both before calling. m_is_turn_complete is left alone, as it tells whether own units can
// still move, not whether the turn was ended.
void Game::CompleteTurn(const size_t slot_index) {
	if (m_state && slot_index < m_state.load()->slots->GetCount()) {
		if (Player* player = m_state.load()->slots->GetSlot(slot_index)->GetPlayer()) {
			player->CompleteTurn();
		}
	}
	// Only the own turn's end waits for the others: another player's left
	// this player's turn running, and a waiting status would make its turn
	// button take back a turn it never ended.
	if (slot_index == m_slot_num) {
		SetTurnStatus(turn::TS_WAITING_FOR_PLAYERS);
	}
}

void Game::UncompleteTurn(const size_t slot_index) {
	if (m_state && slot_index < m_state.load()->slots->GetCount()) {
		if (Player* player = m_state.load()->slots->GetSlot(slot_index)->GetPlayer()) {
			player->UncompleteTurn();
		}
	}
	if (slot_index == m_slot_num) {
		// Clearing the flag forces a fresh status. Had it stayed true with no unit left to move,
		// CheckTurnComplete would see no change and the status would remain at waiting for
		// players.
		m_is_turn_complete = false;
		CheckTurnComplete();
		if (!m_is_turn_complete) {
			SetTurnStatus(turn::TS_ACTIVE);
		}
	}
}

}  // namespace backend
}  // namespace game
