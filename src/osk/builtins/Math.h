#pragma once

#include <memory>

#include "osk/Bindings.h"

namespace util {
namespace random {
class Random;
}
}  // namespace util

namespace osk {
namespace builtins {

// "#min", "#max", "#floor", "#round", "#ceil", "#sqrt", "#pow", "#abs",
// "#random_int" and "#random_float". The random natives share the group's
// generator, seeded from the system's random source, so every context of one
// engine draws from one sequence; the natives must not outlive the group.
class Math final : public Bindings {
public:
	Math();
	~Math();
	Math(const Math&) = delete;
	Math& operator=(const Math&) = delete;

	void AddToContext(gc::Space* space, context::Context* ctx, ExecutionPointer& ep) override;

	util::random::Random* GetRandom() const { return m_random.get(); }

private:
	std::unique_ptr<util::random::Random> m_random;
};

}  // namespace builtins
}  // namespace osk
