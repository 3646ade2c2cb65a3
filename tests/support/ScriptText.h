#pragma once

#include <string>

#include "osk/Value.h"
#include "osk/value/Object.h"

namespace test {

// What a script reads: bound values give their variable's value of now.
inline std::string ScriptText(const osk::Value* value) {
	return value->type == osk::Value::T_PTR ? value->Clone()->ToString() : value->ToString();
}

// An object's class and its properties as ScriptText shows them.
inline std::string ObjectText(const osk::value::Object* object) {
	std::string text = object->GetObjectClass() + "{";
	for (const auto& [key, value] : object->GetProperties()) {
		text += " " + key + ": " + ScriptText(value);
	}
	return text + " }";
}

}  // namespace test
