/*
 * Holds one game event: an id, a name, the caller's slot number, a map of script values and an
 * optional resolved value. Construction fills in a missing id and then builds the arguments that
 * scripts see. Serialize and Unserialize are mirror images, so a field added or moved in one must
 * change in the other. The resolved value can be set after construction, so a mutex guards it
 * wherever it is touched.
 */
#include "game/backend/event/Event.h"

#include <mutex>
#include <stdexcept>

#include "game/backend/Game.h"
#include "gc/Reachable.h"
#include "osk/Value.h"
#include "osk/value/Int.h"
#include "osk/value/Object.h"
#include "types/Buffer.h"

namespace game {
namespace backend {
namespace event {

Event::Event(Game* game, origin_t origin, size_t caller, gc::Space* space, osk::context::Context* ctx,
	const osk::si_t& si, osk::ExecutionPointer& ep, const std::string& event_name, const data_t& data,
	const std::string& event_id)
	: gc::Object(space)
	, m_game(game)
	, m_origin(origin)
	, m_caller(caller)
	, m_event_id(event_id)
	, m_event_name(event_name)
	, m_data(data) {
	// Unserialize passes its id through here too, so an empty one from the buffer is also replaced
	// by a new number.
	if (m_event_id.empty()) {
		if (!m_game) {
			throw std::logic_error("an event without an id needs a game to number it");
		}
		m_event_id = m_game->NewEventId();
	}
	BuildArgs(space, ctx, si, ep);
}

void Event::BuildArgs(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
	// Without a game, scripts get no "game" argument at all, rather than a null one.
	if (m_game) {
		m_args.emplace("game", m_game->Wrap(space, ctx, si, ep));
	}
	m_args.emplace("caller", new osk::value::Int(space, static_cast<int64_t>(m_caller)));
	// One plain object for every step of this event: what a step adds to it
	// later steps see, but it does not travel.
	m_args.emplace("data", new osk::value::Object(space, ctx, si, ep, m_data));
}

void Event::SetResolved(osk::Value* resolved) {
	std::lock_guard guard(m_resolved_mutex);
	m_resolved = resolved;
}

osk::Value* Event::GetResolved() const {
	std::lock_guard guard(m_resolved_mutex);
	return m_resolved;
}

// The origin is not written; whoever reads the event back supplies it.
types::Buffer Event::Serialize() const {
	types::Buffer buf;
	buf.WriteString(m_event_id);
	buf.WriteString(m_event_name);
	buf.WriteInt(static_cast<int64_t>(m_caller));
	buf.WriteInt(static_cast<int64_t>(m_data.size()));
	// The map is ordered by key bytes already.
	for (const auto& [key, value] : m_data) {
		buf.WriteString(key);
		osk::Value::Serialize(&buf, value);
	}
	// One lock spans both the flag and the value, so a concurrent SetResolved cannot make them
	// disagree.
	std::lock_guard guard(m_resolved_mutex);
	buf.WriteBool(m_resolved != nullptr);
	if (m_resolved) {
		osk::Value::Serialize(&buf, m_resolved);
	}
	return buf;
}

Event* Event::Unserialize(Game* game, origin_t origin, gc::Space* space, osk::context::Context* ctx,
	const osk::si_t& si, osk::ExecutionPointer& ep, types::Buffer* buf) {
	const std::string event_id = buf->ReadString();
	// Checked before anything else is read, so such input ends in a runtime_error and never
	// reaches the constructor's logic_error.
	if (event_id.empty() && !game) {
		throw std::runtime_error("event without id read without a game to number it");
	}
	const std::string event_name = buf->ReadString();
	const int64_t caller = buf->ReadInt();
	// The caller is later cast to size_t, where -1 would turn into a huge slot number.
	if (caller < 0) {
		throw std::runtime_error("invalid event caller: " + std::to_string(caller));
	}
	// Bounded by the bytes left: if they amount to ten item overheads, a count of 5 passes and 6
	// is refused before the loop starts.
	const int64_t count = buf->ReadInt();
	// Each entry is a key item and at least a type-code item.
	if (count < 0 || static_cast<uint64_t>(count) > buf->GetRemaining() / (2 * types::Buffer::kItemOverhead)) {
		throw std::runtime_error("invalid event data count: " + std::to_string(count));
	}
	data_t data;
	for (int64_t i = 0; i < count; i++) {
		std::string key = buf->ReadString();
		osk::Value* value = osk::Value::Unserialize(space, ctx, si, ep, buf, game);
		if (!value) {
			throw std::runtime_error("missing event data value: " + key);
		}
		// A repeated key keeps its first value.
		data.emplace(std::move(key), value);
	}
	const bool has_resolved = buf->ReadBool();
	osk::Value* resolved = has_resolved ? osk::Value::Unserialize(space, ctx, si, ep, buf, game) : nullptr;
	auto* event = new Event(game, origin, static_cast<size_t>(caller), space, ctx, si, ep, event_name, data, event_id);
	if (has_resolved) {
		event->SetResolved(resolved);
	}
	return event;
}

void Event::GetReachableObjects(gc::Reachable& reachable) {
	gc::Object::GetReachableObjects(reachable);
	for (const auto& it : m_args) {
		reachable.Visit(it.second);
	}
	std::lock_guard guard(m_resolved_mutex);
	reachable.Visit(m_resolved);
}

}  // namespace event
}  // namespace backend
}  // namespace game
