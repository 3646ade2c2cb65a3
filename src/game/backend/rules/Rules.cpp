/*
 * Builds the difficulty tables once in the constructor and serves them to the settings and to
 * scripts. One literal table yields the reverse lookup, the sorted names and the text for error
 * messages, so a level is added in one place only. Initialize and Unserialize both lead to the
 * initialised flag, but only the first runs InitRules.
 */
#include "game/backend/rules/Rules.h"

#include <algorithm>
#include <utility>

#include "osk/ErrorClass.h"
#include "osk/Exception.h"
#include "osk/value/Array.h"
#include "osk/value/Object.h"
#include "osk/value/String.h"

namespace game {
namespace backend {
namespace rules {

namespace {

const std::string RULES = "Rules";
const std::string DIFFICULTY_LEVELS = "difficulty_levels";

}  // namespace

Rules::Rules()
	: m_difficulty_levels({
		  { -3, "Citizen" },
		  { -2, "Specialist" },
		  { -1, "Talent" },
		  { 0, "Librarian" },
		  { 1, "Thinker" },
		  { 2, "Transcend" },
	  }) {
	// The unordered map gives no order, so its entries are sorted by id here. The name pointers
	// stay valid because the map no longer changes.
	std::vector<std::pair<int32_t, const std::string*>> by_id;
	by_id.reserve(m_difficulty_levels.size());
	for (const auto& it : m_difficulty_levels) {
		m_difficulty_level_ids.emplace(it.second, it.first);
		by_id.emplace_back(it.first, &it.second);
	}
	std::sort(by_id.begin(), by_id.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
	m_difficulty_level_names.reserve(by_id.size());
	for (const auto& it : by_id) {
		m_difficulty_level_names.push_back(*it.second);
		// The text starts with a blank: " Citizen Specialist Talent Librarian Thinker Transcend".
		m_supported_difficulty_levels += " " + *it.second;
	}
}

void Rules::Initialize() {
	if (!m_is_initialized) {
		InitRules();
		// Set after InitRules, so a set-up that throws is tried again by the next call.
		m_is_initialized = true;
	}
}

int32_t Rules::GetDefaultDifficultyLevelId() const {
	return m_difficulty_level_ids.at(GetDefaultDifficultyLevel());
}

types::Buffer Rules::Serialize() const {
	return types::Buffer();
}

void Rules::Unserialize(types::Buffer&) {
	m_is_initialized = true;
}

osk::Value* Rules::Wrap(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
	std::vector<osk::Value*> names;
	names.reserve(m_difficulty_level_names.size());
	for (const auto& name : m_difficulty_level_names) {
		names.push_back(new osk::value::String(space, name));
	}
	// The names are copied into a new array on each call, so a script that alters it does not
	// reach the rules' own list.
	return new osk::value::Object(
		space, ctx, si, ep, { { DIFFICULTY_LEVELS, new osk::value::Array(space, std::move(names)) } }, RULES, this,
		[](osk::Wrappable*, const std::string&, osk::Value*, gc::Space*, osk::context::Context* ctx,
		   const osk::si_t& si, osk::ExecutionPointer& ep) {
			throw osk::Exception(osk::EC_INVALID_ASSIGNMENT, "Property does not exist", ctx, si, ep);
		});
}

}  // namespace rules
}  // namespace backend
}  // namespace game
