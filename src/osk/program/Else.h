#pragma once

#include "osk/program/Conditional.h"

namespace osk::program {

class Scope;

// A plain "else" block; run only as the else branch of an If.
class Else : public Conditional {
public:
	Else(const si_t& si, const Scope* body)
		: Conditional(si, CT_ELSE)
		, body(body) {}
	~Else() override;

	void DumpTo(std::string& out, size_t depth) const override;

	const Scope* const body;
};

}  // namespace osk::program
