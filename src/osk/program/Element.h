#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "osk/Types.h"

namespace osk::program {

// Root of every node of a program tree. A tree is built once by the parser,
// bottom-up, and only read afterwards, so every field is set by a constructor
// and never changes. Nodes own their children and free them when deleted.
class Element {
public:
	enum element_type_t : int32_t {
		ET_OPERAND = 0,
		ET_OPERATOR = 1,
		ET_CONTROL = 2,
		ET_CONDITION = 3,
	};

	Element(const si_t& si, element_type_t type);
	Element(const Element&) = delete;
	Element& operator=(const Element&) = delete;
	virtual ~Element() = default;

	// A short one-line text of the node, quoted in script errors. Nodes that
	// have none throw an internal error that carries their dump.
	virtual std::string ToString() const;
	// A multi-line debug text of the node and everything below it.
	std::string Dump(size_t depth = 0) const;
	// Appends that text to out: the whole tree writes into one string, so a
	// dump costs time linear in its length however deep the tree is.
	virtual void DumpTo(std::string& out, size_t depth) const = 0;

	const element_type_t type;
	const si_t si;
	const size_t indent;

protected:
	// Appends the indentation of depth levels.
	void Indent(std::string& out, size_t depth) const;
	// Appends one dump line: the text indented by depth levels, a line feed.
	void Line(std::string& out, std::string_view text, size_t depth) const;
	// Appends one line of the label, the position and a tail ("(" opens a
	// node's dump; leaves close it on the same line).
	void Labelled(std::string& out, const char* label, std::string_view tail, size_t depth) const;
	// Appends the line that opens a node's dump: its label, position and "(".
	void Header(std::string& out, const char* label, size_t depth) const;
	// Appends an item of a list, with the separator before it unless nothing
	// has been joined yet (so an empty first item adds no separator).
	static void Join(std::string& joined, const std::string& item, const char* separator);
};

}  // namespace osk::program
