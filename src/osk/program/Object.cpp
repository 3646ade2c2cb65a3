/*
 * Builds the lookup forms of an object literal when it is constructed, and prints and frees it.
 * From the ordered pairs come a map by key, a sorted key set and each pair's index in that set.
 * The ordered list stays the one that text and deletion go through, since it alone keeps repeated
 * keys.
 */
#include "osk/program/Object.h"

#include "osk/program/Expression.h"

#include <algorithm>

namespace osk::program {

namespace {

Object::properties_t IndexByKey(const Object::ordered_properties_t& ordered_properties) {
	Object::properties_t properties;
	properties.reserve(ordered_properties.size());
	for (const auto& property : ordered_properties) {
		// emplace leaves an existing entry alone, so the first pair of a repeated key wins.
		properties.emplace(property.first, property.second);
	}
	return properties;
}

value::Keys* KeysOf(const Object::ordered_properties_t& ordered_properties) {
	std::vector<std::string> keys;
	keys.reserve(ordered_properties.size());
	for (const auto& property : ordered_properties) {
		keys.push_back(property.first);
	}
	// unique drops only neighbouring duplicates, so the sort has to come first: b, a, b becomes a,
	// b.
	std::sort(keys.begin(), keys.end());
	keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
	return keys.empty() ? nullptr : value::Keys::Make(std::move(keys));
}

std::vector<size_t> IndexOf(const value::Keys* keys, const Object::ordered_properties_t& ordered_properties) {
	std::vector<size_t> index;
	index.reserve(ordered_properties.size());
	for (const auto& property : ordered_properties) {
		// keys is null only when there are no properties, and then this loop never runs. For b, a,
		// b the indexes are 1, 0, 1.
		index.push_back(keys->Find(property.first));
	}
	return index;
}

}  // namespace

// key_index is computed from keys, so keys must stay declared before it in the class: members are
// initialized in declaration order.
Object::Object(const si_t& si, const ordered_properties_t& ordered_properties)
	: Operand(si, OPERAND_OBJECT)
	, properties(IndexByKey(ordered_properties))
	, ordered_properties(ordered_properties)
	, keys(KeysOf(ordered_properties))
	, key_index(IndexOf(keys, ordered_properties)) {}

const Object* Object::DirectLiteral(const Expression* value) {
	// Looks through one bare expression only; a literal wrapped in a second one gives null.
	if (!value || value->op || !value->a || value->a->operand_type != OPERAND_OBJECT) {
		return nullptr;
	}
	return static_cast<const Object*>(value->a);
}

Object::~Object() {
	// Gives up this literal's hold on the key set, which its objects share.
	value::Keys::Release(keys);
	// The ordered list holds every value exactly once, also when a key was
	// given twice and the map kept only the first of them.
	for (const auto& property : ordered_properties) {
		delete property.second;
	}
}

std::string Object::ToString() const {
	std::string joined;
	for (const auto& property : ordered_properties) {
		Join(joined, property.first + ": " + property.second->ToString(), ", ");
	}
	return "{ " + joined + " }";
}

void Object::DumpTo(std::string& out, size_t depth) const {
	Labelled(out, "Object", "( ", depth);
	for (const auto& property : ordered_properties) {
		Indent(out, depth + 1);
		out += property.first;
		out += ":\n";
		property.second->DumpTo(out, depth + 2);
	}
	Line(out, ")", depth);
}

}  // namespace osk::program
