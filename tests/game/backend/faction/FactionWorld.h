#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/Engine.h"
#include "game/backend/faction/FactionManager.h"
#include "gc/Space.h"
#include "loader/texture/SDL2.h"
#include "loader/txt/TXTLoaders.h"
#include "osk/Exception.h"
#include "osk/ExecutionPointer.h"
#include "osk/OSK.h"
#include "osk/builtins/Common.h"
#include "osk/builtins/Conversions.h"
#include "osk/context/GlobalContext.h"
#include "osk/parser/JS.h"
#include "osk/program/Program.h"
#include "osk/runner/Interpreter.h"
#include "osk/value/Object.h"
#include "resource/ResourceManager.h"
#include "support/NullGraphics.h"
#include "support/ScriptOutcome.h"
#include "support/SyntheticInstall.h"
#include "support/TempDir.h"

namespace test {

// One engine for the faction tests: a windowless graphics module, a script
// engine with the common and conversion builtins, and, when asked for, a synthetic
// installation with the texture and text loaders on it. Scripts see the
// world's manager as "fm".
class FactionWorld {
public:
	explicit FactionWorld(bool installed = false) {
		if (installed) {
			m_install.emplace(synthinstall::Layout::GOG_STEAM);
			m_resource_manager = std::make_unique<resource::ResourceManager>(m_data.Path());
			m_texture_loader = std::make_unique<loader::texture::SDL2>();
			m_txt_loaders = std::make_unique<loader::txt::TXTLoaders>();
		}
		m_engine = std::make_unique<Engine>(nullptr, nullptr, m_resource_manager.get(), nullptr,
			m_texture_loader.get(), nullptr, m_txt_loaders.get(), nullptr, nullptr, &m_graphics, nullptr, nullptr,
			nullptr);
		if (installed) {
			m_resource_manager->Init({ m_install->GetDirectory() }, resource::IT_AUTO);
		}
		m_osk = std::make_unique<osk::OSK>();
		Run([&]() {
			m_interpreter = new osk::runner::Interpreter(Space());
			Keep(m_interpreter);
		});
	}

	~FactionWorld() {
		// Script objects outlive the manager, as they do in a game.
		manager.reset();
		for (auto* object : m_kept) {
			m_osk->Unpersist(object);
		}
		m_kept.clear();
		m_osk.reset();
		m_texture_loader.reset();
		m_engine.reset();
	}

	gc::Space* Space() const { return m_osk->GetGCSpace(); }
	void Run(const std::function<void()>& f) { Space()->Accumulate(m_osk.get(), f); }
	void Keep(gc::Object* object) {
		m_kept.insert(object);
		m_osk->Persist(object);
	}
	const std::optional<SyntheticInstall>& Install() const { return m_install; }

	// A new global context, kept, for natives called from the test itself.
	osk::context::GlobalContext* Context() {
		osk::context::GlobalContext* context = nullptr;
		Run([&]() {
			context = new osk::context::GlobalContext(m_osk.get(), "");
			Keep(context);
		});
		return context;
	}

	// Runs a script in a new global context holding "fm" and the given native
	// objects; the value is kept.
	osk::Value* Execute(const std::string& source, const std::map<std::string, osk::Wrappable*>& objects = {}) {
		std::unique_ptr<osk::program::Program> program;
		osk::Value* result = nullptr;
		Run([&]() {
			auto* parser = new osk::parser::JS(Space(), "factions.js", source, 1);
			Keep(parser);
			program.reset(parser->Parse());
			auto* context = new osk::context::GlobalContext(m_osk.get(), "factions.js", source);
			Keep(context);
			osk::ExecutionPointer ep;
			m_common.AddToContext(Space(), context, ep);
			m_conversions.AddToContext(Space(), context, ep);
			if (manager) {
				context->CreateVariable("fm", manager->Wrap(Space(), context, osk::si_t(), ep), osk::si_t(), ep);
			}
			for (const auto& [name, object] : objects) {
				context->CreateVariable(name, object->Wrap(Space(), context, osk::si_t(), ep), osk::si_t(), ep);
			}
			result = m_interpreter->Execute(context, ep, program.get());
			if (result) {
				Keep(result);
			}
		});
		m_programs.push_back(std::move(program));
		return result;
	}

	ScriptOutcome Try(const std::string& source, const std::map<std::string, osk::Wrappable*>& objects = {}) {
		ScriptOutcome outcome;
		try {
			const auto* value = Execute(source, objects);
			outcome.value = value ? value->ToString() : "null";
		} catch (const osk::Exception& e) {
			outcome.error_class = e.error_class;
			outcome.reason = e.reason;
		}
		return outcome;
	}

	std::unique_ptr<game::backend::faction::FactionManager> manager =
		std::make_unique<game::backend::faction::FactionManager>();

private:
	std::optional<SyntheticInstall> m_install;
	TempDir m_data;
	std::unique_ptr<resource::ResourceManager> m_resource_manager;
	std::unique_ptr<loader::texture::SDL2> m_texture_loader;
	std::unique_ptr<loader::txt::TXTLoaders> m_txt_loaders;
	NullGraphics m_graphics;
	std::unique_ptr<Engine> m_engine;
	// Before the script engine, so the builtins outlive the natives they made.
	osk::builtins::Common m_common;
	osk::builtins::Conversions m_conversions;
	std::unique_ptr<osk::OSK> m_osk;
	osk::runner::Interpreter* m_interpreter = nullptr;
	std::unordered_set<gc::Object*> m_kept;
	std::vector<std::unique_ptr<osk::program::Program>> m_programs;
};

}  // namespace test
