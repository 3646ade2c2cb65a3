#pragma once

namespace osk::program {

class Control;
class Operand;
class Program;
class Scope;

// Finds once, for a parsed tree, where its names live: every scope that
// declares names gets its Names, every declaration the slot it declares in,
// and every other name the scope that declares it nearest around it, so the
// runner reads and writes variables by slot instead of by name. Functions
// that nothing captures have their variables laid out in one frame.
//
// Runs are what decides a name's value: a slot holds the name's variable only
// once its declaration ran, and a scope sees what its enclosing ones declared
// before it opened (see context::Context); where that is not so at run time,
// the runner looks the name up as written.
class Resolver {
public:
	static void Resolve(const Program* program);

	// Whether running the block may declare a name in the scope it runs in,
	// or make something that keeps that scope (a function, an object literal,
	// a try, whose handlers are functions): such a block runs in a scope of
	// its own.
	static bool DeclaresOrCaptures(const Scope* scope);
	// Whether anything under the node makes something that keeps the scope
	// it runs in.
	static bool Captures(const Control* control);
	static bool Captures(const Operand* operand);
};

}  // namespace osk::program
