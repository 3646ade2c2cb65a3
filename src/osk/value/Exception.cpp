#include "osk/value/Exception.h"

#include "osk/Exception.h"
#include "osk/value/Array.h"
#include "osk/value/String.h"

namespace osk {
namespace value {

namespace {

const std::string EXCEPTION = "Exception";

Object::properties_t ErrorProperties(
	gc::Space* space, const ::osk::Exception& e, std::vector<std::string> stacktrace) {
	std::vector<Value*> lines;
	lines.reserve(stacktrace.size());
	for (auto& line : stacktrace) {
		lines.push_back(new String(space, std::move(line)));
	}
	return {
		{ "reason", new String(space, e.reason) },
		{ "stacktrace", new Array(space, std::move(lines)) },
		{ "type", new String(space, e.error_class) },
	};
}

}  // namespace

Exception::Exception(
	gc::Space* space, context::Context* ctx, const si_t& si, ExecutionPointer& ep, const ::osk::Exception& e,
	std::vector<std::string> stacktrace)
	: Object(space, ctx, si, ep, ErrorProperties(space, e, std::move(stacktrace)), EXCEPTION) {}

}  // namespace value
}  // namespace osk
