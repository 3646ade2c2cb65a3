#pragma once

#include <string>

namespace osk::program {

class Scope;

// The handle of one parsed script: its outermost scope. A script function
// value wraps its body in a second handle that does not own it.
class Program {
public:
	Program(const Scope* body, bool is_body_owner)
		: body(body)
		, is_body_owner(is_body_owner) {}
	Program(const Program&) = delete;
	Program& operator=(const Program&) = delete;
	~Program();

	std::string Dump() const;

	const Scope* const body;
	const bool is_body_owner;
};

}  // namespace osk::program
