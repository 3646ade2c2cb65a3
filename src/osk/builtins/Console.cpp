#include "osk/builtins/Console.h"

#include "osk/Types.h"
#include "osk/callable/Native.h"
#include "osk/context/Context.h"
#include "osk/value/Undefined.h"
#include "util/LogHelper.h"

namespace osk::builtins {

void Console::AddToContext(gc::Space* space, context::Context* ctx, ExecutionPointer& ep) {
	ctx->CreateBuiltin(
		"print",
		new callable::Native(
			space, ctx,
			[](gc::Space* space, context::Context*, const si_t& si, ExecutionPointer&,
			   const std::vector<Value*>& arguments) -> Value* {
				std::string text;
				for (size_t i = 0; i < arguments.size(); i++) {
					// An empty entry prints as an Undefined does.
					text += arguments[i] ? arguments[i]->ToString() : std::string("undefined");
					// Leading empty texts get no separator; later ones do.
					if (i + 1 < arguments.size() && !text.empty()) {
						text += ' ';
					}
				}
				util::LogHelper::Println("    " + si.ToString() + " " + text, false);
				return new value::Undefined(space);
			}),
		ep);
}

}  // namespace osk::builtins
