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

	void DumpTo(std::string& out, size_t depth) const override;

	const Expression* const body;
};

}  // namespace osk::program
