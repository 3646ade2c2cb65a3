#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "osk/Wrappable.h"
#include "types/Serializable.h"

namespace game {
namespace backend {
namespace rules {

// The rules of a game setup: the difficulty levels and the level at which new
// games and players start. The level tables are fixed at construction; the
// rules carry no other state across the network, so receiving them only marks
// them as initialised and the one-time set-up runs on the creating side alone.
class Rules : public types::Serializable, public osk::Wrappable {
	TORVIN_CLASS(types::Serializable, "Rules")

public:
	typedef std::unordered_map<int32_t, std::string> difficulty_levels_t;
	typedef std::unordered_map<std::string, int32_t> difficulty_level_ids_t;

	Rules();

	// Runs InitRules the first time, unless the rules were received.
	void Initialize();
	bool IsInitialized() const { return m_is_initialized; }

	virtual const std::string& GetDefaultDifficultyLevel() const = 0;
	// Throws std::out_of_range when the default name is not a level.
	int32_t GetDefaultDifficultyLevelId() const;

	const difficulty_levels_t& GetDifficultyLevels() const { return m_difficulty_levels; }
	const difficulty_level_ids_t& GetDifficultyLevelIds() const { return m_difficulty_level_ids; }
	// The level names by ascending id, as scripts list them.
	const std::vector<std::string>& GetDifficultyLevelNames() const { return m_difficulty_level_names; }
	// The same names, each after one blank, for the errors that list them.
	const std::string& GetSupportedDifficultyLevels() const { return m_supported_difficulty_levels; }

	// The rules write no item.
	types::Buffer Serialize() const override;
	// Reads no item and leaves the buffer where it is; marks the rules as
	// initialised.
	void Unserialize(types::Buffer& buffer) override;

	// An object of class "Rules" with a snapshot of the level names; every
	// assignment to it is refused.
	osk::Value* Wrap(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep)
		override;

protected:
	// One-time set-up of an implementation, on the side that made the rules.
	virtual void InitRules() = 0;

private:
	difficulty_levels_t m_difficulty_levels;
	difficulty_level_ids_t m_difficulty_level_ids;
	std::vector<std::string> m_difficulty_level_names;
	std::string m_supported_difficulty_levels;
	bool m_is_initialized = false;
};

}  // namespace rules
}  // namespace backend
}  // namespace game
