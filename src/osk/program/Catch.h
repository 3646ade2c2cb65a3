#pragma once

#include "osk/program/Conditional.h"

namespace osk::program {

class Object;

// The catch part of a try: an object literal from error class to handler.
class Catch : public Conditional {
public:
	Catch(const si_t& si, const Object* handlers)
		: Conditional(si, CT_CATCH)
		, handlers(handlers) {}
	~Catch() override;

	void DumpTo(std::string& out, size_t depth) const override;

	const Object* const handlers;
};

}  // namespace osk::program
