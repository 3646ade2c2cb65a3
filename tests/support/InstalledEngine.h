#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "support/NullGraphics.h"
#include "support/SyntheticInstall.h"
#include "support/TempDir.h"

class Engine;
namespace config {
class Config;
}
namespace resource {
class ResourceManager;
}

namespace test {

// An engine whose resource manager has found a synthetic installation, with
// a windowless graphics module and the log lines collected for inspection.
// The loaders under test are built by the test itself. With mods, a
// configuration parsed as the program parses its command line names them
// (their directories made under the data directory's "mods"), and names
// resolve through them first.
class InstalledEngine {
public:
	explicit InstalledEngine(synthinstall::Layout layout = synthinstall::Layout::GOG_STEAM,
		synthinstall::LetterCase letter_case = synthinstall::LetterCase::AS_IS,
		const std::vector<std::string>& mods = {});
	~InstalledEngine();

	const SyntheticInstall& GetInstall() const { return m_install; }
	// The data directory; its "default" subdirectory is the default tree.
	const TempDir& GetDataDirectory() const { return m_data; }
	resource::ResourceManager* GetResourceManager() const { return m_resource_manager.get(); }
	NullGraphics* GetGraphics() const { return m_graphics.get(); }
	Engine* GetEngine() const { return m_engine.get(); }

	std::vector<std::string> Lines() const;
	void Clear();
	bool Contains(const std::string& line) const;

private:
	SyntheticInstall m_install;
	TempDir m_data;
	TempDir m_prefix;
	std::unique_ptr<config::Config> m_config;
	std::unique_ptr<resource::ResourceManager> m_resource_manager;
	std::unique_ptr<NullGraphics> m_graphics;
	mutable std::mutex m_mutex;
	std::vector<std::string> m_lines;
	std::unique_ptr<Engine> m_engine;
};

}  // namespace test
