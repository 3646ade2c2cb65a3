#pragma once

#include "engine/Engine.h"
#include "support/NullGraphics.h"

namespace test {

// An engine whose only module is a windowless graphics module, so that
// cameras find an aspect ratio. The viewport is reported once, as the
// graphics module does at start-up.
class GraphicsEngine {
public:
	GraphicsEngine(uint16_t width = 1024, uint16_t height = 768)
		: graphics(width, height)
		, engine(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &graphics,
			  nullptr, nullptr, nullptr) {
		graphics.OnWindowResize();
	}

	NullGraphics graphics;
	Engine engine;
};

}  // namespace test
