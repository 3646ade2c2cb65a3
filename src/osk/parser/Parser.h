#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "gc/Object.h"
#include "osk/parser/CharSet.h"
#include "osk/Types.h"

namespace gc {
class Reachable;
class Space;
}  // namespace gc

namespace osk {
class ExecutionPointer;
namespace program {
class Program;
}
namespace value {
class String;
class Int;
class Float;
}  // namespace value
}  // namespace osk

namespace osk::parser {

// Base of the script parsers: a copy of the script text with a cursor that
// counts lines and columns, the scanning operations the tokenizers build on,
// and the caches of the literal values a parser makes. The parser is an
// object of the script engine's space and keeps those values reachable.
class Parser : public gc::Object {
	TORVIN_CLASS(gc::Object, "Parser")

public:
	enum source_element_type_t : uint32_t {
		SE_IDENTIFIER = 1,
		SE_OPERATOR = 2,
		SE_DELIMITER = 3,
		SE_CONDITIONAL = 4,
		SE_BLOCK = 5,
		SE_LOOP_CONTROL = 6,
	};
	enum identifier_type_t : uint8_t {
		IT_NAME = 0,
		IT_NUMBER = 1,
		IT_STRING = 2,
	};
	enum delimiter_type_t : uint32_t {
		DT_CODE = 0,
		DT_DATA = 1,
	};
	// The first eight match the program tree's conditional types; "default"
	// exists only here.
	enum conditional_type_t : uint32_t {
		CT_IF = 0,
		CT_ELSE = 1,
		CT_WHILE = 2,
		CT_FOR = 3,
		CT_TRY = 4,
		CT_CATCH = 5,
		CT_SWITCH = 6,
		CT_CASE = 7,
		CT_DEFAULT = 8,
	};
	enum block_type_t : uint8_t {
		BT_PARENTHESES = 0,
		BT_BRACKETS = 1,
		BT_BRACES = 2,
	};
	enum block_side_t : uint32_t {
		BS_OPEN = 0,
		BS_CLOSE = 1,
	};
	struct block_info_t {
		block_type_t block_type;
		char open;
		char close;
	};
	enum loop_control_type_t : uint32_t {
		LCT_BREAK = 1,
		LCT_CONTINUE = 2,
	};

	// A cursor position: lines from the first-line number, columns from 1, in
	// bytes.
	struct position_t {
		uint64_t line;
		uint64_t col;
	};

	class SourceElement;
	class Identifier;
	class Operator;
	class Delimiter;
	class Conditional;
	class Block;
	class LoopControl;
	typedef std::vector<SourceElement*> source_elements_t;

	// Lets the tables keyed by text be searched with a view into the script.
	struct TextHash {
		using is_transparent = void;
		size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
	};

	static constexpr std::string_view CHARS_NEWLINE = "\r\n";
	static constexpr std::string_view CHARS_DIGITS = "0123456789";
	static constexpr std::string_view CHARS_NUMBER = "0123456789.";
	static constexpr std::string_view CHARS_LOWERCASE = "abcdefghijklmnopqrstuvwxyz";
	static constexpr std::string_view CHARS_UPPERCASE = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
	static constexpr std::string_view CHARS_LETTERS = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";

	Parser(gc::Space* space, const std::string& filename, const std::string& source, size_t initial_line_num);
	~Parser() override;

	// Keeps every literal value this parser made alive with it.
	void GetReachableObjects(gc::Reachable& reachable) override;

	// Appends the source elements of the whole text.
	virtual void GetElements(source_elements_t& elements) = 0;
	// Builds the program tree from the source elements.
	virtual program::Program* GetProgram(const source_elements_t& elements) = 0;
	// Inserts every value this parser has made.
	virtual void GetCreatedValues(std::unordered_set<gc::Object*>& created_values);

	// Tokenizes the text and builds its program tree, which the caller owns.
	// Parse errors are script errors of class "OSKParseError".
	program::Program* Parse();

	// The one value of each literal, made in the space the first time.
	value::String* GetStringValue(const std::string& text, gc::Space* space);
	value::Int* GetIntValue(int64_t number, gc::Space* space);
	value::Float* GetFloatValue(float number, gc::Space* space);

	// Replaces each backslash and the byte after it: "n" by a line feed, "t" by
	// a tab, any other byte by itself. A final lone backslash stays.
	static std::string Unescape(std::string_view text);

protected:
	static constexpr CharSet SET_NEWLINE = CharSet(CHARS_NEWLINE);
	static constexpr CharSet SET_DIGITS = CharSet(CHARS_DIGITS);
	static constexpr CharSet SET_NUMBER = CharSet(CHARS_NUMBER);

	bool IsEnd() const { return m_cursor == m_end; }
	char GetChar() const { return *m_cursor; }
	const position_t& GetPosition() const { return m_position; }
	// Where the cursor is in the text, for elements that take their text
	// straight from it.
	const char* GetCursor() const { return m_cursor; }

	bool MatchChar(char c, bool consume);
	char MatchCharOf(const CharSet& set, bool consume);
	char PeekCharOf(const CharSet& set) const;
	bool MatchString(std::string_view text, bool consume);
	void SkipCharsOf(const CharSet& set);
	void SkipUntilCharOf(const CharSet& set, bool consume);
	// Returns whether the text was found.
	bool SkipUntilString(std::string_view text, bool consume);
	std::string_view ReadCharsOf(const CharSet& set);
	// With escapes, a backslash takes the byte after it into the text, so a
	// stop byte ends the text only after an even number of backslashes.
	// Sets found, when given, to whether the stop byte was met.
	std::string_view ReadUntilChar(char stop, bool consume, bool escape, bool* found = nullptr);
	std::string_view ReadUntilCharOf(const CharSet& set, bool consume);
	std::string_view ReadUntilString(std::string_view text, bool consume);

	si_t MakeSI(const position_t& from, const position_t& to) const;
	// Throws a parse error at the given positions.
	[[noreturn]] void ThrowParseError(const std::string& reason, const position_t& from, const position_t& to) const;

	ExecutionPointer& GetExecutionPointer() const { return *m_ep; }
	const std::string& GetFilename() const { return m_filename; }

private:
	// Moves the cursor to the given place in the text, counting lines.
	void AdvanceTo(const char* to);
	void Advance();

	std::unique_ptr<ExecutionPointer> m_ep;
	const std::string m_source;
	const std::string m_filename;
	const char* const m_begin;
	const char* const m_end;
	const uint64_t m_first_line;
	const char* m_cursor;
	position_t m_position;

	struct FloatKeyHash {
		// Both zeros are one key, as they compare equal.
		size_t operator()(float f) const { return f == 0.0f ? 0 : std::hash<float>()(f); }
	};
	std::unordered_map<std::string, value::String*, TextHash, std::equal_to<>> m_string_values;
	std::unordered_map<int64_t, value::Int*> m_int_values;
	std::unordered_map<float, value::Float*, FloatKeyHash> m_float_values;
};

}  // namespace osk::parser
