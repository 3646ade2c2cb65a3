#include "platform/Signals.h"

#include <csignal>

#include <atomic>

namespace platform {

namespace {

std::atomic<void (*)()> g_handler{ nullptr };

void OnSignal(int) {
	auto* handler = g_handler.load();
	if (handler) {
		handler();
	}
}

void Install(int signal, void (*action)(int), int flags) {
	struct sigaction sa = {};
	sa.sa_handler = action;
	sa.sa_flags = flags;
	sigemptyset(&sa.sa_mask);
	sigaction(signal, &sa, nullptr);
}

}  // namespace

void SetTerminationHandler(void (*handler)()) {
	g_handler.store(handler);
	for (const int signal : { SIGINT, SIGTERM }) {
		if (handler) {
			// Every request calls the handler: a request may arrive twice, once
			// to the process and once to its process group.
			Install(signal, OnSignal, SA_RESTART);
		}
		else {
			Install(signal, SIG_DFL, 0);
		}
	}
}

}  // namespace platform
