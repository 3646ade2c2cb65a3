/*
 * Divides the way from a start to a target into equal steps and adds one step for each timer tick
 * that HasTicked sees. Scroll prepares position, step and count before it starts the timer, and
 * the last step stops it.
 */
#include "util/Scroller.h"

namespace util {

namespace {

float Add(float a, float b) {
	return a + b;
}

float StepOf(float from, float to, uint8_t steps) {
	return (to - from) / static_cast<float>(steps);
}

types::Vec3 Add(const types::Vec3& a, const types::Vec3& b) {
	return { a.x + b.x, a.y + b.y, a.z + b.z };
}

types::Vec3 StepOf(const types::Vec3& from, const types::Vec3& to, uint8_t steps) {
	return { StepOf(from.x, to.x, steps), StepOf(from.y, to.y, steps), StepOf(from.z, to.z, steps) };
}

}  // namespace

template <typename T>
void Scroller<T>::Scroll(const T& from, const T& to, uint64_t duration_ms) {
	if (m_timer.IsRunning()) {
		m_timer.Stop();
	}
	m_duration = duration_ms;
	m_target = to;
	m_step_count = duration_ms / kStepMs;
	m_steps_left = static_cast<uint8_t>(m_step_count);
	if (m_steps_left == 0) {
		// Nothing to divide the way into: arrive at once.
		m_current = to;
		m_step = T{};
		return;
	}
	m_current = from;
	// Dividing by the count that HasTicked runs down makes the steps add up to the whole way: 0 to
	// 100 in 250 ms is 25 steps of 4.
	m_step = StepOf(from, to, m_steps_left);
	m_timer.SetInterval(kStepMs);
}

template <typename T>
bool Scroller<T>::HasTicked() {
	if (!m_timer.HasTicked()) {
		return false;
	}
	m_current = Add(m_current, m_step);
	// The timer runs only while steps are left, so the count cannot wrap below 0.
	m_steps_left--;
	if (m_steps_left == 0) {
		m_timer.Stop();
	}
	return true;
}

template class Scroller<float>;
template class Scroller<types::Vec3>;

}  // namespace util
