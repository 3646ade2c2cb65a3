#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "osk/parser/Parser.h"
#include "osk/program/Operator.h"
#include "osk/program/Variable.h"

namespace osk {
class Value;
namespace program {
class Array;
class Conditional;
class Control;
class Element;
class Expression;
class ForCondition;
class Object;
class Operand;
class Scope;
class Statement;
}  // namespace program
}  // namespace osk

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

	// How deep the builder may recurse (about one level per bracket, two per
	// block) and how high a program tree may grow (long operator chains and
	// call chains grow it without recursing). Deeper scripts are parse errors,
	// so neither the parser nor a walk over its trees runs out of stack.
	static constexpr size_t MAX_NESTING = 256;
	static constexpr size_t MAX_TREE_HEIGHT = 1024;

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
	typedef source_elements_t::const_iterator iterator_t;

	// A node under construction with the height of its tree (1 for a leaf).
	template <typename T>
	struct built_t {
		std::unique_ptr<const T> node;
		size_t height = 0;
	};
	// The flat list of an expression: operands and operators in source order.
	// Entries are nulled as the expression tree takes them over.
	struct flat_node_t {
		const program::Element* node;
		size_t height;
	};
	typedef std::vector<flat_node_t> flat_nodes_t;
	// The tree builder's work lists, kept between calls so that building an
	// expression allocates nothing but its nodes.
	struct tree_frame_t {
		size_t x;
		size_t lo;
		size_t hi;
		int stage;
	};
	struct tree_part_t {
		std::unique_ptr<const program::Operand> node;
		size_t height = 0;
		si_t::pos_t from;
		si_t::pos_t to;
	};
	// Where the bracket opened at an element is closed, found once for the
	// whole script: the matching bracket, or the first closing bracket that
	// does not fit while it is open (`at` is npos when neither exists).
	struct block_end_t {
		size_t at;
		bool matched;
	};
	// Counts one level of the builder's recursion for as long as it lives.
	class Nesting {
	public:
		Nesting(JS* parser, const SourceElement* at);
		~Nesting() { m_parser->m_nesting--; }

	private:
		JS* const m_parser;
	};
	// Remembers where the statement being built starts, and restores the
	// enclosing one afterwards.
	class StatementStart {
	public:
		StatementStart(JS* parser, const iterator_t& at);
		~StatementStart() { m_parser->m_statement_begin = m_previous; }

	private:
		JS* const m_parser;
		const iterator_t m_previous;
	};

	// Appends the element a word makes: a conditional, a keyword operator
	// (with its loop control) or a name.
	void AddWord(source_elements_t& elements, std::string_view word, const si_t& si);

	// Expressions (JSExpression.cpp, JSExpressionTree.cpp).
	built_t<program::Operand> GetExpressionOrOperand(const iterator_t& begin, const iterator_t& end);
	built_t<program::Expression> GetExpression(const iterator_t& begin, const iterator_t& end);
	// Builds the tree of [begin, end) of the flat list and takes its nodes.
	built_t<program::Operand> BuildExpressionTree(size_t begin, size_t end);
	const program::Operand* GetOperandFromIdentifier(
		const Identifier* element, program::Variable::variable_hints_t* pending_declaration);
	const program::Operator* GetOperator(const Operator* element, program::Operator::operator_type_t type);
	program::Operator::operator_type_t GetOperatorType(const Operator* element) const;
	// Replaces the callee at the end of the flat list, which starts at base.
	void AddCall(size_t base, const iterator_t& open, const iterator_t& close);
	built_t<program::Operand> GetFunction(
		const iterator_t& open, const iterator_t& close, const iterator_t& end, iterator_t& body_close);
	built_t<program::Array> GetArray(const iterator_t& begin, const iterator_t& end);
	built_t<program::Object> GetObject(const iterator_t& begin, const iterator_t& end);

	// Statements and blocks (JSStatement.cpp).
	built_t<program::Scope> GetScope(const iterator_t& begin, const iterator_t& end);
	size_t GetControls(const iterator_t& begin, const iterator_t& end, std::vector<const program::Control*>& controls,
		bool is_switch_body);
	built_t<program::Control> GetControl(const iterator_t& begin, const iterator_t& end, iterator_t& next);
	built_t<program::Statement> GetStatement(const iterator_t& begin, const iterator_t& end);
	built_t<program::Conditional> GetConditional(const iterator_t& begin, const iterator_t& end, iterator_t& next);
	built_t<program::ForCondition> GetForCondition(
		const SourceElement* keyword, const iterator_t& open, const iterator_t& close, const iterator_t& end);

	// Brackets and positions (JSBlocks.cpp).
	void FindBlockEnds(const source_elements_t& elements);
	// The bracket that closes the one at begin. False when the range ends
	// first; a closing bracket that does not fit is a parse error.
	bool FindBlockEnd(const iterator_t& begin, const iterator_t& end, iterator_t& close) const;
	iterator_t GetBlockEnd(const iterator_t& begin, const iterator_t& end) const;
	// From the start of the element at begin to the end of the one before end;
	// the empty position for an empty range.
	static si_t GetElementsSI(const iterator_t& begin, const iterator_t& end);
	// The element at it, or the script's last one where it is the end.
	const SourceElement* At(const iterator_t& it) const;
	[[noreturn]] void Fail(const std::string& reason, const si_t& si) const;
	// Refuses a tree higher than MAX_TREE_HEIGHT, reported at si.
	size_t CheckHeight(size_t height, const si_t& si) const;

	std::unordered_map<predef_operator_t, osk::Value*> m_predef_values;

	// State of one GetProgram call.
	iterator_t m_elements_begin;
	iterator_t m_elements_end;
	std::vector<block_end_t> m_block_ends;
	size_t m_nesting = 0;
	// Only here may "return", "break" and "continue" stand.
	iterator_t m_statement_begin;
	// The flat lists of the expressions being built, innermost last.
	flat_nodes_t m_flat;
	std::vector<size_t> m_tree_ops;
	std::vector<size_t> m_tree_left;
	std::vector<size_t> m_tree_right;
	std::vector<size_t> m_tree_stack;
	std::vector<tree_frame_t> m_tree_frames;
	std::vector<tree_part_t> m_tree_parts;
};

}  // namespace osk::parser
