/*
 * Prints and frees an operator together with its operands, where a null part is skipped in both
 * text forms.
 */
#include "osk/program/Expression.h"

#include "osk/program/Operator.h"

namespace osk::program {

Expression::~Expression() {
	delete a;
	delete op;
	delete b;
}

std::string Expression::ToString() const {
	std::string result;
	if (a) {
		result += a->ToString();
	}
	if (op) {
		// The space comes only after earlier text, so a prefix operator without a left operand
		// starts the result: "! x".
		Join(result, op->ToString(), " ");
	}
	if (b) {
		Join(result, b->ToString(), " ");
	}
	return result;
}

void Expression::DumpTo(std::string& out, size_t depth) const {
	Header(out, "Expression", depth);
	if (a) {
		a->DumpTo(out, depth + 1);
	}
	if (op) {
		op->DumpTo(out, depth + 1);
	}
	if (b) {
		b->DumpTo(out, depth + 1);
	}
	Line(out, ")", depth);
}

}  // namespace osk::program
