#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "gc/Object.h"
#include "osk/builtins/Builtins.h"

namespace gc {
class Space;
}

namespace osk {

class Async;
class Bindings;
class ExecutionPointer;
class Value;
struct si_t;

namespace context {
class Context;
class GlobalContext;
}  // namespace context
namespace parser {
class Parser;
}
namespace program {
class Program;
}
namespace runner {
class Runner;
}
namespace value {
class Callable;
}

// One script world: the root of its own garbage-collection space, which lives
// on the thread that built the engine. It makes the global contexts scripts
// run in (every binding group adds its names to each), includes script files
// at most once each, keeps extra root objects alive and runs its modules.
class OSK : public gc::Object {
	TORVIN_CLASS(gc::Object, "OSK")

public:
	// One included script file.
	struct include_t {
		Value* result = nullptr;
		context::GlobalContext* context = nullptr;
		program::Program* program = nullptr;  // owned
		runner::Runner* runner = nullptr;

		// Empties the context and forgets everything; the program is handed to
		// the engine (see m_retired_programs) rather than deleted.
		void Clear(OSK* engine);
	};

	OSK();
	~OSK() override;

	gc::Space* GetGCSpace() const { return m_space.get(); }
	Async* GetAsync() const { return m_async; }

	// Groups added after a context was made are not applied to it.
	void AddBindings(Bindings* bindings);
	void AddRootObject(gc::Object* object);
	void RemoveRootObject(gc::Object* object);

	// With no source text the file at the path is read for the lines of error
	// reports (an empty path has none).
	context::GlobalContext* CreateGlobalContext(const std::string& source_path, const std::string* source = nullptr);
	// One parser per file name, kept for the engine's life; null when the
	// name is not that of a script file (see CreateParser).
	parser::Parser* GetParser(const std::string& file, const std::string& source, size_t first_line);
	// A JS parser when the file's second suffix is ".js" (x.trv.js), else null.
	parser::Parser* CreateParser(const std::string& file, const std::string& source, size_t first_line);
	runner::Runner* GetRunner();

	// Resolves the path (given without its suffix) to a script file and runs
	// that file once per engine; every include of it gives the same value.
	// Errors are script errors of class "OSKLoaderError" at si, or the errors
	// of reading, parsing and running the file, which pass unchanged.
	Value* GetInclude(
		gc::Space* space, context::Context* ctx, const si_t& si, ExecutionPointer& ep, const std::string& path);
	// The global context of an included file (also while it runs), by its
	// resolved path; null when that file was not included.
	context::GlobalContext* GetIncludeContext(const std::string& path) const;

	void AddModule(const std::string& path, value::Callable* module);
	// Runs every module in the order added, each in a new global context.
	void Run();

	void SetGlobal(const std::string& name, Value* value);
	// A new Undefined (not stored) for a name never set.
	Value* GetGlobal(const std::string& name);

	// Runs the due timers and the work other threads queued for the space.
	void Iterate();
	// Runs every pending timer at its due time.
	void Finish();

	void GetReachableObjects(gc::Reachable& reachable) override;

	// Orders the forks and declarations of this engine's contexts, which
	// only work of its space changes, one accumulation at a time: a plain
	// count, not a shared atomic one that every call would step.
	uint64_t NextMoment() { return ++m_moments; }

private:
	friend struct include_t;

	uint64_t m_moments = 0;

	std::unique_ptr<gc::Space> m_space;
	std::unordered_set<context::Context*> m_contexts;
	std::unordered_map<std::string, parser::Parser*> m_parsers;
	runner::Runner* m_runner = nullptr;
	std::unordered_set<std::string> m_extensions;
	std::unordered_map<std::string, value::Callable*> m_modules;
	std::vector<std::string> m_module_order;
	std::map<std::string, Value*> m_globals;
	std::unordered_set<gc::Object*> m_root_objects;
	std::vector<Bindings*> m_bindings;
	builtins::Builtins m_builtins;
	std::unordered_map<std::string, std::string> m_include_paths;
	std::unordered_map<std::string, include_t> m_includes;
	// Files whose include runs now, by resolved path: an include of one of
	// them again is a cycle. Their contexts show source lines meanwhile.
	std::unordered_map<std::string, context::GlobalContext*> m_running_includes;
	// Programs of failed includes. Functions they defined may still be held
	// by values or timers and point into their trees, so they live as long
	// as the engine.
	std::vector<std::unique_ptr<program::Program>> m_retired_programs;
	Async* m_async = nullptr;
};

}  // namespace osk
