// Feeds sequences of received frames to both sides of a multiplayer game: to
// a host in its lobby, as sent by a seated client or by a connection that has
// not authenticated, and to a client in the lobby, as sent by its host. The
// input is a list of records, each one byte of what it is, a 16-bit
// little-endian length and that many bytes:
//   bits 0-1: 0 the host from its seated client (cid 1), 1 the host from a
//             connection without a seat (cid 2), 2 the client from its host,
//             3 both sides (cid 1 for the host);
//   bit 2:    not a packet but a network event of type bits 4-6, with the
//             bytes as its data;
//   bit 3:    the game thread is another thread than the scripts': the
//             script work the frame queues waits, a collection comes first.
// Whatever the frames say, neither side may crash, leak, give a seat to the
// wrong peer or pile up players.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "engine/Engine.h"
#include "game/backend/Player.h"
#include "game/backend/State.h"
#include "game/backend/connection/Client.h"
#include "game/backend/connection/Server.h"
#include "game/backend/slot/Slot.h"
#include "game/backend/slot/Slots.h"
#include "gc/Space.h"
#include "network/Network.h"
#include "osk/ExecutionPointer.h"
#include "osk/OSK.h"
#include "osk/callable/Native.h"
#include "osk/value/Object.h"
#include "osk/context/GlobalContext.h"
#include "types/Packet.h"
#include "Check.h"
#include "RunFolder.h"

namespace {

using fuzz::Check;

// Carries nothing: connects at once and hands on the events pushed to it.
class QuietNetwork : public network::Network {
public:
	std::string GetClassName() const override { return "QuietNetwork"; }
	void Push(uint32_t cid, network::Event::event_type_t type, const std::string& data = "") {
		network::Event event;
		event.cid = cid;
		event.type = type;
		event.address = "10.0.0." + std::to_string(cid);
		event.data = data;
		AddEvent(std::move(event));
	}

protected:
	network::MT_Response ListenStart() override { return { network::R_SUCCESS, "", {} }; }
	network::MT_Response ListenStop() override { return { network::R_SUCCESS, "", {} }; }
	network::MT_Response Connect(const std::string&, const std::atomic<bool>&) override {
		return { network::R_SUCCESS, "", {} };
	}
	network::MT_Response Disconnect() override { return { network::R_SUCCESS, "", {} }; }
	network::MT_Response DisconnectClient(uint32_t) override { return { network::R_SUCCESS, "", {} }; }
	void ProcessEvents() override { m_outgoing_events.clear(); }
};

// One prefix directory for every run, so the accounts are made once.
const std::string& Prefix() {
	static const std::string prefix = [] {
		const std::string made = fuzz::NewRunFolder("torvin-fuzz-connection");
		for (const char* side : { "/host", "/guest" }) {
			mkdir((made + side).c_str(), 0700);
		}
		return made + "/";
	}();
	return prefix;
}

void Pump(gc::Space* space, osk::OSK* root, QuietNetwork& net, game::backend::State* state) {
	for (int i = 0; i < 3; i++) {
		space->Accumulate(root, [&]() {
			net.Iterate();
			state->Iterate();
		});
	}
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	using game::backend::connection::Client;
	using game::backend::connection::Server;
	using game::backend::slot::Slot;
	using types::Packet;

	const std::string bytes(reinterpret_cast<const char*>(data), size);
	QuietNetwork host_net;
	QuietNetwork guest_net;
	Engine engine(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
		&host_net, nullptr);
	{
		auto osk = std::make_unique<osk::OSK>();
		gc::Space* space = osk->GetGCSpace();
		game::backend::State* host = nullptr;
		game::backend::State* guest = nullptr;
		Server* server = nullptr;
		Client* client = nullptr;
		osk::context::GlobalContext* ctx = nullptr;
		space->Accumulate(osk.get(), [&]() {
			ctx = new osk::context::GlobalContext(osk.get(), "");
			osk->Persist(ctx);
			host = new game::backend::State(space, ctx, nullptr, Prefix() + "host/");
			osk->Persist(host);
			guest = new game::backend::State(space, ctx, nullptr, Prefix() + "guest/");
			osk->Persist(guest);
			server = new Server(space, &host->settings.local, &host_net);
			host->SetConnection(server);
			client = new Client(space, &guest->settings.local, &guest_net);
			guest->SetConnection(client);
			// Held to the end, as the lobby scripts hold their objects: the
			// collections between frames may come after a side finished.
			osk->Persist(server);
			osk->Persist(client);
		});

		// Both open through their script objects, as the lobby scripts do.
		space->Accumulate(osk.get(), [&]() {
			osk::ExecutionPointer ep;
			const osk::si_t si;
			for (auto* connection : { static_cast<game::backend::connection::Connection*>(server),
					 static_cast<game::backend::connection::Connection*>(client) }) {
				auto* object = static_cast<osk::value::Object*>(connection->Wrap(space, ctx, si, ep));
				static_cast<osk::callable::Native*>(object->GetProperties().at("open"))->Run(space, ctx, si, ep, {});
			}
		});
		Pump(space, osk.get(), guest_net, guest);
		Pump(space, osk.get(), host_net, host);
		host_net.Push(0, network::Event::ET_LISTEN);
		Packet auth(Packet::PT_AUTH);
		auth.vec = { "fuzz-client-tvid-0123", "Fuzzer" };
		host_net.Push(1, network::Event::ET_CLIENT_CONNECT);
		host_net.Push(1, network::Event::ET_PACKET, auth.Serialize().ToString());
		Pump(space, osk.get(), host_net, host);

		// The client is in the host's lobby.
		Packet players(Packet::PT_PLAYERS);
		players.num = 1;
		players.str = Server::PublicSlotsForm(host->slots);
		Packet state(Packet::PT_GAME_STATE);
		state.num1 = 1;
		guest_net.Push(0, network::Event::ET_PACKET, players.Serialize().ToString());
		guest_net.Push(0, network::Event::ET_PACKET, state.Serialize().ToString());
		Pump(space, osk.get(), guest_net, guest);

		// The setup itself must have worked, or the input tests nothing.
		Check(host->slots->GetCount() == 7 && host->slots->GetSlot(1)->GetCid() == 1);
		Check(client->IsConnected() && client->GetSlotNum() == 1);

		host_net.Push(2, network::Event::ET_CLIENT_CONNECT);
		Pump(space, osk.get(), host_net, host);

		size_t at = 0;
		while (at + 3 <= bytes.size()) {
			const uint8_t what = static_cast<uint8_t>(bytes[at]);
			const size_t length = static_cast<uint8_t>(bytes[at + 1]) | (static_cast<uint8_t>(bytes[at + 2]) << 8);
			at += 3;
			const std::string frame = bytes.substr(at, length);
			at += frame.size();
			const uint32_t target = what & 3;
			const auto type = (what & 4) ? static_cast<network::Event::event_type_t>((what >> 4) & 7)
										 : network::Event::ET_PACKET;
			const bool to_host = target != 2;
			const bool to_guest = target >= 2;
			if (to_host) {
				host_net.Push(target == 1 ? 2 : 1, type, frame);
			}
			if (to_guest) {
				guest_net.Push(0, type, frame);
			}
			if (what & 8) {
				// As the game thread, away from the scripts' space.
				std::thread game_thread([&]() {
					for (int i = 0; i < 3; i++) {
						host_net.Iterate();
						host->Iterate();
						guest_net.Iterate();
						guest->Iterate();
					}
				});
				game_thread.join();
				while (space->Collect()) {
				}
				space->ProcessPendingAccumulations();
			}
			else {
				Pump(space, osk.get(), host_net, host);
				Pump(space, osk.get(), guest_net, guest);
			}
			// Each side holds the players its slots seat, no more.
			Check(guest->players.size() <= guest->slots->GetCount());
			Check(host->players.size() <= host->slots->GetCount());
		}
		space->ProcessPendingAccumulations();

		// The host's seat stays the host's, whatever the client said.
		if (host->slots->GetCount() > 0) {
			const Slot* seat = host->slots->GetSlot(0);
			Check(seat->GetCid() == 0);
			Check(seat->GetState() == Slot::SS_PLAYER);
		}
		for (const auto* slot : host->slots->GetSlots()) {
			if (slot->GetIndex() > 0 && slot->GetState() == Slot::SS_PLAYER) {
				Check(slot->GetCid() == 1 || slot->GetCid() == 2 || slot->GetCid() == 0);
			}
		}
		space->Accumulate(osk.get(), [&]() {
			host->Reset();
			guest->Reset();
		});
		// Let the disconnects complete before the space goes.
		host_net.Iterate();
		guest_net.Iterate();
		space->Accumulate(osk.get(), [&]() {
			server->IterateAndMaybeDelete(false);
			client->IterateAndMaybeDelete(false);
		});
		osk->Unpersist(server);
		osk->Unpersist(client);
		osk->Unpersist(host);
		osk->Unpersist(guest);
		osk->Unpersist(ctx);
		osk.reset();
	}
	return 0;
}
