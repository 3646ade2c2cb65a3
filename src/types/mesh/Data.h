#pragma once

#include "types/Vec3.h"
#include "types/mesh/Mesh.h"

namespace types {
namespace mesh {

// A mesh drawn into an off-screen buffer so that the value under a window
// pixel can be read back (tile picking). Each vertex is 4 words: position x,
// y, z and one 32-bit value.
class Data : public Mesh {
	TORVIN_CLASS(Mesh, "Data")

public:
	typedef uint32_t data_t;
	static constexpr uint8_t kVertexSize = 4;

	Data(index_t vertex_count, index_t surface_count);
	Data(const Data& other) = default;

	// The update counter stays.
	index_t AddVertex(const Vec3& coord, data_t data);
	void SetVertex(index_t index, const Vec3& coord, data_t data);
	void SetVertexData(index_t index, data_t data);
	data_t GetVertexDataValue(index_t index) const;
};

}  // namespace mesh
}  // namespace types
