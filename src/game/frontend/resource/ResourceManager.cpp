/*
 * Turns resource definitions into map sprites through the shared sprite manager, and files them
 * per resource id in yield order together with their largest size. The records belong to the
 * sprite manager; this class keeps pointers to them and gives the sprites back by key. A resource
 * has to be defined before it can be looked up, and the picture of no resource has a define and
 * undefine pair of its own.
 */
#include "game/frontend/resource/ResourceManager.h"

#include <algorithm>
#include <stdexcept>

#include "engine/Engine.h"
#include "game/backend/resource/Resource.h"
#include "game/frontend/Services.h"
#include "game/frontend/Types.h"
#include "game/frontend/sprite/InstancedSpriteManager.h"
#include "loader/texture/TextureLoader.h"
#include "types/Buffer.h"

namespace game {
namespace frontend {
namespace resource {

namespace {

// A source rectangle with both corners included.
struct rect_t {
	uint32_t x1;
	uint32_t y1;
	uint32_t x2;
	uint32_t y2;
};

// Size of a yield picture on the map, as fractions of a tile.
constexpr types::Vec2<float> kPictureScale = { 0.2f, 0.3f };

sprite::InstancedSprite* CreateSprite(sprite::InstancedSpriteManager* ism, const std::string& name,
	types::texture::Texture* texture, const rect_t& r) {
	// Both corners belong to the picture, hence the + 1: x1 = 10 and x2 = 19 give a width of 10
	// and an anchor at 10 + 5 = 15.
	const uint32_t w = r.x2 - r.x1 + 1;
	const uint32_t h = r.y2 - r.y1 + 1;
	return ism->GetInstancedSprite(name, texture, { r.x1, r.y1 }, { w, h }, { r.x1 + w / 2, r.y1 + h / 2 },
		{ kPictureScale.x * TileScale().x, kPictureScale.y * TileScale().y }, ZL_RESOURCES, 0.0f);
}

types::texture::Texture* LoadTexture(const std::string& file) {
	return g_engine->GetTextureLoader()->GetTextureByName(file, 0);
}

}  // namespace

ResourceManager::ResourceManager(Services* game)
	: m_ism(game->GetISM()) {}

ResourceManager::~ResourceManager() {
	for (auto& [id, info] : m_resources) {
		for (auto* sprite : info.sprites) {
			m_ism->RemoveInstancedSpriteByKey(sprite->key);
		}
	}
	// Tested here instead of through GetNoResourceSprite, which throws when nothing is defined; a
	// destructor must not.
	if (!m_no_resource_sprites.empty()) {
		m_ism->RemoveInstancedSpriteByKey(m_no_resource_sprites.front()->key);
	}
}

void ResourceManager::DefineResource(const backend::resource::Resource* resource) {
	auto* texture = LoadTexture(resource->render.file);
	auto& info = m_resources[resource->id];
	// Numbering goes on after the pictures already filed, so a second definition of an id with two
	// pictures starts at 3. Starting again at 1 could produce a key that is already filed, and the
	// same sprite would then be listed, and later removed, twice.
	size_t n = info.sprites.size();
	for (const auto& c : resource->render.coords) {
		const rect_t r = { static_cast<uint32_t>(c.x1), static_cast<uint32_t>(c.y1), static_cast<uint32_t>(c.x2),
			static_cast<uint32_t>(c.y2) };
		auto* sprite = CreateSprite(m_ism, "Resource_" + resource->id + "_" + std::to_string(++n), texture, r);
		info.sprites.push_back(sprite);
		info.max_size.x = std::max<uint64_t>(info.max_size.x, sprite->wh.x);
		info.max_size.y = std::max<uint64_t>(info.max_size.y, sprite->wh.y);
	}
}

void ResourceManager::UndefineResource(const std::string& id) {
	const auto& info = m_resources.at(id);
	for (auto* sprite : info.sprites) {
		m_ism->RemoveInstancedSpriteByKey(sprite->key);
	}
	// Last, because info refers into this entry.
	m_resources.erase(id);
}

void ResourceManager::DefineNoResource(types::Buffer& buffer) {
	const std::string file = buffer.ReadString();
	rect_t r;
	r.x1 = static_cast<uint32_t>(buffer.ReadInt());
	r.y1 = static_cast<uint32_t>(buffer.ReadInt());
	r.x2 = static_cast<uint32_t>(buffer.ReadInt());
	r.y2 = static_cast<uint32_t>(buffer.ReadInt());
	m_no_resource_sprites.push_back(CreateSprite(m_ism, "NoResource", LoadTexture(file), r));
}

void ResourceManager::UndefineNoResource() {
	m_ism->RemoveInstancedSpriteByKey(GetNoResourceSprite()->key);
	m_no_resource_sprites.clear();
}

sprite::InstancedSprite* ResourceManager::GetResourceSprite(const std::string& id, const uint8_t yield) const {
	const auto& sprites = m_resources.at(id).sprites;
	// Yields count from 1: with three pictures, yields 1 to 3 map to indexes 0 to 2. An unknown id
	// has already thrown in at().
	if (yield == 0 || yield > sprites.size()) {
		throw std::out_of_range("no picture of yield " + std::to_string(yield) + " for resource " + id);
	}
	return sprites[yield - 1];
}

const types::Vec2<uint64_t>* ResourceManager::GetResourceMaxSize(const std::string& id) const {
	// Points into the map entry. It survives definitions of other resources, since unordered_map
	// does not move its elements, and dangles once this id is undefined.
	return &m_resources.at(id).max_size;
}

sprite::InstancedSprite* ResourceManager::GetNoResourceSprite() const {
	if (m_no_resource_sprites.empty()) {
		throw std::out_of_range("no picture of no resource is defined");
	}
	return m_no_resource_sprites.front();
}

}  // namespace resource
}  // namespace frontend
}  // namespace game
