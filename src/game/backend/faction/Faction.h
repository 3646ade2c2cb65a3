#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "osk/Wrappable.h"
#include "types/Color.h"
#include "types/Serializable.h"

namespace game {
namespace backend {
namespace faction {

// One playable side of a game: its identity, colours, two flags, how its base
// sprites are cut from a sprite sheet and its base names. The faction manager
// builds factions from script definitions; players and the frontend read them.
class Faction : public types::Serializable, public osk::Wrappable {
	TORVIN_CLASS(common::Class, "Faction")

public:
	typedef uint8_t faction_flag_t;
	static constexpr faction_flag_t FF_NAVAL = 1;
	static constexpr faction_flag_t FF_PROGENITOR = 2;

	struct faction_colors_t {
		types::Color text;
		types::Color text_shadow;
		types::Color border;
	};

	struct base_names_t {
		std::vector<std::string> land;
		std::vector<std::string> water;
	};

	struct bases_render_t {
		std::string file;
		int64_t grid_x = 0;
		int64_t grid_y = 0;
		int64_t cell_width = 0;
		int64_t cell_height = 0;
		int64_t cell_cx = 0;
		int64_t cell_cy = 0;
		int64_t cell_padding = 0;
		float scale_x = 1.0f;
		float scale_y = 1.0f;
	};

	// The empty faction, which readers fill through Unserialize.
	Faction();
	Faction(const std::string& id, const std::string& name);

	// The fifteen items of the id, name, colours and base render, then the
	// flags and the land and water base names (each a count and the names).
	types::Buffer Serialize() const override;
	// Reads every item before any field changes, so a faulty buffer leaves
	// the faction as it was.
	void Unserialize(types::Buffer& buffer) override;

	// A new read-only object of class "Faction" holding copies of the id,
	// the name, the text colour and both flags.
	osk::Value* Wrap(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep)
		override;
	// The faction a script object stands for, or null.
	static Faction* Unwrap(osk::Value* value);

	std::string id;
	std::string name;
	faction_flag_t faction_flags = 0;
	faction_colors_t colors;
	base_names_t base_names;
	bases_render_t bases_render;
};

}  // namespace faction
}  // namespace backend
}  // namespace game
