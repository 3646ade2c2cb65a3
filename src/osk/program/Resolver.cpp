#include "osk/program/Resolver.h"

#include <memory>
#include <vector>

#include "osk/program/Array.h"
#include "osk/program/Call.h"
#include "osk/program/Case.h"
#include "osk/program/Catch.h"
#include "osk/program/Conditional.h"
#include "osk/program/Else.h"
#include "osk/program/Expression.h"
#include "osk/program/For.h"
#include "osk/program/ForConditionExpressions.h"
#include "osk/program/ForConditionInOf.h"
#include "osk/program/Function.h"
#include "osk/program/If.h"
#include "osk/program/Names.h"
#include "osk/program/Object.h"
#include "osk/program/Operator.h"
#include "osk/program/Program.h"
#include "osk/program/Scope.h"
#include "osk/program/SimpleCondition.h"
#include "osk/program/Statement.h"
#include "osk/program/Switch.h"
#include "osk/program/Try.h"
#include "osk/program/Variable.h"
#include "osk/program/Walk.h"
#include "osk/program/While.h"

namespace osk::program {

namespace {

bool DeclaresOrCapturesIn(const Control* control);

Object::scope_use_t ScopeUseOf(const Object* object);

// What evaluating the operand in an object literal's scope needs of that
// scope (see Object::scope_use): "this" and "parent" are read there, calls
// are handed it, and whatever makes something in it may keep it. direct: the
// operand is a property's whole value.
Object::scope_use_t ScopeUseIn(const Operand* operand, bool direct) {
	if (!operand) {
		return Object::SU_NONE;
	}
	const auto worse = [](Object::scope_use_t a, Object::scope_use_t b) { return a > b ? a : b; };
	switch (operand->operand_type) {
		case Operand::OPERAND_VALUE:
		case Operand::OPERAND_LOOP_CONTROL:
			return Object::SU_NONE;
		case Operand::OPERAND_VARIABLE: {
			const auto* variable = static_cast<const Variable*>(operand);
			if (variable->hints != Variable::VH_NONE) {
				return Object::SU_KEPT;
			}
			return variable->name == "this" || variable->name == "parent" ? Object::SU_WHILE_MADE : Object::SU_NONE;
		}
		case Operand::OPERAND_ARRAY: {
			auto use = Object::SU_NONE;
			for (const auto* element : static_cast<const Array*>(operand)->elements) {
				use = worse(use, ScopeUseIn(element, false));
			}
			return use;
		}
		case Operand::OPERAND_OBJECT: {
			// A literal written as a property's value is made in the object
			// itself (its origin); one further in is made in the scope.
			const auto use = ScopeUseOf(static_cast<const Object*>(operand));
			return direct ? use : worse(use, Object::SU_WHILE_MADE);
		}
		case Operand::OPERAND_EXPRESSION: {
			const auto* expression = static_cast<const Expression*>(operand);
			if (!expression->op) {
				return ScopeUseIn(expression->a, direct);
			}
			switch (expression->op->op) {
				case Operator::OT_RETURN:
				case Operator::OT_BREAK:
				case Operator::OT_CONTINUE:
				case Operator::OT_THROW:
					return Object::SU_KEPT;
				case Operator::OT_CHILD:
					// A member's name is never looked up.
					return ScopeUseIn(expression->a, false);
				default:
					return worse(ScopeUseIn(expression->a, false), ScopeUseIn(expression->b, false));
			}
		}
		case Operand::OPERAND_CALL: {
			const auto* call = static_cast<const Call*>(operand);
			auto use = worse(Object::SU_WHILE_MADE, ScopeUseIn(call->callable, false));
			for (const auto* argument : call->arguments) {
				use = worse(use, ScopeUseIn(argument, false));
			}
			return use;
		}
		default:
			return Object::SU_KEPT;
	}
}

Object::scope_use_t ScopeUseOf(const Object* object) {
	if (object->scope_use == Object::SU_UNKNOWN) {
		auto use = Object::SU_NONE;
		for (const auto& property : object->ordered_properties) {
			const auto inner = ScopeUseIn(property.second, true);
			use = inner > use ? inner : use;
		}
		object->scope_use = use;
	}
	return object->scope_use;
}

bool DeclaresOrCapturesIn(const Operand* operand) {
	if (!operand) {
		return false;
	}
	switch (operand->operand_type) {
		case Operand::OPERAND_VARIABLE:
			return static_cast<const Variable*>(operand)->hints != Variable::VH_NONE;
		case Operand::OPERAND_ARRAY:
			for (const auto* element : static_cast<const Array*>(operand)->elements) {
				if (DeclaresOrCapturesIn(element)) {
					return true;
				}
			}
			return false;
		case Operand::OPERAND_SCOPE:
			for (const auto* control : static_cast<const Scope*>(operand)->body) {
				if (DeclaresOrCapturesIn(control)) {
					return true;
				}
			}
			return false;
		case Operand::OPERAND_EXPRESSION: {
			const auto* expression = static_cast<const Expression*>(operand);
			return DeclaresOrCapturesIn(expression->a) || DeclaresOrCapturesIn(expression->b);
		}
		case Operand::OPERAND_CALL: {
			const auto* call = static_cast<const Call*>(operand);
			if (DeclaresOrCapturesIn(call->callable)) {
				return true;
			}
			for (const auto* argument : call->arguments) {
				if (DeclaresOrCapturesIn(argument)) {
					return true;
				}
			}
			return false;
		}
		case Operand::OPERAND_OBJECT:
			// One that keeps no scope of its own is made in the one it is
			// evaluated in, whose names it reads but never declares.
			return ScopeUseOf(static_cast<const Object*>(operand)) == Object::SU_KEPT;
		case Operand::OPERAND_VALUE:
		case Operand::OPERAND_LOOP_CONTROL:
			return false;
		default:
			return true;
	}
}

bool DeclaresOrCapturesIn(const SimpleCondition* condition) {
	return condition && DeclaresOrCapturesIn(condition->expression);
}

bool DeclaresOrCapturesIn(const Control* control) {
	if (control->control_type == Control::CT_STATEMENT) {
		return DeclaresOrCapturesIn(static_cast<const Statement*>(control)->body);
	}
	const auto* conditional = static_cast<const Conditional*>(control);
	switch (conditional->conditional_type) {
		case Conditional::CT_IF: {
			const auto* node = static_cast<const If*>(conditional);
			return DeclaresOrCapturesIn(node->condition) || DeclaresOrCapturesIn(node->body) ||
				(node->els && DeclaresOrCapturesIn(node->els));
		}
		case Conditional::CT_ELSE:
			return DeclaresOrCapturesIn(static_cast<const Else*>(conditional)->body);
		case Conditional::CT_WHILE: {
			const auto* node = static_cast<const While*>(conditional);
			return DeclaresOrCapturesIn(node->condition) || DeclaresOrCapturesIn(node->body);
		}
		case Conditional::CT_FOR: {
			const auto* node = static_cast<const For*>(conditional);
			if (DeclaresOrCapturesIn(node->body)) {
				return true;
			}
			if (node->condition->for_condition_type == ForCondition::FCT_IN_OF) {
				// The loop variable lives in a scope of the loop's own.
				return DeclaresOrCapturesIn(static_cast<const ForConditionInOf*>(node->condition)->expression);
			}
			const auto* header = static_cast<const ForConditionExpressions*>(node->condition);
			return DeclaresOrCapturesIn(header->init) || DeclaresOrCapturesIn(header->check) ||
				DeclaresOrCapturesIn(header->iterate);
		}
		case Conditional::CT_SWITCH: {
			const auto* node = static_cast<const Switch*>(conditional);
			if (DeclaresOrCapturesIn(node->condition)) {
				return true;
			}
			for (const auto* branch : node->cases) {
				if (DeclaresOrCapturesIn(branch->condition) || DeclaresOrCapturesIn(branch->body)) {
					return true;
				}
			}
			return false;
		}
		case Conditional::CT_TRY:
			// Its handlers are functions made and called where the try runs,
			// which nothing else can reach: they keep no scope of the block's
			// past the handler's own call.
			return DeclaresOrCapturesIn(static_cast<const Try*>(conditional)->body);
		default:
			return true;
	}
}

// Whether anything below makes something that keeps a scope.
class CaptureTest : public WalksIntoBlocks<CaptureTest> {
public:
	void Control(const program::Control* control) {
		if (!found) {
			EachChild(control, *this);
		}
	}
	void Operand(const program::Operand* operand) {
		if (operand && !found) {
			EachChild(operand, *this);
		}
	}
	void Try(const program::Try*) { found = true; }
	void ObjectLiteral(const Object* object) {
		if (ScopeUseOf(object) == Object::SU_KEPT) {
			found = true;
			return;
		}
		for (const auto& property : object->ordered_properties) {
			Operand(property.second);
		}
	}
	void FunctionLiteral(const Function*) { found = true; }
	void Name(const Variable*) {}

	bool found = false;
};

// Whether anything an object literal's properties run may reach the object
// being made, or hand its scope to a function: what program::Object::made_alone
// denies. A nested literal is looked at with its parent's properties.
class ReachTest {
public:
	void Control(const program::Control*) { found = true; }
	void Operand(const program::Operand* operand) {
		if (!operand || found) {
			return;
		}
		if (operand->operand_type == Operand::OPERAND_EXPRESSION) {
			const auto* expression = static_cast<const Expression*>(operand);
			if (expression->op && Changes(expression->op->op)) {
				found = true;
				return;
			}
		}
		const bool call = operand->operand_type == Operand::OPERAND_CALL;
		calls += call;
		EachChild(operand, *this);
		calls -= call;
	}
	void Block(const Scope*) { found = true; }
	void ForInOf(const ForConditionInOf*, const Scope*) { found = true; }
	void Try(const program::Try*) { found = true; }
	void ObjectLiteral(const Object* object) {
		// One made in the scope and handed to a call takes the scope along.
		if (calls > 0 || ScopeUseOf(object) == Object::SU_KEPT) {
			found = true;
			return;
		}
		for (const auto& property : object->ordered_properties) {
			Operand(property.second);
		}
	}
	void FunctionLiteral(const Function*) { found = true; }
	void Name(const Variable* variable) {
		if (variable->hints != Variable::VH_NONE || variable->name == "this" || variable->name == "parent") {
			found = true;
		}
	}

	bool found = false;

private:
	// Writes, and the operators that leave the expression.
	static bool Changes(int32_t op) {
		return (op >= Operator::OT_RETURN && op <= Operator::OT_ASSIGN) ||
			(op >= Operator::OT_INC && op <= Operator::OT_MOD_BY) || (op >= Operator::OT_APPEND && op <= Operator::OT_ERASE);
	}

	size_t calls = 0;
};

// Whether every return of a function's body gives a literal or nothing, and
// no try gives a handler's value: what program::Function::gives_made says.
class ReturnTest : public WalksIntoBlocks<ReturnTest> {
public:
	void Control(const program::Control* control) {
		if (gives) {
			EachChild(control, *this);
		}
	}
	void Operand(const program::Operand* operand) {
		if (!operand || !gives) {
			return;
		}
		if (operand->operand_type == Operand::OPERAND_EXPRESSION) {
			const auto* expression = static_cast<const Expression*>(operand);
			if (expression->op && expression->op->op == Operator::OT_RETURN && expression->b &&
				!IsLiteral(expression->b)) {
				gives = false;
				return;
			}
		}
		EachChild(operand, *this);
	}
	void Try(const program::Try*) { gives = false; }
	void ObjectLiteral(const Object* object) {
		for (const auto& property : object->ordered_properties) {
			Operand(property.second);
		}
	}
	// Its returns are its own calls'.
	void FunctionLiteral(const Function*) {}
	void Name(const Variable*) {}

	bool gives = true;

private:
	static bool IsLiteral(const program::Operand* operand) {
		while (operand && operand->operand_type == Operand::OPERAND_EXPRESSION &&
			!static_cast<const Expression*>(operand)->op) {
			operand = static_cast<const Expression*>(operand)->a;
		}
		return operand &&
			(operand->operand_type == Operand::OPERAND_OBJECT || operand->operand_type == Operand::OPERAND_ARRAY);
	}
};

// Two passes over the tree with the same scopes: the first gives every scope
// its names (so a name declared late in a scope is known to all of it), the
// second finds each name used.
class Walker {
public:
	enum pass_t { DECLARE, RESOLVE };

	explicit Walker(pass_t pass)
		: m_pass(pass) {}

	void Control(const program::Control* control) { EachChild(control, *this); }
	void Operand(const program::Operand* operand) {
		if (operand) {
			EachChild(operand, *this);
		}
	}
	void Block(const Scope* scope) {
		Names* names = nullptr;
		std::vector<Names*> outer_frame;
		const bool root = m_pass == DECLARE && IsFrameRoot(scope) && Resolver::DeclaresOrCaptures(scope);
		if (root) {
			outer_frame = EnterRoot();
		}
		if (m_pass == DECLARE ? Resolver::DeclaresOrCaptures(scope) : scope->names != nullptr) {
			names = Open(scope->names);
		}
		for (const auto* control : scope->body) {
			Control(control);
		}
		Close(names);
		if (root) {
			LeaveRoot(names, std::move(outer_frame));
		}
	}
	void ForInOf(const ForConditionInOf* header, const Scope* body) {
		Operand(header->expression);
		std::vector<Names*> outer_frame;
		// The loop's variable and its body share a frame: the header's
		// expression runs before it, outside.
		const bool root = m_pass == DECLARE && IsFrameRoot(body);
		if (root) {
			outer_frame = EnterRoot();
		}
		Names* names = Open(header->names);
		if (m_pass == DECLARE) {
			Declare(header->variable);
		}
		Block(body);
		Close(names);
		if (root) {
			LeaveRoot(names, std::move(outer_frame));
		}
	}
	void Try(const program::Try* node) {
		Block(node->body);
		// The handlers are evaluated where the try is, not as an object.
		for (const auto& handler : node->catch_clause->handlers->ordered_properties) {
			Operand(handler.second);
		}
	}
	void ObjectLiteral(const Object* object) {
		if (m_pass == DECLARE && ScopeUseOf(object) != Object::SU_KEPT) {
			ReachTest test;
			for (const auto& property : object->ordered_properties) {
				test.Operand(property.second);
			}
			object->made_alone = !test.found;
		}
		ScopeUseOf(object);
		Names* names = Open(object->names);
		for (const auto& property : object->ordered_properties) {
			Operand(property.second);
		}
		Close(names);
	}
	void FunctionLiteral(const Function* function) {
		const Function* outer_function = m_function;
		std::vector<Names*> outer_frame = std::move(m_frame);
		const bool outer_root = m_in_root;
		m_frame.clear();
		m_in_root = false;
		m_function = function;
		if (m_pass == DECLARE) {
			CaptureTest test;
			test.Block(function->body);
			function->in_frame = !test.found;
			ReturnTest returns;
			returns.Block(function->body);
			function->gives_made = returns.gives;
		}
		Names* names = Open(function->parameter_names);
		if (m_pass == DECLARE) {
			for (const auto* parameter : function->parameters) {
				Declare(parameter);
			}
		}
		Block(function->body);
		Close(names);
		if (m_pass == DECLARE && function->in_frame) {
			function->frame_size = LayOut();
		}
		m_function = outer_function;
		m_frame = std::move(outer_frame);
		m_in_root = outer_root;
	}
	void Name(const Variable* variable) {
		if (m_pass == DECLARE) {
			if (variable->hints != Variable::VH_NONE) {
				Declare(variable);
			}
			return;
		}
		if (variable->hints != Variable::VH_NONE) {
			return;
		}
		const Function* holder = nullptr;
		for (size_t i = m_levels.size(); i-- > 0;) {
			const auto& level = m_levels[i];
			const uint32_t slot = level.names->Find(variable->name, variable->hash);
			if (slot == Names::NONE) {
				continue;
			}
			if (!variable->scope) {
				variable->scope = level.names;
				variable->slot = slot;
				holder = level.function;
				if (!level.names->in_frame) {
					// Further out, the runner looks the name up as written.
					break;
				}
			}
			else if (level.names->in_frame && level.function == holder) {
				variable->outer.emplace_back(level.names, slot);
			}
			else {
				break;
			}
		}
	}

private:
	struct level_t {
		Names* names;
		const Function* function;  // the innermost function literal around it
	};

	// A block outside every frame whose variables nothing can keep past its
	// run: a frame of its own holds them and those of the scopes in it.
	bool IsFrameRoot(const Scope* body) const {
		return !m_in_root && !(m_function && m_function->in_frame) && !Resolver::Captures(body);
	}
	std::vector<Names*> EnterRoot() {
		std::vector<Names*> outer_frame = std::move(m_frame);
		m_frame.clear();
		m_in_root = true;
		return outer_frame;
	}
	void LeaveRoot(Names* root, std::vector<Names*> outer_frame) {
		root->frame_root = true;
		root->frame_size = LayOut();
		m_frame = std::move(outer_frame);
		m_in_root = false;
	}
	// Places the frame's scopes one after the other; the frame's size.
	uint32_t LayOut() {
		uint32_t size = 0;
		for (auto* frame_names : m_frame) {
			frame_names->frame_base = size;
			size += static_cast<uint32_t>(frame_names->names.size());
		}
		return size;
	}

	Names* Open(std::unique_ptr<Names>& names) {
		if (m_pass == DECLARE) {
			names = std::make_unique<Names>();
			if ((m_function && m_function->in_frame) || m_in_root) {
				names->in_frame = true;
				m_frame.push_back(names.get());
			}
		}
		if (names) {
			m_levels.push_back({ names.get(), m_function });
		}
		return names.get();
	}
	void Close(Names* names) {
		if (names) {
			m_levels.pop_back();
		}
	}
	void Declare(const Variable* variable) {
		// The reserved words are refused by name, when the declaration runs.
		if (m_levels.empty() || variable->name == "this" || variable->name == "parent") {
			return;
		}
		Names* names = m_levels.back().names;
		variable->scope = names;
		variable->slot = names->Add(variable->name, variable->hash);
	}

	const pass_t m_pass;
	std::vector<level_t> m_levels;
	const Function* m_function = nullptr;
	// The scopes of the innermost function that nothing captures, or of the
	// frame root being walked, in order.
	std::vector<Names*> m_frame;
	bool m_in_root = false;
};

}  // namespace

void Resolver::Resolve(const Program* program) {
	Walker declare(Walker::DECLARE);
	declare.Block(program->body);
	Walker resolve(Walker::RESOLVE);
	resolve.Block(program->body);
}

bool Resolver::DeclaresOrCaptures(const Scope* scope) {
	return DeclaresOrCapturesIn(static_cast<const Operand*>(scope));
}

bool Resolver::Captures(const Control* control) {
	CaptureTest test;
	test.Control(control);
	return test.found;
}

bool Resolver::Captures(const Operand* operand) {
	CaptureTest test;
	test.Operand(operand);
	return test.found;
}

}  // namespace osk::program
