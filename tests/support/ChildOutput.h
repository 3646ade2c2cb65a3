#pragma once

#include <string>

namespace test {

// Collects what a death-test child writes to standard output: the child
// calls Redirect first, the parent reads the text once the child has ended.
class ChildOutput {
public:
	ChildOutput();
	~ChildOutput();
	ChildOutput(const ChildOutput&) = delete;
	ChildOutput& operator=(const ChildOutput&) = delete;

	// In the child: standard output goes to the file from here on.
	void Redirect() const;
	std::string Read() const;

private:
	std::string m_path;
};

}  // namespace test
