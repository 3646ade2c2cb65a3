/*
 * Scans a script text and leads it to a program tree: Parse rewinds the cursor, has virtual
 * methods turn the text into source elements and those into a tree, then resolves that tree. The
 * scanning methods share one cursor, whose line and column move along with it in Advance and
 * AdvanceTo. The views they return point into the parser's own copy of the text, so they must not
 * outlive the parser. Literal values are cached here, one per distinct text or number.
 */
#include "osk/parser/Parser.h"

#include <cstring>
#include <memory>

#include "gc/Reachable.h"
#include "osk/Exception.h"
#include "osk/ExecutionPointer.h"
#include "osk/parser/SourceElement.h"
#include "osk/program/Program.h"
#include "osk/program/Resolver.h"
#include "osk/value/Float.h"
#include "osk/value/Int.h"
#include "osk/value/String.h"

namespace osk::parser {

// The cursor pointers aim into m_source, so that member must stay declared before them and its
// text must not change afterwards.
Parser::Parser(gc::Space* space, const std::string& filename, const std::string& source, size_t initial_line_num)
	: gc::Object(space)
	, m_ep(std::make_unique<ExecutionPointer>())
	// The line feed at the end closes a last line comment and lets every
	// scanning operation look one byte ahead.
	, m_source(source + '\n')
	, m_filename(filename)
	, m_begin(m_source.data())
	, m_end(m_source.data() + m_source.size())
	, m_first_line(initial_line_num)
	, m_cursor(m_begin)
	, m_position{ initial_line_num, 1 } {}

// Defined here because the header only declares ExecutionPointer, and unique_ptr needs the full
// type to delete it.
Parser::~Parser() = default;

void Parser::GetReachableObjects(gc::Reachable& reachable) {
	gc::Object::GetReachableObjects(reachable);
	for (const auto& it : m_string_values) {
		reachable.Visit(it.second);
	}
	for (const auto& it : m_int_values) {
		reachable.Visit(it.second);
	}
	for (const auto& it : m_float_values) {
		reachable.Visit(it.second);
	}
}

void Parser::GetCreatedValues(std::unordered_set<gc::Object*>& created_values) {
	created_values.reserve(
		created_values.size() + m_string_values.size() + m_int_values.size() + m_float_values.size());
	for (const auto& it : m_string_values) {
		created_values.insert(it.second);
	}
	for (const auto& it : m_int_values) {
		created_values.insert(it.second);
	}
	for (const auto& it : m_float_values) {
		created_values.insert(it.second);
	}
}

program::Program* Parser::Parse() {
	// Frees the source elements whether the program was built or not.
	struct ElementsGuard {
		source_elements_t elements;
		~ElementsGuard() {
			for (auto* element : elements) {
				delete element;
			}
		}
	} guard;
	// The engine keeps one parser per file and parses it again when an
	// include of it failed: every pass reads the whole text.
	m_cursor = m_begin;
	// Line and column must be reset together with the cursor, or a second pass would report
	// positions counted on from the first.
	m_position = { m_first_line, 1 };
	GetElements(guard.elements);
	// The unique_ptr frees the tree if the resolver throws; ownership passes to the caller only
	// once resolving has succeeded.
	std::unique_ptr<program::Program> program(GetProgram(guard.elements));
	program::Resolver::Resolve(program.get());
	return program.release();
}

// The space matters only on a miss: later requests for the same text return the first value,
// whatever space they pass.
value::String* Parser::GetStringValue(const std::string& text, gc::Space* space) {
	const auto it = m_string_values.find(text);
	if (it != m_string_values.end()) {
		return it->second;
	}
	auto* value = new value::String(space, text);
	m_string_values.emplace(text, value);
	return value;
}

value::Int* Parser::GetIntValue(int64_t number, gc::Space* space) {
	const auto it = m_int_values.find(number);
	if (it != m_int_values.end()) {
		return it->second;
	}
	auto* value = new value::Int(space, number);
	// Every literal of the number shares it.
	value->is_interned = true;
	m_int_values.emplace(number, value);
	return value;
}

value::Float* Parser::GetFloatValue(float number, gc::Space* space) {
	const auto it = m_float_values.find(number);
	if (it != m_float_values.end()) {
		return it->second;
	}
	auto* value = new value::Float(space, number);
	value->is_interned = true;
	m_float_values.emplace(number, value);
	return value;
}

std::string Parser::Unescape(std::string_view text) {
	if (text.find('\\') == std::string_view::npos) {
		return std::string(text);
	}
	std::string result;
	result.reserve(text.size());
	for (size_t i = 0; i < text.size(); i++) {
		const char c = text[i];
		if (c != '\\' || i + 1 == text.size()) {
			result += c;
			continue;
		}
		// Taking both bytes at once keeps an escaped backslash from starting another escape:
		// backslash, backslash, n gives one backslash and an n.
		const char escaped = text[++i];
		switch (escaped) {
			case 'n': result += '\n'; break;
			case 't': result += '\t'; break;
			default: result += escaped;
		}
	}
	return result;
}

bool Parser::MatchChar(char c, bool consume) {
	if (IsEnd() || *m_cursor != c) {
		return false;
	}
	if (consume) {
		Advance();
	}
	return true;
}

char Parser::MatchCharOf(const CharSet& set, bool consume) {
	if (IsEnd() || !set.Has(*m_cursor)) {
		return 0;
	}
	const char c = *m_cursor;
	if (consume) {
		Advance();
	}
	return c;
}

char Parser::PeekCharOf(const CharSet& set) const {
	if (IsEnd() || !set.Has(*m_cursor)) {
		return 0;
	}
	return *m_cursor;
}

bool Parser::MatchString(std::string_view text, bool consume) {
	// At least one byte must follow the match.
	if (static_cast<size_t>(m_end - m_cursor) <= text.size()) {
		// For a match at the script's end, the line feed added by the constructor is that byte:
		// "ab" is stored as three bytes, and 3 <= 2 is false, so the comparison goes on.
		return false;
	}
	// The strings looked for are short, so a loop beats a call to memcmp.
	for (size_t i = 0; i < text.size(); i++) {
		if (m_cursor[i] != text[i]) {
			return false;
		}
	}
	if (consume) {
		AdvanceTo(m_cursor + text.size());
	}
	return true;
}

void Parser::SkipCharsOf(const CharSet& set) {
	const char* p = m_cursor;
	while (p != m_end && set.Has(*p)) {
		p++;
	}
	AdvanceTo(p);
}

void Parser::SkipUntilCharOf(const CharSet& set, bool consume) {
	// The last byte of the text is never examined nor passed.
	const char* const last = m_end - 1;
	const char* p = m_cursor;
	while (p < last && !set.Has(*p)) {
		p++;
	}
	if (p < last) {
		AdvanceTo(consume ? p + 1 : p);
	} else if (m_cursor < last) {
		// A failed search stops on the final byte, even with consume. A cursor already there or at
		// the end stays put, since AdvanceTo can't move backwards.
		AdvanceTo(last);
	}
}

bool Parser::SkipUntilString(std::string_view text, bool consume) {
	// A match must leave at least one byte of the text unread after it.
	if (static_cast<size_t>(m_end - m_cursor) > text.size()) {
		const std::string_view searched(m_cursor, m_end - m_cursor - 1);
		const size_t at = searched.find(text);
		if (at != std::string_view::npos) {
			AdvanceTo(m_cursor + at + (consume ? text.size() : 0));
			return true;
		}
	}
	// A failed search leaves the last text.size() bytes unread: looking for two bytes in the four
	// that remain moves the cursor by two. With text.size() bytes or fewer left, it doesn't move.
	if (static_cast<size_t>(m_end - m_cursor) > text.size()) {
		AdvanceTo(m_end - text.size());
	}
	return false;
}

std::string_view Parser::ReadCharsOf(const CharSet& set) {
	const char* const from = m_cursor;
	SkipCharsOf(set);
	return std::string_view(from, m_cursor - from);
}

std::string_view Parser::ReadUntilChar(char stop, bool consume, bool escape, bool* found) {
	const char* const from = m_cursor;
	const char* p = m_cursor;
	bool met = false;
	while (p != m_end) {
		// An escaped pair is stepped over but stays in the returned view, backslash included, so
		// Unescape can decode it later.
		if (escape && *p == '\\' && p + 1 != m_end) {
			p += 2;
			continue;
		}
		if (*p == stop) {
			met = true;
			break;
		}
		p++;
	}
	const std::string_view text(from, p - from);
	AdvanceTo(met && consume ? p + 1 : p);
	if (found) {
		*found = met;
	}
	return text;
}

// With consume, the stop byte becomes part of the returned text, whereas ReadUntilChar passes it
// and leaves it out.
std::string_view Parser::ReadUntilCharOf(const CharSet& set, bool consume) {
	const char* const from = m_cursor;
	const char* p = m_cursor;
	while (p != m_end && !set.Has(*p)) {
		p++;
	}
	if (p != m_end && consume) {
		p++;
	}
	AdvanceTo(p);
	return std::string_view(from, p - from);
}

std::string_view Parser::ReadUntilString(std::string_view text, bool consume) {
	const char* const from = m_cursor;
	const bool found = SkipUntilString(text, false);
	const std::string_view passed(from, m_cursor - from);
	if (found && consume) {
		AdvanceTo(m_cursor + text.size());
	}
	return passed;
}

si_t Parser::MakeSI(const position_t& from, const position_t& to) const {
	si_t si;
	si.file = m_filename;
	si.from.line = from.line;
	si.from.col = from.col;
	si.to.line = to.line;
	si.to.col = to.col;
	return si;
}

void Parser::ThrowParseError(const std::string& reason, const position_t& from, const position_t& to) const {
	throw Exception(ErrorClass::EC_PARSE, reason, nullptr, MakeSI(from, to), *m_ep);
}

void Parser::Advance() {
	if (*m_cursor == '\n') {
		m_position.line++;
		m_position.col = 1;
	} else {
		m_position.col++;
	}
	m_cursor++;
}

void Parser::AdvanceTo(const char* to) {
	const char* p = m_cursor;
	while (const void* newline = std::memchr(p, '\n', to - p)) {
		m_position.line++;
		m_position.col = 1;
		p = static_cast<const char*>(newline) + 1;
	}
	m_position.col += to - p;
	m_cursor = to;
}

}  // namespace osk::parser
