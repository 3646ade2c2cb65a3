#pragma once

#include <cstdint>

#include "rr/RR.h"

namespace rr {

// Asks for the data value that the mesh's data pass leaves at one pixel.
class GetData : public RR {
	TORVIN_CLASS(RR, "GetData")

public:
	// The row counts from the bottom of the frame, as OpenGL's window
	// coordinates do.
	GetData(uint64_t x, uint64_t y)
		: RR(RR_GETDATA)
		, m_x(x)
		, m_y(y) {}

	uint64_t GetX() const { return m_x; }
	uint64_t GetY() const { return m_y; }

	// Valid once the request is processed.
	uint32_t GetValue() const { return m_data; }
	// Called by the renderer, which then marks the request processed.
	void SetValue(uint32_t data) { m_data = data; }

private:
	const uint64_t m_x;
	const uint64_t m_y;
	uint32_t m_data = 0;
};

}  // namespace rr
