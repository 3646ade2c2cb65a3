/*
 * Holds one player's own settings: account, game mode, network choice, name and remote address.
 * Three name tables tie each enum to the words scripts use, and the same tables decide which
 * numbers a received form may carry. Unserialize reads a complete form before it stores anything,
 * and WrapSet checks each script assignment before it writes the field. The account is wrapped for
 * scripts but takes no part in the serialised form.
 */
#include "game/backend/settings/LocalSettings.h"

#include <limits>
#include <stdexcept>

#include "game/backend/settings/Assignment.h"
#include "game/backend/settings/NameTable.h"
#include "osk/value/Object.h"
#include "osk/value/Ptr.h"
#include "osk/value/String.h"

namespace game {
namespace backend {
namespace settings {

// The rows in the order in which errors list the names.
const NameTable<LocalSettings::game_mode_t> game_modes = {
	{ LocalSettings::GM_SINGLE, "single" },
	{ LocalSettings::GM_MULTI, "multi" },
	{ LocalSettings::GM_SCENARIO, "scenario" },
};
const NameTable<LocalSettings::network_type_t> network_types = {
	{ LocalSettings::NT_SIMPLE_TCPIP, "simple_tcpip" },
	{ LocalSettings::NT_NONE, "none" },
	{ LocalSettings::NT_HOTSEAT, "hotseat" },
};
// "none" is also a network type. Each enum has its own table, so the shared word is not ambiguous.
const NameTable<LocalSettings::network_role_t> network_roles = {
	{ LocalSettings::NR_NONE, "none" },
	{ LocalSettings::NR_CLIENT, "client" },
	{ LocalSettings::NR_SERVER, "server" },
};

namespace {

const std::string LOCAL_SETTINGS = "LocalSettings";
const std::string ACCOUNT = "account";
const std::string GAME_MODE = "game_mode";
const std::string NETWORK_TYPE = "network_type";
const std::string NETWORK_ROLE = "network_role";
const std::string PLAYER_NAME = "player_name";
const std::string REMOTE_ADDRESS = "remote_address";

// Reads one enum number and accepts it only if the table has a name for it. The label goes into
// the error text, as in "local settings: invalid game mode 7" for a number without a row.
template <typename T>
T ReadEnum(types::Buffer& buffer, const NameTable<T>& table, const char* what) {
	const int64_t number = buffer.ReadInt();
	// The range is tested before the cast: 4294967297 is 2^32 + 1 and, cut to 32 bits, would pass
	// for 1. Only a number that fits is looked up in the table.
	if (number < 0 || number > std::numeric_limits<uint32_t>::max() || !table.GetName(static_cast<T>(number))) {
		throw std::runtime_error(std::string("local settings: invalid ") + what + " " + std::to_string(number));
	}
	return static_cast<T>(number);
}

// Only native code can store a number without a name; it is left out rather
// than shown as something it is not.
template <typename T>
void AddName(
	osk::value::Object::properties_t& properties, const std::string& key, const NameTable<T>& table, T value,
	gc::Space* space) {
	if (const std::string* name = table.GetName(value)) {
		properties.emplace(key, new osk::value::String(space, *name));
	}
}

// Shared path for the three enum properties: the value must be a String, and its text must be a
// name in the table.
template <typename T>
void AssignName(
	T& target, const NameTable<T>& table, osk::Value* value, osk::context::Context* ctx, const osk::si_t& si,
	osk::ExecutionPointer& ep) {
	ExpectAssignedType(value, osk::Value::T_STRING, ctx, si, ep);
	const std::string& text = static_cast<const osk::value::String*>(value)->Text();
	const T* number = table.GetValue(text);
	if (!number) {
		RefuseUnknownValue(text, table.GetSupportedValues(), ctx, si, ep);
	}
	// Both refusals throw earlier, so the target keeps its old value unless the name is known.
	target = *number;
}

}  // namespace

LocalSettings::LocalSettings() = default;

// The prefix only goes on to the account; the other fields start as in the default constructor.
LocalSettings::LocalSettings(const std::string& prefix)
	: account(prefix) {}

// Three numbers and two strings, in the order in which ReadForm takes them back. The account is
// left out, so the receiver keeps its own.
types::Buffer LocalSettings::Serialize() const {
	types::Buffer buffer;
	buffer.WriteInt(static_cast<uint32_t>(game_mode));
	buffer.WriteInt(static_cast<uint32_t>(network_type));
	buffer.WriteInt(static_cast<uint32_t>(network_role));
	buffer.WriteString(player_name);
	buffer.WriteString(remote_address);
	return buffer;
}

LocalSettings::form_t LocalSettings::ReadForm(types::Buffer& buffer) {
	form_t form;
	// Each read moves the buffer on, so these statements must stay in the order of Serialize. The
	// first bad number throws, and the half-filled form is dropped.
	form.game_mode = ReadEnum(buffer, game_modes, "game mode");
	form.network_type = ReadEnum(buffer, network_types, "network type");
	form.network_role = ReadEnum(buffer, network_roles, "network role");
	form.player_name = buffer.ReadString();
	form.remote_address = buffer.ReadString();
	return form;
}

// Copies values that ReadForm has already checked and tests nothing again. The account is not part
// of a form and stays as it is.
void LocalSettings::ApplyForm(const form_t& form) {
	game_mode = form.game_mode;
	network_type = form.network_type;
	network_role = form.network_role;
	player_name = form.player_name;
	remote_address = form.remote_address;
}

void LocalSettings::Unserialize(types::Buffer& buffer) {
	ApplyForm(ReadForm(buffer));
}

osk::Value* LocalSettings::Wrap(
	gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
	// Player name and remote address are bound by address, so the script object must not outlive
	// these settings. The three enum properties added below are Strings made from the current
	// values and do not follow later changes.
	osk::value::Object::properties_t properties = {
		{ ACCOUNT, account.Wrap(space, ctx, si, ep) },
		{ PLAYER_NAME, new osk::value::Ptr<std::string>(space, &player_name) },
		{ REMOTE_ADDRESS, new osk::value::Ptr<std::string>(space, &remote_address) },
	};
	AddName(properties, GAME_MODE, game_modes, game_mode, space);
	AddName(properties, NETWORK_TYPE, network_types, network_type, space);
	AddName(properties, NETWORK_ROLE, network_roles, network_role, space);
	return new osk::value::Object(
		space, ctx, si, ep, std::move(properties), LOCAL_SETTINGS, this, &LocalSettings::WrapSet);
}

// Receives the assignments that scripts make on the wrapped object. "account" has no branch and
// ends in the refusal, so its object cannot be swapped for another.
void LocalSettings::WrapSet(
	osk::Wrappable* wrapobj, const std::string& key, osk::Value* value, gc::Space*, osk::context::Context* ctx,
	const osk::si_t& si, osk::ExecutionPointer& ep) {
	if (!wrapobj) {
		return;
	}
	// The cast is unchecked and holds because Wrap passes this setter together with a
	// LocalSettings as the wrapped object.
	auto* settings = static_cast<LocalSettings*>(wrapobj);
	if (key == GAME_MODE) {
		AssignName(settings->game_mode, game_modes, value, ctx, si, ep);
	}
	else if (key == NETWORK_TYPE) {
		AssignName(settings->network_type, network_types, value, ctx, si, ep);
	}
	else if (key == NETWORK_ROLE) {
		AssignName(settings->network_role, network_roles, value, ctx, si, ep);
	}
	else if (key == PLAYER_NAME) {
		// The type check comes before the cast and also stops a null value. Any text is accepted,
		// including an empty one.
		ExpectAssignedType(value, osk::Value::T_STRING, ctx, si, ep);
		settings->player_name = static_cast<const osk::value::String*>(value)->Text();
	}
	else if (key == REMOTE_ADDRESS) {
		ExpectAssignedType(value, osk::Value::T_STRING, ctx, si, ep);
		settings->remote_address = static_cast<const osk::value::String*>(value)->Text();
	}
	else {
		RefuseProperty(ctx, si, ep);
	}
}

}  // namespace settings
}  // namespace backend
}  // namespace game
