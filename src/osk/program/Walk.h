#pragma once

// The walk over a program tree that the resolver and the runner share.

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
#include "osk/program/Object.h"
#include "osk/program/Operator.h"
#include "osk/program/Scope.h"
#include "osk/program/SimpleCondition.h"
#include "osk/program/Statement.h"
#include "osk/program/Switch.h"
#include "osk/program/Try.h"
#include "osk/program/Variable.h"
#include "osk/program/While.h"

namespace osk::program {

// Block and ForInOf for a visitor that walks into a block, and a loop over
// items, as into any other node.
template <typename Visitor>
struct WalksIntoBlocks {
	void Block(const Scope* scope) {
		for (const auto* control : scope->body) {
			static_cast<Visitor*>(this)->Control(control);
		}
	}
	void ForInOf(const ForConditionInOf* header, const Scope* body) {
		static_cast<Visitor*>(this)->Operand(header->expression);
		Block(body);
	}
};

// A visitor has Control, Operand (either may get null), Block, ForInOf (the
// header and the body), Try, ObjectLiteral, FunctionLiteral and Name (a
// variable); EachChild calls those that a node's children need.
// Hands every child of a node to the visitor, in source order: the walk of
// both the capture test and the resolver, which differ only in what they do
// at each node.
template <typename Visitor>
inline void EachChild(const Control* control, Visitor& visitor) {
	if (control->control_type == Control::CT_STATEMENT) {
		visitor.Operand(static_cast<const Statement*>(control)->body);
		return;
	}
	const auto* conditional = static_cast<const Conditional*>(control);
	const auto condition = [&visitor](const SimpleCondition* condition) {
		if (condition) {
			visitor.Operand(condition->expression);
		}
	};
	switch (conditional->conditional_type) {
		case Conditional::CT_IF: {
			const auto* node = static_cast<const If*>(conditional);
			condition(node->condition);
			visitor.Block(node->body);
			if (node->els) {
				visitor.Control(node->els);
			}
			return;
		}
		case Conditional::CT_ELSE:
			visitor.Block(static_cast<const Else*>(conditional)->body);
			return;
		case Conditional::CT_WHILE: {
			const auto* node = static_cast<const While*>(conditional);
			condition(node->condition);
			visitor.Block(node->body);
			return;
		}
		case Conditional::CT_FOR: {
			const auto* node = static_cast<const For*>(conditional);
			if (node->condition->for_condition_type == ForCondition::FCT_IN_OF) {
				visitor.ForInOf(static_cast<const ForConditionInOf*>(node->condition), node->body);
				return;
			}
			const auto* header = static_cast<const ForConditionExpressions*>(node->condition);
			visitor.Operand(header->init);
			visitor.Operand(header->check);
			visitor.Operand(header->iterate);
			visitor.Block(node->body);
			return;
		}
		case Conditional::CT_TRY: {
			const auto* node = static_cast<const Try*>(conditional);
			visitor.Try(node);
			return;
		}
		case Conditional::CT_SWITCH: {
			const auto* node = static_cast<const Switch*>(conditional);
			condition(node->condition);
			for (const auto* branch : node->cases) {
				condition(branch->condition);
				visitor.Block(branch->body);
			}
			return;
		}
		default:
			return;
	}
}

template <typename Visitor>
inline void EachChild(const Operand* operand, Visitor& visitor) {
	switch (operand->operand_type) {
		case Operand::OPERAND_ARRAY:
			for (const auto* element : static_cast<const Array*>(operand)->elements) {
				visitor.Operand(element);
			}
			return;
		case Operand::OPERAND_OBJECT:
			visitor.ObjectLiteral(static_cast<const Object*>(operand));
			return;
		case Operand::OPERAND_SCOPE:
			visitor.Block(static_cast<const Scope*>(operand));
			return;
		case Operand::OPERAND_EXPRESSION: {
			const auto* expression = static_cast<const Expression*>(operand);
			visitor.Operand(expression->a);
			// A member's name is never looked up.
			if (!expression->op || expression->op->op != Operator::OT_CHILD) {
				visitor.Operand(expression->b);
			}
			return;
		}
		case Operand::OPERAND_FUNCTION:
			visitor.FunctionLiteral(static_cast<const Function*>(operand));
			return;
		case Operand::OPERAND_CALL: {
			const auto* call = static_cast<const Call*>(operand);
			visitor.Operand(call->callable);
			for (const auto* argument : call->arguments) {
				visitor.Operand(argument);
			}
			return;
		}
		case Operand::OPERAND_VARIABLE:
			visitor.Name(static_cast<const Variable*>(operand));
			return;
		default:
			return;
	}
}

}  // namespace osk::program
