/*
 * Runs a function on a pthread created with a chosen stack size. The function travels to the new
 * thread as a heap object, and a joinable flag in the handle decides whether Join and Detach are
 * allowed: either one succeeds once, and later calls throw.
 */
#include "platform/Thread.h"

#include <pthread.h>

#include <algorithm>
#include <climits>
#include <system_error>
#include <utility>

namespace platform {

struct Thread::Handle {
	pthread_t thread{};
	bool joinable = false;
};

namespace {

void* Start(void* argument) {
	// Takes ownership of the function object, which is destroyed when the thread's work ends.
	const std::unique_ptr<std::function<void()>> run(static_cast<std::function<void()>*>(argument));
	(*run)();
	return nullptr;
}

}  // namespace

Thread::Thread(size_t stack_size, std::function<void()> run)
	: m_handle(std::make_unique<Handle>()) {
	pthread_attr_t attributes;
	int error = pthread_attr_init(&attributes);
	if (error != 0) {
		throw std::system_error(error, std::generic_category(), "pthread_attr_init");
	}
	// Sizes below the system's minimum would be refused, so they are raised to it.
	error = pthread_attr_setstacksize(&attributes, std::max<size_t>(stack_size, PTHREAD_STACK_MIN));
	auto* argument = new std::function<void()>(std::move(run));
	if (error == 0) {
		error = pthread_create(&m_handle->thread, &attributes, Start, argument);
	}
	pthread_attr_destroy(&attributes);
	if (error != 0) {
		// No thread started, so the function object still belongs to this constructor.
		delete argument;
		throw std::system_error(error, std::generic_category(), "pthread_create");
	}
	m_handle->joinable = true;
}

// Defined here because unique_ptr needs the complete Handle to delete it. It neither joins nor
// detaches.
Thread::~Thread() = default;

void Thread::Join() {
	if (!m_handle->joinable) {
		throw std::system_error(std::make_error_code(std::errc::invalid_argument), "thread is not joinable");
	}
	const int error = pthread_join(m_handle->thread, nullptr);
	if (error != 0) {
		throw std::system_error(error, std::generic_category(), "pthread_join");
	}
	m_handle->joinable = false;
}

void Thread::Detach() {
	if (!m_handle->joinable) {
		throw std::system_error(std::make_error_code(std::errc::invalid_argument), "thread is not joinable");
	}
	const int error = pthread_detach(m_handle->thread);
	if (error != 0) {
		throw std::system_error(error, std::generic_category(), "pthread_detach");
	}
	m_handle->joinable = false;
}

bool Thread::IsJoinable() const {
	return m_handle->joinable;
}

bool Thread::IsCurrent() const {
	// The flag is tested first because a thread's id may be reused once it has been joined or
	// detached.
	return m_handle->joinable && pthread_equal(m_handle->thread, pthread_self());
}

}  // namespace platform
