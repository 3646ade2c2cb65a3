/*
 * Fills buffers through getrandom, and turns to the device file when the kernel lacks that call.
 * Both paths loop until every byte is drawn, retry after a signal, and throw on other errors.
 */
#include "platform/RandomSource.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

namespace platform {

namespace {

[[noreturn]] void Fail(const char* what, int error) {
	throw std::runtime_error(std::string("Could not read the system's random source (") + what +
		"): " + std::strerror(error));
}

// Kernels without getrandom still have the device file.
void ReadDevice(unsigned char* out, size_t size) {
	int fd;
	do {
		fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
	} while (fd == -1 && errno == EINTR);
	if (fd == -1) {
		Fail("/dev/urandom", errno);
	}
	while (size > 0) {
		const ssize_t got = read(fd, out, size);
		if (got < 0 && errno == EINTR) {
			continue;
		}
		if (got <= 0) {
			// A read of 0 bytes sets no errno, so EIO is reported instead. The code is saved
			// before close, which may change errno.
			const int error = got < 0 ? errno : EIO;
			close(fd);
			Fail("/dev/urandom", error);
		}
		out += got;
		size -= static_cast<size_t>(got);
	}
	close(fd);
}

}  // namespace

void FillRandom(void* data, size_t size) {
	auto* out = static_cast<unsigned char*>(data);
	while (size > 0) {
		const ssize_t got = getrandom(out, size, 0);
		if (got < 0) {
			if (errno == EINTR) {
				continue;
			}
			if (errno == ENOSYS) {
				// Both values have moved past the bytes already drawn, so the device supplies only
				// the rest.
				ReadDevice(out, size);
				return;
			}
			Fail("getrandom", errno);
		}
		out += got;
		size -= static_cast<size_t>(got);
	}
}

uint32_t RandomUInt32() {
	uint32_t value = 0;
	FillRandom(&value, sizeof(value));
	return value;
}

}  // namespace platform
