#include "osk/builtins/Include.h"

#include "osk/Exception.h"
#include "osk/OSK.h"
#include "osk/callable/Native.h"
#include "osk/context/Context.h"
#include "osk/value/String.h"

namespace osk::builtins {

void Include::AddToContext(gc::Space* space, context::Context* ctx, ExecutionPointer& ep) {
	ctx->CreateBuiltin(
		"include",
		new callable::Native(
			space, ctx,
			[](gc::Space* space, context::Context* ctx, const si_t& si, ExecutionPointer& ep,
			   const std::vector<Value*>& arguments) -> Value* {
				ExpectArgs(arguments, 1, ctx, si, ep);
				const Value* value = arguments[0] ? arguments[0]->Deref() : nullptr;
				if (!value || value->type != Value::T_STRING) {
					if (!value) {
						throw Exception(
							EC_INVALID_CALL, "Argument 0 is expected to be String, found: Undefined", ctx, si, ep);
					}
					arguments::FailType(0, Value::T_STRING, value, ctx, si, ep);
				}
				const std::string& name = static_cast<const value::String*>(value)->Text();
				// Relative to the including script. A script in the top
				// directory has no directory part: its includes stay relative
				// instead of turning into paths from the file-system root,
				// unless the script itself lies there.
				const auto& info = ctx->GetScriptInfo();
				std::string path;
				if (!info.directory.empty()) {
					path = info.directory + "/" + name;
				}
				else if (!info.path.empty() && info.path[0] == '/') {
					path = "/" + name;
				}
				else {
					path = name;
				}
				OSK* engine = ctx->GetOSK();
				if (!engine) {
					// A context made outside every engine has no files to include.
					throw Exception(EC_LOADER, "Could not find script for include '" + path + "'", ctx, si, ep);
				}
				return engine->GetInclude(space, ctx, si, ep, path);
			}),
		ep);
}

}  // namespace osk::builtins
