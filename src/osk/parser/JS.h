#pragma once

#include <array>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "osk/parser/Parser.h"
#include "osk/program/Operator.h"
#include "osk/program/Variable.h"

namespace osk {
class Value;
}

namespace osk::parser {

// The parser of ".trv.js" scripts: its tokenizer, and the tables of the
// language's vocabulary that the program builder and the interpreter read.
class JS : public Parser {
	TORVIN_CLASS(Parser, "JS")

public:
	// Which operands an operator takes.
	enum operator_link_t : uint32_t {
		OL_LEFT = 0,
		OL_RIGHT = 1,
		OL_EITHER = 2,
		OL_BOTH = 3,
		OL_ANY = 4,
	};
	// A lower priority binds more loosely.
	struct operator_info_t {
		uint8_t priority;
		operator_link_t link;
	};
	enum predef_operator_t : uint32_t {
		PO_TRUE = 0,
		PO_FALSE = 1,
		PO_NULL = 2,
		PO_UNDEFINED = 3,
	};
	typedef osk::Value* (*predef_operator_func_t)(gc::Space* space);

	template <typename T>
	using text_map_t = std::unordered_map<std::string, T, TextHash, std::equal_to<>>;

	static constexpr std::string_view CHARS_WHITESPACE = "\r\n\t ";
	static constexpr std::string_view CHARS_IDENTIFIER_FIRST =
		"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_#";
	static constexpr std::string_view CHARS_IDENTIFIER =
		"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_";
	static constexpr std::string_view CHARS_OPERATOR = "=+-:.<>*/!&|%~?";
	static constexpr std::string_view CHARS_QUOTE = "'";
	static constexpr std::string_view CHARS_DELIMITER = ";,{}()[]";

	static constexpr std::array<block_info_t, 3> BLOCKS = { {
		{ BT_PARENTHESES, '(', ')' },
		{ BT_BRACKETS, '[', ']' },
		{ BT_BRACES, '{', '}' },
	} };

	// The tables never change; every parser reads the same ones.
	static const std::unordered_set<std::string, TextHash, std::equal_to<>> KEYWORDS;
	static const text_map_t<conditional_type_t> CONDITIONAL_KEYWORDS;
	static const text_map_t<loop_control_type_t> LOOP_CONTROL_KEYWORDS;
	static const text_map_t<program::Variable::variable_hints_t> DECLARATION_KEYWORDS;
	// Makes a new value of each predefined constant, indexed by its id.
	static const std::array<predef_operator_func_t, 4> PREDEF_OPERATORS;
	static const text_map_t<predef_operator_t> PREDEF_OPERATOR_NAMES;
	static const text_map_t<program::Operator::operator_type_t> OPERATOR_TYPES;
	// Indexed by operator type; type 0 is no operator and has no meaning.
	static const std::array<operator_info_t, program::Operator::OPERATOR_TYPE_COUNT> OPERATOR_INFO;

	JS(gc::Space* space, const std::string& filename, const std::string& source, size_t initial_line_num);
	~JS() override;

	void GetElements(source_elements_t& elements) override;
	program::Program* GetProgram(const source_elements_t& elements) override;
	void GetCreatedValues(std::unordered_set<gc::Object*>& created_values) override;
	// Also keeps the predefined constants alive.
	void GetReachableObjects(gc::Reachable& reachable) override;

	// The one value of a predefined constant in this parser, made with the
	// given function the first time.
	osk::Value* GetPredefValue(predef_operator_t id, gc::Space* space, predef_operator_func_t make);

protected:
	static constexpr CharSet SET_WHITESPACE = CharSet(CHARS_WHITESPACE);
	static constexpr CharSet SET_IDENTIFIER_FIRST = CharSet(CHARS_IDENTIFIER_FIRST);
	static constexpr CharSet SET_IDENTIFIER = CharSet(CHARS_IDENTIFIER);
	static constexpr CharSet SET_OPERATOR = CharSet(CHARS_OPERATOR);
	static constexpr CharSet SET_QUOTE = CharSet(CHARS_QUOTE);
	static constexpr CharSet SET_DELIMITER = CharSet(CHARS_DELIMITER);

	gc::Space* const m_space;

private:
	// Appends the element a word makes: a conditional, a keyword operator
	// (with its loop control) or a name.
	void AddWord(source_elements_t& elements, std::string_view word, const si_t& si);

	std::unordered_map<predef_operator_t, osk::Value*> m_predef_values;
};

}  // namespace osk::parser
