/*
 * Cuts a script's text into a flat list of source elements and holds the tables of the language's
 * vocabulary. GetElements moves the cursor through the text, drops whitespace and comments, and
 * makes elements from the rest; words go through AddWord, which finds their kind in one map merged
 * from the keyword tables. Brackets are listed without being paired. Predefined constants are made
 * on first request and cached per parser, and the two collector methods add that cache to what the
 * base class reports.
 */
#include "osk/parser/JS.h"

#include <stdexcept>

#include "gc/Reachable.h"
#include "osk/parser/Block.h"
#include "osk/parser/Conditional.h"
#include "osk/parser/Delimiter.h"
#include "osk/parser/Identifier.h"
#include "osk/parser/LoopControl.h"
#include "osk/parser/Operator.h"
#include "osk/program/Operand.h"
#include "osk/value/Bool.h"
#include "osk/value/Null.h"
#include "osk/value/Undefined.h"

namespace osk::parser {

// Inside the parser classes "Operator" names the source element.
using ProgramOperator = program::Operator;

// Words that AddWord turns into operators instead of names, constants such as "true" included.
const std::unordered_set<std::string, Parser::TextHash, std::equal_to<>> JS::KEYWORDS = {
	"return", "break", "continue", "throw", "let", "const", "true", "false", "null", "undefined",
};

const JS::text_map_t<Parser::conditional_type_t> JS::CONDITIONAL_KEYWORDS = {
	{ "if", CT_IF },
	{ "else", CT_ELSE },
	{ "while", CT_WHILE },
	{ "for", CT_FOR },
	{ "try", CT_TRY },
	{ "catch", CT_CATCH },
	{ "switch", CT_SWITCH },
	{ "case", CT_CASE },
	{ "default", CT_DEFAULT },
};

// A word here must also be in KEYWORDS, because Words() consults this table only for the words it
// finds there.
const JS::text_map_t<Parser::loop_control_type_t> JS::LOOP_CONTROL_KEYWORDS = {
	{ "break", LCT_BREAK },
	{ "continue", LCT_CONTINUE },
};

const JS::text_map_t<program::Variable::variable_hints_t> JS::DECLARATION_KEYWORDS = {
	{ "let", program::Variable::VH_CREATE_VAR },
	{ "const", program::Variable::VH_CREATE_CONST },
};

// The order follows predef_operator_t: index 0 is PO_TRUE and index 3 is PO_UNDEFINED. Each call
// makes a new object; the sharing is done by GetPredefValue.
const std::array<JS::predef_operator_func_t, 4> JS::PREDEF_OPERATORS = {
	[](gc::Space* space) -> osk::Value* { return new value::Bool(space, true); },
	[](gc::Space* space) -> osk::Value* { return new value::Bool(space, false); },
	[](gc::Space* space) -> osk::Value* { return new value::Null(space); },
	[](gc::Space* space) -> osk::Value* { return new value::Undefined(space); },
};

const JS::text_map_t<JS::predef_operator_t> JS::PREDEF_OPERATOR_NAMES = {
	{ "true", PO_TRUE },
	{ "false", PO_FALSE },
	{ "null", PO_NULL },
	{ "undefined", PO_UNDEFINED },
};

// The tokenizer reads square brackets as blocks, so "[]" never arrives as the text of an operator
// element.
const JS::text_map_t<ProgramOperator::operator_type_t> JS::OPERATOR_TYPES = {
	{ "return", ProgramOperator::OT_RETURN },
	{ "break", ProgramOperator::OT_BREAK },
	{ "continue", ProgramOperator::OT_CONTINUE },
	{ "throw", ProgramOperator::OT_THROW },
	{ "=", ProgramOperator::OT_ASSIGN },
	{ "!", ProgramOperator::OT_NOT },
	{ "==", ProgramOperator::OT_EQ },
	{ "!=", ProgramOperator::OT_NE },
	{ "<", ProgramOperator::OT_LT },
	{ "<=", ProgramOperator::OT_LTE },
	{ ">", ProgramOperator::OT_GT },
	{ ">=", ProgramOperator::OT_GTE },
	{ "&&", ProgramOperator::OT_AND },
	{ "||", ProgramOperator::OT_OR },
	{ "+", ProgramOperator::OT_ADD },
	{ "-", ProgramOperator::OT_SUB },
	{ "*", ProgramOperator::OT_MULT },
	{ "/", ProgramOperator::OT_DIV },
	{ "%", ProgramOperator::OT_MOD },
	{ "++", ProgramOperator::OT_INC },
	{ "--", ProgramOperator::OT_DEC },
	{ "+=", ProgramOperator::OT_INC_BY },
	{ "-=", ProgramOperator::OT_DEC_BY },
	{ "*=", ProgramOperator::OT_MULT_BY },
	{ "/=", ProgramOperator::OT_DIV_BY },
	{ "%=", ProgramOperator::OT_MOD_BY },
	{ ".", ProgramOperator::OT_CHILD },
	{ "[]", ProgramOperator::OT_AT },
	{ ":+", ProgramOperator::OT_APPEND },
	{ ":~", ProgramOperator::OT_POP },
	{ ":-", ProgramOperator::OT_ERASE },
	{ "::", ProgramOperator::OT_RANGE },
	{ "?", ProgramOperator::OT_TERNARY },
	{ ":", ProgramOperator::OT_TERNARY_ELSE },
};

// Only its position ties a row to its operator, so the rows must keep the order of
// operator_type_t. A row left out would still compile: the later ones would shift and the last
// would be zeros. In "a + b * c" the 12 of "*" beats the 11 of "+", so the product binds first.
const std::array<JS::operator_info_t, ProgramOperator::OPERATOR_TYPE_COUNT> JS::OPERATOR_INFO = { {
	{ 0, OL_ANY },  // no operator
	{ 1, OL_RIGHT },  // return
	{ 1, OL_RIGHT },  // break
	{ 1, OL_RIGHT },  // continue
	{ 1, OL_RIGHT },  // throw
	{ 2, OL_BOTH },  // =
	{ 14, OL_RIGHT },  // !
	{ 8, OL_BOTH },  // ==
	{ 8, OL_BOTH },  // !=
	{ 9, OL_BOTH },  // <
	{ 9, OL_BOTH },  // <=
	{ 9, OL_BOTH },  // >
	{ 9, OL_BOTH },  // >=
	{ 6, OL_BOTH },  // &&
	{ 6, OL_BOTH },  // ||
	{ 11, OL_BOTH },  // +
	{ 11, OL_BOTH },  // -
	{ 12, OL_BOTH },  // *
	{ 12, OL_BOTH },  // /
	{ 12, OL_BOTH },  // %
	{ 15, OL_EITHER },  // ++
	{ 15, OL_EITHER },  // --
	{ 2, OL_BOTH },  // +=
	{ 2, OL_BOTH },  // -=
	{ 2, OL_BOTH },  // *=
	{ 2, OL_BOTH },  // /=
	{ 2, OL_BOTH },  // %=
	{ 18, OL_BOTH },  // .
	{ 18, OL_BOTH },  // []
	{ 5, OL_BOTH },  // :+
	{ 5, OL_LEFT },  // :~
	{ 5, OL_BOTH },  // :-
	{ 5, OL_ANY },  // ::
	{ 3, OL_BOTH },  // ?
	{ 4, OL_BOTH },  // :
} };

namespace {

// What a word is, found with one lookup: a conditional keyword, another
// keyword (with the loop control it also makes) or, when absent, a name.
struct word_t {
	bool is_conditional;
	Parser::conditional_type_t conditional_type;
	// AddWord tests this for non-zero, so no real loop control type may be 0.
	Parser::loop_control_type_t loop_control_type;  // 0 for none
};

// The keys are views into the strings of the static tables, which is sound only while those tables
// stay unchanged. The map is built on the first call and shared by all parsers.
const std::unordered_map<std::string_view, word_t>& Words() {
	static const std::unordered_map<std::string_view, word_t> words = [] {
		std::unordered_map<std::string_view, word_t> result;
		for (const auto& it : JS::CONDITIONAL_KEYWORDS) {
			result.emplace(it.first, word_t{ true, it.second, Parser::loop_control_type_t(0) });
		}
		for (const auto& keyword : JS::KEYWORDS) {
			// The two tables have no word in common now; if one were in both, its conditional
			// meaning would win.
			if (result.find(keyword) == result.end()) {
				const auto loop_control = JS::LOOP_CONTROL_KEYWORDS.find(keyword);
				// CT_IF only fills the field: AddWord does not read it when is_conditional is
				// false.
				result.emplace(keyword,
					word_t{ false, Parser::CT_IF,
						loop_control == JS::LOOP_CONTROL_KEYWORDS.end() ? Parser::loop_control_type_t(0)
																		: loop_control->second });
			}
		}
		return result;
	}();
	return words;
}

}  // namespace

JS::JS(gc::Space* space, const std::string& filename, const std::string& source, size_t initial_line_num)
	: Parser(space, filename, source, initial_line_num)
	, m_space(space) {}

JS::~JS() = default;

void JS::GetCreatedValues(std::unordered_set<gc::Object*>& created_values) {
	Parser::GetCreatedValues(created_values);
	for (const auto& it : m_predef_values) {
		created_values.insert(it.second);
	}
}

void JS::GetReachableObjects(gc::Reachable& reachable) {
	Parser::GetReachableObjects(reachable);
	for (const auto& it : m_predef_values) {
		reachable.Visit(it.second);
	}
}

// The space and the function matter only on the first request for an id; later calls return the
// cached value and ignore both.
osk::Value* JS::GetPredefValue(predef_operator_t id, gc::Space* space, predef_operator_func_t make) {
	const auto it = m_predef_values.find(id);
	if (it != m_predef_values.end()) {
		return it->second;
	}
	auto* value = make(space);
	// Every use of the word shares it.
	value->is_interned = true;
	// From here on the collector methods above report the value.
	m_predef_values.emplace(id, value);
	return value;
}

// Each pass consumes one piece of text and starts over. On an error the elements made so far stay
// in the caller's list.
void JS::GetElements(source_elements_t& elements) {
	while (!IsEnd()) {
		const position_t start = GetPosition();
		const char* const start_at = GetCursor();

		// Comments must be tried before operators, since "/" and "*" are operator characters and
		// "//" would otherwise be read as an operator run.
		if (MatchString("//", true)) {
			SkipUntilCharOf(SET_NEWLINE, true);
			continue;
		}

		if (MatchString("/*", true)) {
			if (!SkipUntilString("*/", true)) {
				// Reported where the comment opens, not at the end of the script where the search
				// gave up.
				ThrowParseError("Unterminated comment", start, start);
			}
			continue;
		}

		// NUL is in no character set, so a zero result can only mean that nothing matched.
		if (const char quote = MatchCharOf(SET_QUOTE, true)) {
			// An empty literal is valid, so an empty body cannot serve as the sign of a missing
			// quote.
			bool closed = false;
			const std::string_view body = ReadUntilChar(quote, true, true, &closed);
			if (!closed) {
				ThrowParseError("Unterminated string", start, start);
			}
			elements.push_back(new Identifier(MakeSI(start, GetPosition()), Unescape(body), IT_STRING));
			continue;
		}

		// Whitespace makes no element but does end a run: "+ +" gives two operators, "++" gives
		// one.
		if (MatchCharOf(SET_WHITESPACE, true)) {
			SkipCharsOf(SET_WHITESPACE);
			continue;
		}

		if (PeekCharOf(SET_DIGITS)) {
			const std::string_view number = ReadCharsOf(SET_NUMBER);
			elements.push_back(new Identifier(MakeSI(start, GetPosition()), std::string(number), IT_NUMBER));
			continue;
		}

		if (MatchCharOf(SET_IDENTIFIER_FIRST, true)) {
			ReadCharsOf(SET_IDENTIFIER);
			// A "#" may only begin a word, so the word is the first byte and
			// the run after it, straight from the text.
			const std::string_view word(start_at, GetCursor() - start_at);
			AddWord(elements, word, MakeSI(start, GetPosition()));
			continue;
		}

		if (PeekCharOf(SET_OPERATOR)) {
			// Takes the longest run, so "a+=1" yields "+=". The run is not checked against
			// OPERATOR_TYPES here, and an unknown one still becomes an element.
			const std::string_view run = ReadCharsOf(SET_OPERATOR);
			const si_t si = MakeSI(start, GetPosition());
			// A sign right before digits belongs to the number where no
			// operand precedes it.
			if ((run == "+" || run == "-") && PeekCharOf(SET_DIGITS)) {
				// At the very start nothing precedes the sign, and back() must not be called on an
				// empty list.
				bool is_sign = elements.empty();
				if (!is_sign) {
					const SourceElement* last = elements.back();
					// In "x = -5" the last element is the operator "=", so the number is "-5"; in
					// "x -5" it is a name, so "-" stays an operator. Keyword operators count as
					// well, as in "return -5".
					is_sign = last->type == SE_OPERATOR ||
						(last->type == SE_BLOCK && static_cast<const Block*>(last)->block_side == BS_OPEN);
				}
				if (is_sign) {
					ReadCharsOf(SET_NUMBER);
					elements.push_back(
						new Identifier(si, std::string(start_at, GetCursor() - start_at), IT_NUMBER));
					continue;
				}
			}
			elements.push_back(new Parser::Operator(si, std::string(run)));
			continue;
		}

		if (const char delimiter = MatchCharOf(SET_DELIMITER, true)) {
			const si_t si = MakeSI(start, GetPosition());
			switch (delimiter) {
				case ';': elements.push_back(new Delimiter(si, DT_CODE)); break;
				case ',': elements.push_back(new Delimiter(si, DT_DATA)); break;
				// BLOCKS is indexed by block type, so its rows must stay in the order of those
				// values.
				case '(': elements.push_back(new Block(si, BLOCKS[BT_PARENTHESES], BS_OPEN)); break;
				case ')': elements.push_back(new Block(si, BLOCKS[BT_PARENTHESES], BS_CLOSE)); break;
				case '[': elements.push_back(new Block(si, BLOCKS[BT_BRACKETS], BS_OPEN)); break;
				case ']': elements.push_back(new Block(si, BLOCKS[BT_BRACKETS], BS_CLOSE)); break;
				case '{': elements.push_back(new Block(si, BLOCKS[BT_BRACES], BS_OPEN)); break;
				case '}': elements.push_back(new Block(si, BLOCKS[BT_BRACES], BS_CLOSE)); break;
				// Every character of CHARS_DELIMITER has a case above; this catches one added to
				// the set without a case.
				default: throw std::runtime_error(std::string("Unexpected delimiter: '") + delimiter + "'");
			}
			continue;
		}

		// Reached by a double quote, for example, as only the single quote opens a string. Nothing
		// was consumed, so going round again would never end.
		ThrowParseError(std::string("Unexpected character: ") + GetChar(), start, GetPosition());
	}
}

// "width" becomes a name, "while" a conditional and "let" an operator. The word is a view into the
// script's text, so elements that keep it get their own copy.
void JS::AddWord(source_elements_t& elements, std::string_view word, const si_t& si) {
	const auto& words = Words();
	const auto it = words.find(word);
	if (it == words.end()) {
		elements.push_back(new Identifier(si, std::string(word), IT_NAME));
		return;
	}
	const word_t& info = it->second;
	if (info.is_conditional) {
		elements.push_back(new Parser::Conditional(si, info.conditional_type));
		return;
	}
	elements.push_back(new Parser::Operator(si, std::string(word)));
	// "break" and "continue" thus make two elements at the same position, the operator first and
	// its loop control right after it.
	if (info.loop_control_type) {
		elements.push_back(new Parser::LoopControl(si, info.loop_control_type));
	}
}

}  // namespace osk::parser
