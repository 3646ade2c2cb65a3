/*
 * Creates a scene actor for a sprite on first request, files it under a key and returns the filed
 * record from then on. Plain and repainted sprites live in two maps with a common removal path. A
 * repainted sprite takes its geometry, flags and z-index from the source's actor and its texture
 * from a separate cache. The scene has to outlive the manager, whose destructor still takes actors
 * out of it.
 */
#include "game/frontend/sprite/InstancedSpriteManager.h"

#include <stdexcept>

#include "scene/Scene.h"
#include "scene/actor/Instanced.h"
#include "scene/actor/Sprite.h"
#include "types/texture/Texture.h"

namespace game {
namespace frontend {
namespace sprite {

namespace {

// Indexed directly by z_level_t, so the rows have to keep the order of the enumerators.
constexpr float kZIndices[] = {
	0.4f,  // ZL_TERRAIN
	0.8f,  // ZL_TEXT
	0.5f,  // ZL_BASES
	0.6f,  // ZL_UNITS
	0.85f,  // ZL_RESOURCES
	0.7f,  // ZL_ANIMATIONS
};

}  // namespace

InstancedSpriteManager::InstancedSpriteManager(scene::Scene* world_scene)
	: m_world_scene(world_scene) {}

InstancedSpriteManager::~InstancedSpriteManager() {
	// Actors go before the repainted textures, which the repainted sprites were built on.
	for (auto* sprites : { &m_instanced_sprites, &m_repainted_instanced_sprites }) {
		for (auto& [key, sprite] : *sprites) {
			m_world_scene->RemoveActor(sprite.actor);
			delete sprite.actor;
		}
		sprites->clear();
	}
	for (auto& [key, texture] : m_repainted_textures) {
		delete texture;
	}
	m_repainted_textures.clear();
}

float InstancedSpriteManager::GetZIndex(const z_level_t z_level) {
	if (z_level >= std::size(kZIndices)) {
		throw std::out_of_range("unknown z level: " + std::to_string(z_level));
	}
	return kZIndices[z_level];
}

std::string InstancedSpriteManager::GetKey(
	const std::string& name, const types::Vec2<uint32_t>& xy, const types::Vec2<uint32_t>& wh) {
	return name + " " + xy.ToString() + " " + wh.ToString();
}

InstancedSprite* InstancedSpriteManager::GetInstancedSprite(const std::string& name,
	types::texture::Texture* texture, const types::Vec2<uint32_t>& xy, const types::Vec2<uint32_t>& wh,
	const types::Vec2<uint32_t>& cxy, const types::Vec2<float>& dst_wh, const z_level_t z_level,
	const float z_offset) {
	// Texture, anchor, size on the map and level are not part of the key. A caller that needs the
	// same rectangle with a different one of these has to vary the name.
	std::string key = GetKey(name, xy, wh);
	const auto it = m_instanced_sprites.find(key);
	if (it != m_instanced_sprites.end()) {
		return &it->second;
	}
	// Before anything is made, so a refused level leaves nothing behind.
	const float z_index = GetZIndex(z_level) + z_offset;

	Log("Creating instanced sprite: " + key);
	const float w = static_cast<float>(texture->GetWidth());
	const float h = static_cast<float>(texture->GetHeight());
	// Fractions of the texture, the far corner one pixel past the rectangle: in a texture 256
	// wide, x = 64 and a width of 32 give 0.25 to 0.375.
	const scene::actor::Sprite::tex_coords_t tex_coords = {
		{ static_cast<float>(xy.x) / w, static_cast<float>(xy.y) / h },
		{ static_cast<float>(xy.x + wh.x) / w, static_cast<float>(xy.y + wh.y) / h },
	};
	// Distance of the anchor from the rectangle's centre, scaled to the map size. For x = 10 and a
	// width of 10, an anchor at 15 gives 0, and an anchor at 10 gives minus half of dst_wh.x. The
	// anchor must not lie before xy, since the unsigned difference would wrap, and wh must not be
	// zero.
	const types::Vec2<float> render_offset = {
		(static_cast<float>(cxy.x - xy.x) / static_cast<float>(wh.x) - 0.5f) * dst_wh.x,
		(static_cast<float>(cxy.y - xy.y) / static_cast<float>(wh.y) - 0.5f) * dst_wh.y,
	};
	auto* actor = new scene::actor::Instanced(
		new scene::actor::Sprite(name, dst_wh, texture, tex_coords, render_offset));
	actor->SetZIndex(z_index);
	m_world_scene->AddActor(actor);
	// The map copies the key here, before the next line moves the local one into the record. The
	// address returned stays valid as the map grows, because unordered_map rehashes without moving
	// elements.
	auto& record = m_instanced_sprites[key];
	record = { std::move(key), name, xy, wh, cxy, actor };
	return &record;
}

InstancedSprite* InstancedSpriteManager::GetInstancedSpriteByKey(const std::string& key) {
	return &m_instanced_sprites.at(key);
}

types::texture::Texture* InstancedSpriteManager::GetRepaintedTexture(
	const std::string& key, const types::texture::Texture* source, const repaint_rules_t& rules) {
	// The rules are not compared: a second set of rules needs a key of its own.
	const auto it = m_repainted_textures.find(key);
	if (it != m_repainted_textures.end()) {
		return it->second;
	}
	auto* texture = new types::texture::Texture(source->GetFilename(), source->GetWidth(), source->GetHeight(), 0);
	texture->RepaintFrom(source, rules);
	texture->FullUpdate();
	m_repainted_textures.emplace(key, texture);
	return texture;
}

InstancedSprite* InstancedSpriteManager::GetRepaintedInstancedSprite(
	const std::string& key, const InstancedSprite* source, const repaint_rules_t& rules) {
	const auto it = m_repainted_instanced_sprites.find(key);
	if (it != m_repainted_instanced_sprites.end()) {
		return &it->second;
	}
	Log("Creating repainted instanced sprite: " + key);
	const auto* inner = source->actor->GetSpriteActor();
	// The repainted texture has the full size of the source texture, so the source's texture
	// coordinates fit it unchanged.
	auto* sprite = new scene::actor::Sprite(key, inner->GetDimensions(),
		GetRepaintedTexture(key, inner->GetTexture(), rules), inner->GetTexCoords(), inner->GetRenderOffset());
	sprite->SetRenderFlags(inner->GetRenderFlags());
	auto* actor = new scene::actor::Instanced(sprite);
	// Read from the actor and not from the level table, so that the source's z_offset carries
	// over.
	actor->SetZIndex(source->actor->GetZIndex());
	m_world_scene->AddActor(actor);
	auto& record = m_repainted_instanced_sprites[key];
	record = { key, key, source->xy, source->wh, source->cxy, actor };
	return &record;
}

void InstancedSpriteManager::RemoveInstancedSpriteByKey(const std::string& key) {
	Remove(m_instanced_sprites, key);
}

void InstancedSpriteManager::RemoveRepaintedInstancedSpriteByKey(const std::string& key) {
	Remove(m_repainted_instanced_sprites, key);
}

void InstancedSpriteManager::Remove(sprites_t& sprites, const std::string& key) {
	const auto it = sprites.find(key);
	if (it == sprites.end()) {
		throw std::out_of_range("instanced sprite not found: " + key);
	}
	Log("Removing instanced sprite: " + key);
	// Out of the scene before the delete, so the scene is not left with a pointer to a dead actor.
	m_world_scene->RemoveActor(it->second.actor);
	delete it->second.actor;
	// Must stay the last step: callers pass sprite->key, which is a string inside this very record
	// and dies with it.
	sprites.erase(it);
}

}  // namespace sprite
}  // namespace frontend
}  // namespace game
