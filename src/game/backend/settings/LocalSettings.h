#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "game/backend/Account.h"
#include "osk/Wrappable.h"
#include "types/Serializable.h"

namespace game {
namespace backend {
namespace settings {

template <typename T>
class NameTable;

// How this program instance takes part in a game. Only the host's global
// settings are shared; these stay here.
class LocalSettings : public types::Serializable, public osk::Wrappable {
	TORVIN_CLASS(types::Serializable, "LocalSettings")

public:
	enum game_mode_t : uint32_t {
		GM_SINGLE = 0,
		GM_MULTI = 1,
		GM_SCENARIO = 2,
	};
	enum network_type_t : uint32_t {
		NT_NONE = 0,
		NT_SIMPLE_TCPIP = 1,
		NT_HOTSEAT = 2,
	};
	// The same numbers as the connection's roles.
	enum network_role_t : uint32_t {
		NR_NONE = 0,
		NR_SERVER = 1,
		NR_CLIENT = 2,
	};

	// A whole form as read and checked, before anything changes.
	struct form_t {
		game_mode_t game_mode = GM_SINGLE;
		network_type_t network_type = NT_NONE;
		network_role_t network_role = NR_NONE;
		std::string player_name;
		std::string remote_address;
	};

	// The account of the engine's configured prefix directory.
	LocalSettings();
	// The account of the given prefix directory (ending with a separator).
	explicit LocalSettings(const std::string& prefix);

	// Without the account and the banned addresses.
	types::Buffer Serialize() const override;
	// All or nothing: see ReadForm.
	void Unserialize(types::Buffer& buffer) override;
	// Reads a form without changing anything; an enumeration number without
	// a name and the buffer's own errors are std::runtime_error.
	static form_t ReadForm(types::Buffer& buffer);
	void ApplyForm(const form_t& form);

	// An object of class "LocalSettings": the account's object, the
	// enumerations by name (as they are now) and the bound texts.
	osk::Value* Wrap(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep)
		override;

	Account account;
	game_mode_t game_mode = GM_SINGLE;
	network_type_t network_type = NT_NONE;
	network_role_t network_role = NR_NONE;
	std::string player_name;
	std::string remote_address = "127.0.0.1";
	// Addresses the host banned in this run; the server side keeps them here.
	std::set<std::string> banned_addresses;

private:
	static void WrapSet(
		osk::Wrappable* wrapobj, const std::string& key, osk::Value* value, gc::Space* space,
		osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep);
};

extern const NameTable<LocalSettings::game_mode_t> game_modes;
extern const NameTable<LocalSettings::network_type_t> network_types;
extern const NameTable<LocalSettings::network_role_t> network_roles;

}  // namespace settings
}  // namespace backend
}  // namespace game
