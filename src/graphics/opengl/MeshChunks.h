#pragma once

#include <cstdint>
#include <vector>

namespace types {
class Matrix44;
namespace mesh {
class Mesh;
}
}  // namespace types

namespace graphics {
namespace opengl {

// Boxes around runs of a mesh's triangles in drawing order, so that a draw
// can leave out the runs that lie wholly outside the view. A triangle with
// all its corners beyond one side of the view makes no pixel, so the
// picture stays the same; drawing the rest in their own order keeps the
// blending order too. A map's terrain covers far more than the window shows,
// and on a software renderer its vertices cost more than its pixels.
class MeshChunks {
public:
	// Triangles in one run.
	static constexpr uint32_t TRIANGLES = 64;

	// A stretch of the index buffer: first index and number of indices.
	struct range_t {
		uint32_t first;
		uint32_t count;
		bool operator==(const range_t& other) const = default;
	};

	// Boxes the triangles of the mesh as it is now; no mesh or too few
	// triangles for more than one run leave nothing to cull.
	void Build(const types::mesh::Mesh* mesh);
	void Clear();
	bool IsEmpty() const { return m_chunks.empty(); }
	uint32_t GetIndexCount() const { return m_index_count; }

	// The ranges to draw for a vertex transform of world × instance (by rows,
	// points as column vectors), adjacent ones joined, in order. A run is left
	// out only when a margin far beyond the rounding of the transform keeps it
	// outside; anything not a number keeps it in.
	void FindVisible(const types::Matrix44& world, const types::Matrix44& instance, std::vector<range_t>& out) const;

private:
	struct chunk_t {
		// Centre, half size, and the largest magnitude of each coordinate.
		double center[3];
		double half[3];
		double reach[3];
	};
	std::vector<chunk_t> m_chunks;
	uint32_t m_index_count = 0;
};

}  // namespace opengl
}  // namespace graphics
