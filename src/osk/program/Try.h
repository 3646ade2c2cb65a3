#pragma once

#include "osk/program/Conditional.h"

namespace osk::program {

class Catch;
class Scope;

// "try { body } catch { handlers }".
class Try : public Conditional {
public:
	Try(const si_t& si, const Scope* body, const Catch* catch_clause)
		: Conditional(si, CT_TRY)
		, body(body)
		, catch_clause(catch_clause) {}
	~Try() override;

	// Shows the guarded block only, not the catch part.
	void DumpTo(std::string& out, size_t depth) const override;

	const Scope* const body;
	const Catch* const catch_clause;
};

}  // namespace osk::program
