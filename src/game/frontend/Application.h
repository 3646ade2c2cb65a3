#pragma once

#include <functional>
#include <string>

namespace gc {
class Space;
}
namespace osk {
class ExecutionPointer;
struct si_t;
namespace context {
class Context;
}
}  // namespace osk

namespace game {
namespace frontend {

// What the frontend game module needs of the application that runs it: the
// loader and error popups, script work in the application's context, and
// the way back to the main menu. The application object implements it.
class Application {
public:
	typedef std::function<void(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
		osk::ExecutionPointer& ep)>
		osk_work_t;

	virtual ~Application() = default;

	virtual void ShowLoader(const std::string& text) = 0;
	virtual void SetLoaderText(const std::string& text) = 0;
	virtual void HideLoader() = 0;
	// The popup calls on_close when the player closes it.
	virtual void ShowError(const std::string& text, const std::function<void()>& on_close) = 0;
	// Runs the work in the application's script context.
	virtual void WithOSK(const osk_work_t& work) = 0;
	// Leaves the game for the main menu.
	virtual void ReturnToMainMenu() = 0;
};

}  // namespace frontend
}  // namespace game
