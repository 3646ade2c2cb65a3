#pragma once

#include "ui/dom/Area.h"

namespace scene {
namespace actor {
class Mesh;
}
}  // namespace scene
namespace types {
namespace texture {
class Texture;
}
}  // namespace types

namespace ui {
namespace dom {

// Paints its area with a colour or with a texture of the legacy installation
// passed through a chain of pixel filters ("background"), tiled at the
// texture's pixel size or stretched, at an "opacity".
class Surface : public Area {
	TORVIN_CLASS(Area, "Surface")

public:
	Surface(
		gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep, UI* ui,
		Container* parent, const properties_t& properties, const std::string& tag = "surface");
	~Surface() override;

	// The texture shown; an empty one of its own is made when there is none.
	types::texture::Texture* GetOrCreateTexture();
	// As unsetting "background".
	void ClearTexture();

	types::texture::Texture* GetTexture() const { return m_texture; }
	bool IsTextureOwned() const { return m_is_texture_owned; }
	scene::actor::Mesh* GetMeshActor() const { return m_actor; }

private:
	void SetBackground(osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
		const std::string& value);
	// Shows the texture; one of its own that it no longer shows is deleted.
	void SetTexture(types::texture::Texture* texture, bool is_owned);

	types::texture::Texture* m_texture = nullptr;
	bool m_is_texture_owned = false;
	scene::actor::Mesh* m_actor = nullptr;
};

}  // namespace dom
}  // namespace ui
