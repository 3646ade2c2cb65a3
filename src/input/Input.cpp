#include "input/Input.h"

#include <algorithm>
#include <stdexcept>

#include "input/Event.h"

namespace input {

Input::Input()
	: m_handlers(std::make_shared<handler_list_t>()) {}

Input::~Input() = default;

void Input::AddHandler(const void* owner, const handler_t& handler) {
	if (!handler) {
		throw std::invalid_argument("empty input handler");
	}
	const auto& handlers = *m_handlers;
	const bool has_owner = std::any_of(handlers.begin(), handlers.end(), [owner](const auto& entry) {
		return entry->owner == owner;
	});
	if (has_owner) {
		return;
	}
	GetWritableHandlers().push_back(std::make_shared<handler_entry_t>(handler_entry_t{ owner, handler, false }));
}

void Input::RemoveHandler(const void* owner) {
	const auto& handlers = *m_handlers;
	const auto it = std::find_if(handlers.begin(), handlers.end(), [owner](const auto& entry) {
		return entry->owner == owner;
	});
	if (it == handlers.end()) {
		return;
	}
	// A dispatch in progress may still hold the entry; the flag keeps it from
	// calling a handler whose owner may be gone.
	(*it)->is_removed = true;
	const auto index = it - handlers.begin();
	auto& writable = GetWritableHandlers();
	writable.erase(writable.begin() + index);
}

bool Input::ProcessEvent(const Event& event) {
	const auto handlers = m_handlers;
	for (auto it = handlers->rbegin(); it != handlers->rend(); ++it) {
		const auto& entry = **it;
		if (!entry.is_removed && entry.handler(event)) {
			return true;
		}
	}
	return false;
}

Input::handler_list_t& Input::GetWritableHandlers() {
	// Everything runs on the main thread, so a count of one means no dispatch
	// is walking this list.
	if (m_handlers.use_count() > 1) {
		m_handlers = std::make_shared<handler_list_t>(*m_handlers);
	}
	return *m_handlers;
}

}  // namespace input
