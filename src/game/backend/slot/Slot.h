#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "osk/Wrappable.h"
#include "types/Serializable.h"

namespace game {
namespace backend {

class Player;
class State;

namespace base {
class Base;
namespace production {
class Production;
}
}  // namespace base

namespace slot {

// One seat of a game: closed, open or taken by a player. Besides the player
// it holds what belongs to the seat: the client id and address of whoever
// sits there, the lobby flags, the linked account id, the production choices
// the scripts made available to the seat's bases, named values and the
// bases the seat owns.
//
// A slot has no script object of its own: it hands out its player's.
// It carries no lock (see Slots).
class Slot : public types::Serializable, public osk::Wrappable {
	TORVIN_CLASS(types::Serializable, "Slot")

public:
	typedef int32_t slot_state_t;
	static constexpr slot_state_t SS_CLOSED = 0;
	static constexpr slot_state_t SS_OPEN = 1;
	static constexpr slot_state_t SS_PLAYER = 2;

	typedef uint8_t player_flag_t;
	static constexpr player_flag_t PF_READY = 1;
	static constexpr player_flag_t PF_GAME_INITIALIZED = 2;
	static constexpr player_flag_t PF_GAME_SYNCED = 4;
	// Every flag there is: a value from a peer with any other bit is
	// refused.
	static constexpr player_flag_t PF_ALL = PF_READY | PF_GAME_INITIALIZED | PF_GAME_SYNCED;
	// The flags in a value a peer sent; std::runtime_error "invalid player
	// flags: " and the value for one with a bit that is no flag.
	static player_flag_t ReadPlayerFlags(int64_t flags);
	// Of the flags a peer sent, only those it may set (`settable`); the
	// others as they were.
	static player_flag_t TakePlayerFlags(player_flag_t held, player_flag_t sent, player_flag_t settable) {
		return static_cast<player_flag_t>((held & ~settable) | (sent & settable));
	}

	// Keyed by choice name, which is also the choice's id; the slot owns the
	// choices.
	typedef std::unordered_map<std::string, base::production::Production*> production_choices_t;
	// Ascending by base id; the slot does not own the bases.
	typedef std::map<uint64_t, base::Base*> bases_t;

	Slot(uint64_t index, backend::State* state);
	Slot(const Slot&) = delete;
	Slot& operator=(const Slot&) = delete;
	// Unlinks its bases, destroys its production choices; the player stays.
	~Slot() override;

	uint64_t GetIndex() const { return m_index; }
	slot_state_t GetState() const { return m_slot_state; }
	Player* GetPlayer() const { return m_player; }
	int32_t GetCid() const { return m_cid; }
	const std::string& GetRemoteAddress() const { return m_remote_address; }

	// A slot that holds a player already keeps it (a returning player takes
	// the seat back with a new connection). Cid and address are replaced and
	// the flags cleared, without an update event.
	void SetPlayer(Player* player, int32_t cid, const std::string& remote_address);
	// Returns the former player (the caller disposes of it); the seat becomes
	// open, or closed after SetCloseAfterClear.
	Player* UnsetPlayer();
	void SetCloseAfterClear() { m_close_after_clear = true; }
	// Drops the pointer to a player being destroyed; the seat keeps its state.
	void ForgetPlayer(const Player* player);

	const std::string& GetLinkedTVID() const { return m_linked_tvid; }
	void SetLinkedTVID(const std::string& tvid);
	void UnsetLinkedTVID();

	player_flag_t GetPlayerFlags() const { return m_player_flags.load(); }
	bool HasPlayerFlag(player_flag_t mask) const { return (m_player_flags.load() & mask) != 0; }
	// These three run Update when, and only when, the flags change.
	void SetPlayerFlags(player_flag_t flags);
	void SetPlayerFlag(player_flag_t flag);
	void UnsetPlayerFlag(player_flag_t flag);
	// Raises "player_update" on the game's script object, in the game
	// scripts' context.
	void Update();

	// Builds a choice from a script object's properties and stores it under
	// the name; every refusal is an "OSKGameError" and stores nothing.
	void AddProductionChoice(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
		osk::ExecutionPointer& ep, const std::string& name, const std::map<std::string, osk::Value*>& data);
	void RemoveProductionChoice(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
		osk::ExecutionPointer& ep, const std::string& name);
	const production_choices_t& GetProductionChoices() const { return m_production_choices; }
	// The choices' names in the order they were added.
	const std::vector<std::string>& GetProductionChoiceOrder() const { return m_production_choice_order; }
	// Null when the slot has no choice of that name.
	base::production::Production* FindProductionChoice(const std::string& name) const;

	// What the seat holds of one game: its production choices (a base still
	// producing one falls back to none) and its values. The next game on the
	// same seats hands them out anew.
	void ClearGameData();

	// A name not yet present starts at 0.0.
	double AddValue(const std::string& name, double delta);
	double GetValue(const std::string& name) const;
	void SetValue(const std::string& name, double value);
	const std::unordered_map<std::string, double>& GetValues() const { return m_values; }

	// The choices as the slot's form carries them: their count, then each
	// name with its record, in the order they were added. The reader adds
	// them to the choices held; a name held already keeps its choice. With
	// skip_unknown, a list that names a facility or unit this side does not
	// know yet is left out.
	void WriteProductionChoices(types::Buffer& buffer) const;
	void ReadProductionChoices(types::Buffer& buffer, bool skip_unknown = false);
	typedef std::vector<std::pair<std::string, std::unique_ptr<base::production::Production>>> choice_list_t;
	// The seat's choices become the list, in its order; a base that produced
	// one of those it held produces none until it is told again.
	void ReplaceProductionChoices(choice_list_t choices);

	// An id already present keeps its entry.
	void AddBase(base::Base* base);
	void RemoveBase(base::Base* base);
	const bases_t& GetBases() const { return m_bases; }

	types::Buffer Serialize() const override;
	// A failed read ends the read with its error; what was read before it
	// stays applied. Choices that name facilities or units this side does
	// not know yet are left out.
	void Unserialize(types::Buffer& buffer) override;

	// The seat while it lives, then null; safe to call after it has gone.
	std::function<Slot*()> Finder() const;

	// The script object of the slot's player; a slot without one yields
	// Undefined.
	osk::Value* Wrap(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep)
		override;

private:
	// What queued work holds of the seat: emptied when the seat goes, and
	// locked while the work reads the seat's player or the seat changes it.
	struct alive_t;

	void LinkPlayer(Player* player);

	// Stores a choice under the name, keeping the definition order.
	void InsertProductionChoice(const std::string& name, base::production::Production* choice);
	// Deletes every choice; the bases of the seat produce nothing.
	void ClearProductionChoices();

	const uint64_t m_index;
	backend::State* const m_game_state;
	slot_state_t m_slot_state = SS_OPEN;
	bool m_close_after_clear = false;
	Player* m_player = nullptr;
	int32_t m_cid = 0;
	std::string m_remote_address;
	// Read by the relay of game events on the game thread while event steps
	// on the scripts' thread may set the ready flag.
	std::atomic<player_flag_t> m_player_flags{ 0 };
	std::string m_linked_tvid;
	production_choices_t m_production_choices;
	// The names of the choices in the order they were added, so the form
	// lists them in the same order on every side.
	std::vector<std::string> m_production_choice_order;
	bases_t m_bases;
	std::unordered_map<std::string, double> m_values;
	std::shared_ptr<alive_t> m_alive;
};

}  // namespace slot
}  // namespace backend
}  // namespace game
