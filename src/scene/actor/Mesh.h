#pragma once

#include <cstdint>
#include <optional>

#include "common/RRAware.h"
#include "scene/actor/Actor.h"
#include "types/Color.h"
#include "types/Vec2.h"

namespace types {
namespace mesh {
class Mesh;
class Data;
}  // namespace mesh
namespace texture {
class Texture;
}
}  // namespace types

namespace scene {

class Camera;

namespace actor {

// A mesh drawn with an optional texture and tint; with a data mesh it also
// answers which value lies under a window pixel (picking).
class Mesh : public Actor, public common::RRAware {
	TORVIN_CLASS(Actor, "Mesh")

public:
	// Owns the mesh, which may be null and set later.
	Mesh(const std::string& name, types::mesh::Mesh* mesh = nullptr, actor_type_t type = TYPE_MESH);
	// Deletes the mesh and the data mesh.
	~Mesh() override;

	// Takes ownership; a different mesh held before is deleted.
	void SetMesh(types::mesh::Mesh* mesh);
	types::mesh::Mesh* GetMesh() const { return m_mesh; }
	// A mesh that went to the renderer with its first upload is drawn by the
	// GPU actor made then and cannot be loaded for another.
	void CheckLoadable() const override;

	// Turns the tint on.
	void SetTintColor(const types::Color& tint_color);
	// 1.0 turns the tint off; any other alpha turns it on with that alpha.
	void SetTintAlpha(float alpha);
	const types::Color& GetTintColor() const { return m_tint_color; }

	// Not owned. A texture whose pixels changed since it was set counts as a
	// change too.
	void SetTexture(types::texture::Texture* texture);
	types::texture::Texture* GetTexture() const { return m_texture; }

	// Takes ownership; a different data mesh held before is deleted.
	void SetDataMesh(types::mesh::Data* data_mesh);
	types::mesh::Data* GetDataMesh() const { return m_data_mesh; }

	// Render requests. Ids start at 1, so an asker can keep 0 for "none".
	struct data_response_t {
		bool is_ready;
		std::optional<uint32_t> data;
	};
	// Asks for the data value at a pixel, its row counted from the bottom.
	common::RRAware::rr_id_t GetDataAt(uint64_t x, uint64_t y);
	// Ready with the value once the data pass answered; the request is then
	// gone. Not ready (and kept) before that, and for an unknown id.
	data_response_t GetDataResponse(common::RRAware::rr_id_t id);
	// Takes ownership of the camera.
	common::RRAware::rr_id_t CaptureToTexture(scene::Camera* camera, const types::Vec2<unsigned long long>& size);
	// The captured texture, which the caller then owns, once the capture was
	// drawn; the request and its camera are then gone. Null before that.
	types::texture::Texture* GetCaptureToTextureResult(common::RRAware::rr_id_t id);
	// Deletes a request of either kind, processed or not, with whatever it owns.
	void CancelRequest(common::RRAware::rr_id_t id);

private:
	types::mesh::Mesh* m_mesh;
	types::texture::Texture* m_texture = nullptr;
	uint64_t m_texture_update_counter = 0;
	types::Color m_tint_color = { 1.0f, 1.0f, 1.0f, 1.0f };
	types::mesh::Data* m_data_mesh = nullptr;
};

}  // namespace actor
}  // namespace scene
