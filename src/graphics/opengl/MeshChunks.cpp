#include "graphics/opengl/MeshChunks.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "types/Matrix44.h"
#include "types/Vec3.h"
#include "types/mesh/Mesh.h"

namespace graphics {
namespace opengl {

namespace {

// The renderer computes a vertex in single precision through two matrix
// products, off by at most about 8 * 2^-24 (5e-7) of the magnitudes that go
// into them; the margin is two hundred times that.
constexpr double kMargin = 1e-4;

}  // namespace

void MeshChunks::Clear() {
	m_chunks.clear();
	m_index_count = 0;
}

void MeshChunks::Build(const types::mesh::Mesh* mesh) {
	Clear();
	if (!mesh) {
		return;
	}
	const uint32_t index_count = mesh->GetIndexCount();
	const uint32_t per_chunk = TRIANGLES * 3;
	if (index_count <= per_chunk) {
		return;
	}
	const unsigned char* index_data = mesh->GetIndexData();
	const uint32_t vertex_count = mesh->GetVertexCount();
	constexpr double inf = std::numeric_limits<double>::infinity();
	m_chunks.reserve((index_count + per_chunk - 1) / per_chunk);
	for (uint32_t first = 0; first < index_count; first += per_chunk) {
		const uint32_t last = std::min(index_count, first + per_chunk);
		double lo[3] = { inf, inf, inf };
		double hi[3] = { -inf, -inf, -inf };
		bool bounded = true;
		for (uint32_t i = first; i < last; i++) {
			types::mesh::Mesh::index_t index = 0;
			std::memcpy(&index, index_data + static_cast<size_t>(i) * sizeof(index), sizeof(index));
			if (index >= vertex_count) {
				bounded = false;
				break;
			}
			types::Vec3 coord;
			mesh->GetVertexCoord(index, &coord);
			const double v[3] = { coord.x, coord.y, coord.z };
			for (int a = 0; a < 3; a++) {
				// A NaN coordinate makes the box NaN, which is never culled.
				if (std::isnan(v[a])) {
					lo[a] = hi[a] = v[a];
				}
				else if (!std::isnan(lo[a])) {
					lo[a] = std::min(lo[a], v[a]);
					hi[a] = std::max(hi[a], v[a]);
				}
			}
		}
		chunk_t chunk;
		for (int a = 0; a < 3; a++) {
			if (bounded) {
				chunk.center[a] = (lo[a] + hi[a]) * 0.5;
				chunk.half[a] = (hi[a] - lo[a]) * 0.5;
			}
			else {
				chunk.center[a] = 0.0;
				chunk.half[a] = inf;
			}
			chunk.reach[a] = std::fabs(chunk.center[a]) + chunk.half[a];
		}
		m_chunks.push_back(chunk);
	}
	m_index_count = index_count;
}

void MeshChunks::FindVisible(
	const types::Matrix44& world, const types::Matrix44& instance, std::vector<range_t>& out) const {
	out.clear();
	// The transform and a bound of the magnitudes that go into each of its
	// results.
	double p[16];
	double m[16];
	for (int r = 0; r < 4; r++) {
		for (int c = 0; c < 4; c++) {
			double sum = 0.0;
			double magnitude = 0.0;
			for (int k = 0; k < 4; k++) {
				const double a = world[r * 4 + k];
				const double b = instance[k * 4 + c];
				sum += a * b;
				magnitude += std::fabs(a) * std::fabs(b);
			}
			p[r * 4 + c] = sum;
			m[r * 4 + c] = magnitude;
		}
	}
	// Inside the view -w <= x, y, z <= w: each of the six sides is a plane
	// w ± coordinate >= 0.
	double planes[6][4];
	double margins[6][4];
	for (int a = 0; a < 3; a++) {
		for (int c = 0; c < 4; c++) {
			planes[a * 2][c] = p[12 + c] + p[a * 4 + c];
			planes[a * 2 + 1][c] = p[12 + c] - p[a * 4 + c];
			margins[a * 2][c] = margins[a * 2 + 1][c] = (m[12 + c] + m[a * 4 + c]) * kMargin;
		}
	}
	const uint32_t per_chunk = TRIANGLES * 3;
	for (size_t i = 0; i < m_chunks.size(); i++) {
		const auto& chunk = m_chunks[i];
		bool visible = true;
		for (int s = 0; s < 6 && visible; s++) {
			const double* q = planes[s];
			const double* e = margins[s];
			const double highest = q[0] * chunk.center[0] + q[1] * chunk.center[1] + q[2] * chunk.center[2] + q[3] +
				std::fabs(q[0]) * chunk.half[0] + std::fabs(q[1]) * chunk.half[1] + std::fabs(q[2]) * chunk.half[2];
			const double margin = e[0] * chunk.reach[0] + e[1] * chunk.reach[1] + e[2] * chunk.reach[2] + e[3];
			// False for NaN: such a run stays.
			if (highest < -margin) {
				visible = false;
			}
		}
		if (!visible) {
			continue;
		}
		const uint32_t first = static_cast<uint32_t>(i) * per_chunk;
		const uint32_t count = std::min(m_index_count - first, per_chunk);
		if (!out.empty() && out.back().first + out.back().count == first) {
			out.back().count += count;
		}
		else {
			out.push_back({ first, count });
		}
	}
}

}  // namespace opengl
}  // namespace graphics
