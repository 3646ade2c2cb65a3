#include "support/ScriptWorld.h"

#include "gc/Space.h"
#include "osk/OSK.h"

namespace test {

ScriptWorld::ScriptWorld()
	: ScriptWorld(Modules{}) {}

ScriptWorld::ScriptWorld(const Modules& modules)
	: m_engine(std::make_unique<Engine>(
		  nullptr, nullptr, modules.resource_manager, modules.font_loader, modules.texture_loader,
		  modules.sound_loader, modules.txt_loaders, nullptr, modules.input, &m_graphics, modules.audio, nullptr, modules.game)) {
	m_engine->AddLogListener(this, [this](const std::string& line) {
		std::lock_guard guard(m_log_mutex);
		m_log.push_back(line);
	});
	m_osk = std::make_unique<osk::OSK>();
}

ScriptWorld::~ScriptWorld() {
	for (auto* object : m_kept) {
		m_osk->Unpersist(object);
	}
	m_kept.clear();
	// The script engine goes while the engine and its listener still exist, so lines logged during
	// its teardown are still collected.
	m_osk.reset();
	m_engine->RemoveLogListener(this);
}

gc::Space* ScriptWorld::GetSpace() const {
	return m_osk->GetGCSpace();
}

void ScriptWorld::Run(const std::function<void()>& f) {
	GetSpace()->Accumulate(m_osk.get(), f);
}

void ScriptWorld::Keep(gc::Object* object) {
	m_kept.insert(object);
	m_osk->Persist(object);
}

void ScriptWorld::Forget(gc::Object* object) {
	m_kept.erase(object);
	m_osk->Unpersist(object);
}

int ScriptWorld::CollectAll() {
	int passes = 0;
	// Repeats because one pass can leave work for the next; the last pass, which returns false, is
	// not counted.
	while (GetSpace()->Collect()) {
		passes++;
	}
	return passes;
}

std::vector<std::string> ScriptWorld::LogLines() {
	std::lock_guard guard(m_log_mutex);
	return m_log;
}

}  // namespace test
