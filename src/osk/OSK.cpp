/*
 * Ties the script world together: contexts, parsers, one runner, includes, modules and timers all
 * hang off the engine, which is also the root that marking starts from. An include resolves its
 * path, reads the file, makes a context, parses and executes, and only a finished run is recorded
 * in m_includes. Work that makes collected objects runs inside Accumulate, because a new object
 * may be held by nothing but a local variable until it reaches a table. The tables hold plain
 * pointers, so what GetReachableObjects visits decides what stays alive.
 */
#include "osk/OSK.h"

#include <stdexcept>
#include <thread>

#include "gc/Reachable.h"
#include "gc/Space.h"
#include "osk/Async.h"
#include "osk/Exception.h"
#include "osk/ExecutionPointer.h"
#include "osk/Types.h"
#include "osk/context/GlobalContext.h"
#include "osk/parser/JS.h"
#include "osk/program/Program.h"
#include "osk/runner/Interpreter.h"
#include "osk/value/Callable.h"
#include "osk/value/Undefined.h"
#include "util/FS.h"

namespace osk {

// Works on a half filled record too, since an include can fail after any step, and a second call
// finds only nulls. The program's ownership moves to m_retired_programs, so the pointer must be
// dropped here or it would have two owners.
void OSK::include_t::Clear(OSK* engine) {
	if (context) {
		context->Clear();
		context = nullptr;
	}
	if (program) {
		engine->m_retired_programs.emplace_back(program);
		program = nullptr;
	}
	runner = nullptr;
	result = nullptr;
}

OSK::OSK()
	: gc::Object(nullptr) {
	// An include path is given without this suffix: "lib/a" is looked up as "lib/a.trv.js".
	m_extensions.insert(".trv.js");
	// The space has to exist before the Async, which is created in it.
	m_space = std::make_unique<gc::Space>(this);
	m_space->SetOwnerThread(std::this_thread::get_id());
	m_bindings.push_back(&m_builtins);
	m_space->Accumulate(this, [this]() {
		m_async = new Async(m_space.get());
	});
}

OSK::~OSK() {
	// Pending timers run at their due times while everything still exists.
	Finish();
	// One accumulation, so a collection never sees the tables half emptied.
	m_space->Accumulate(this, [this]() {
		for (auto& it : m_includes) {
			it.second.Clear(this);
		}
		m_includes.clear();
		m_contexts.clear();
		m_parsers.clear();
		m_runner = nullptr;
		m_async = nullptr;
		m_modules.clear();
		m_root_objects.clear();
		m_globals.clear();
	});
	// The tables are emptied before this, so the engine no longer names objects of the space while
	// the space ends.
	m_space.reset();
	// The trees go last: nothing that points into them is left.
	m_retired_programs.clear();
}

// Only the pointer is kept, so the group must outlive the last CreateGlobalContext call.
void OSK::AddBindings(Bindings* bindings) {
	m_bindings.push_back(bindings);
}

// Roots form a set, not a count: an object added twice is dropped by a single RemoveRootObject.
void OSK::AddRootObject(gc::Object* object) {
	m_root_objects.insert(object);
}

void OSK::RemoveRootObject(gc::Object* object) {
	m_root_objects.erase(object);
}

context::GlobalContext* OSK::CreateGlobalContext(const std::string& source_path, const std::string* source) {
	context::GlobalContext* result = nullptr;
	m_space->Accumulate(this, [&]() {
		result = source ? new context::GlobalContext(this, source_path, *source)
						: new context::GlobalContext(this, source_path);
		// Entering the context in m_contexts makes it a root until the engine is destroyed. The
		// bindings then run with an empty call stack, as no script call is involved.
		m_contexts.insert(result);
		ExecutionPointer ep;
		for (auto* bindings : m_bindings) {
			bindings->AddToContext(m_space.get(), result, ep);
		}
	});
	return result;
}

parser::Parser* OSK::GetParser(const std::string& file, const std::string& source, size_t first_line) {
	const auto it = m_parsers.find(file);
	// The test is for the entry, not the pointer: a name that got no parser is stored as null and
	// gives null again without another attempt.
	if (it != m_parsers.end()) {
		return it->second;
	}
	parser::Parser* result = nullptr;
	m_space->Accumulate(this, [&]() {
		result = CreateParser(file, source, first_line);
		m_parsers.emplace(file, result);
	});
	return result;
}

parser::Parser* OSK::CreateParser(const std::string& file, const std::string& source, size_t first_line) {
	const auto extensions = util::FS::GetExtensions(file, '/');
	// A name with fewer than two suffixes is no script file either; it gets
	// no parser rather than an out-of-range access.
	if (extensions.size() < 2 || extensions[1] != ".js") {
		return nullptr;
	}
	return new parser::JS(m_space.get(), file, source, first_line);
}

runner::Runner* OSK::GetRunner() {
	// The interpreter is made on first use and then shared by the includes of this engine; until
	// then m_runner is null.
	if (!m_runner) {
		m_space->Accumulate(this, [this]() {
			m_runner = new runner::Interpreter(m_space.get());
		});
	}
	return m_runner;
}

// Goes from cheap to costly: the remembered path, the finished include, the cycle check, and only
// then reading and running the file. Resolution is remembered per path as given, and a failed
// lookup is stored as an empty string, so the same path fails again without asking the file
// system.
Value* OSK::GetInclude(
	gc::Space*, context::Context* ctx, const si_t& si, ExecutionPointer& ep, const std::string& path) {
	std::string resolved;
	const auto known = m_include_paths.find(path);
	if (known != m_include_paths.end()) {
		resolved = known->second;
	}
	else {
		// A NUL byte ends the name the file system sees, so the file found
		// there would be another than the candidate named (one without the
		// script suffix, even): such a path names no script.
		const bool nameable = path.find('\0') == std::string::npos;
		for (const auto& extension : m_extensions) {
			const std::string candidate = path + extension;
			if (nameable && util::FS::FileExists(candidate, '/')) {
				// An ambiguous path throws before anything is stored in m_include_paths, so it is
				// resolved anew each time.
				if (!resolved.empty()) {
					throw Exception(
						EC_LOADER,
						"Multiple candidates found for include '" + path + "': '" + resolved + "', '" + candidate +
							"', ...",
						ctx, si, ep);
				}
				resolved = candidate;
			}
		}
		m_include_paths.emplace(path, resolved);
	}

	if (resolved.empty()) {
		const std::string reason = "Could not find script for include '" + path + "'";
		Log(reason);
		throw Exception(EC_LOADER, reason, ctx, si, ep);
	}

	const auto done = m_includes.find(resolved);
	if (done != m_includes.end()) {
		return done->second.result;
	}
	// The file has not returned yet: including it again would start it over
	// and over.
	if (m_running_includes.count(resolved)) {
		throw Exception(EC_LOADER, "Cyclic include of '" + resolved + "'", ctx, si, ep);
	}

	std::string source;
	try {
		source = util::FS::ReadTextFile(resolved, '/');
	} catch (const std::runtime_error& e) {
		// Found, but unreadable (gone meanwhile, or no permission).
		throw Exception(EC_LOADER, "Could not read script for include '" + path + "': " + e.what(), ctx, si, ep);
	}

	include_t include;
	try {
		// The file's values are held only by this frame until it returns.
		m_space->Accumulate(this, [&]() {
			include.context = CreateGlobalContext(resolved, &source);
			m_running_includes.emplace(resolved, include.context);
			// The entry has to go when the run throws as well. Left behind, it would make the next
			// include of this file look like a cycle.
			struct Running {
				std::unordered_map<std::string, context::GlobalContext*>& running;
				const std::string& path;
				~Running() { running.erase(path); }
			} running{ m_running_includes, resolved };

			auto* parser = GetParser(resolved, source, 1);
			if (!parser) {
				throw Exception(EC_LOADER, "No parser for script '" + resolved + "'", ctx, si, ep);
			}
			// Kept in the record before execution starts, so a script error still finds the
			// program there and Clear can retire it instead of losing it.
			include.program = parser->Parse();
			include.runner = GetRunner();
			include.result = include.runner->Execute(include.context, ep, include.program);
			// Stored while the running entry still exists, so GetIncludeContext finds the context
			// without a gap.
			m_includes[resolved] = include;
		});
	} catch (...) {
		// Nothing is recorded, so the next include tries again.
		m_space->Accumulate(this, [&]() {
			include.Clear(this);
		});
		throw;
	}
	return include.result;
}

context::GlobalContext* OSK::GetIncludeContext(const std::string& path) const {
	const auto it = m_includes.find(path);
	if (it != m_includes.end()) {
		return it->second.context;
	}
	const auto running = m_running_includes.find(path);
	return running != m_running_includes.end() ? running->second : nullptr;
}

void OSK::AddModule(const std::string& path, value::Callable* module) {
	// The check comes before both inserts, which keeps m_module_order free of duplicates and gives
	// each of its paths an entry in m_modules; Run relies on that when it calls at.
	if (m_modules.count(path)) {
		ExecutionPointer ep;
		throw Exception("OSK_InternalError", "module path '" + path + "' already taken", nullptr, si_t(), ep);
	}
	Log("Adding module: " + path);
	m_modules.emplace(path, module);
	m_module_order.push_back(path);
}

// An error thrown by a module leaves the loop, so the modules after it do not run.
void OSK::Run() {
	Log("OSK started");
	for (const auto& path : m_module_order) {
		Log("Executing module: " + path);
		auto* ctx = CreateGlobalContext("");
		auto* module = m_modules.at(path);
		m_space->Accumulate(this, [&]() {
			ExecutionPointer ep;
			module->Run(m_space.get(), ctx, si_t(), ep, {});
		});
	}
	Log("OSK finished");
}

void OSK::SetGlobal(const std::string& name, Value* value) {
	Log("Set global: " + name);
	m_globals[name] = value;
}

Value* OSK::GetGlobal(const std::string& name) {
	Log("Get global: " + name);
	const auto it = m_globals.find(name);
	if (it != m_globals.end()) {
		return it->second;
	}
	Value* result = nullptr;
	// The new value is rooted nowhere, so a caller that keeps it has to hold it reachable itself.
	m_space->Accumulate(this, [&]() {
		result = new value::Undefined(m_space.get());
	});
	return result;
}

void OSK::Iterate() {
	if (m_async) {
		ExecutionPointer ep;
		m_async->Iterate(ep);
	}
	m_space->ProcessPendingAccumulations();
}

void OSK::Finish() {
	if (m_async) {
		ExecutionPointer ep;
		m_async->Finish(ep);
	}
}

// Include contexts and runners need no visit of their own, being covered by m_contexts and
// m_runner; programs are not collected objects but owned trees. A collected pointer added to the
// engine later needs a line here, or its object can be collected while in use.
void OSK::GetReachableObjects(gc::Reachable& reachable) {
	gc::Object::GetReachableObjects(reachable);
	reachable.Visit(m_runner);
	for (const auto& it : m_parsers) {
		reachable.Visit(it.second);
	}
	for (auto* ctx : m_contexts) {
		reachable.Visit(ctx);
	}
	reachable.Visit(m_async);
	for (const auto& it : m_modules) {
		reachable.Visit(it.second);
	}
	for (const auto& it : m_includes) {
		reachable.Visit(it.second.result);
	}
	for (auto* object : m_root_objects) {
		reachable.Visit(object);
	}
	for (const auto& it : m_globals) {
		reachable.Visit(it.second);
	}
}

}  // namespace osk
