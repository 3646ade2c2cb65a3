/*
 * Turns a script into separately runnable entries in three passes over one token list. Tokens cuts
 * the source into tokens that hold offsets instead of text, and Splitter groups them into
 * top-level statements by tracking bracket depth. The LaterEntries constructor first refuses a
 * return outside a function, then copies the source once per statement and blanks the rest of it.
 * As tokens and splitter refer back to the source, it has to stay alive and unchanged throughout.
 */
#include "LaterEntries.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace test {

namespace {

// The words and marks of a script as its parser splits them, without
// comments and blanks; only what finding the top-level statements needs.
struct token_t {
	// A mark is one character that fits no other kind, such as a bracket, a comma or a semicolon.
	enum kind_t { K_WORD, K_NUMBER, K_TEXT, K_OPERATOR, K_MARK };
	kind_t kind;
	// Offsets into the source; end is one past the last character.
	size_t begin;
	size_t end;
	size_t line;
};

// A "#" can start a word but not continue one, so "#a#b" gives two words.
bool IsWordFirst(char c) {
	return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '#';
}

bool IsWord(char c) {
	return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || (c >= '0' && c <= '9');
}

bool IsDigit(char c) {
	return c >= '0' && c <= '9';
}

bool IsOperator(char c) {
	// Brackets, commas and semicolons are left out, so they stay single marks and "})" becomes two
	// tokens, which the depth count relies on.
	return std::string_view("=+-:.<>*/!&|%~?").find(c) != std::string_view::npos;
}

std::vector<token_t> Tokens(const std::string& source) {
	std::vector<token_t> tokens;
	size_t line = 1;
	size_t i = 0;
	const size_t n = source.size();
	// Steps over [i, to), counting lines.
	const auto pass = [&](size_t to) {
		for (; i < to && i < n; i++) {
			line += source[i] == '\n';
		}
	};
	while (i < n) {
		const char c = source[i];
		const size_t begin = i;
		// Taken before stepping on, so a text that spans lines reports the line it starts on.
		const size_t at_line = line;
		if (source.compare(i, 2, "//") == 0) {
			const size_t end = source.find('\n', i);
			pass(end == std::string::npos ? n : end);
			continue;
		}
		if (source.compare(i, 2, "/*") == 0) {
			const size_t end = source.find("*/", i + 2);
			pass(end == std::string::npos ? n : end + 2);
			continue;
		}
		if (c == '\'') {
			size_t j = i + 1;
			while (j < n && source[j] != '\'') {
				// A backslash takes the next character with it, so the escaped quote in 'a\'b'
				// does not end the text.
				j += source[j] == '\\' && j + 1 < n ? 2 : 1;
			}
			pass(j + 1);
			tokens.push_back({ token_t::K_TEXT, begin, i, at_line });
			continue;
		}
		if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
			pass(i + 1);
			continue;
		}
		token_t::kind_t kind;
		size_t j = i + 1;
		if (IsDigit(c)) {
			kind = token_t::K_NUMBER;
			while (j < n && (IsWord(source[j]) || source[j] == '.')) {
				j++;
			}
		}
		else if (IsWordFirst(c)) {
			kind = token_t::K_WORD;
			while (j < n && IsWord(source[j])) {
				j++;
			}
		}
		else if (IsOperator(c)) {
			kind = token_t::K_OPERATOR;
			while (j < n && IsOperator(source[j]) && source.compare(j, 2, "//") != 0 &&
				source.compare(j, 2, "/*") != 0) {
				j++;
			}
		}
		else {
			kind = token_t::K_MARK;
		}
		pass(j);
		tokens.push_back({ kind, begin, i, at_line });
	}
	return tokens;
}

// Indexes into the token list; last is included in the statement.
struct statement_t {
	size_t first;  // tokens
	size_t last;
};

class Splitter {
public:
	Splitter(const std::string& source, const std::vector<token_t>& tokens)
		: m_source(source), m_tokens(tokens) {}

	std::string_view Text(size_t index) const {
		const token_t& token = m_tokens[index];
		return std::string_view(m_source).substr(token.begin, token.end - token.begin);
	}
	// An index past the end gives false, so callers can look ahead without a check. Text has no
	// such guard.
	bool Is(size_t index, std::string_view text) const { return index < m_tokens.size() && Text(index) == text; }
	bool IsConditional(size_t index) const {
		static constexpr std::string_view words[] = { "if", "else", "while", "for", "try", "catch", "switch",
			"case", "default" };
		return m_tokens[index].kind == token_t::K_WORD &&
			std::find(std::begin(words), std::end(words), Text(index)) != std::end(words);
	}

	// The top-level statements, split where the parser splits them: at a
	// ";", or after the "}" that ends a block or a conditional (an "if" goes
	// on over its "else", a "try" over its "catch"; an object literal needs
	// its ";").
	std::vector<statement_t> Statements() const {
		std::vector<statement_t> statements;
		const size_t count = m_tokens.size();
		size_t start = 0;
		while (start < count) {
			// Without an end mark the statement runs to the last token.
			size_t last = count - 1;
			int depth = 0;
			for (size_t i = start; i < count; i++) {
				const std::string_view text = Text(i);
				if (m_tokens[i].kind != token_t::K_MARK) {
					continue;
				}
				if (text == "(" || text == "[" || text == "{") {
					depth++;
					continue;
				}
				if (text == ")" || text == "]" || text == "}") {
					depth--;
					if (depth != 0 || text != "}") {
						continue;
					}
					// Other statements go on after their "}": "f = () => { x };" ends at the
					// semicolon.
					const bool conditional = IsConditional(start);
					if (!conditional && !Is(start, "{")) {
						continue;
					}
					if (conditional && (Is(i + 1, "else") || Is(i + 1, "catch") || Is(i + 1, "case") ||
										   Is(i + 1, "default"))) {
						continue;
					}
					// "{}" and "{ a: 1 }" count as object literals, the latter by the ":" in third
					// place, and run on to their semicolon; "{ f(); }" is a block and ends here.
					if (i == start + 1 || (i != start + 2 && Is(start + 2, ":"))) {
						continue;
					}
					last = i;
					break;
				}
				// The depth check keeps the semicolons in "for (a; b; c)" from splitting the loop.
				if (text == ";" && depth == 0) {
					last = i;
					break;
				}
			}
			statements.push_back({ start, last });
			start = last + 1;
		}
		return statements;
	}

private:
	const std::string& m_source;
	const std::vector<token_t>& m_tokens;
};

}  // namespace

LaterEntries::LaterEntries(const std::string& source) {
	const std::vector<token_t> tokens = Tokens(source);
	const Splitter splitter(source, tokens);

	// A return outside every function: a word "return" that no function
	// body's braces hold (a body is the "{" right after "=>").
	std::vector<bool> bodies;
	// Keeps one flag for each open brace. In "() => { if (a) { return; } }" the flags are true,
	// false at the return, so a function holds it; in "if (a) { return; }" there is only false,
	// and the script is refused.
	for (size_t i = 0; i < tokens.size(); i++) {
		const std::string_view text = splitter.Text(i);
		if (text == "{") {
			bodies.push_back(i > 0 && splitter.Text(i - 1) == "=>");
		}
		else if (text == "}" && !bodies.empty()) {
			bodies.pop_back();
		}
		else if (text == "return" && tokens[i].kind == token_t::K_WORD &&
			std::find(bodies.begin(), bodies.end(), true) == bodies.end()) {
			throw std::runtime_error(
				"a return outside every function at line " + std::to_string(tokens[i].line) +
				" would end only its own entry");
		}
	}

	for (const statement_t& statement : splitter.Statements()) {
		const token_t& first = tokens[statement.first];
		const token_t& last = tokens[statement.last];
		entry_t entry;
		entry.text = source;
		for (size_t i = 0; i < entry.text.size(); i++) {
			if ((i < first.begin || i >= last.end) && entry.text[i] != '\n') {
				entry.text[i] = ' ';
			}
		}
		// A declaration of the top level assigns the global instead.
		const std::string_view word = splitter.Text(statement.first);
		const size_t name_at = statement.first + 1;
		// The name must come before the last token, which also makes the index after it valid for
		// the lookup below.
		if ((word == "let" || word == "const") && name_at < statement.last &&
			tokens[name_at].kind == token_t::K_WORD) {
			const std::string_view assign = splitter.Text(name_at + 1);
			// A run of operators is one token, so "x =-1" gives "=-" here. Looking at the first
			// two characters accepts that and rejects "==".
			if (assign.size() >= 1 && assign[0] == '=' && (assign.size() == 1 || assign[1] != '=')) {
				// Blanks just the keyword and keeps the length: "const a = 1;" becomes six spaces
				// and "a = 1;", so columns stay as they were.
				std::fill(entry.text.begin() + static_cast<std::ptrdiff_t>(first.begin),
					entry.text.begin() + static_cast<std::ptrdiff_t>(first.end), ' ');
				const std::string name(splitter.Text(name_at));
				if (std::find(names.begin(), names.end(), name) == names.end()) {
					names.push_back(name);
				}
				if (word == "const") {
					entry.constants.push_back(name);
				}
			}
		}
		entries.push_back(std::move(entry));
	}
}

}  // namespace test
