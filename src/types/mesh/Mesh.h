#pragma once

#include <cstddef>
#include <cstdint>

#include "types/Serializable.h"

namespace types {

template <typename T>
class Vec2;
class Vec3;

namespace mesh {

// A triangle mesh as the CPU keeps it: fixed-capacity blocks of vertices (a
// fixed number of 32-bit words each) and triangles, in the exact layout the
// renderer uploads, and an update counter the renderer compares with its own
// copy to know when to upload again. Adding vertices and triangles does not
// move the counter, so building a mesh costs no uploads.
//
// Every index is checked against the capacity: a bad index or an add beyond
// the capacity throws std::runtime_error and touches nothing.
class Mesh : public Serializable {
	TORVIN_CLASS(Serializable, "Mesh")

public:
	typedef uint32_t index_t;

	// One triangle: three vertex indices in drawing order.
	struct surface_t {
		index_t v1;
		index_t v2;
		index_t v3;
	};

	enum mesh_type_t : uint32_t {
		MT_NONE = 0,
		MT_RECTANGLE = 1,
		MT_RENDER = 2,
		MT_DATA = 3,
	};

	enum data_type_t : uint32_t {
		DT_NONE = 0,
		DT_RENDER = 1,
		DT_DATA = 2,
	};

	// Both blocks start zeroed, so a mesh written before it is filled never
	// carries stale memory into a file or to a peer.
	Mesh(mesh_type_t mesh_type, data_type_t data_type, uint8_t vertex_size, index_t vertex_count,
		index_t surface_count);
	// Copies every field, the update counter too, with its own blocks.
	Mesh(const Mesh& other);
	Mesh& operator=(const Mesh&) = delete;
	~Mesh() override;

	// Zeroes both blocks and marks the mesh final; the counters stay.
	void Clear();

	index_t AddEmptyVertex();
	index_t AddSurface(const surface_t& surface);

	void SetVertexCoord(index_t index, const Vec3& coord);
	// z = 0.
	void SetVertexCoord(index_t index, const Vec2<float>& coord);
	void SetSurface(index_t index, const surface_t& surface);

	void GetVertexCoord(index_t index, Vec3* coord) const;
	surface_t GetSurface(index_t index) const;

	index_t GetVertexCount() const { return m_vertex_count; }
	size_t GetVertexDataSize() const { return m_vertex_data_size; }
	// Both refuse a mesh whose data the renderer took.
	const unsigned char* GetVertexData() const {
		CheckHeld();
		return m_vertex_data;
	}
	index_t GetIndexCount() const { return m_index_count; }
	index_t GetSurfaceCount() const { return m_surface_count; }
	size_t GetIndexDataSize() const { return static_cast<size_t>(m_index_count) * sizeof(index_t); }
	const unsigned char* GetIndexData() const {
		CheckHeld();
		return m_index_data;
	}
	index_t GetNextVertex() const { return m_vertex_i; }
	index_t GetNextSurface() const { return m_surface_i; }
	uint8_t GetVertexSize() const { return m_vertex_size; }
	uint64_t GetUpdatedCount() const { return m_update_counter; }
	mesh_type_t GetType() const { return m_mesh_type; }
	data_type_t GetDataType() const { return m_data_type; }
	bool IsFinal() const { return m_is_final; }

	// From now on the renderer takes the vertices and triangles with the
	// upload, for a mesh that is drawn but never changed or read again: it
	// keeps its counts, and every later use of its data is refused with
	// std::runtime_error, a second upload included.
	void GiveDataWithUpload() { m_gives_data = true; }
	bool IsUploadedOnce() const { return m_gives_data; }
	// For such a mesh: drops the data once the renderer has it.
	void ReleaseData();
	// Whether the renderer took the data.
	bool IsReleased() const { return m_released; }

	// Tells the renderer to upload again; refused once it took the data.
	void Update() {
		CheckHeld();
		m_update_counter++;
	}
	virtual void Finalize();

	Buffer Serialize() const override;
	// Fills a mesh built with the same kind and capacities. Every count, size
	// and index is checked before it is taken; a refusal is a
	// std::runtime_error and keeps what was read before it.
	void Unserialize(Buffer& buffer) override;

protected:
	// Refuses a use of data that the renderer took.
	void CheckHeld() const;
	void CheckVertex(index_t index) const;
	void CheckSurface(index_t index) const;
	index_t TakeNextVertex();

	// Word `word` of vertex `index` onwards; the index must have been checked.
	unsigned char* VertexWords(index_t index, uint8_t word) {
		return m_vertex_data + (static_cast<size_t>(index) * m_vertex_size + word) * 4;
	}
	const unsigned char* VertexWords(index_t index, uint8_t word) const {
		return m_vertex_data + (static_cast<size_t>(index) * m_vertex_size + word) * 4;
	}

	// Checks the vertex indices, not the surface index; no update.
	void WriteSurface(index_t index, const surface_t& surface);

private:

	const uint8_t m_vertex_size;
	const mesh_type_t m_mesh_type;
	const data_type_t m_data_type;
	bool m_is_final = false;

	const index_t m_vertex_count;
	index_t m_vertex_i = 0;
	const size_t m_vertex_data_size;
	unsigned char* m_vertex_data = nullptr;

	index_t m_index_count;
	const index_t m_surface_count;
	index_t m_surface_i = 0;
	unsigned char* m_index_data = nullptr;

	uint64_t m_update_counter = 0;
	bool m_gives_data = false;
	bool m_released = false;
};

}  // namespace mesh
}  // namespace types
