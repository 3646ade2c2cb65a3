#pragma once

#include <atomic>
#include <string>

namespace osk::program {

class Scope;

// The handle of one parsed script: its outermost scope.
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
	// Whether a runner made the nodes of the tree ready to run (see
	// Operand::compiled); it does so once, before the first run.
	mutable std::atomic<bool> compiled{ false };
};

}  // namespace osk::program
