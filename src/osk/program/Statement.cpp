#include "osk/program/Statement.h"

#include "osk/program/Expression.h"

namespace osk::program {

Statement::~Statement() {
	delete body;
}

std::string Statement::Dump(size_t depth) const {
	return Header("Statement", depth) + body->Dump(depth + 1) + Formatted(")", depth);
}

}  // namespace osk::program
