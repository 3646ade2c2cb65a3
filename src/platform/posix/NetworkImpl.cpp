/*
 * Carries out the socket operations with POSIX calls, on descriptors kept as socket_t. A listener
 * goes from Resolve through CreateSocket, SetListenOptions, Bind and Listen to Accept; a client
 * goes from Resolve through CreateSocket to Connect. Socket calls report failure by their result
 * alone and leave the reason in errno, which GetLastError hands out and IsWouldBlock and
 * IsAlreadyConnected sort. The object holds no state of its own.
 */
#include "platform/NetworkImpl.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace network {

namespace {

int ToFd(socket_t socket) {
	return static_cast<int>(socket);
}

}  // namespace

// Nothing to start or clean up: the socket calls need no library set-up here.
Network::Impl::Impl() {}

Network::Impl::~Impl() {}

void Network::Impl::Start() {}

void Network::Impl::Stop() {}

int Network::Impl::GetLastError() const {
	// Later calls may overwrite errno, so read it straight after the failure, before Close or any
	// logging.
	return errno;
}

bool Network::Impl::IsInvalidSocket(socket_t socket) const {
	return socket < 0;
}

void Network::Impl::SetNonBlocking(socket_t socket) {
	const int flags = fcntl(ToFd(socket), F_GETFL, 0);
	// The other flags are kept; if they could not be read, O_NONBLOCK is set alone.
	fcntl(ToFd(socket), F_SETFL, (flags < 0 ? 0 : flags) | O_NONBLOCK);
}

bool Network::Impl::IsAlreadyConnected(int code) const {
	return code == EISCONN;
}

bool Network::Impl::IsWouldBlock(int code) const {
	return code == EAGAIN || code == EWOULDBLOCK || code == EINPROGRESS || code == EALREADY || code == EINTR;
}

std::string Network::Impl::GetErrorText(int code) const {
	return std::to_string(code);
}

void Network::Impl::Close(socket_t socket) {
	shutdown(ToFd(socket), SHUT_WR);
	close(ToFd(socket));
}

int64_t Network::Impl::Receive(socket_t socket, void* data, size_t size) {
	// 0 for a non-empty buffer means that the peer has ended its stream; -1 leaves the reason in
	// errno.
	return recv(ToFd(socket), data, size, 0);
}

int64_t Network::Impl::Send(socket_t socket, const void* data, size_t size) {
	return send(ToFd(socket), data, size, MSG_NOSIGNAL);
}

bool Network::Impl::Resolve(
	const char* host, const char* service, std::vector<address_t>& addresses, std::string& error) {
	addrinfo hints{};
	// AI_PASSIVE matters only with a null host: the results are then wildcard addresses, fit for
	// Bind.
	hints.ai_flags = AI_PASSIVE;
	hints.ai_family = AF_UNSPEC;
	hints.ai_socktype = SOCK_STREAM;
	addrinfo* result = nullptr;
	const int code = getaddrinfo(host, service, &hints, &result);
	if (code != 0) {
		// EAI_SYSTEM only says that the cause is in errno; the other codes have texts of their
		// own.
		error = code == EAI_SYSTEM ? std::string(strerror(errno)) : std::string(gai_strerror(code));
		return false;
	}
	// A failed lookup has returned by now with the caller's list untouched; from here on the old
	// content is replaced.
	addresses.clear();
	for (const addrinfo* it = result; it; it = it->ai_next) {
		address_t address;
		address.family = it->ai_family == AF_INET ? FA_IPV4 : it->ai_family == AF_INET6 ? FA_IPV6 : FA_OTHER;
		address.native_family = it->ai_family;
		address.type = it->ai_socktype;
		address.protocol = it->ai_protocol;
		// An address that does not fit the 128-byte buffer is left out, so a true result can still
		// come with an empty list.
		if (it->ai_addrlen > sizeof(address.data)) {
			continue;
		}
		address.length = static_cast<uint32_t>(it->ai_addrlen);
		memcpy(address.data, it->ai_addr, it->ai_addrlen);
		addresses.push_back(address);
	}
	freeaddrinfo(result);
	return true;
}

socket_t Network::Impl::CreateSocket(const address_t& address) {
	// Setting close-on-exec in the same call leaves no moment in which another thread could start
	// a program that inherits the descriptor.
	const int fd = socket(address.native_family, address.type | SOCK_CLOEXEC, address.protocol);
	return fd < 0 ? NO_SOCKET : fd;
}

void Network::Impl::SetListenOptions(socket_t socket, const address_t& address) {
	const int on = 1;
	setsockopt(ToFd(socket), SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
	if (address.family == FA_IPV6) {
		setsockopt(ToFd(socket), IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof(on));
	}
}

bool Network::Impl::Bind(socket_t socket, const address_t& address) {
	return bind(ToFd(socket), reinterpret_cast<const sockaddr*>(address.data), address.length) == 0;
}

bool Network::Impl::Listen(socket_t socket, int backlog) {
	return listen(ToFd(socket), backlog) == 0;
}

socket_t Network::Impl::Accept(socket_t socket, std::string& remote_address) {
	sockaddr_storage peer{};
	socklen_t length = sizeof(peer);
	// On Linux the new socket does not inherit O_NONBLOCK from the listener, so it needs its own
	// SetNonBlocking.
	const int fd = accept4(ToFd(socket), reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
	if (fd < 0) {
		return NO_SOCKET;
	}
	address_t address;
	address.family = peer.ss_family == AF_INET ? FA_IPV4 : peer.ss_family == AF_INET6 ? FA_IPV6 : FA_OTHER;
	address.native_family = peer.ss_family;
	// The reported length can exceed the buffer when the address was cut, hence the cap.
	address.length = length < sizeof(address.data) ? length : sizeof(address.data);
	memcpy(address.data, &peer, address.length);
	remote_address = GetAddressText(address);
	return fd;
}

bool Network::Impl::Connect(socket_t socket, const address_t& address) {
	// On a non-blocking socket this is normally false with EINPROGRESS, which IsWouldBlock
	// accepts.
	return connect(ToFd(socket), reinterpret_cast<const sockaddr*>(address.data), address.length) == 0;
}

std::string Network::Impl::GetAddressText(const address_t& address) const {
	char text[INET6_ADDRSTRLEN] = {};
	const void* raw = nullptr;
	if (address.family == FA_IPV4) {
		raw = &reinterpret_cast<const sockaddr_in*>(address.data)->sin_addr;
	}
	else if (address.family == FA_IPV6) {
		raw = &reinterpret_cast<const sockaddr_in6*>(address.data)->sin6_addr;
	}
	// Other families leave raw null and give an empty text. The port is not part of the text.
	if (!raw || !inet_ntop(address.native_family, raw, text, sizeof(text))) {
		return "";
	}
	return text;
}

}  // namespace network
