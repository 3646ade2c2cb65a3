// Frame reading: every frame a peer sends passes the transport's reader,
// which works on two fixed buffers and copies only what follows a handled
// frame. Packets of every size, and the transport's own pings, must stay
// cheap.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "network/simpletcp/SimpleTCP.h"
#include "types/Packet.h"

namespace {

std::string Frame(const std::string& payload) {
	const uint32_t n = static_cast<uint32_t>(payload.size());
	return std::string{ static_cast<char>(n), static_cast<char>(n >> 8), static_cast<char>(n >> 16),
						static_cast<char>(n >> 24) } +
		payload;
}

// As successive iterations would: each receive brings one frame and the
// first half of the next, and one frame is handled, so the reader always
// moves half a frame to the other buffer. Events are handed over in batches,
// as the connection's fetch does.
void ReadFrames(benchmark::State& state, const std::string& frame) {
	network::simpletcp::SimpleTCP net;
	network::connection_t connection;
	connection.Open(network::NO_SOCKET, 1, "peer", 0);
	const std::string stream = frame + frame;
	const size_t half = frame.size() / 2;
	memcpy(connection.data_end, stream.data(), half);
	net.ProcessReceived(connection, half);
	int64_t frames = 0;
	for (auto _ : state) {
		// The rest of the waiting frame, then half of the next.
		memcpy(connection.data_end, stream.data() + half, frame.size());
		net.ProcessReceived(connection, frame.size());
		if (++frames % 256 == 0) {
			net.MT_GetEvents();
			net.Iterate();
		}
	}
	state.SetItemsProcessed(frames);
	state.SetBytesProcessed(frames * static_cast<int64_t>(frame.size()));
}

void BM_ReadPacketFrames(benchmark::State& state) {
	types::Packet packet(types::Packet::PT_GAME_EVENTS);
	packet.str = std::string(static_cast<size_t>(state.range(0)), 'e');
	ReadFrames(state, Frame(packet.Serialize().ToString()));
}
BENCHMARK(BM_ReadPacketFrames)->Arg(16)->Arg(1024)->Arg(16384);

void BM_ReadPings(benchmark::State& state) {
	ReadFrames(state, Frame(types::Packet(types::Packet::PT_PING).Serialize().ToString()));
}
BENCHMARK(BM_ReadPings);

}  // namespace
