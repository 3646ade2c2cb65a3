#pragma once

namespace osk::program {

// What a runner makes of a node before running it, kept with the node (see
// runner::Code); the tree only owns it.
class Compiled {
public:
	Compiled() = default;
	Compiled(const Compiled&) = delete;
	Compiled& operator=(const Compiled&) = delete;
	virtual ~Compiled() = default;
};

}  // namespace osk::program
