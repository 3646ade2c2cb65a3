#pragma once

#include <memory>

#include "osk/program/ForCondition.h"
#include "osk/program/Names.h"

namespace osk::program {

class Expression;
class Variable;

// "for (x in e)" or "for (x of e)".
class ForConditionInOf : public ForCondition {
public:
	enum for_inof_condition_type_t : int32_t {
		FIC_IN = 1,
		FIC_OF = 2,
	};

	ForConditionInOf(const si_t& si, const Variable* variable, for_inof_condition_type_t for_inof_condition_type,
		const Expression* expression)
		: ForCondition(si, FCT_IN_OF)
		, variable(variable)
		, for_inof_condition_type(for_inof_condition_type)
		, expression(expression) {}
	~ForConditionInOf() override;

	std::string ToString() const override;
	void DumpTo(std::string& out, size_t depth) const override;

	const Variable* const variable;
	const for_inof_condition_type_t for_inof_condition_type;
	const Expression* const expression;

	// The loop's own scope, which holds its variable; set by the Resolver.
	mutable std::unique_ptr<Names> names;

private:
	const char* Word() const;
};

}  // namespace osk::program
