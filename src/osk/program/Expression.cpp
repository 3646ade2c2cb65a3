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
		Join(result, op->ToString(), " ");
	}
	if (b) {
		Join(result, b->ToString(), " ");
	}
	return result;
}

std::string Expression::Dump(size_t depth) const {
	std::string result = Header("Expression", depth);
	if (a) {
		result += a->Dump(depth + 1);
	}
	if (op) {
		result += op->Dump(depth + 1);
	}
	if (b) {
		result += b->Dump(depth + 1);
	}
	return result + Formatted(")", depth);
}

}  // namespace osk::program
