#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/Class.h"

namespace game {
namespace backend {
namespace settings {

// Translates an enumeration between the numbers kept in memory and in
// serialised forms and the names scripts read and assign. Names are compared
// exactly. The rows are given in the order in which errors list the names; a
// name given twice keeps its first value.
template <typename T>
class NameTable : public common::Class {
	TORVIN_CLASS(common::Class, "NameTable")

public:
	NameTable(std::initializer_list<std::pair<T, std::string>> rows) {
		for (const auto& row : rows) {
			value_to_name.emplace(row.first, row.second);
			if (name_to_value.emplace(row.second, row.first).second) {
				m_supported_values += " " + row.second;
			}
		}
	}

	// Null when the value has no name.
	const std::string* GetName(T value) const {
		const auto it = value_to_name.find(value);
		return it == value_to_name.end() ? nullptr : &it->second;
	}
	// Null when no value has the name.
	const T* GetValue(const std::string& name) const {
		const auto it = name_to_value.find(name);
		return it == name_to_value.end() ? nullptr : &it->second;
	}
	// Every name, each after one blank, in the table's order.
	const std::string& GetSupportedValues() const { return m_supported_values; }

	std::unordered_map<T, std::string> value_to_name;
	std::unordered_map<std::string, T> name_to_value;

private:
	std::string m_supported_values;
};

}  // namespace settings
}  // namespace backend
}  // namespace game
