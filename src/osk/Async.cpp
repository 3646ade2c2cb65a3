#include "osk/Async.h"

#include <mutex>
#include <optional>
#include <vector>

#include "gc/Reachable.h"
#include "gc/Space.h"
#include "osk/Bindings.h"
#include "osk/Exception.h"
#include "osk/callable/Native.h"
#include "osk/context/Context.h"
#include "osk/value/Bool.h"
#include "osk/value/Int.h"
#include "osk/value/Object.h"
#include "osk/value/Undefined.h"
#include "platform/Time.h"
#include "util/Time.h"

namespace osk {

namespace {

const std::string ASYNC = "async";
const std::string STOP = "stop";

// One counter for every engine: ids never repeat within a run, and are never
// 0 nor all ones (after 2^64 - 2 comes 1).
std::atomic<uint64_t> g_next_timer_id{ 0 };

Async::timer_id_t NextTimerId() {
	uint64_t current = g_next_timer_id.load(std::memory_order_relaxed);
	uint64_t next;
	do {
		next = current >= UINT64_MAX - 1 ? 1 : current + 1;
	} while (!g_next_timer_id.compare_exchange_weak(current, next, std::memory_order_relaxed));
	return next;
}

}  // namespace

// Marks the timers made or rescheduled while it lasts, so the step that
// runs does not run them again.
class Async::Step {
public:
	explicit Step(Async* async)
		: m_async(async), m_previous(async->m_step) {
		m_async->m_step = ++m_async->m_steps;
	}
	~Step() { m_async->m_step = m_previous; }

private:
	Async* const m_async;
	const uint64_t m_previous;
};

Async::Async(gc::Space* space)
	: gc::Object(space) {}

Async::~Async() = default;

uint64_t Async::Now() const {
	if (m_clock) {
		return m_clock->Now();
	}
	return static_cast<uint64_t>(util::Time::GetTimeMs());
}

void Async::Sleep(uint64_t ms) {
	if (m_clock) {
		m_clock->Sleep(ms);
		return;
	}
	platform::SleepNs(ms * 1000000ull);
}

std::optional<uint64_t> Async::GetNextDue() const {
	if (m_timers.empty()) {
		return std::nullopt;
	}
	return m_timers.begin()->first;
}

void Async::ValidateMs(int64_t ms, context::Context* ctx, const si_t& si, ExecutionPointer& ep) {
	if (ms < 0) {
		throw Exception(EC_OPERATION_FAILED, "Timeout can't be negative: " + std::to_string(ms), ctx, si, ep);
	}
	if (ms > MAX_MS) {
		throw Exception(
			EC_OPERATION_FAILED,
			"Timeout can't be larger than " + std::to_string(MAX_MS) + "ms: " + std::to_string(ms), ctx, si, ep);
	}
}

Value* Async::CreateTimer(
	uint64_t ms, value::Callable* handler, context::Context* ctx, const si_t& si, ExecutionPointer& ep,
	timer_id_t* id_out) {
	const timer_id_t id = NextTimerId();
	ValidateMs(static_cast<int64_t>(ms), ctx, si, ep);
	const uint64_t due = Now() + ms;
	m_timers[due].emplace(id, timer_t{ ms, handler, ctx, si, m_step });
	m_timer_due.emplace(id, due);

	gc::Space* const space = GetSpace();
	auto* stop = new callable::Native(
		space, ctx,
		[this, id](
			gc::Space* space, context::Context* ctx, const si_t& si, ExecutionPointer& ep,
			const std::vector<Value*>& arguments) -> Value* {
			ExpectArgs(arguments, 0, ctx, si, ep);
			// A timer that has ended already is no error.
			StopTimer(id);
			return new value::Undefined(space);
		});
	auto* object = new value::Object(space, ctx, si, ep, { { STOP, stop } }, ASYNC);
	if (id_out) {
		*id_out = id;
	}
	return object;
}

bool Async::StopTimer(timer_id_t id) {
	const auto due = m_timer_due.find(id);
	if (due == m_timer_due.end()) {
		return false;
	}
	// A timer whose handler runs is out of its batch, which may be gone.
	const auto batch = m_timers.find(due->second);
	if (batch != m_timers.end()) {
		batch->second.erase(id);
		if (batch->second.empty()) {
			m_timers.erase(batch);
		}
	}
	m_timer_due.erase(due);
	return true;
}

void Async::StopTimers() {
	GetSpace()->RunExclusive([this]() {
		m_timers.clear();
		m_timer_due.clear();
	});
}

void Async::Iterate(ExecutionPointer& ep) {
	if (m_stopping.load()) {
		return;
	}
	Step step(this);
	// Every batch before the cursor has run: what this step schedules is due
	// no earlier than the batch that scheduled it.
	std::optional<uint64_t> cursor;
	while (true) {
		const auto batch = cursor ? m_timers.upper_bound(*cursor) : m_timers.begin();
		if (batch == m_timers.end() || Now() < batch->first) {
			return;
		}
		cursor = batch->first;
		ProcessTimers(batch, ep);
	}
}

void Async::ProcessTimers(const timers_t::iterator& batch, ExecutionPointer& ep) {
	std::lock_guard guard(m_mutex);
	// One accumulation from taking a timer out to putting it back: the
	// collector marks what the tables hold, so it must never see a handler
	// that is in neither.
	GetSpace()->RunExclusive([&]() { RunBatch(batch, ep); });
}

void Async::RunBatch(const timers_t::iterator& batch, ExecutionPointer& ep) {
	if (batch->second.empty()) {
		return;
	}
	const uint64_t due = batch->first;
	// The timers it holds now: ids only grow, so later ones were made by its
	// own handlers and wait for their turn.
	const timer_id_t limit = batch->second.rbegin()->first;
	std::optional<timer_id_t> last;
	while (true) {
		const auto current = m_timers.find(due);
		if (current == m_timers.end()) {
			return;
		}
		auto& timers = current->second;
		auto it = last ? timers.upper_bound(*last) : timers.begin();
		while (it != timers.end() && it->first <= limit && IsOfThisStep(it->second)) {
			++it;
		}
		if (it == timers.end() || it->first > limit) {
			return;
		}
		last = it->first;
		auto node = timers.extract(it);
		if (timers.empty()) {
			m_timers.erase(current);
		}
		RunTimer(std::move(node), ep);
	}
}

void Async::RunTimer(batch_t::node_type node, ExecutionPointer& ep) {
	const timer_id_t id = node.key();
	timer_t& timer = node.mapped();
	std::optional<uint64_t> again;

	struct Running {
		Async* async;
		const timer_t* previous;
		~Running() { async->m_running = previous; }
	} running{ this, m_running };
	m_running = &timer;

	try {
		Value* result = timer.callable->Run(GetSpace(), timer.context, timer.si, ep, {});
		const Value::type_t type = result ? result->type : Value::T_UNDEFINED;
		switch (type) {
			case Value::T_UNDEFINED:
			case Value::T_NULL:
				break;
			case Value::T_BOOL:
				if (static_cast<value::Bool*>(result)->value) {
					again = timer.ms;
				}
				break;
			case Value::T_INT: {
				const int64_t ms = static_cast<value::Int*>(result)->value;
				ValidateMs(ms, timer.context, timer.si, ep);
				timer.ms = static_cast<uint64_t>(ms);
				again = timer.ms;
				break;
			}
			default:
				throw Exception(
					EC_UNNAMED_2,
					"Unexpected async return type. Expected: Nothing, Undefined, Null, Bool or Int,, got: " +
						result->GetTypeString(),
					timer.context, timer.si, ep);
		}
	}
	catch (const Exception& e) {
		// Reported, and the end of this timer only.
		Log(e.ToString());
		again.reset();
	}
	catch (...) {
		m_timer_due.erase(id);
		throw;
	}

	const auto due = m_timer_due.find(id);
	if (due == m_timer_due.end()) {
		// Its handler stopped it.
		return;
	}
	if (!again) {
		m_timer_due.erase(due);
		return;
	}
	due->second = Now() + *again;
	timer.step = m_step;
	m_timers[due->second].insert(std::move(node));
}

void Async::Finish(ExecutionPointer& ep) {
	m_stopping.store(true);
	{
		// Waits for a batch that runs on another thread.
		std::lock_guard guard(m_mutex);
	}
	Step step(this);
	std::optional<uint64_t> cursor;
	while (true) {
		auto batch = cursor ? m_timers.upper_bound(*cursor) : m_timers.begin();
		if (batch == m_timers.end()) {
			break;
		}
		cursor = batch->first;
		bool pending = false;
		for (const auto& it : batch->second) {
			if (!IsOfThisStep(it.second)) {
				pending = true;
				break;
			}
		}
		if (!pending) {
			continue;
		}
		const uint64_t now = Now();
		if (batch->first > now) {
			Sleep(batch->first - now);
		}
		ProcessTimers(batch, ep);
	}
	// What the handlers asked for meanwhile would keep it running for ever.
	StopTimers();
}

void Async::GetReachableObjects(gc::Reachable& reachable) {
	gc::Object::GetReachableObjects(reachable);
	for (const auto& batch : m_timers) {
		for (const auto& it : batch.second) {
			reachable.Visit(it.second.callable);
			// The handler runs in it, after the call that made the timer.
			reachable.Visit(it.second.context);
		}
	}
	if (m_running) {
		reachable.Visit(m_running->callable);
		reachable.Visit(m_running->context);
	}
}

}  // namespace osk
