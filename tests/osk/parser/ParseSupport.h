/*
 * Turns a script into either a tree or a stored parse error, and turns trees into compact text for
 * comparison. Parsed runs the parser once in its constructor and owns the outcome, and
 * RenderSource wraps it for tests that need only the text. Render picks a form by the element's
 * dynamic type and calls itself for the children, with RenderExpression and RenderScope handling
 * the two places where the surrounding brackets differ. Rendered text holds no pointers into the
 * tree, so it may outlive the Parsed object, while anything taken from program() or error() may
 * not.
 */
#pragma once

// Parses scripts for the builder tests and writes their trees in a short
// bracketed form, so a table of cases shows grouping at a glance.

#include <memory>
#include <optional>
#include <string>
#include <unordered_set>

#include "osk/Exception.h"
#include "osk/Value.h"
#include "osk/parser/JS.h"
#include "osk/program/Array.h"
#include "osk/program/Call.h"
#include "osk/program/Case.h"
#include "osk/program/Catch.h"
#include "osk/program/Else.h"
#include "osk/program/Expression.h"
#include "osk/program/For.h"
#include "osk/program/ForConditionExpressions.h"
#include "osk/program/ForConditionInOf.h"
#include "osk/program/Function.h"
#include "osk/program/If.h"
#include "osk/program/LoopControl.h"
#include "osk/program/Object.h"
#include "osk/program/Operator.h"
#include "osk/program/Program.h"
#include "osk/program/Scope.h"
#include "osk/program/SimpleCondition.h"
#include "osk/program/Statement.h"
#include "osk/program/Switch.h"
#include "osk/program/Try.h"
#include "osk/program/Value.h"
#include "osk/program/Variable.h"
#include "osk/program/While.h"
#include "osk/value/String.h"

namespace test_parse {

using osk::program::Array;
using osk::program::Call;
using osk::program::Case;
using osk::program::Element;
using osk::program::Else;
using osk::program::Expression;
using osk::program::For;
using osk::program::ForConditionExpressions;
using osk::program::ForConditionInOf;
using osk::program::Function;
using osk::program::If;
using osk::program::LoopControl;
using osk::program::Object;
using osk::program::Operator;
using osk::program::Program;
using osk::program::Scope;
using osk::program::SimpleCondition;
using osk::program::Statement;
using osk::program::Switch;
using osk::program::Try;
using osk::program::Value;
using osk::program::Variable;
using osk::program::While;

// A parser outside every space: the values it makes belong to the test, which
// frees them after the tree.
class Parsed {
public:
	// An osk::Exception is copied into m_error and leaves program() null, so tests should look at
	// error() first. Any other exception passes through to the caller.
	explicit Parsed(const std::string& source)
		: m_parser(nullptr, "t.js", source, 1) {
		try {
			m_program.reset(m_parser.Parse());
		} catch (const osk::Exception& e) {
			m_error.emplace(e);
		}
	}
	// The tree's nodes point at values owned by the parser's cache, so the tree must go first;
	// members would otherwise be destroyed only after this body. The set holds a shared value
	// once, so it is deleted once however many nodes use it. After a failed parse this still frees
	// the values made before the error.
	~Parsed() {
		m_program.reset();
		std::unordered_set<gc::Object*> values;
		m_parser.GetCreatedValues(values);
		for (auto* value : values) {
			delete value;
		}
	}

	const Program* program() const { return m_program.get(); }
	const std::optional<osk::Exception>& error() const { return m_error; }

private:
	osk::parser::JS m_parser;
	std::unique_ptr<Program> m_program;
	std::optional<osk::Exception> m_error;
};

// Declared ahead because the helpers below call Render and Render calls them.
std::string Render(const Element* element);

inline std::string Join(const std::string& a, const std::string& separator, const std::string& b) {
	// An empty left side means that nothing has been joined yet, so the first item gets no
	// separator in front.
	return a.empty() ? b : a + separator + b;
}

// Where the tree must hold an expression, a bare operand is shown unwrapped.
inline std::string RenderExpression(const Expression* expression) {
	// Keeps an argument readable as f(a) instead of f((a)). Unlike Render, this needs a pointer
	// that is not null.
	if (!expression->op && expression->a && !expression->b) {
		return Render(expression->a);
	}
	return Render(expression);
}

inline std::string RenderScope(const Scope* scope) {
	std::string joined;
	for (const auto* control : scope->body) {
		joined = Join(joined, "; ", Render(control));
	}
	return "{" + joined + "}";
}

inline std::string Render(const Element* element) {
	if (!element) {
		return "null";
	}
	if (const auto* e = dynamic_cast<const Expression*>(element)) {
		if (!e->op) {
			// A bare operand in a place that takes any operand: a group.
			return "(" + Render(e->a) + ")";
		}
		// Subscripts put the index inside the brackets, so a[1] gives (a[1]) and stays distinct
		// from the generic form below.
		if (e->op->op == Operator::OT_AT) {
			return "(" + Render(e->a) + "[" + Render(e->b) + "])";
		}
		// A missing operand drops out together with its space: !a gives (! a) and i++ gives (i
		// ++).
		std::string text = e->a ? Render(e->a) + " " : "";
		text += e->op->ToString();
		if (e->b) {
			text += " " + Render(e->b);
		}
		return "(" + text + ")";
	}
	if (const auto* v = dynamic_cast<const Value*>(element)) {
		// A value node may carry no value, as the operand of a bare return does.
		if (!v->value) {
			return "nothing";
		}
		// The quotes tell the string 'x' from the variable x. Quotes inside the text are not
		// escaped, so 'it\'s' comes out as 'it's'.
		if (v->value->type == osk::Value::T_STRING) {
			return "'" + static_cast<const osk::value::String*>(v->value)->Text() + "'";
		}
		return v->value->ToString();
	}
	if (const auto* v = dynamic_cast<const Variable*>(element)) {
		const char* prefix = v->hints == Variable::VH_CREATE_VAR ? "let "
			: v->hints == Variable::VH_CREATE_CONST             ? "const "
																: "";
		return prefix + v->name;
	}
	if (const auto* c = dynamic_cast<const Call*>(element)) {
		std::string arguments;
		for (const auto* argument : c->arguments) {
			arguments = Join(arguments, ", ", RenderExpression(argument));
		}
		// Unwrapping the callable makes (f)(x) and f(x) look alike, while a.b(c) keeps its
		// brackets as (a . b)(c).
		return RenderExpression(c->callable) + "(" + arguments + ")";
	}
	if (const auto* f = dynamic_cast<const Function*>(element)) {
		std::string parameters;
		for (const auto* parameter : f->parameters) {
			parameters = Join(parameters, ", ", Render(parameter));
		}
		return "fn(" + parameters + ") " + RenderScope(f->body);
	}
	if (const auto* a = dynamic_cast<const Array*>(element)) {
		std::string items;
		for (const auto* item : a->elements) {
			items = Join(items, ", ", RenderExpression(item));
		}
		return "[" + items + "]";
	}
	if (const auto* o = dynamic_cast<const Object*>(element)) {
		std::string items;
		for (const auto& property : o->ordered_properties) {
			items = Join(items, ", ", property.first + ": " + RenderExpression(property.second));
		}
		return "obj{" + items + "}";
	}
	if (const auto* s = dynamic_cast<const Scope*>(element)) {
		return RenderScope(s);
	}
	if (const auto* l = dynamic_cast<const LoopControl*>(element)) {
		return l->ToString();
	}
	if (const auto* s = dynamic_cast<const Statement*>(element)) {
		return RenderExpression(s->body);
	}
	if (const auto* c = dynamic_cast<const SimpleCondition*>(element)) {
		return RenderExpression(c->expression);
	}
	if (const auto* i = dynamic_cast<const If*>(element)) {
		std::string text = "if (" + Render(i->condition) + ") " + RenderScope(i->body);
		if (i->els) {
			text += " else " + Render(i->els);
		}
		return text;
	}
	if (const auto* e = dynamic_cast<const Else*>(element)) {
		return RenderScope(e->body);
	}
	if (const auto* w = dynamic_cast<const While*>(element)) {
		return "while (" + Render(w->condition) + ") " + RenderScope(w->body);
	}
	if (const auto* f = dynamic_cast<const For*>(element)) {
		std::string header;
		if (const auto* e = dynamic_cast<const ForConditionExpressions*>(f->condition)) {
			header = RenderExpression(e->init) + "; " + RenderExpression(e->check) + "; " +
				RenderExpression(e->iterate);
		} else {
			// Any condition that is not a ForConditionExpressions is taken for this type without a
			// check, so a further kind of loop header needs its own branch before this one.
			const auto* i = static_cast<const ForConditionInOf*>(f->condition);
			header = Render(i->variable) + (i->for_inof_condition_type == ForConditionInOf::FIC_IN ? " in " : " of ") +
				RenderExpression(i->expression);
		}
		return "for (" + header + ") " + RenderScope(f->body);
	}
	if (const auto* t = dynamic_cast<const Try*>(element)) {
		return "try " + RenderScope(t->body) + " catch " + Render(t->catch_clause->handlers);
	}
	if (const auto* s = dynamic_cast<const Switch*>(element)) {
		std::string cases;
		for (const auto* c : s->cases) {
			cases = Join(cases, ", ", Render(c));
		}
		return "switch (" + Render(s->condition) + ") [" + cases + "]";
	}
	if (const auto* c = dynamic_cast<const Case*>(element)) {
		// A case without a condition is the default branch.
		return (c->condition ? "case " + Render(c->condition) : std::string("default")) + " " + RenderScope(c->body);
	}
	// Marks an element type that has no branch above; a new node type shows up in expected texts
	// as this sign.
	return "?";
}

// The top-level controls of a script, or its parse error.
inline std::string RenderSource(const std::string& source) {
	const Parsed parsed(source);
	// Returning the reason as text keeps a failed parse from reaching the null program below.
	if (parsed.error()) {
		return "error: " + parsed.error()->reason;
	}
	std::string joined;
	for (const auto* control : parsed.program()->body->body) {
		joined = Join(joined, "; ", Render(control));
	}
	return joined;
}

}  // namespace test_parse
