#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/Engine.h"
#include "game/backend/Game.h"
#include "game/backend/State.h"
#include "game/backend/connection/Client.h"
#include "game/backend/connection/Server.h"
#include "gc/Space.h"
#include "network/Network.h"
#include "osk/Exception.h"
#include "osk/ExecutionPointer.h"
#include "osk/OSK.h"
#include "osk/builtins/Common.h"
#include "osk/callable/Native.h"
#include "osk/value/Object.h"
#include "osk/value/Undefined.h"
#include "osk/context/GlobalContext.h"
#include "osk/parser/JS.h"
#include "osk/program/Program.h"
#include "osk/runner/Interpreter.h"
#include "support/NullGraphics.h"
#include "support/ScriptOutcome.h"
#include "support/TempDir.h"
#include "types/Buffer.h"
#include "types/Packet.h"

namespace test {

using types::Packet;

// A transport that carries nothing: it answers requests as told, records
// every packet and client drop the module is asked for, and hands the
// connection the events a test pushes.
class FakeNetwork : public network::Network {
public:
	std::string GetClassName() const override { return "FakeNetwork"; }

	network::MT_Response connect_answer{ network::R_SUCCESS, "", {} };
	int connects = 0;
	int disconnects = 0;
	// Every packet sent, with its cid, in order.
	std::vector<std::pair<uint32_t, Packet>> sent;
	std::vector<uint32_t> dropped;

	void Push(network::Event event) { AddEvent(std::move(event)); }
	void PushPacket(uint32_t cid, const Packet& packet, const std::string& address = "") {
		network::Event event;
		event.cid = cid;
		event.type = network::Event::ET_PACKET;
		event.address = address;
		event.data = packet.Serialize().ToString();
		Push(std::move(event));
	}
	void PushType(uint32_t cid, network::Event::event_type_t type, const std::string& address = "",
		const std::string& data = "") {
		network::Event event;
		event.cid = cid;
		event.type = type;
		event.address = address;
		event.data = data;
		Push(std::move(event));
	}

	// The packets sent to one cid, and their kinds.
	std::vector<Packet> SentTo(uint32_t cid) const {
		std::vector<Packet> out;
		for (const auto& it : sent) {
			if (it.first == cid) {
				out.push_back(it.second);
			}
		}
		return out;
	}
	std::vector<int> KindsTo(uint32_t cid) const {
		std::vector<int> out;
		for (const auto& packet : SentTo(cid)) {
			out.push_back(packet.type);
		}
		return out;
	}

protected:
	network::MT_Response ListenStart() override {
		connects++;
		return connect_answer;
	}
	network::MT_Response ListenStop() override { return { network::R_SUCCESS, "", {} }; }
	network::MT_Response Connect(const std::string&, const std::atomic<bool>&) override {
		connects++;
		return connect_answer;
	}
	network::MT_Response Disconnect() override { return { network::R_SUCCESS, "", {} }; }
	network::MT_Response DisconnectClient(uint32_t) override { return { network::R_SUCCESS, "", {} }; }
	void ProcessEvents() override {
		for (const auto& event : m_outgoing_events) {
			switch (event.type) {
				case network::Event::ET_PACKET: {
					types::Buffer buffer(event.data);
					Packet packet(Packet::PT_NONE);
					packet.Unserialize(buffer);
					sent.emplace_back(event.cid, packet);
					break;
				}
				case network::Event::ET_DISCONNECT:
					disconnects++;
					break;
				case network::Event::ET_CLIENT_DISCONNECT:
					dropped.push_back(event.cid);
					break;
				default:
					break;
			}
		}
		m_outgoing_events.clear();
	}
};

// An engine with the fake transport and a script engine, one game state per
// side (made with a fresh prefix directory, so each has an account of its
// own), and a helper to run scripts with the connection's object as "conn".
class ConnectionWorld {
public:
	explicit ConnectionWorld(network::Network* engine_network = nullptr)
		: m_engine(std::make_unique<Engine>(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
			  nullptr, &m_graphics, nullptr, engine_network ? engine_network : &net, &game)) {
		m_engine->AddLogListener(this, [this](const std::string& line) {
			std::lock_guard guard(m_log_mutex);
			m_log.push_back(line);
		});
		m_osk = std::make_unique<osk::OSK>();
		Run([&]() {
			m_interpreter = new osk::runner::Interpreter(Space());
			Keep(m_interpreter);
			m_context = new osk::context::GlobalContext(m_osk.get(), "");
			Keep(m_context);
		});
	}

	~ConnectionWorld() {
		for (auto* object : m_kept) {
			m_osk->Unpersist(object);
		}
		m_kept.clear();
		// Connections still closing wait for the module's answer while the
		// space goes: keep the module answering meanwhile.
		std::atomic<bool> done{ false };
		std::thread answering([&]() {
			while (!done.load()) {
				net.Iterate();
				std::this_thread::sleep_for(std::chrono::milliseconds(2));
			}
		});
		m_osk.reset();
		done = true;
		answering.join();
		m_engine->RemoveLogListener(this);
	}

	gc::Space* Space() const { return m_osk->GetGCSpace(); }
	void Run(const std::function<void()>& f) { Space()->Accumulate(m_osk.get(), f); }
	void Keep(gc::Object* object) {
		m_kept.insert(object);
		m_osk->Persist(object);
	}
	osk::context::GlobalContext* Context() const { return m_context; }
	// Collects until nothing more goes.
	void Collect() {
		while (Space()->Collect()) {
		}
	}

	// A game state with a local account of its own.
	game::backend::State* NewState(const std::string& player_name) {
		game::backend::State* state = nullptr;
		const std::string prefix = m_prefixes.emplace_back(std::make_unique<TempDir>())->Path() + "/";
		Run([&]() {
			state = new game::backend::State(Space(), m_context, nullptr, prefix);
			Keep(state);
		});
		state->settings.local.player_name = player_name;
		return state;
	}

	template <typename T>
	T* Open(game::backend::State* state, network::Network* network = nullptr) {
		T* connection = nullptr;
		Run([&]() {
			connection = new T(Space(), &state->settings.local, network ? network : &net);
			state->SetConnection(connection);
		});
		return connection;
	}

	// Polls the connection as the game state does, with the module between.
	void Pump(game::backend::State* state, int rounds = 4) {
		for (int i = 0; i < rounds; i++) {
			Run([&]() {
				net.Iterate();
				state->Iterate();
			});
		}
	}

	// Runs f on a thread of its own, as the game thread does when the script
	// space belongs to another thread (the scripts'): every piece of script
	// work it hands over waits in the space's queue until Drain, so a
	// collection can come between.
	void OnGameThread(const std::function<void()>& f) {
		std::thread game_thread(f);
		game_thread.join();
	}
	void PumpOnGameThread(game::backend::State* state, int rounds = 4) {
		OnGameThread([&]() {
			for (int i = 0; i < rounds; i++) {
				net.Iterate();
				state->Iterate();
			}
		});
	}
	// Runs the queued script work, as the space's owner does at its next step.
	void Drain() { Space()->ProcessPendingAccumulations(); }

	osk::Value* Execute(const std::string& source, osk::Wrappable* conn) {
		osk::Value* result = nullptr;
		Run([&]() {
			auto* parser = new osk::parser::JS(Space(), "lobby.js", source, 1);
			Keep(parser);
			// Kept even when the script fails: its functions may live on as
			// handlers and callbacks.
			const osk::program::Program* program = m_programs.emplace_back(parser->Parse()).get();
			auto* context = new osk::context::GlobalContext(m_osk.get(), "lobby.js", source);
			Keep(context);
			osk::ExecutionPointer ep;
			m_common.AddToContext(Space(), context, ep);
			context->CreateVariable("conn", conn->Wrap(Space(), context, osk::si_t(), ep), osk::si_t(), ep);
			result = m_interpreter->Execute(context, ep, program);
			if (result) {
				Keep(result);
			}
		});
		return result;
	}

	ScriptOutcome Try(const std::string& source, osk::Wrappable* conn) {
		ScriptOutcome outcome;
		try {
			const auto* value = Execute(source, conn);
			outcome.value = value ? value->ToString() : "null";
		}
		catch (const osk::Exception& e) {
			outcome.error_class = e.error_class;
			outcome.reason = e.reason;
		}
		return outcome;
	}

	// Records every trigger of the event on the object: one line per trigger,
	// "key=value" per argument (an object argument by its "name").
	std::vector<std::string>* Record(osk::Wrappable* target, const std::string& event) {
		auto* out = m_records.emplace_back(std::make_unique<std::vector<std::string>>()).get();
		Run([&]() {
			auto* native = new osk::callable::Native(Space(), m_context,
				[out](gc::Space* space, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&,
					const std::vector<osk::Value*>& args) -> osk::Value* {
					std::string line;
					if (!args.empty() && args[0] && args[0]->Deref()->type == osk::Value::T_OBJECT) {
						const auto* object = static_cast<const osk::value::Object*>(args[0]->Deref());
						for (const auto& it : object->GetProperties()) {
							if (!line.empty()) {
								line += " ";
							}
							const osk::Value* value = it.second->Deref();
							if (value->type == osk::Value::T_OBJECT) {
								value = static_cast<const osk::value::Object*>(value)->Get("name");
							}
							line += it.first + "=" + value->ToString();
						}
					}
					out->push_back(line);
					return new osk::value::Undefined(space);
				});
			osk::ExecutionPointer ep;
			target->On(Space(), m_context, osk::si_t(), ep, event, native);
		});
		return out;
	}

	std::vector<std::string> Log() {
		std::lock_guard guard(m_log_mutex);
		return m_log;
	}
	void ClearLog() {
		std::lock_guard guard(m_log_mutex);
		m_log.clear();
	}
	// What follows the text in each log line that holds it.
	std::vector<std::string> LoggedAfter(const std::string& text) {
		std::lock_guard guard(m_log_mutex);
		std::vector<std::string> found;
		for (const auto& line : m_log) {
			const size_t at = line.find(text);
			if (at != std::string::npos) {
				found.push_back(line.substr(at + text.size()));
			}
		}
		return found;
	}
	// Log lines that end with the text.
	size_t CountLog(const std::string& text) {
		std::lock_guard guard(m_log_mutex);
		return std::count_if(m_log.begin(), m_log.end(), [&](const std::string& line) {
			return line.size() >= text.size() && line.compare(line.size() - text.size(), text.size(), text) == 0;
		});
	}

	FakeNetwork net;
	// Only its event queues are used: what the connection hands on lands there.
	game::backend::Game game;

private:
	NullGraphics m_graphics;
	std::unique_ptr<Engine> m_engine;
	std::vector<std::unique_ptr<TempDir>> m_prefixes;
	osk::builtins::Common m_common;
	std::unique_ptr<osk::OSK> m_osk;
	osk::runner::Interpreter* m_interpreter = nullptr;
	osk::context::GlobalContext* m_context = nullptr;
	std::unordered_set<gc::Object*> m_kept;
	std::vector<std::unique_ptr<osk::program::Program>> m_programs;
	std::vector<std::unique_ptr<std::vector<std::string>>> m_records;
	std::mutex m_log_mutex;
	std::vector<std::string> m_log;
};

}  // namespace test
