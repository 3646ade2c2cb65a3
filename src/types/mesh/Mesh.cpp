/*
 * Owns the vertex and index blocks of a triangle mesh and checks indices before the blocks are
 * touched. Adding hands out the next unused slot, while the setters overwrite a slot within the
 * capacity and raise the update counter that tells the renderer to upload. Once ReleaseData has
 * dropped the blocks, CheckHeld turns further use of the data into an exception. Serialize and
 * Unserialize must keep the same order of items.
 */
#include "types/mesh/Mesh.h"

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include "types/Vec2.h"
#include "types/Vec3.h"

namespace types {
namespace mesh {

namespace {

// Only builds the exception; the caller throws it. The value read is signed because a buffer can
// hold a negative count, which then shows as such in the message.
std::runtime_error Mismatch(const char* what, int64_t read, uint64_t own) {
	return std::runtime_error(
		std::string(what) + " ( " + std::to_string(read) + " != " + std::to_string(own) + " )");
}

// Surface counts whose index count does not fit the 32-bit count are refused.
Mesh::index_t IndexCountOf(Mesh::index_t surface_count) {
	// UINT32_MAX / 3 is 1431655765, whose triple just fits. One surface more would wrap round to
	// an index count of 2.
	if (surface_count > UINT32_MAX / 3) {
		throw std::runtime_error("mesh surface count too large ( " + std::to_string(surface_count) + " )");
	}
	return surface_count * 3;
}

// The trailing () zeroes the bytes. Size 0 gives a null pointer, which delete[] accepts.
unsigned char* NewBlock(size_t size) {
	return size ? new unsigned char[size]() : nullptr;
}

unsigned char* CopyBlock(const unsigned char* from, size_t size) {
	if (!size) {
		return nullptr;
	}
	auto* block = new unsigned char[size];
	std::memcpy(block, from, size);
	return block;
}

}  // namespace

// The vertex block takes count * words * 4 bytes, so 4 vertices of 12 words need 192. The count is
// widened to size_t first, so that the product is not cut to 32 bits. A surface count that is too
// large throws before either block exists.
Mesh::Mesh(mesh_type_t mesh_type, data_type_t data_type, uint8_t vertex_size, index_t vertex_count,
	index_t surface_count)
	: m_vertex_size(vertex_size)
	, m_mesh_type(mesh_type)
	, m_data_type(data_type)
	, m_vertex_count(vertex_count)
	, m_vertex_data_size(static_cast<size_t>(vertex_count) * vertex_size * 4)
	, m_index_count(IndexCountOf(surface_count))
	, m_surface_count(surface_count) {
	m_vertex_data = NewBlock(m_vertex_data_size);
	// The destructor does not run for an object whose constructor throws, so the first block must
	// be freed here if the second cannot be had.
	try {
		m_index_data = NewBlock(GetIndexDataSize());
	} catch (...) {
		delete[] m_vertex_data;
		throw;
	}
}

// The marks for giving the data away are not taken over: a copy keeps its blocks after an upload
// until GiveDataWithUpload is called on it too.
Mesh::Mesh(const Mesh& other)
	: Serializable(other)
	, m_vertex_size(other.m_vertex_size)
	, m_mesh_type(other.m_mesh_type)
	, m_data_type(other.m_data_type)
	, m_is_final(other.m_is_final)
	, m_vertex_count(other.m_vertex_count)
	, m_vertex_i(other.m_vertex_i)
	, m_vertex_data_size(other.m_vertex_data_size)
	, m_index_count(other.m_index_count)
	, m_surface_count(other.m_surface_count)
	, m_surface_i(other.m_surface_i)
	, m_update_counter(other.m_update_counter) {
	// A released mesh has null blocks but still its old sizes, so copying without this check would
	// read through a null pointer.
	other.CheckHeld();
	m_vertex_data = CopyBlock(other.m_vertex_data, m_vertex_data_size);
	try {
		m_index_data = CopyBlock(other.m_index_data, GetIndexDataSize());
	} catch (...) {
		delete[] m_vertex_data;
		throw;
	}
}

Mesh::~Mesh() {
	delete[] m_vertex_data;
	delete[] m_index_data;
}

// Does nothing unless GiveDataWithUpload was called before. The pointers are nulled so that the
// destructor, or a second call, deletes nothing twice.
void Mesh::ReleaseData() {
	if (!m_gives_data) {
		return;
	}
	delete[] m_vertex_data;
	m_vertex_data = nullptr;
	delete[] m_index_data;
	m_index_data = nullptr;
	m_released = true;
}

void Mesh::CheckHeld() const {
	if (m_released) {
		throw std::runtime_error("mesh of " + std::to_string(m_vertex_count) +
			" vertices holds none of them: they went to the renderer with its upload");
	}
}

void Mesh::Clear() {
	CheckHeld();
	// An empty block is a null pointer, which memset must not be given.
	if (m_vertex_data_size) {
		std::memset(m_vertex_data, 0, m_vertex_data_size);
	}
	if (m_index_count) {
		std::memset(m_index_data, 0, GetIndexDataSize());
	}
	m_is_final = true;
}

// Compares with the capacity, not with the next free slot, so a vertex can be read or overwritten
// before it was ever added. Rectangle builds its four vertices that way.
void Mesh::CheckVertex(index_t index) const {
	CheckHeld();
	if (index >= m_vertex_count) {
		throw std::runtime_error("mesh vertex index out of range ( " + std::to_string(index) +
			" >= " + std::to_string(m_vertex_count) + " )");
	}
}

void Mesh::CheckSurface(index_t index) const {
	CheckHeld();
	if (index >= m_surface_count) {
		throw std::runtime_error("mesh surface index out of range ( " + std::to_string(index) +
			" >= " + std::to_string(m_surface_count) + " )");
	}
}

// Returns the slot and then advances: with a capacity of 4 the calls give 0, 1, 2 and 3, and the
// fifth throws.
Mesh::index_t Mesh::TakeNextVertex() {
	CheckHeld();
	if (m_vertex_i >= m_vertex_count) {
		throw std::runtime_error("mesh vertex capacity exceeded ( " + std::to_string(m_vertex_count) + " )");
	}
	return m_vertex_i++;
}

// The slot keeps the bytes it has, zeros in a new mesh, until a setter fills it.
Mesh::index_t Mesh::AddEmptyVertex() {
	return TakeNextVertex();
}

void Mesh::WriteSurface(index_t index, const surface_t& surface) {
	// The renderer draws every index of the block, so none may point past the
	// vertices.
	CheckVertex(surface.v1);
	// All three indices are checked before the copy, so a refused triangle leaves the block as it
	// was.
	CheckVertex(surface.v2);
	CheckVertex(surface.v3);
	const index_t words[3] = { surface.v1, surface.v2, surface.v3 };
	// A triangle is 12 bytes, so surface 2 starts at byte 24.
	std::memcpy(m_index_data + static_cast<size_t>(index) * sizeof(words), words, sizeof(words));
}

Mesh::index_t Mesh::AddSurface(const surface_t& surface) {
	if (m_surface_i >= m_surface_count) {
		throw std::runtime_error("mesh surface capacity exceeded ( " + std::to_string(m_surface_count) + " )");
	}
	// The position advances only after the write succeeded; a triangle refused for a bad vertex
	// index uses up no slot.
	WriteSurface(m_surface_i, surface);
	return m_surface_i++;
}

// Only the first three words of the vertex change; what follows the position stays.
void Mesh::SetVertexCoord(index_t index, const Vec3& coord) {
	CheckVertex(index);
	const float words[3] = { coord.x, coord.y, coord.z };
	std::memcpy(VertexWords(index, 0), words, sizeof(words));
	Update();
}

void Mesh::SetVertexCoord(index_t index, const Vec2<float>& coord) {
	SetVertexCoord(index, Vec3(coord.x, coord.y, 0.0f));
}

void Mesh::SetSurface(index_t index, const surface_t& surface) {
	// WriteSurface does not check the surface index, so this must come first.
	CheckSurface(index);
	WriteSurface(index, surface);
	Update();
}

void Mesh::GetVertexCoord(index_t index, Vec3* coord) const {
	CheckVertex(index);
	float words[3];
	std::memcpy(words, VertexWords(index, 0), sizeof(words));
	*coord = Vec3(words[0], words[1], words[2]);
}

Mesh::surface_t Mesh::GetSurface(index_t index) const {
	CheckSurface(index);
	index_t words[3];
	std::memcpy(words, m_index_data + static_cast<size_t>(index) * sizeof(words), sizeof(words));
	return { words[0], words[1], words[2] };
}

void Mesh::Finalize() {
	m_is_final = true;
}

// Both blocks are written whole, slots not yet added included, because Unserialize expects exactly
// the size of the full capacity. The update counter is left out: it only has meaning for this
// object and its renderer copy.
Buffer Mesh::Serialize() const {
	CheckHeld();
	if (m_vertex_data_size > UINT32_MAX || GetIndexDataSize() > UINT32_MAX) {
		throw std::runtime_error("mesh too large to serialize");
	}
	Buffer buffer;
	buffer.WriteInt(m_mesh_type);
	buffer.WriteInt(m_data_type);
	buffer.WriteInt(m_vertex_count);
	buffer.WriteInt(m_vertex_i);
	buffer.WriteData(m_vertex_data, static_cast<uint32_t>(m_vertex_data_size));
	buffer.WriteInt(m_index_count);
	buffer.WriteInt(m_surface_count);
	buffer.WriteInt(m_surface_i);
	buffer.WriteData(m_index_data, static_cast<uint32_t>(GetIndexDataSize()));
	buffer.WriteBool(m_is_final);
	return buffer;
}

void Mesh::Unserialize(Buffer& buffer) {
	CheckHeld();
	// Map files and peers supply these bytes: nothing is taken before it has
	// been checked against this mesh's own kind and capacities.
	if (buffer.ReadInt() != m_mesh_type) {
		throw std::runtime_error("mesh type mismatch");
	}
	if (buffer.ReadInt() != m_data_type) {
		throw std::runtime_error("mesh data type mismatch");
	}

	const int64_t vertex_count = buffer.ReadInt();
	if (vertex_count != m_vertex_count) {
		throw Mismatch("mesh read vertex count mismatch", vertex_count, m_vertex_count);
	}
	const int64_t next_vertex = buffer.ReadInt();
	// The next vertex may equal the count: that is a full mesh, and a further add is then refused.
	if (next_vertex < 0 || next_vertex > m_vertex_count) {
		throw std::runtime_error("mesh read next vertex out of range ( " + std::to_string(next_vertex) +
			" > " + std::to_string(m_vertex_count) + " )");
	}
	m_vertex_i = static_cast<index_t>(next_vertex);
	uint32_t size = 0;
	// The unique_ptr frees the new block if a check throws. The old block is deleted only once the
	// size matches, so the pointer and m_vertex_data_size stay in step.
	std::unique_ptr<unsigned char[]> vertex_data = buffer.ReadData(&size);
	if (size != m_vertex_data_size) {
		throw Mismatch("mesh read vertex data size mismatch", size, m_vertex_data_size);
	}
	delete[] m_vertex_data;
	m_vertex_data = vertex_data.release();

	const int64_t index_count = buffer.ReadInt();
	if (index_count != m_index_count) {
		throw Mismatch("mesh read index count mismatch", index_count, m_index_count);
	}
	const int64_t surface_count = buffer.ReadInt();
	if (surface_count != m_surface_count) {
		throw Mismatch("mesh read surface count mismatch", surface_count, m_surface_count);
	}
	const int64_t next_surface = buffer.ReadInt();
	if (next_surface < 0 || next_surface > m_surface_count) {
		throw std::runtime_error("mesh read next surface out of range ( " + std::to_string(next_surface) +
			" > " + std::to_string(m_surface_count) + " )");
	}
	m_surface_i = static_cast<index_t>(next_surface);
	std::unique_ptr<unsigned char[]> index_data = buffer.ReadData(&size);
	if (size != GetIndexDataSize()) {
		throw Mismatch("mesh read index data size mismatch", size, GetIndexDataSize());
	}
	// Checked before the block is taken over, and for the unused triangles too. With 4 vertices an
	// index of 3 passes and 4 is refused.
	for (index_t i = 0; i < m_index_count; i++) {
		index_t value;
		std::memcpy(&value, index_data.get() + static_cast<size_t>(i) * sizeof(value), sizeof(value));
		if (value >= m_vertex_count) {
			throw std::runtime_error("mesh read index out of range ( " + std::to_string(value) + " >= " +
				std::to_string(m_vertex_count) + " )");
		}
	}
	delete[] m_index_data;
	m_index_data = index_data.release();

	m_is_final = buffer.ReadBool();
	// The block was replaced, so the renderer's copy is out of date and must be uploaded again.
	Update();
}

}  // namespace mesh
}  // namespace types
