#pragma once

#include <cstdint>

#include "types/Vec3.h"
#include "util/Timer.h"
#include "util/Util.h"

namespace util {

// Moves a value from a start to a target in equal steps, one every 10 ms,
// paced by its own timer. The owner calls HasTicked in a loop until it answers
// false and then reads the position. Instances exist for float and
// types::Vec3 (per component).
template <typename T>
class Scroller : public Util {
	TORVIN_CLASS(Util, "Scroller")

public:
	// Starts over from `from`, discarding a scroll in progress. The step count
	// is duration / 10 kept to 8 bits; a count of 0 puts the value at `to` at
	// once, without running the timer.
	void Scroll(const T& from, const T& to, uint64_t duration_ms);
	bool HasTicked();

	// After the last step this is the sum of the steps, not snapped to the target.
	const T& GetPosition() const { return m_current; }
	bool IsRunning() const { return m_timer.IsRunning(); }
	void Stop() { m_timer.Stop(); }

private:
	static constexpr uint64_t kStepMs = 10;

	Timer m_timer;
	uint64_t m_duration = 0;
	uint64_t m_step_count = 0;
	T m_current{};
	T m_step{};
	T m_target{};
	uint8_t m_steps_left = 0;
};

extern template class Scroller<float>;
extern template class Scroller<types::Vec3>;

}  // namespace util
