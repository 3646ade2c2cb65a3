#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/Module.h"

namespace input {

class Event;

// The abstract input module: the handlers that events are offered to, and
// what the interface asks of the platform (the clipboard).
class Input : public common::Module {
	TORVIN_CLASS(common::Module, "Input")

public:
	// Returns true when it consumed the event.
	typedef std::function<bool(const Event&)> handler_t;

	Input();
	~Input() override;

	// An owner keeps its first handler; a second one is dropped. An empty
	// handler throws std::invalid_argument.
	void AddHandler(const void* owner, const handler_t& handler);
	// An owner without a handler is ignored.
	void RemoveHandler(const void* owner);

	// Offers the event to the handlers, newest first, until one consumes it.
	// Handlers may add or remove handlers meanwhile: the ones added see the
	// next event, the ones removed are not called again.
	bool ProcessEvent(const Event& event);

	// Empty when the clipboard holds no text.
	virtual std::string GetClipboardText() = 0;

private:
	struct handler_entry_t {
		const void* owner;
		handler_t handler;
		bool is_removed;
	};
	// Oldest first. Dispatch holds a reference to the list it walks, and a
	// change made while a list is walked goes to a fresh copy, so the walked
	// list never changes under it and no event copies the list.
	typedef std::vector<std::shared_ptr<handler_entry_t>> handler_list_t;
	std::shared_ptr<handler_list_t> m_handlers;

	handler_list_t& GetWritableHandlers();
};

}  // namespace input
