// The alignment words of an element come from scripts: any text must give a
// combination of the four edge bits or a script error, never a crash, and a
// text that reads must read the same once more.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "osk/Exception.h"
#include "osk/ExecutionPointer.h"
#include "ui/dom/Drawable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	const std::string text(reinterpret_cast<const char*>(data), size);
	osk::ExecutionPointer ep;
	try {
		const auto bits = ui::dom::Drawable::ParseAlign(text, nullptr, {}, ep);
		if (bits & ~ui::geometry::Geometry::ALIGN_CENTER) {
			std::abort();
		}
		if (ui::dom::Drawable::ParseAlign(text, nullptr, {}, ep) != bits) {
			std::abort();
		}
	}
	catch (const osk::Exception&) {
	}
	return 0;
}
