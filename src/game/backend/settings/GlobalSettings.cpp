/*
 * Holds the settings that all players share and moves them between native fields, the network form
 * and script objects. A received form is read and checked as a whole by ReadForm and only then
 * stored by ApplyForm. Script assignments arrive in WrapSet, which turns a level name into its id,
 * while Wrap goes the other way. The rules' level table decides in both directions which levels
 * exist.
 */
#include "game/backend/settings/GlobalSettings.h"

#include <limits>
#include <stdexcept>

#include "game/backend/settings/Assignment.h"
#include "osk/value/Object.h"
#include "osk/value/Ptr.h"
#include "osk/value/String.h"

namespace game {
namespace backend {
namespace settings {

namespace {

const std::string GLOBAL_SETTINGS = "GlobalSettings";
const std::string MAP = "map";
const std::string RULES = "rules";
const std::string DIFFICULTY_LEVEL = "difficulty_level";
const std::string GAME_NAME = "game_name";

// Null for an id outside the rules' table or outside the ids' range.
const std::string* LevelName(const rules::Rules& rules, long long id) {
	// The range is tested before the narrowing cast, which could otherwise turn a foreign number
	// into a real level: 4294967298 is 2^32 + 2 and would come out as 2, "Transcend".
	if (id < std::numeric_limits<int32_t>::min() || id > std::numeric_limits<int32_t>::max()) {
		return nullptr;
	}
	const auto& levels = rules.GetDifficultyLevels();
	const auto it = levels.find(static_cast<int32_t>(id));
	return it == levels.end() ? nullptr : &it->second;
}

}  // namespace

// The rules are declared before the level and so are already built when their default is asked
// for. With the Default rules that is "Transcend", id 2.
GlobalSettings::GlobalSettings()
	: difficulty_level(rules.GetDefaultDifficultyLevelId()) {}

// The rules' own set-up runs at most once, but the level goes back to the default on every call,
// so a level chosen earlier is lost.
void GlobalSettings::Initialize() {
	rules.Initialize();
	difficulty_level = rules.GetDefaultDifficultyLevelId();
}

types::Buffer GlobalSettings::Serialize() const {
	types::Buffer buffer;
	// Map and rules are each nested as one String item. This order is the one in which ReadForm
	// takes the items out.
	buffer.WriteString(map.Serialize().ToString());
	buffer.WriteString(rules.Serialize().ToString());
	buffer.WriteInt(difficulty_level);
	buffer.WriteString(game_name);
	return buffer;
}

GlobalSettings::form_t GlobalSettings::ReadForm(types::Buffer& buffer) const {
	form_t form;
	{
		// The map parses a buffer of its own, so it cannot run on into the items that follow.
		types::Buffer map_buffer(buffer.ReadString());
		form.map.Unserialize(map_buffer);
	}
	// The rules write nothing and read nothing; the item must be there.
	buffer.ReadString();
	form.difficulty_level = buffer.ReadInt();
	// Judged by this object's own rules, since the form brings no level table with it.
	if (!LevelName(rules, form.difficulty_level)) {
		throw std::runtime_error("global settings: invalid difficulty level " + std::to_string(form.difficulty_level));
	}
	form.game_name = buffer.ReadString();
	return form;
}

void GlobalSettings::ApplyForm(const form_t& form) {
	map.SetValues(form.map);
	types::Buffer empty;
	// Reading from an empty buffer only sets the initialised flag, so a later Initialize will not
	// run InitRules on received rules.
	rules.Unserialize(empty);
	difficulty_level = form.difficulty_level;
	game_name = form.game_name;
}

void GlobalSettings::Unserialize(types::Buffer& buffer) {
	// ReadForm throws before ApplyForm is entered, so a refused form changes no field.
	ApplyForm(ReadForm(buffer));
}

osk::Value* GlobalSettings::Wrap(
	gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
	// The game name is bound by address and follows the field, so the settings must outlive the
	// script object. The level is a String made at this moment.
	osk::value::Object::properties_t properties = {
		{ MAP, map.Wrap(space, ctx, si, ep) },
		{ RULES, rules.Wrap(space, ctx, si, ep) },
		{ GAME_NAME, new osk::value::Ptr<std::string>(space, &game_name) },
	};
	// Only native code can store an id the rules lack; it is left out rather
	// than shown as another level.
	if (const std::string* name = LevelName(rules, difficulty_level)) {
		properties.emplace(DIFFICULTY_LEVEL, new osk::value::String(space, *name));
	}
	return new osk::value::Object(
		space, ctx, si, ep, std::move(properties), GLOBAL_SETTINGS, this, &GlobalSettings::WrapSet);
}

// Handles the assignments scripts make on the object. "map" and "rules" have no branch and are
// refused like unknown names, so neither object can be replaced.
void GlobalSettings::WrapSet(
	osk::Wrappable* wrapobj, const std::string& key, osk::Value* value, gc::Space*, osk::context::Context* ctx,
	const osk::si_t& si, osk::ExecutionPointer& ep) {
	if (!wrapobj) {
		return;
	}
	auto* settings = static_cast<GlobalSettings*>(wrapobj);
	if (key == DIFFICULTY_LEVEL) {
		ExpectAssignedType(value, osk::Value::T_STRING, ctx, si, ep);
		const std::string& text = static_cast<const osk::value::String*>(value)->Text();
		const auto& ids = settings->rules.GetDifficultyLevelIds();
		const auto it = ids.find(text);
		if (it == ids.end()) {
			RefuseUnknownValue(text, settings->rules.GetSupportedDifficultyLevels(), ctx, si, ep);
		}
		// Reached only with a known name: "Thinker" stores 1, and a refused text leaves the old
		// level in place.
		settings->difficulty_level = it->second;
	}
	else if (key == GAME_NAME) {
		ExpectAssignedType(value, osk::Value::T_STRING, ctx, si, ep);
		settings->game_name = static_cast<const osk::value::String*>(value)->Text();
	}
	else {
		RefuseProperty(ctx, si, ep);
	}
}

}  // namespace settings
}  // namespace backend
}  // namespace game
