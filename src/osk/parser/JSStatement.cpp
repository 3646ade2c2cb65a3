// Statement building: a range of source elements is split into statements,
// and the conditional constructs become the control nodes.
#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "osk/parser/ElementTests.h"
#include "osk/parser/JS.h"
#include "osk/program/Case.h"
#include "osk/program/Catch.h"
#include "osk/program/Else.h"
#include "osk/program/Expression.h"
#include "osk/program/For.h"
#include "osk/program/ForConditionExpressions.h"
#include "osk/program/ForConditionInOf.h"
#include "osk/program/If.h"
#include "osk/program/Object.h"
#include "osk/program/Program.h"
#include "osk/program/Scope.h"
#include "osk/program/SimpleCondition.h"
#include "osk/program/Statement.h"
#include "osk/program/Switch.h"
#include "osk/program/Try.h"
#include "osk/program/Variable.h"
#include "osk/program/While.h"

namespace osk::parser {

using namespace element_tests;

namespace {

// Frees the controls made so far when building fails half-way.
struct OwnedControls {
	// Whoever passes these pointers to a new node must clear the list afterwards, as GetScope and
	// the switch branch of GetConditional do.
	std::vector<const program::Control*> items;
	~OwnedControls() {
		for (const auto* item : items) {
			delete item;
		}
	}
};

template <typename T>
std::unique_ptr<const T> Owned(const T* node) {
	return std::unique_ptr<const T>(node);
}

}  // namespace

// program := scope
program::Program* JS::GetProgram(const source_elements_t& elements) {
	// The tables describe this vector only; they go when it is built.
	struct State {
		JS* parser;
		// Runs after a failure too, so the parser does not carry the block table or the nesting
		// count of a broken script into the next one.
		~State() {
			parser->m_block_ends.clear();
			// Clearing a vector keeps its capacity, so this asks for the memory back after a large
			// script.
			parser->m_block_ends.shrink_to_fit();
			parser->m_nesting = 0;
		}
	} const state{ this };
	m_elements_begin = elements.begin();
	m_elements_end = elements.end();
	// The end position matches no element, so no return, break or continue passes the
	// statement-start test before a statement has begun.
	m_statement_begin = elements.end();
	m_nesting = 0;
	// Has to come before GetScope, since statement and expression building ask for the ends of
	// blocks all the way down.
	FindBlockEnds(elements);
	auto scope = GetScope(elements.begin(), elements.end());
	return new program::Program(scope.node.release(), true);
}

// scope := controls
JS::built_t<program::Scope> JS::GetScope(const iterator_t& begin, const iterator_t& end) {
	OwnedControls controls;
	const size_t height = GetControls(begin, end, controls.items, false);
	const si_t si = GetElementsSI(begin, end);
	built_t<program::Scope> scope;
	// The height is checked before the node exists, so the guard still owns the controls if the
	// check fails. An empty scope has height 1.
	scope.height = CheckHeight(height + 1, si);
	scope.node = std::make_unique<const program::Scope>(si, controls.items);
	controls.items.clear();
	return scope;
}

// controls := { statement ";" | conditional | ";" }, appended; returns their greatest height
size_t JS::GetControls(const iterator_t& begin, const iterator_t& end,
	std::vector<const program::Control*>& controls, bool is_switch_body) {
	// An empty body such as { } ends here, before begin is dereferenced for the nesting guard.
	if (begin == end) {
		return 0;
	}
	const Nesting nesting(this, *begin);
	size_t height = 0;
	iterator_t start = begin;
	while (start != end) {
		// Find where the statement ends, looking only at depth 0.
		iterator_t statement_end = end;
		// A ; belongs to no statement, so the next start lies one behind it. After a closing }
		// both positions are the same.
		iterator_t next_start = end;
		for (iterator_t it = start; it != end; ++it) {
			const SourceElement* element = *it;
			if (element->type == SE_DELIMITER) {
				if (IsDelimiter(element, DT_CODE)) {
					statement_end = it;
					next_start = it + 1;
					break;
				}
				// Other delimiters, such as a comma, stay in the range, and the expression stage
				// decides whether they are allowed there.
				continue;
			}
			if (element->type != SE_BLOCK) {
				continue;
			}
			const auto* block = static_cast<const Block*>(element);
			// Matched pairs are jumped as a whole, so a closing bracket met here has no partner
			// inside this range.
			if (block->block_side == BS_CLOSE) {
				Fail(std::string("Unexpected block close: ") + block->block_info.close, block->si);
			}
			if (block->block_side != BS_OPEN) {
				throw std::runtime_error(
					"unexpected block side: " + std::to_string(static_cast<uint32_t>(block->block_side)));
			}
			iterator_t close;
			if (!FindBlockEnd(it, end, close)) {
				// Nothing ends the statement: the rest holds the last ones.
				break;
			}
			it = close;
			if (block->block_type != BT_BRACES) {
				continue;
			}
			// Blocks and conditionals end at their last "}"; an "if" goes on
			// over its "else", a "try" over its "catch", and object literals
			// and case heads, whose third element is ":", need a ";".
			const SourceElement* first = *start;
			const bool starts_conditional = first->type == SE_CONDITIONAL;
			if (!starts_conditional && !IsOpening(first, BT_BRACES)) {
				// In f = () => { a; } the statement starts with a name, so the } does not end it
				// and a ; or the end of the range must. The inner ; was jumped together with the
				// block.
				continue;
			}
			if (starts_conditional && close + 1 != end) {
				const SourceElement* after = *(close + 1);
				// A case followed by another case goes on as well, which keeps the cases of a
				// switch in one range for the loop below to cut apart.
				if (IsConditional(after, CT_ELSE) || IsConditional(after, CT_CATCH) ||
					IsConditional(after, CT_CASE) || IsConditional(after, CT_DEFAULT)) {
					continue;
				}
			}
			// The first test matches { }, which counts as an empty object here as it does in
			// GetExpressionOrOperand, so it does not end a statement by itself.
			if (close == start + 1 || (close != start + 2 && IsOperator(*(start + 2), ":"))) {
				continue;
			}
			statement_end = close + 1;
			next_start = close + 1;
			break;
		}

		// One statement range may hold several controls, as the cases of a
		// switch do.
		iterator_t at = start;
		// A lone ; leaves an empty range, for which no control is made. Otherwise GetControl moves
		// next at least one element on, so the loop ends.
		while (at != statement_end) {
			// GetConditional casts what comes out of a switch body to Case without looking again,
			// so other controls have to be stopped here.
			if (is_switch_body && !IsConditional(*at, CT_CASE) && !IsConditional(*at, CT_DEFAULT)) {
				Fail("Expected case or default, got: " + (*at)->ToString(), (*at)->si);
			}
			iterator_t next;
			auto control = GetControl(at, statement_end, next);
			height = std::max(height, control.height);
			controls.push_back(control.node.release());
			at = next;
		}
		start = next_start;
	}
	return height;
}

// control := conditional | statement
JS::built_t<program::Control> JS::GetControl(const iterator_t& begin, const iterator_t& end, iterator_t& next) {
	if ((*begin)->type == SE_CONDITIONAL) {
		auto conditional = GetConditional(begin, end, next);
		return { std::move(conditional.node), conditional.height };
	}
	// A plain statement uses up its whole range, so GetExpression has to consume or refuse each
	// element in it.
	next = end;
	auto statement = GetStatement(begin, end);
	return { std::move(statement.node), statement.height };
}

// statement := expression
JS::built_t<program::Statement> JS::GetStatement(const iterator_t& begin, const iterator_t& end) {
	// The guard must exist before GetExpression runs, because return, break and continue are
	// compared with m_statement_begin there.
	const StatementStart statement_start(this, begin);
	auto expression = GetExpression(begin, end);
	const si_t si = GetElementsSI(begin, end);
	// For x; the name has height 1, its expression 2 and the statement 3.
	const size_t height = CheckHeight(expression.height + 1, si);
	return { std::make_unique<const program::Statement>(si, expression.node.release()), height };
}

// conditional := keyword [ "(" condition ")" | value ":" | ":" ] ( "{" scope "}" | "if" conditional ) [ rest ]
JS::built_t<program::Conditional> JS::GetConditional(const iterator_t& begin, const iterator_t& end, iterator_t& next) {
	// The cast needs a conditional at begin. GetControl and the two recursive calls below test for
	// one before they come here.
	const auto* keyword = static_cast<const Parser::Conditional*>(*begin);
	const conditional_type_t type = keyword->conditional_type;
	// An "else" only passes its range on or wraps a block, whose scope counts.
	std::optional<Nesting> nesting;
	if (type != CT_ELSE) {
		nesting.emplace(this, keyword);
	}
	const size_t count = end - begin;

	// The head, and where the body must start.
	size_t body_at = 1;
	// At most one of the two is filled, depending on the keyword. The height computation further
	// down reads both, so an unfilled one must add nothing.
	built_t<program::SimpleCondition> condition;
	built_t<program::ForCondition> for_condition;
	switch (type) {
		case CT_DEFAULT:
			// The ":" after "default" is taken as read.
			body_at = 2;
			break;
		case CT_ELSE:
		case CT_TRY:
		case CT_CATCH: break;
		case CT_CASE: {
			// The scan starts at the third element, since the value takes at least one. In case 1:
			// { } the colon is at index 2 and the body at index 3.
			size_t colon = 2;
			while (colon < count && !IsOperator(begin[colon], ":")) {
				colon++;
			}
			// With fewer than three elements colon would lie outside the range. A case standing
			// alone then gives an empty value, which GetExpression refuses.
			auto value = GetExpression(begin + 1, begin + std::min(colon, count));
			condition.height = CheckHeight(value.height + 1, keyword->si);
			condition.node = std::make_unique<const program::SimpleCondition>(keyword->si, value.node.release());
			// If no colon was found, this points behind the range and the test before the body
			// reports the missing brace.
			body_at = colon + 1;
			break;
		}
		case CT_IF:
		case CT_WHILE:
		case CT_SWITCH:
		case CT_FOR: {
			if (count < 2) {
				Fail("Expected ( here", keyword->si);
			}
			const iterator_t open = begin + 1;
			if (!IsOpening(*open, BT_PARENTHESES)) {
				Fail("Expected (, got: " + (*open)->ToString(), keyword->si);
			}
			const iterator_t close = GetBlockEnd(open, end);
			if (type == CT_FOR) {
				for_condition = GetForCondition(keyword, open, close, end);
			} else {
				auto value = GetExpression(open + 1, close);
				condition.height = CheckHeight(value.height + 1, (*open)->si);
				condition.node = std::make_unique<const program::SimpleCondition>((*open)->si, value.node.release());
			}
			// In if (a) { } the brackets are at 1 and 3, so the body must start at 4.
			body_at = (close - begin) + 1;
			break;
		}
		default: throw std::runtime_error("unexpected conditional type: " + keyword->ToString());
	}

	// The body.
	if (body_at >= count) {
		Fail("Expected { here", keyword->si);
	}
	const iterator_t body_open = begin + body_at;
	const SourceElement* body_element = *body_open;
	if (IsConditional(body_element, CT_IF)) {
		if (type == CT_ELSE) {
			// An else if gets no Else node. The inner if is returned in its place and becomes the
			// else branch of the outer one.
			return GetConditional(body_open, end, next);
		}
		// Taking the "if" for the body would drop this head and its
		// condition without a word.
		Fail("Expected {, got: " + body_element->ToString(), keyword->si);
	}
	if (!IsOpening(body_element, BT_BRACES)) {
		Fail("Expected { or if, got: " + body_element->ToString(), keyword->si);
	}
	const iterator_t body_close = GetBlockEnd(body_open, end);
	// Right for a control that ends with this body. The if and try branches below move it further
	// when an else or a catch follows.
	next = body_close + 1;

	built_t<program::Conditional> result;
	if (type == CT_SWITCH) {
		OwnedControls cases;
		const size_t cases_height = GetControls(body_open + 1, body_close, cases.items, true);
		std::vector<const program::Case*> switch_cases;
		switch_cases.reserve(cases.items.size());
		for (const auto* c : cases.items) {
			// The cast holds because GetControls let just case and default through, and both of
			// them build Case nodes.
			switch_cases.push_back(static_cast<const program::Case*>(c));
		}
		const si_t si = GetElementsSI(begin, end);
		result.height = CheckHeight(std::max(cases_height, condition.height) + 1, si);
		result.node = std::make_unique<const program::Switch>(si, condition.node.release(), switch_cases);
		// The switch owns the cases from here on, so the guard has to let go of them.
		cases.items.clear();
		return result;
	}

	auto body = GetScope(body_open + 1, body_close);
	size_t height = std::max({ body.height, condition.height, for_condition.height });
	switch (type) {
		case CT_IF: {
			built_t<program::Conditional> els;
			if (next != end) {
				if ((*next)->type != SE_CONDITIONAL) {
					Fail("Unexpected code :" + (*next)->ToString(), (*next)->si);
				}
				iterator_t after;
				els = GetConditional(next, end, after);
				// The nested call handles the rest of an else if chain, so after it the range must
				// be used up. Anything left over belongs to no branch.
				if (after != end) {
					Fail("Unexpected code :" + (*after)->ToString(), (*after)->si);
				}
				next = end;
			}
			// The position ends at the closing brace of the if's own body and leaves the else
			// branch out.
			const si_t si = GetElementsSI(begin, body_close + 1);
			result.height = CheckHeight(std::max(height, els.height) + 1, si);
			// Without an else the last pointer is null.
			result.node = std::make_unique<const program::If>(
				si, condition.node.release(), body.node.release(), els.node.release());
			break;
		}
		case CT_ELSE: {
			const si_t si = GetElementsSI(begin, end);
			result.height = CheckHeight(height + 1, si);
			result.node = std::make_unique<const program::Else>(si, body.node.release());
			break;
		}
		case CT_WHILE: {
			const si_t si = GetElementsSI(begin, end);
			result.height = CheckHeight(height + 1, si);
			result.node = std::make_unique<const program::While>(si, condition.node.release(), body.node.release());
			break;
		}
		case CT_FOR: {
			const si_t si = GetElementsSI(begin, end);
			result.height = CheckHeight(height + 1, si);
			result.node = std::make_unique<const program::For>(si, for_condition.node.release(), body.node.release());
			break;
		}
		case CT_TRY: {
			// A missing or malformed catch is reported at the } that closes the try body.
			const SourceElement* try_close = *body_close;
			if (next == end) {
				Fail("Expected catch block here", try_close->si);
			}
			if (!IsConditional(*next, CT_CATCH)) {
				Fail("Expected catch block, got: " + (*next)->ToString(), try_close->si);
			}
			const iterator_t catch_open = next + 1;
			if (catch_open == end) {
				Fail("Expected catch block here", try_close->si);
			}
			if (!IsOpening(*catch_open, BT_BRACES)) {
				Fail("Expected catch block, got: " + (*catch_open)->ToString(), try_close->si);
			}
			const iterator_t catch_close = GetBlockEnd(catch_open, end);
			// The keys of the catch block name error classes, its values are
			// the handlers.
			auto handlers = GetObject(catch_open + 1, catch_close);
			const si_t catch_si = GetElementsSI(next, catch_close + 1);
			const size_t catch_height = CheckHeight(handlers.height + 1, catch_si);
			auto catch_clause = std::make_unique<const program::Catch>(catch_si, handlers.node.release());
			const si_t si = GetElementsSI(begin, body_close + 1);
			result.height = CheckHeight(std::max(height, catch_height) + 1, si);
			result.node = std::make_unique<const program::Try>(si, body.node.release(), catch_clause.release());
			// Moves past the catch block, so that GetControls sees try and catch as one control.
			next = catch_close + 1;
			break;
		}
		// A catch behind a try was consumed with it, so one that arrives as its own conditional
		// has none. Its block has been read as a scope by then, and errors inside that are
		// reported first.
		case CT_CATCH: Fail("Unexpected catch without try", keyword->si);
		case CT_CASE:
		case CT_DEFAULT: {
			// The position runs from the keyword to the end of the body. It is taken before the
			// body is released into the node.
			si_t si = keyword->si;
			si.to = body.node->si.to;
			result.height = CheckHeight(height + 1, si);
			// For default the condition was never filled, so Case gets a null pointer there.
			result.node = std::make_unique<const program::Case>(si, condition.node.release(), body.node.release());
			break;
		}
		default: throw std::runtime_error("unexpected conditional type: " + keyword->ToString());
	}
	return result;
}

// for-header := expression ";" expression ";" expression | name ( "in" | "of" ) expression
JS::built_t<program::ForCondition> JS::GetForCondition(
	const SourceElement* keyword, const iterator_t& open, const iterator_t& close, const iterator_t& end) {
	const iterator_t inside = open + 1;
	// The closing bracket stands for "not found", since the scan stops before it and no semicolon
	// can have that position.
	iterator_t first_semicolon = close;
	iterator_t second_semicolon = close;
	for (iterator_t it = inside; it != close; ++it) {
		if (IsDelimiter(*it, DT_CODE)) {
			if (first_semicolon == close) {
				first_semicolon = it;
			} else {
				// The search ends with the second semicolon. A third one standing directly in the
				// last part is refused by GetExpression as a delimiter.
				second_semicolon = it;
				break;
			}
		}
	}
	// The first part needs two elements or more and the other two at least one. A header that
	// falls short, such as (;;), goes on to the in and of form below and fails there.
	if (first_semicolon != close && first_semicolon - inside >= 2 && second_semicolon != close &&
		second_semicolon - first_semicolon > 1 && close - second_semicolon > 1) {
		// Parsed from the last part to the first.
		auto iterate = GetExpression(second_semicolon + 1, close);
		// Because of this order, a header with several faulty parts is reported for the last of
		// them.
		auto check = GetExpression(first_semicolon + 1, second_semicolon);
		auto init = GetExpression(inside, first_semicolon);
		const si_t si = (*inside)->si;
		const size_t height = CheckHeight(std::max({ init.height, check.height, iterate.height }) + 1, si);
		return { std::make_unique<const program::ForConditionExpressions>(
					 si, init.node.release(), check.node.release(), iterate.node.release()),
			height };
	}

	// Keeps open + 2 within the range. The bound is the end of the whole statement and not of the
	// header, so the word read next can still lie at or behind the closing bracket.
	if (end - open <= 2) {
		Fail("Expected iteration condition here", keyword->si);
	}
	const iterator_t word = open + 2;
	if ((*word)->type != SE_IDENTIFIER) {
		Fail("Expected iteration condition, got: " + (*word)->ToString(), keyword->si);
	}
	const std::string& text = static_cast<const Identifier*>(*word)->text;
	// Both words are ordinary identifiers to the parser and are told apart by their text alone. In
	// (x in xs) the word is at open + 2.
	if (text != "in" && text != "of") {
		Fail("Expected iteration condition, got: " + text, keyword->si);
	}
	if (word >= close) {
		// "for () in x)": the word stands outside the header.
		Fail("Expected iteration condition, got: " + (*inside)->ToString(), keyword->si);
	}
	// Parsed before the loop variable is checked, so a fault in the expression is reported first.
	auto expression = GetExpression(word + 1, close);
	if (!IsName(*inside)) {
		Fail("Expected loop variable name, got: " + (*inside)->ToString(), keyword->si);
	}
	// Held by an owner because CheckHeight can still fail before the condition node takes the
	// variable.
	auto variable = Owned(new program::Variable((*inside)->si, static_cast<const Identifier*>(*inside)->text));
	// This element lies inside the header, as GetExpression would have refused an empty range
	// after the word.
	const si_t si = (*(word + 1))->si;
	const size_t height = CheckHeight(expression.height + 1, si);
	return { std::make_unique<const program::ForConditionInOf>(si, variable.release(),
				 text == "in" ? program::ForConditionInOf::FIC_IN : program::ForConditionInOf::FIC_OF,
				 expression.node.release()),
		height };
}

}  // namespace osk::parser
