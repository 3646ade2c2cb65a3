#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "game/backend/resource/Resource.h"
#include "osk/GCWrappable.h"

namespace types {
class Buffer;
}

namespace game {
namespace backend {

class Game;

namespace resource {

// The registry of the resources that the game scripts define for one game,
// by id and in definition order, plus the one optional no-resource sprite.
// Every change is told to the frontend as a queued request carrying the
// definition in its buffer form; the whole registry travels in the world
// snapshot.
//
// Made, changed and read in script work of the game's space (its script
// methods, the snapshot reader) and read in its exclusive work (the
// snapshot writer), which never overlap: it takes no lock of its own.
class ResourceManager : public osk::GCWrappable {
	TORVIN_CLASS(gc::Object, "ResourceManager")

public:
	// The class of the manager's script object.
	static const std::string CLASS_NAME;

	// Registers in the game's collection space; must run inside an
	// accumulation of it.
	explicit ResourceManager(Game* game);
	ResourceManager(const ResourceManager&) = delete;
	ResourceManager& operator=(const ResourceManager&) = delete;
	~ResourceManager() override;

	// Takes ownership; the id must not be defined yet (the script method
	// checks that first).
	void DefineResource(Resource* resource);
	// The id must be defined.
	void UndefineResource(const std::string& id);
	// render.coords must hold exactly one rectangle.
	void DefineNoResource(const Resource::render_info_t& render);
	void UndefineNoResource();
	// Drops every definition without telling the frontend.
	void Clear();

	const std::vector<std::string>& GetResourceIds() const { return m_resource_ids; }
	const std::unordered_map<std::string, Resource*>& GetResources() const { return m_resources; }
	bool IsNoResourceDefined() const { return m_no_resource_defined; }
	const Resource::render_info_t& GetNoResource() const { return m_no_resource; }

	// Appends the count, each definition's id and record (in definition
	// order, so every side writes the same bytes), and the no-resource.
	void Serialize(types::Buffer& buffer) const;
	// Replaces the registry with the list in the buffer. The list comes from
	// the host's snapshot: it is read and checked whole first (counts against
	// the bytes left, no id twice), and a faulty one is refused with
	// std::runtime_error, leaving the registry as it was and queueing
	// nothing. A definition's id is its record's own, not the key before it.
	void Unserialize(types::Buffer& buffer);

	osk::Value* Wrap(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep)
		override;
	// Dereferences the value; null unless it is a resource manager's object.
	static ResourceManager* Unwrap(osk::Value* value);

private:
	Game* const m_game;
	std::vector<std::string> m_resource_ids;
	std::unordered_map<std::string, Resource*> m_resources;
	bool m_no_resource_defined = false;
	Resource::render_info_t m_no_resource;

	// The members of script objects reach the manager through this, so a
	// member that a script keeps after the manager is gone fails cleanly.
	std::shared_ptr<ResourceManager*> m_self;
};

}  // namespace resource
}  // namespace backend
}  // namespace game
