#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/Class.h"
#include "types/Vec2.h"

namespace types {
class Buffer;
}
namespace game {
namespace backend {
namespace resource {
class Resource;
}
}  // namespace backend

namespace frontend {

class Services;

namespace sprite {
class InstancedSpriteManager;
struct InstancedSprite;
}  // namespace sprite

namespace resource {

// The yield pictures of every defined resource, one sprite per yield value,
// and the picture of no yield. Main thread only.
class ResourceManager : public common::Class {
	TORVIN_CLASS(common::Class, "ResourceManager")

public:
	explicit ResourceManager(Services* game);
	ResourceManager(const ResourceManager&) = delete;
	ResourceManager& operator=(const ResourceManager&) = delete;
	// Removes every sprite it asked for; runs before the sprite manager goes.
	~ResourceManager() override;

	// Appends the resource's pictures to its entry. A render file that does
	// not load fails before anything is filed.
	void DefineResource(const backend::resource::Resource* resource);
	// std::out_of_range for an id without an entry.
	void UndefineResource(const std::string& id);
	// A buffer of the render file and x1, y1, x2, y2.
	void DefineNoResource(types::Buffer& buffer);
	// std::out_of_range while no picture is defined.
	void UndefineNoResource();

	// std::out_of_range for an unknown id, yield 0 or a yield past the
	// pictures.
	sprite::InstancedSprite* GetResourceSprite(const std::string& id, uint8_t yield) const;
	// The largest source width and height among the resource's pictures.
	const types::Vec2<uint64_t>* GetResourceMaxSize(const std::string& id) const;
	// std::out_of_range while no picture is defined.
	sprite::InstancedSprite* GetNoResourceSprite() const;

private:
	struct resource_info_t {
		std::vector<sprite::InstancedSprite*> sprites;
		types::Vec2<uint64_t> max_size;
	};

	sprite::InstancedSpriteManager* const m_ism;
	std::unordered_map<std::string, resource_info_t> m_resources;
	std::vector<sprite::InstancedSprite*> m_no_resource_sprites;
};

}  // namespace resource
}  // namespace frontend
}  // namespace game
