#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "common/Class.h"
#include "game/frontend/Types.h"
#include "game/frontend/sprite/InstancedSprite.h"
#include "types/Vec2.h"

namespace scene {
class Scene;
}
namespace types {
namespace texture {
class Texture;
}
}  // namespace types

namespace game {
namespace frontend {
namespace sprite {

// Owns one instanced actor per distinct sprite of the map and adds it to the
// world scene when it is first asked for; users place the instances.
// Main thread only.
class InstancedSpriteManager : public common::Class {
	TORVIN_CLASS(common::Class, "InstancedSpriteManager")

public:
	typedef std::unordered_map<uint32_t, uint32_t> repaint_rules_t;

	explicit InstancedSpriteManager(scene::Scene* world_scene);
	InstancedSpriteManager(const InstancedSpriteManager&) = delete;
	InstancedSpriteManager& operator=(const InstancedSpriteManager&) = delete;
	~InstancedSpriteManager() override;

	// The sprite filed under "name [ x y ] [ w h ]"; a sprite already filed
	// there is returned unchanged whatever the other arguments. The texture
	// is not owned and must outlive the sprite. A level outside the table is
	// std::out_of_range, with nothing created.
	InstancedSprite* GetInstancedSprite(const std::string& name, types::texture::Texture* texture,
		const types::Vec2<uint32_t>& xy, const types::Vec2<uint32_t>& wh, const types::Vec2<uint32_t>& cxy,
		const types::Vec2<float>& dst_wh, z_level_t z_level, float z_offset);
	// std::out_of_range for a key that is not filed.
	InstancedSprite* GetInstancedSpriteByKey(const std::string& key);
	// A copy of the source sprite over a recoloured copy of its texture,
	// filed under the caller's key; made once per key.
	InstancedSprite* GetRepaintedInstancedSprite(
		const std::string& key, const InstancedSprite* source, const repaint_rules_t& rules);
	// The recoloured copy of the whole source texture, made once per key and
	// kept until the manager goes, even after its sprite is removed.
	types::texture::Texture* GetRepaintedTexture(
		const std::string& key, const types::texture::Texture* source, const repaint_rules_t& rules);
	// Both remove the actor from the scene and delete it with its instances;
	// std::out_of_range for a key that is not filed.
	void RemoveInstancedSpriteByKey(const std::string& key);
	void RemoveRepaintedInstancedSpriteByKey(const std::string& key);

	// The base z-index of a level; std::out_of_range outside the table.
	static float GetZIndex(z_level_t z_level);
	// "name [ x y ] [ w h ]".
	static std::string GetKey(
		const std::string& name, const types::Vec2<uint32_t>& xy, const types::Vec2<uint32_t>& wh);

private:
	typedef std::unordered_map<std::string, InstancedSprite> sprites_t;

	void Remove(sprites_t& sprites, const std::string& key);

	scene::Scene* const m_world_scene;
	sprites_t m_instanced_sprites;
	std::unordered_map<std::string, types::texture::Texture*> m_repainted_textures;
	sprites_t m_repainted_instanced_sprites;
};

}  // namespace sprite
}  // namespace frontend
}  // namespace game
