#pragma once

#include <optional>
#include <string>

namespace test {

// An X server of the test's own, for programs whose windows must not lie
// over those of other tests on the shared display (and be raised over them
// again and again): an Xvfb on the first free display number, which
// DISPLAY names while the object lives. Made and destroyed while the test
// runs no other thread.
class PrivateDisplay {
public:
	// Waits until the server takes connections; throws std::runtime_error
	// when it does not start.
	PrivateDisplay();
	PrivateDisplay(const PrivateDisplay&) = delete;
	PrivateDisplay& operator=(const PrivateDisplay&) = delete;
	~PrivateDisplay();

	const std::string& GetName() const { return m_name; }

private:
	int m_pid = -1;
	std::string m_name;
	std::optional<std::string> m_previous;
};

}  // namespace test
