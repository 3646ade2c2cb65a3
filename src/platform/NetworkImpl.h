#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/Class.h"
#include "network/Network.h"
#include "network/Types.h"

namespace network {

// The socket layer under the transport: the only place that knows the
// system's socket calls. Sends never raise a signal when the peer is gone.
class Network::Impl : public common::Class {
	TORVIN_CLASS(common::Class, "Impl")

public:
	enum family_t : uint8_t {
		FA_OTHER = 0,
		FA_IPV4 = 1,
		FA_IPV6 = 2,
	};

	// One resolved address, in the system's own form.
	struct address_t {
		family_t family = FA_OTHER;
		int native_family = 0;
		int type = 0;
		int protocol = 0;
		uint32_t length = 0;
		alignas(8) uint8_t data[128] = {};
	};

	Impl();
	~Impl() override;

	void Start();
	void Stop();

	// The error code of the last failed socket call of this thread.
	int GetLastError() const;
	bool IsInvalidSocket(socket_t socket) const;
	void SetNonBlocking(socket_t socket);
	bool IsAlreadyConnected(int code) const;
	// Also true for a connect still in progress and for an interrupted call:
	// both mean "try again later".
	bool IsWouldBlock(int code) const;
	std::string GetErrorText(int code) const;
	// Shuts the sending side down, then closes.
	void Close(socket_t socket);
	int64_t Receive(socket_t socket, void* data, size_t size);
	int64_t Send(socket_t socket, const void* data, size_t size);

	// Resolves host (null for the passive addresses) and service as stream
	// addresses of any family. Returns false with the resolver's text.
	bool Resolve(const char* host, const char* service, std::vector<address_t>& addresses, std::string& error);
	socket_t CreateSocket(const address_t& address);
	// Address reuse on; an IPv6 listener takes IPv6 only, so that it and the
	// IPv4 listener can share the port.
	void SetListenOptions(socket_t socket, const address_t& address);
	bool Bind(socket_t socket, const address_t& address);
	bool Listen(socket_t socket, int backlog);
	// NO_SOCKET when none is pending; otherwise the new socket, with the
	// peer's address as text.
	socket_t Accept(socket_t socket, std::string& remote_address);
	// False when the call failed (GetLastError tells why).
	bool Connect(socket_t socket, const address_t& address);
	std::string GetAddressText(const address_t& address) const;
};

}  // namespace network
