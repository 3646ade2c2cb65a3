#include "common/Class.h"

#include <atomic>

#include "engine/Engine.h"

namespace common {

namespace {
std::atomic<uint64_t> g_next_object_id{ 0 };
}

Class::Class()
	: m_object_id(g_next_object_id.fetch_add(1)) {}

std::string Class::GetNamespace() const {
	return "";
}

std::string Class::GetFullName() const {
	std::string result = GetNamespace();
	if (!m_name.empty()) {
		result += "(" + m_name + ")";
	}
	result += "#" + std::to_string(m_object_id);
	return result;
}

void Class::Log(const std::string& text) const {
	if (g_engine) {
		g_engine->Log("<" + GetFullName() + "> " + text);
	}
}

}  // namespace common
