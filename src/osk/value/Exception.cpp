#include "osk/value/Exception.h"

#include "osk/Exception.h"
#include "osk/value/Array.h"
#include "osk/value/Keys.h"
#include "osk/value/String.h"

namespace osk {
namespace value {

namespace {

const std::string EXCEPTION = "Exception";

// Every error object has these keys: one list serves them all, and the
// holder here keeps any of them from changing it in place.
const Keys* ErrorKeys() {
	static const Keys* const keys = Keys::Make({ "reason", "stacktrace", "type" });
	return keys;
}

Value* Trace(gc::Space* space, std::vector<std::string> stacktrace) {
	std::vector<Value*> lines;
	lines.reserve(stacktrace.size());
	for (auto& line : stacktrace) {
		lines.push_back(new String(space, std::move(line)));
	}
	return new Array(space, std::move(lines));
}

}  // namespace

Exception::Exception(
	gc::Space* space, context::Context* ctx, const si_t& si, ExecutionPointer&, const ::osk::Exception& e,
	std::vector<std::string> stacktrace)
	: Object(
		  space, ctx, si, ErrorKeys(),
		  { new String(space, e.reason), Trace(space, std::move(stacktrace)), new String(space, e.error_class) },
		  EXCEPTION) {}

}  // namespace value
}  // namespace osk
