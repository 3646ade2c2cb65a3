#pragma once

#include "common/Task.h"

class TORVIN;

namespace task {
namespace main {

// The one task of the main-thread scheduler: it holds the application object
// from the scheduler's start to its stop.
class Main : public common::Task {
	TORVIN_CLASS(common::Task, "Main")

public:
	Main() = default;
	Main(const Main&) = delete;
	Main& operator=(const Main&) = delete;
	~Main() override;

	// Creates the application object and runs its main callbacks; their
	// errors pass on.
	void Start() override;
	void Stop() override;
	void Iterate() override;

	TORVIN* GetApplication() const { return m_torvin; }

private:
	TORVIN* m_torvin = nullptr;
};

}  // namespace main
}  // namespace task
