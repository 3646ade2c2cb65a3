#pragma once

#include "osk/program/Control.h"

namespace osk::program {

class Expression;

// One expression run as a statement.
class Statement : public Control {
public:
	Statement(const si_t& si, const Expression* body)
		: Control(si, CT_STATEMENT)
		, body(body) {}
	~Statement() override;

	std::string Dump(size_t depth = 0) const override;

	const Expression* const body;
};

}  // namespace osk::program
