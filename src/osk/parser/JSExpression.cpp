// The first stage of expression building: a range of source elements becomes
// a flat list of operands and operators, everything in brackets consumed whole.
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <utility>

#include "osk/parser/ElementTests.h"
#include "osk/parser/JS.h"
#include "osk/parser/LoopControl.h"
#include "osk/program/Array.h"
#include "osk/program/Call.h"
#include "osk/program/Expression.h"
#include "osk/program/Function.h"
#include "osk/program/LoopControl.h"
#include "osk/program/Object.h"
#include "osk/program/Operator.h"
#include "osk/program/Scope.h"
#include "osk/program/Value.h"
#include "osk/program/Variable.h"
#include "osk/value/Float.h"
#include "osk/value/Int.h"
#include "osk/value/String.h"

namespace osk::parser {

using namespace element_tests;
using ProgramOperator = program::Operator;

namespace {

// Frees what the flat list of one expression still owns, also when building
// fails half-way, and gives its room back to the enclosing expression.
template <typename Nodes>
struct FlatNodesOwner {
	Nodes& nodes;
	// Entries below this index belong to the expressions still being built around this one and
	// must stay as they are.
	const size_t base;
	~FlatNodesOwner() {
		// A slot whose node went into a tree holds null by now, and delete does nothing on null,
		// so this loop frees just the nodes that no tree has taken.
		for (size_t i = base; i < nodes.size(); i++) {
			delete nodes[i].node;
		}
		nodes.resize(base);
	}
};

// Keeps finished arguments, parameters or array elements while the rest is still being parsed, so
// that a failure in a later one frees the earlier ones.
template <typename T>
struct OwnedList {
	std::vector<const T*> items;
	~OwnedList() {
		for (const auto* item : items) {
			delete item;
		}
	}
	// Hands the items to a node, which owns them from then on.
	std::vector<const T*> Release() { return std::exchange(items, {}); }
};

// GetExpressionOrOperand accepts these three as the first element of a statement and nowhere else.
bool IsStatementOperator(ProgramOperator::operator_type_t type) {
	return type == ProgramOperator::OT_RETURN || type == ProgramOperator::OT_BREAK ||
		type == ProgramOperator::OT_CONTINUE;
}

}  // namespace

// expression-or-operand := { operand | operator | declaration | bracketed }
JS::built_t<program::Operand> JS::GetExpressionOrOperand(const iterator_t& begin, const iterator_t& end) {
	// The range may be empty, as for a[] without a following =, so begin is not dereferenced here
	// but handed to At.
	const Nesting nesting(this, At(begin));
	// This expression's part of the flat list runs from base to its end;
	// the operands in brackets use the room after it while they are built.
	const size_t base = m_flat.size();
	const FlatNodesOwner<flat_nodes_t> owner{ m_flat, base };
	flat_nodes_t& nodes = m_flat;
	auto pending_declaration = program::Variable::VH_NONE;
	// Identifiers before this one belong to a "." chain already checked whole.
	iterator_t chain_checked_end = begin;

	// The bracket cases leave the iterator on the last element they consumed, be it a closing
	// bracket, the } of a function body or the = of an append, and the increment here steps past
	// it.
	for (iterator_t it = begin; it != end; ++it) {
		const SourceElement* element = *it;
		switch (element->type) {
			case SE_CONDITIONAL: Fail("Unexpected keyword: " + element->ToString(), element->si);

			case SE_LOOP_CONTROL: {
				const auto type = static_cast<const LoopControl*>(element)->loop_control_type;
				// The parser's enum value is cast straight to the program's enum, so both must
				// keep the same numbers for the same meaning.
				nodes.push_back({ new program::LoopControl(
									  element->si, static_cast<program::LoopControl::loop_control_type_t>(type)),
					1 });
				break;
			}

			case SE_IDENTIFIER: {
				// At the head of a chain such as a.b.c the whole run of dots and names is checked
				// at once and chain_checked_end moves behind c. The names b and c then skip the
				// scan, so a long chain costs one pass instead of one per name.
				if (it >= chain_checked_end && it + 1 != end && IsOperator(*(it + 1), ".")) {
					iterator_t last = it;
					while (last + 1 != end && IsOperator(*(last + 1), ".")) {
						const iterator_t name = last + 2;
						if (name == end) {
							Fail("Expected property name here", element->si);
						}
						if (!IsName(*name)) {
							// The position reported is that of the chain's first identifier, not
							// that of the offending element.
							Fail("Expected property name, got: " + (*name)->ToString(), element->si);
						}
						last = name;
					}
					chain_checked_end = last + 1;
				}
				// The number beside a node is the height of its subtree, 1 for a leaf. Carrying it
				// along lets CheckHeight test a new parent without walking the tree below it.
				nodes.push_back(
					{ GetOperandFromIdentifier(static_cast<const Identifier*>(element), &pending_declaration), 1 });
				break;
			}

			case SE_OPERATOR: {
				const auto* op = static_cast<const Operator*>(element);
				// A declaration keyword makes no node of its own. The tests below look ahead for a
				// name, a = and at least one element after it, so the loop can rely on a name
				// coming next.
				const auto declaration = DECLARATION_KEYWORDS.find(op->text);
				if (declaration != DECLARATION_KEYWORDS.end()) {
					const iterator_t name = it + 1;
					if (name == end) {
						Fail("Expected variable name after " + op->text, op->si);
					}
					if (!IsName(*name)) {
						Fail("Expected variable name, got: " + (*name)->ToString(), op->si);
					}
					const iterator_t assign = name + 1;
					if (assign == end) {
						Fail("Expected = after variable name", (*name)->si);
					}
					if (!IsOperator(*assign, "=")) {
						Fail("Expected =, got: " + (*assign)->ToString(), (*name)->si);
					}
					if (assign + 1 == end) {
						Fail("Expected value after =", (*assign)->si);
					}
					// This looks at the start of the range, not of the statement, so a declaration
					// may also open the first part of a for header. It comes after the shape
					// tests, so a malformed declaration in mid-expression is reported for its
					// shape.
					if (it != begin) {
						Fail("Unexpected keyword: " + op->text, op->si);
					}
					// The name comes next and takes the declaration along.
					pending_declaration = declaration->second;
					break;
				}
				const auto predef = PREDEF_OPERATOR_NAMES.find(op->text);
				// These texts arrive as operators but go into the list as values, so the tree
				// stage treats them like any other operand.
				if (predef != PREDEF_OPERATOR_NAMES.end()) {
					nodes.push_back({ new program::Value(op->si,
										  GetPredefValue(predef->second, m_space, PREDEF_OPERATORS[predef->second])),
						1 });
					break;
				}
				const auto type = GetOperatorType(op);
				// Anywhere else their flag would end an enclosing expression
				// half-evaluated.
				if (IsStatementOperator(type) && it != m_statement_begin) {
					// The comparison is with the start of the statement, not of this range: in
					// (return x) the keyword opens the bracketed range and is still refused.
					Fail("Keyword '" + op->text + "' must begin a statement", op->si);
				}
				nodes.push_back({ GetOperator(op, type), 1 });
				// A bare return gets a null value as its right operand. Without it the list would
				// hold a single operator, which BuildExpressionTree rejects as unexpected.
				if (type == ProgramOperator::OT_RETURN && (it + 1 == end || (*(it + 1))->type == SE_DELIMITER)) {
					nodes.push_back({ new program::Value(op->si, nullptr), 1 });
				}
				break;
			}

			case SE_BLOCK: {
				const iterator_t close = GetBlockEnd(it, end);
				const auto* block = static_cast<const Block*>(element);
				// Decides how a bracket is read. At the start or after an operator it opens a
				// value, otherwise it applies to the operand before it: (a) is a group and f(a) a
				// call, [a] is an array and x[a] an index.
				const bool after_operator = it == begin || (*(it - 1))->type == SE_OPERATOR;
				switch (block->block_type) {
					case BT_PARENTHESES: {
						// A function needs both => and { behind the closing bracket. It is tested
						// before the call, so the brackets in f(x) => { } are read as parameters
						// and not as a call of f.
						const bool arrow = close + 1 != end && IsOperator(*(close + 1), "=>");
						const bool function = arrow && close + 2 != end && IsOpening(*(close + 2), BT_BRACES);
						if (function) {
							iterator_t body_close;
							auto literal = GetFunction(it, close, end, body_close);
							nodes.push_back({ literal.node.release(), literal.height });
							it = body_close;
						} else if (!after_operator) {
							AddCall(base, it, close);
							it = close;
						} else if (arrow) {
							Fail("Expected { after =>", block->si);
						} else if (close == it + 1) {
							// Empty brackets have a meaning just as a parameter list or a call,
							// and both were handled above.
							Fail("Expected expression, got: " + (*close)->ToString(), (*close)->si);
						} else {
							// The group enters the list as one finished operand. In (1 + 2) * 3
							// the outer list has three nodes, and its split cannot pick the +
							// inside the brackets.
							auto group = GetExpression(it + 1, close);
							nodes.push_back({ group.node.release(), group.height });
							it = close;
						}
						break;
					}
					case BT_BRACKETS: {
						if (after_operator) {
							auto array = GetArray(it + 1, close);
							nodes.push_back({ array.node.release(), array.height });
							it = close;
						} else if (close == it + 1 && close + 1 != end && IsOperator(*(close + 1), "=")) {
							// a[] = x appends x to a.
							nodes.push_back(
								{ new ProgramOperator(GetElementsSI(it, close + 1), ProgramOperator::OT_APPEND), 1 });
							// Stepping onto the = swallows it, so a[] = x reaches the list as a,
							// the append operator and x, with no assignment in between.
							it = close + 1;
						} else {
							// An index becomes an operator and an operand in the flat list:
							// a[1][2] is stored as a, at, 1, at, 2, and the tree stage orders it
							// by priority like any other operators.
							nodes.push_back(
								{ new ProgramOperator(GetElementsSI(it, close + 1), ProgramOperator::OT_AT), 1 });
							// A plain index stays unwrapped here, which spares an expression node
							// and one level of height.
							auto index = GetExpressionOrOperand(it + 1, close);
							nodes.push_back({ index.node.release(), index.height });
							it = close;
						}
						break;
					}
					case BT_BRACES: {
						// A name and ":" open an object; "{}" is the empty one.
						if (close == it + 1 || (it + 2 < close && IsOperator(*(it + 2), ":"))) {
							auto object = GetObject(it + 1, close);
							nodes.push_back({ object.node.release(), object.height });
						} else {
							// A block that starts with a bare : fails the test above and is read
							// as statements. A catch block may start that way because
							// GetConditional calls GetObject for it directly.
							auto scope = GetScope(it + 1, close);
							nodes.push_back({ scope.node.release(), scope.height });
						}
						it = close;
						break;
					}
					default:
						// An unknown block type is an internal error and not a mistake in the
						// script, hence the exception instead of Fail.
						throw std::runtime_error(
							"unexpected block type: " + std::to_string(static_cast<int>(block->block_type)));
				}
				break;
			}

			// Delimiters and anything else end no expression here.
			default: Fail("Unexpected: " + element->ToString(), element->si);
		}
	}

	// Just an empty range gets here with nothing in the list. A declaration keyword pushes no
	// node, but its checks guarantee a name after it.
	if (nodes.size() == base) {
		Fail("Could not parse expression (forgot ; or operator?)", At(begin)->si);
	}
	return BuildExpressionTree(base, nodes.size());
}

// expression := expression-or-operand, as an expression node
JS::built_t<program::Expression> JS::GetExpression(const iterator_t& begin, const iterator_t& end) {
	auto operand = GetExpressionOrOperand(begin, end);
	if (operand.node->operand_type == program::Operand::OPERAND_EXPRESSION) {
		return { std::unique_ptr<const program::Expression>(
					 static_cast<const program::Expression*>(operand.node.release())),
			operand.height };
	}
	// A lone operand is wrapped, so the number 5 gives an expression of height 2. The position is
	// copied first because the node is released in the same call that needs it.
	const si_t si = operand.node->si;
	const size_t height = CheckHeight(operand.height + 1, si);
	return { std::make_unique<const program::Expression>(si, operand.node.release()), height };
}

// operand := number | string | name
const program::Operand* JS::GetOperandFromIdentifier(
	const Identifier* element, program::Variable::variable_hints_t* pending_declaration) {
	switch (element->identifier_type) {
		case IT_NUMBER: {
			const char* const text = element->text.c_str();
			char* parsed_end = nullptr;
			// strtoll and strtof set errno on a range error but do not clear it on success, so an
			// old ERANGE would otherwise be taken for a failure of this literal.
			errno = 0;
			// Literals outside the ranges are script errors, not internal ones.
			if (element->text.find('.') == std::string::npos) {
				const long long number = std::strtoll(text, &parsed_end, 10);
				// 2147483648 still fits a long long and is refused by the INT32_MAX test, while
				// ERANGE catches the texts that are too long even for that type.
				if (parsed_end == text || errno == ERANGE || number < INT32_MIN || number > INT32_MAX) {
					Fail("value is not a number: " + element->text, element->si);
				}
				return new program::Value(element->si, GetIntValue(number, m_space));
			}
			// A dot in the text selects this branch, so 2.0 becomes a float value and 2 an int
			// value.
			const float number = std::strtof(text, &parsed_end);
			if (parsed_end == text || errno == ERANGE) {
				Fail("value is not a number: " + element->text, element->si);
			}
			return new program::Value(element->si, GetFloatValue(number, m_space));
		}
		case IT_STRING: return new program::Value(element->si, GetStringValue(element->text, m_space));
		case IT_NAME: {
			// Takes the hint and clears it in one step: when x is declared with the value of y, x
			// gets the hint and y stays a plain variable.
			const auto hints = std::exchange(*pending_declaration, program::Variable::VH_NONE);
			return new program::Variable(element->si, element->text, hints);
		}
		default:
			throw std::runtime_error(
				"unexpected identifier type: " + std::to_string(static_cast<int>(element->identifier_type)));
	}
}

ProgramOperator::operator_type_t JS::GetOperatorType(const Operator* element) const {
	const auto it = OPERATOR_TYPES.find(element->text);
	if (it != OPERATOR_TYPES.end()) {
		return it->second;
	}
	// An arrow that belongs to a function was consumed with its parameter list. One that arrives
	// here follows something else, such as a bare name in x => { } or a call in f(x) => 1.
	if (element->text == "=>") {
		Fail("Unexpected =>: a function is written as (arguments) => { body }", element->si);
	}
	Fail("Unknown operator: " + element->text, element->si);
}

// operator := one of the operator texts
const ProgramOperator* JS::GetOperator(const Operator* element, ProgramOperator::operator_type_t type) {
	return new ProgramOperator(element->si, type);
}

// call := callee "(" [ expression { "," expression } [ "," ] ] ")"
void JS::AddCall(size_t base, const iterator_t& open, const iterator_t& close) {
	// The callee is everything reachable through "." and "[]".
	size_t first = m_flat.size();
	// For x + a.b(1) the list holds x, +, a, the dot and b. The walk back stops at the +, first
	// ends on a, and a.b becomes the callee. It stops at base at the latest, so enclosing
	// expressions keep their nodes.
	while (first > base) {
		const program::Element* node = m_flat[first - 1].node;
		if (node->type == program::Element::ET_OPERATOR) {
			const auto op = static_cast<const ProgramOperator*>(node)->op;
			if (op != ProgramOperator::OT_CHILD && op != ProgramOperator::OT_AT) {
				break;
			}
		} else if (node->type != program::Element::ET_OPERAND) {
			break;
		}
		first--;
	}
	auto callee_operand = BuildExpressionTree(first, m_flat.size());
	// After a successful build these slots are all null, so cutting them off loses nothing. If the
	// build fails, the nodes not yet taken are still in the list for the caller's owner to free.
	m_flat.resize(first);
	built_t<program::Expression> callee;
	// A chain such as a.b is an expression already. A bare name comes back as a plain operand and
	// is wrapped as in GetExpression.
	if (callee_operand.node->operand_type == program::Operand::OPERAND_EXPRESSION) {
		callee.node.reset(static_cast<const program::Expression*>(callee_operand.node.release()));
		callee.height = callee_operand.height;
	} else {
		const si_t si = callee_operand.node->si;
		callee.height = CheckHeight(callee_operand.height + 1, si);
		callee.node = std::make_unique<const program::Expression>(si, callee_operand.node.release());
	}

	OwnedList<program::Expression> arguments;
	size_t height = callee.height;
	iterator_t it = open + 1;
	while (it != close) {
		const iterator_t argument_begin = it;
		// The first element of an argument is never taken for a separator.
		iterator_t current = it;
		while (true) {
			// Jumping to the matching close keeps inner commas from splitting the argument: f([a,
			// b], c) has two arguments, the first being the whole array.
			if ((*current)->type == SE_BLOCK) {
				current = GetBlockEnd(current, close);
			}
			if (current + 1 == close) {
				it = close;
				break;
			}
			if (IsDelimiter(*(current + 1), DT_DATA)) {
				// Skips the last element and its comma. After a trailing comma, as in f(a,), this
				// equals close and the loop ends without an empty argument.
				it = current + 2;
				break;
			}
			++current;
		}
		auto argument = GetExpression(argument_begin, current + 1);
		height = std::max(height, argument.height);
		arguments.items.push_back(argument.node.release());
	}

	si_t si = callee.node->si;
	si.to = (*close)->si.to;
	// In f(a) the callee and the argument are wrapped names of height 2, so the call has height 3.
	height = CheckHeight(height + 1, si);
	// The call replaces its callee as a single operand, so that f(1)(2) and a.b(1).c can go on
	// from the result.
	m_flat.push_back({ new program::Call(si, callee.node.release(), arguments.Release()), height });
}

// function := "(" [ name { "," name } [ "," ] ] ")" "=>" "{" scope "}"
JS::built_t<program::Operand> JS::GetFunction(
	const iterator_t& open, const iterator_t& close, const iterator_t& end, iterator_t& body_close) {
	OwnedList<program::Variable> parameters;
	// Flips between name and comma. (a, b,) passes because nothing is demanded after the last
	// comma, while (, a) and (a b) fail.
	bool expect_name = true;
	for (iterator_t it = open + 1; it != close; ++it) {
		const SourceElement* element = *it;
		if (expect_name) {
			if (!IsName(element)) {
				Fail("Expected argument, found: " + element->ToString(), element->si);
			}
			parameters.items.push_back(
				new program::Variable(element->si, static_cast<const Identifier*>(element)->text));
		} else if (!IsDelimiter(element, DT_DATA)) {
			Fail("Expected argument separator, found: " + element->ToString(), element->si);
		}
		expect_name = !expect_name;
	}
	// The caller checked that "=>" and "{" follow the ")" within the range.
	const iterator_t body_open = close + 2;
	body_close = GetBlockEnd(body_open, end);
	auto body = GetScope(body_open + 1, body_close);
	const si_t si = GetElementsSI(open, body_close + 1);
	// The 1 stands for the parameters, which are single variables. The function () => { } has an
	// empty scope of height 1 and is itself of height 2.
	const size_t height = CheckHeight(std::max<size_t>(body.height, 1) + 1, si);
	return { std::make_unique<const program::Function>(si, parameters.Release(), body.node.release()), height };
}

// array := "[" [ expression { "," expression } [ "," ] ] "]"
JS::built_t<program::Array> JS::GetArray(const iterator_t& begin, const iterator_t& end) {
	OwnedList<program::Expression> elements;
	size_t height = 0;
	iterator_t it = begin;
	while (it != end) {
		iterator_t current = it;
		while (current != end && !IsDelimiter(*current, DT_DATA)) {
			if (IsDelimiter(*current, DT_CODE)) {
				Fail("Expected: , got: " + (*current)->ToString(), (*current)->si);
			}
			if ((*current)->type == SE_BLOCK) {
				current = GetBlockEnd(current, end);
			}
			++current;
		}
		// An empty element is refused, as in [, a] or [a, , b]. In [a,] the iterator has already
		// reached end, so the loop stops before this test.
		if (current == it) {
			Fail("Expected array element, got: " + (*current)->ToString(), (*current)->si);
		}
		auto element = GetExpression(it, current);
		height = std::max(height, element.height);
		elements.items.push_back(element.node.release());
		it = current == end ? end : current + 1;
	}
	// Widens the range to take in the brackets, so begin and end must lie just inside a bracket
	// pair.
	const si_t si = GetElementsSI(begin - 1, end + 1);
	height = CheckHeight(height + 1, si);
	return { std::make_unique<const program::Array>(si, elements.Release()), height };
}

// object := "{" [ key ":" expression { "," key ":" expression } [ "," ] ] "}"
JS::built_t<program::Object> JS::GetObject(const iterator_t& begin, const iterator_t& end) {
	struct OwnedProperties {
		program::Object::ordered_properties_t items;
		~OwnedProperties() {
			for (const auto& item : items) {
				delete item.second;
			}
		}
	} properties;
	// Most literals have a few keys, which a scan checks faster than a set.
	constexpr size_t SCANNED_KEYS = 16;
	std::unordered_set<std::string> keys;
	// Must be called once per pair and before the pair is appended, because in long literals the
	// call also records the key.
	const auto is_new_key = [&](const std::string& key) {
		if (properties.items.size() < SCANNED_KEYS) {
			for (const auto& item : properties.items) {
				if (item.first == key) {
					return false;
				}
			}
			return true;
		}
		// Happens once, at the 17th pair, when 16 keys are listed. From then on the insertion both
		// tests and records a key.
		if (keys.empty()) {
			for (const auto& item : properties.items) {
				keys.insert(item.first);
			}
		}
		return keys.insert(key).second;
	};
	size_t height = 0;
	iterator_t it = begin;
	while (it != end) {
		const SourceElement* key_element = *it;
		std::string key;
		// For a pair without a key the colon is the current element and the key keeps its default
		// value, so two such pairs in one literal count as duplicates.
		iterator_t colon = it;
		if (IsName(key_element)) {
			key = static_cast<const Identifier*>(key_element)->text;
			colon = it + 1;
		} else if (!IsOperator(key_element, ":")) {
			// A pair without a key is the catch-all handler of a catch block.
			Fail("Expected property key, got: " + key_element->ToString(), key_element->si);
		}
		if (colon == end) {
			Fail("Expected : after property key", key_element->si);
		}
		if (!IsOperator(*colon, ":")) {
			Fail("Expected :, got: " + (*colon)->ToString(), key_element->si);
		}
		const iterator_t value_begin = colon + 1;
		if (value_begin == end) {
			Fail("Expected property value after :", (*colon)->si);
		}
		iterator_t current = value_begin;
		while (current != end && !IsDelimiter(*current, DT_DATA)) {
			if (IsDelimiter(*current, DT_CODE)) {
				Fail("Expected: , got: " + (*current)->ToString(), (*current)->si);
			}
			if ((*current)->type == SE_BLOCK) {
				current = GetBlockEnd(current, end);
			}
			++current;
		}
		if (!is_new_key(key)) {
			// When the last value has no comma after it, current is end. That is the closing brace
			// and can still be dereferenced.
			Fail("Duplicate property key: " + key, (*current)->si);
		}
		// A missing value, as in {a: , b: 1}, gives an empty range here, which GetExpression
		// refuses.
		auto value = GetExpression(value_begin, current);
		height = std::max(height, value.height);
		properties.items.emplace_back(std::move(key), value.node.release());
		it = current == end ? end : current + 1;
	}
	const si_t si = GetElementsSI(begin - 1, end + 1);
	height = CheckHeight(height + 1, si);
	auto object = std::make_unique<const program::Object>(si, properties.items);
	// The object owns the values now. Without this the guard would delete them a second time.
	properties.items.clear();
	return { std::move(object), height };
}

}  // namespace osk::parser
