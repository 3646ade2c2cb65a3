/*
 * Holds what a mesh is drawn with and turns picking and capture questions into render requests.
 * The tint and texture setters compare with the stored state first and call UpdateCache only on a
 * change, so repeating a value costs no cache update. A request is queued under an id, which the
 * caller polls until the result is taken or cancels.
 */
#include "scene/actor/Mesh.h"

#include <memory>
#include <stdexcept>

#include "rr/Capture.h"
#include "rr/GetData.h"
#include "types/mesh/Data.h"
#include "types/mesh/Mesh.h"
#include "types/texture/Texture.h"

namespace scene {
namespace actor {

Mesh::Mesh(const std::string& name, types::mesh::Mesh* mesh, actor_type_t type)
	: Actor(type, name)
	, common::RRAware(1)
	, m_mesh(mesh) {}

Mesh::~Mesh() {
	delete m_mesh;
	delete m_data_mesh;
}

void Mesh::SetMesh(types::mesh::Mesh* mesh) {
	// Setting the mesh already held must not delete it.
	if (mesh != m_mesh) {
		delete m_mesh;
		m_mesh = mesh;
	}
}

void Mesh::CheckLoadable() const {
	if (m_mesh && m_mesh->IsReleased()) {
		throw std::runtime_error("mesh actor " + GetLocalName() +
			" cannot be loaded again: its mesh went to the renderer with its first upload");
	}
}

void Mesh::SetTintColor(const types::Color& tint_color) {
	// The flag is compared too: while the tint is off, setting the stored colour again must still
	// turn it on.
	if ((GetRenderFlags() & RF_USE_TINT) && tint_color == m_tint_color) {
		return;
	}
	SetRenderFlags(GetRenderFlags() | RF_USE_TINT);
	m_tint_color.Set(tint_color);
	UpdateCache();
}

void Mesh::SetTintAlpha(float alpha) {
	const auto& tint = m_tint_color.AsRGBA();
	const bool tinted = GetRenderFlags() & RF_USE_TINT;
	if (alpha != 1.0f) {
		if (tinted && tint.a == alpha) {
			return;
		}
		m_tint_color.Set(tint.r, tint.g, tint.b, alpha);
		SetRenderFlags(GetRenderFlags() | RF_USE_TINT);
	}
	else {
		if (!tinted && tint.a == 1.0f) {
			return;
		}
		// Red, green and blue survive, so (1, 0, 0, 0.5) becomes (1, 0, 0, 1) and a later alpha
		// brings the same hue back.
		m_tint_color.Set(tint.r, tint.g, tint.b, 1.0f);
		SetRenderFlags(GetRenderFlags() & ~RF_USE_TINT);
	}
	UpdateCache();
}

void Mesh::SetTexture(types::texture::Texture* texture) {
	const uint64_t counter = texture ? texture->GetUpdatedCount() : 0;
	// The same pointer with its count moved from 3 to 4 still gets past this check.
	if (texture == m_texture && counter == m_texture_update_counter) {
		return;
	}
	m_texture = texture;
	m_texture_update_counter = counter;
	UpdateCache();
}

void Mesh::SetDataMesh(types::mesh::Data* data_mesh) {
	if (data_mesh != m_data_mesh) {
		delete m_data_mesh;
		m_data_mesh = data_mesh;
	}
}

common::RRAware::rr_id_t Mesh::GetDataAt(uint64_t x, uint64_t y) {
	return RR_Add(new rr::GetData(x, y));
}

Mesh::data_response_t Mesh::GetDataResponse(common::RRAware::rr_id_t id) {
	// Once taken, the request is deleted on return, so asking again with this id reports not
	// ready.
	const std::unique_ptr<rr::GetData> request(RR_TakeIfProcessed<rr::GetData>(id));
	if (!request) {
		return { false, std::nullopt };
	}
	return { true, request->GetValue() };
}

common::RRAware::rr_id_t Mesh::CaptureToTexture(scene::Camera* camera, const types::Vec2<unsigned long long>& size) {
	return RR_Add(new rr::Capture(camera, size.x, size.y));
}

types::texture::Texture* Mesh::GetCaptureToTextureResult(common::RRAware::rr_id_t id) {
	const std::unique_ptr<rr::Capture> request(RR_TakeIfProcessed<rr::Capture>(id));
	return request ? request->TakeTexture() : nullptr;
}

void Mesh::CancelRequest(common::RRAware::rr_id_t id) {
	RR_Cancel(id);
}

}  // namespace actor
}  // namespace scene
