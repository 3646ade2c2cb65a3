#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "osk/program/Names.h"
#include "osk/program/Operand.h"
#include "osk/value/Keys.h"

namespace osk::program {

class Expression;

// An object literal; owns its value expressions. The map serves lookups by
// key (catch handlers), the ordered list the text forms and evaluation.
class Object : public Operand {
public:
	typedef std::pair<std::string, const Expression*> property_t;
	typedef std::vector<property_t> ordered_properties_t;
	typedef std::unordered_map<std::string, const Expression*> properties_t;

	// A key given twice keeps its first pair in the map.
	Object(const si_t& si, const ordered_properties_t& ordered_properties);
	~Object() override;

	std::string ToString() const override;
	void DumpTo(std::string& out, size_t depth) const override;

	const properties_t properties;
	const ordered_properties_t ordered_properties;
	// The keys of the literal's objects, which they share (null for none),
	// and each ordered property's index among them.
	const value::Keys* const keys;
	const std::vector<size_t> key_index;

	// What the literal's properties declare in its object's scope; set by
	// the Resolver.
	mutable std::unique_ptr<Names> names;

	// What evaluating the properties needs of the object's own scope (set by
	// the Resolver, which finds it for every literal): nothing that the
	// scope it is evaluated in would not give as well, the scope only while
	// they are evaluated (a call may be handed it, "this" may be read), or
	// a scope the object keeps (a function made there captures it).
	enum scope_use_t : uint8_t { SU_NONE, SU_WHILE_MADE, SU_KEPT, SU_UNKNOWN };
	mutable scope_use_t scope_use = SU_UNKNOWN;
	// Whether nothing its properties run can reach the object being made
	// (set by the Resolver): they read no "this" or "parent", make no
	// function, write nothing and hand no literal made in its scope to a
	// call. Native code handed its scope is seen when it runs.
	mutable bool made_alone = false;
	// A property value written as an object literal itself, or null.
	static const Object* DirectLiteral(const Expression* value);
};

}  // namespace osk::program
