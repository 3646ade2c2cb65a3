// Feeds arbitrary bytes to the settings readers; the global form is what a
// host sends its guests. A form is taken whole or not at all, and one that
// reads writes itself back in a form that reads again to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "game/backend/settings/GlobalSettings.h"
#include "game/backend/settings/LocalSettings.h"
#include "game/backend/settings/MapSettings.h"
#include "types/Buffer.h"
#include "Check.h"

namespace {

using game::backend::settings::GlobalSettings;
using game::backend::settings::LocalSettings;
using game::backend::settings::MapSettings;

using fuzz::Check;

// Reads the bytes into target (whose form before is known) and checks the
// all-or-nothing rule and the round trip.
template <typename T>
void ReadInto(T& target, const std::string& bytes) {
	const std::string before = target.Serialize().ToString();
	types::Buffer buffer(bytes);
	try {
		target.Unserialize(buffer);
	} catch (const std::runtime_error&) {
		Check(target.Serialize().ToString() == before);
		return;
	}
	// The file name may lose its directory once; after that the form is stable.
	const std::string written = target.Serialize().ToString();
	types::Buffer again(written);
	target.Unserialize(again);
	Check(again.GetRemaining() == 0);
	Check(target.Serialize().ToString() == written);
}

// Reads the local form without an account, which would need the disk.
void ReadLocal(const std::string& bytes) {
	types::Buffer buffer(bytes);
	LocalSettings::form_t form;
	try {
		form = LocalSettings::ReadForm(buffer);
	} catch (const std::runtime_error&) {
		return;
	}
	types::Buffer written;
	written.WriteInt(form.game_mode);
	written.WriteInt(form.network_type);
	written.WriteInt(form.network_role);
	written.WriteString(form.player_name);
	written.WriteString(form.remote_address);
	const LocalSettings::form_t again = LocalSettings::ReadForm(written);
	Check(again.game_mode == form.game_mode && again.network_type == form.network_type &&
		  again.network_role == form.network_role && again.player_name == form.player_name &&
		  again.remote_address == form.remote_address);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	const std::string bytes(reinterpret_cast<const char*>(data), size);
	GlobalSettings global;
	global.game_name = "before";
	global.map.size_x = 68;
	ReadInto(global, bytes);
	MapSettings map;
	map.type = MapSettings::MAP_MAPFILE;
	ReadInto(map, bytes);
	ReadLocal(bytes);
	// The whole record carries both parts as string items.
	try {
		types::Buffer buffer(bytes);
		const std::string global_form = buffer.ReadString();
		const std::string local_form = buffer.ReadString();
		GlobalSettings nested;
		ReadInto(nested, global_form);
		ReadLocal(local_form);
	} catch (const std::runtime_error&) {
	}
	return 0;
}
