#pragma once

#include <string>

#include "common/Module.h"
#include "resource/ResourceManager.h"

namespace loader {

// Base of the loaders of legacy files. The forwarding operations turn a
// resource id or a file name into a path through the engine's resource
// manager and pass on whatever it returns or throws.
class Loader : public common::Module {
	TORVIN_CLASS(common::Module, "Loader")

public:
	const std::string& GetFilename(resource::resource_id_t id) const;
	const std::string& GetPath(resource::resource_id_t id) const;
	// A path, or empty when the name resolves to nothing.
	const std::string& TryResolveName(const std::string& name) const;
	// A path; std::runtime_error when the name resolves to nothing.
	const std::string& ResolveName(const std::string& name) const;
};

}  // namespace loader
