#pragma once

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "loader/texture/SDL2.h"
#include "resource/ResourceManager.h"
#include "support/NullGraphics.h"
#include "support/SyntheticInstall.h"
#include "support/TempDir.h"

namespace test {

// An engine whose texture loader reads a synthetic installation, so maps
// get the two legacy images they paint from, with the log collected.
class MapWorld {
public:
	MapWorld()
		: m_install(synthinstall::Layout::GOG_STEAM)
		, m_resource_manager(m_data.Path())
		, m_loader(std::make_unique<loader::texture::SDL2>()) {
		m_engine = std::make_unique<Engine>(nullptr, nullptr, &m_resource_manager, nullptr, m_loader.get(), nullptr,
			nullptr, nullptr, nullptr, &m_graphics, nullptr, nullptr, nullptr);
		m_engine->AddLogListener(this, [this](const std::string& line) {
			std::lock_guard guard(m_mutex);
			m_lines.push_back(line);
		});
		m_resource_manager.Init({ m_install.GetDirectory() }, resource::IT_AUTO);
	}
	~MapWorld() {
		m_engine->RemoveLogListener(this);
		// The loader's textures go while the engine still exists, as in the
		// program.
		m_loader.reset();
	}

	std::vector<std::string> Lines() const {
		std::lock_guard guard(m_mutex);
		return m_lines;
	}
	void Clear() {
		std::lock_guard guard(m_mutex);
		m_lines.clear();
	}
	// Whether a line ends with the text.
	bool Logged(const std::string& text) const {
		std::lock_guard guard(m_mutex);
		return std::any_of(m_lines.begin(), m_lines.end(), [&text](const std::string& line) {
			return line.size() >= text.size() && line.compare(line.size() - text.size(), text.size(), text) == 0;
		});
	}

private:
	SyntheticInstall m_install;
	TempDir m_data;
	resource::ResourceManager m_resource_manager;
	NullGraphics m_graphics;
	std::unique_ptr<loader::texture::SDL2> m_loader;
	std::unique_ptr<Engine> m_engine;
	mutable std::mutex m_mutex;
	std::vector<std::string> m_lines;
};

}  // namespace test
