/*
 * Resolves ids and names for derived loaders through the engine's resource manager, which is
 * fetched anew on each call rather than kept.
 */
#include "loader/Loader.h"

#include <stdexcept>

#include "engine/Engine.h"

namespace loader {

namespace {

// Never returns null: a missing engine or manager throws std::out_of_range, so the forwarding
// methods can use the result unchecked.
resource::ResourceManager* GetResourceManager() {
	resource::ResourceManager* manager = g_engine ? g_engine->GetResourceManager() : nullptr;
	if (!manager) {
		// Without an engine there is no installation to look into.
		throw std::out_of_range("no resource manager to resolve resources with");
	}
	return manager;
}

}  // namespace

const std::string& Loader::GetFilename(resource::resource_id_t id) const {
	return GetResourceManager()->GetFilename(id);
}

const std::string& Loader::GetPath(resource::resource_id_t id) const {
	return GetResourceManager()->GetPath(id);
}

const std::string& Loader::TryResolveName(const std::string& name) const {
	return GetResourceManager()->TryResolveName(name);
}

const std::string& Loader::ResolveName(const std::string& name) const {
	return GetResourceManager()->ResolveName(name);
}

}  // namespace loader
