// The element tree of TreeFixture on an engine that has found a synthetic
// installation: real texture, font and sound loaders, and the SDL2 audio
// module on the dummy driver with its device paused, so play positions move
// only when a test mixes.
#pragma once

#include <SDL2/SDL.h>

#include <string>

#include "TreeFixture.h"
#include "audio/sdl2/SDL2.h"
#include "input/Input.h"
#include "loader/font/FreeType.h"
#include "loader/sound/SDL2.h"
#include "loader/texture/SDL2.h"
#include "osk/parser/JS.h"
#include "resource/ResourceManager.h"
#include "support/SyntheticInstall.h"
#include "support/TempDir.h"
#include "ui/dom/Object.h"

namespace test {

// An input module whose clipboard a test fills.
class ClipboardInput : public input::Input {
public:
	std::string GetClipboardText() override { return clipboard; }
	std::string clipboard;
};

struct InstalledModules {
	InstalledModules()
		: install(synthinstall::Layout::GOG_STEAM)
		, resource_manager(data.Path()) {
		resource_manager.Init({ install.GetDirectory() }, resource::IT_AUTO);
		fonts.Start();
		audio.Start();
		SDL_PauseAudio(1);
	}
	~InstalledModules() {
		audio.Stop();
		fonts.Stop();
	}

	ScriptWorld::Modules Modules() {
		ScriptWorld::Modules modules;
		modules.resource_manager = &resource_manager;
		modules.font_loader = &fonts;
		modules.texture_loader = &textures;
		modules.sound_loader = &sounds;
		modules.audio = &audio;
		modules.input = &input;
		return modules;
	}

	SyntheticInstall install;
	TempDir data;
	resource::ResourceManager resource_manager;
	loader::texture::SDL2 textures;
	loader::font::FreeType fonts;
	loader::sound::SDL2 sounds;
	audio::sdl2::SDL2 audio;
	ClipboardInput input;
};

class ElementFixture : protected InstalledModules, public TreeFixture {
protected:
	ElementFixture()
		: TreeFixture(Modules()) {}

	// The element behind the script object an expression gives.
	template <class T = ui::dom::Object>
	T* Element(const std::string& expression) {
		T* element = nullptr;
		m_world.Run([&]() {
			auto* parser = new osk::parser::JS(S(), "t.js", "return " + expression + ";", 1);
			m_world.Keep(parser);
			m_programs.emplace_back(parser->Parse());
			osk::ExecutionPointer ep;
			const auto* result = m_interpreter->Execute(m_context, ep, m_programs.back().get());
			const auto* value = result ? result->Deref() : nullptr;
			if (value && value->type == osk::Value::T_OBJECT) {
				element = dynamic_cast<T*>(static_cast<const osk::value::Object*>(value)->GetWrapobj());
			}
		});
		return element;
	}

	// An event as the input module hands it to the root object.
	bool Route(const input::Event& event) { return input.ProcessEvent(event); }

	// One frame of the root object's per-frame callbacks.
	void Frame() {
		m_world.Run([&]() { m_ui->Iterate(); });
	}
};

}  // namespace test
