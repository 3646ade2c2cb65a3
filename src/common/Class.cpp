#include "common/Class.h"

#include <atomic>

#include "engine/Engine.h"

namespace common {

namespace {
std::atomic<uint64_t> g_next_object_id{ 0 };
}

Class::Class()
	: m_object_id(g_next_object_id.fetch_add(1)) {}

Class::Class(const Class& other)
	: m_object_id(other.m_object_id)
	, m_name(other.m_name ? std::make_unique<std::string>(*other.m_name) : nullptr) {}

Class& Class::operator=(const Class& other) {
	if (this != &other) {
		m_object_id = other.m_object_id;
		m_name = other.m_name ? std::make_unique<std::string>(*other.m_name) : nullptr;
	}
	return *this;
}

const std::string& Class::GetLocalName() const {
	static const std::string unnamed;
	return m_name ? *m_name : unnamed;
}

void Class::SetLocalName(const std::string& name) {
	if (name.empty()) {
		m_name.reset();
	}
	else if (m_name) {
		*m_name = name;
	}
	else {
		m_name = std::make_unique<std::string>(name);
	}
}

std::string Class::GetNamespace() const {
	return "";
}

std::string Class::GetFullName() const {
	std::string result = GetNamespace();
	if (m_name) {
		result += "(" + *m_name + ")";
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
