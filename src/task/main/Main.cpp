#include "task/main/Main.h"

#include "torvin/TORVIN.h"

namespace task {
namespace main {

Main::~Main() {
	// A scheduler destroyed without being stopped still frees the object.
	Stop();
}

void Main::Start() {
	m_torvin = new TORVIN();
	try {
		m_torvin->RunMain();
	}
	catch (...) {
		// The error ends the program; nothing of the scripts may outlive
		// the engine meanwhile.
		Stop();
		throw;
	}
}

void Main::Stop() {
	delete m_torvin;
	m_torvin = nullptr;
}

void Main::Iterate() {
	m_torvin->Iterate();
}

}  // namespace main
}  // namespace task
