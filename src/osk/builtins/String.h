#pragma once

#include <cstdint>

#include "osk/Bindings.h"

namespace osk {
namespace builtins {

// The text builtins: #uppercase, #lowercase, #trim, #split and #pad. Texts are
// bytes; only ASCII letters and ASCII white space are told apart.
class String : public Bindings {
public:
	// The widest text #pad makes; a wider one is refused before anything is
	// allocated.
	static constexpr int64_t MAX_PAD_WIDTH = 16777216;

	void AddToContext(gc::Space* space, context::Context* ctx, ExecutionPointer& ep) override;
};

}  // namespace builtins
}  // namespace osk
