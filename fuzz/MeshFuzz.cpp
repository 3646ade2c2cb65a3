// Meshes arrive inside map files and from peers: reading one must either
// refuse with a runtime error or give a mesh whose counts and indices stay
// inside its blocks and that writes back to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include "types/Buffer.h"
#include "types/mesh/Data.h"
#include "types/mesh/Rectangle.h"
#include "types/mesh/Render.h"

namespace {

using types::mesh::Mesh;

// The reader fills a mesh of known kind and capacities; take them from the
// input itself when it holds plausible ones, so that reading gets past the
// count checks.
std::unique_ptr<Mesh> MakeMesh(const std::string& bytes) {
	int64_t mesh_type = Mesh::MT_RENDER;
	int64_t vertices = 4;
	int64_t surfaces = 2;
	try {
		types::Buffer peek(bytes);
		mesh_type = peek.ReadInt();
		peek.ReadInt();
		vertices = peek.ReadInt();
		peek.ReadInt();
		peek.ReadData();
		peek.ReadInt();
		surfaces = peek.ReadInt();
	} catch (const std::runtime_error&) {
	}
	if (vertices < 0 || vertices > 4096) {
		vertices = 4;
	}
	if (surfaces < 0 || surfaces > 4096) {
		surfaces = 2;
	}
	const auto v = static_cast<Mesh::index_t>(vertices);
	const auto s = static_cast<Mesh::index_t>(surfaces);
	switch (mesh_type) {
		case Mesh::MT_RECTANGLE: return std::make_unique<types::mesh::Rectangle>();
		case Mesh::MT_DATA: return std::make_unique<types::mesh::Data>(v, s);
		default: return std::make_unique<types::mesh::Render>(v, s);
	}
}

void Check(const Mesh& mesh) {
	if (mesh.GetNextVertex() > mesh.GetVertexCount() || mesh.GetNextSurface() > mesh.GetSurfaceCount()) {
		std::abort();
	}
	// A mesh without vertices has nothing its zeroed triangles could point at.
	if (mesh.GetVertexCount() == 0) {
		return;
	}
	for (Mesh::index_t i = 0; i < mesh.GetSurfaceCount(); i++) {
		const Mesh::surface_t s = mesh.GetSurface(i);
		if (s.v1 >= mesh.GetVertexCount() || s.v2 >= mesh.GetVertexCount() || s.v3 >= mesh.GetVertexCount()) {
			std::abort();
		}
	}
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	const std::string bytes(reinterpret_cast<const char*>(data), size);
	std::unique_ptr<Mesh> mesh = MakeMesh(bytes);
	types::Buffer buffer(bytes);
	try {
		mesh->Unserialize(buffer);
	} catch (const std::runtime_error&) {
		Check(*mesh);
		return 0;
	}
	Check(*mesh);
	const std::string written = mesh->Serialize().ToString();
	std::unique_ptr<Mesh> again = MakeMesh(written);
	types::Buffer reread(written);
	again->Unserialize(reread);
	if (again->Serialize().ToString() != written) {
		std::abort();
	}
	return 0;
}
