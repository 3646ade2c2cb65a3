/*
 * Stores each vertex as three position floats followed by one 32-bit value. The setters raise the
 * update counter so that the renderer uploads again, while AddVertex leaves it alone.
 */
#include "types/mesh/Data.h"

#include <cstring>

namespace types {
namespace mesh {

Data::Data(index_t vertex_count, index_t surface_count)
	: Mesh(MT_DATA, DT_DATA, kVertexSize, vertex_count, surface_count) {}

Mesh::index_t Data::AddVertex(const Vec3& coord, data_t data) {
	const index_t index = TakeNextVertex();
	const float words[3] = { coord.x, coord.y, coord.z };
	std::memcpy(VertexWords(index, 0), words, sizeof(words));
	std::memcpy(VertexWords(index, 3), &data, sizeof(data));
	return index;
}

void Data::SetVertex(index_t index, const Vec3& coord, data_t data) {
	CheckVertex(index);
	const float words[3] = { coord.x, coord.y, coord.z };
	std::memcpy(VertexWords(index, 0), words, sizeof(words));
	std::memcpy(VertexWords(index, 3), &data, sizeof(data));
	Update();
}

void Data::SetVertexData(index_t index, data_t data) {
	CheckVertex(index);
	// Word 3 follows x, y and z. The bits are copied as they are, since a conversion to float
	// would round integers above 2^24.
	std::memcpy(VertexWords(index, 3), &data, sizeof(data));
	Update();
}

Data::data_t Data::GetVertexDataValue(index_t index) const {
	CheckVertex(index);
	data_t data;
	std::memcpy(&data, VertexWords(index, 3), sizeof(data));
	return data;
}

}  // namespace mesh
}  // namespace types
