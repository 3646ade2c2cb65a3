#pragma once

#include <vector>

#include "common/Module.h"

namespace scene {
namespace actor {
class Sound;
}
}  // namespace scene

namespace audio {

// The abstract audio module: plays the scene's sound actors, and takes over
// those that their owners are done with until they can be deleted.
class Audio : public common::Module {
	TORVIN_CLASS(common::Module, "Audio")

public:
	// Deletes every actor still waiting for deletion.
	~Audio() override;

	// Registers the actor for playback. The actor is not owned.
	virtual void AddActor(scene::actor::Sound* actor) = 0;
	// Unregisters the actor without deleting it; an unknown actor is ignored.
	virtual void RemoveActor(scene::actor::Sound* actor) = 0;

	// Takes ownership of the actor: unregisters and deletes it at once when it
	// can be removed, otherwise once it can.
	void DeleteActorWhenStopped(scene::actor::Sound* actor);

	// Deletes the waiting actors that can be removed now.
	void Iterate() override;

private:
	// In the order they were handed over. Main thread only.
	std::vector<scene::actor::Sound*> m_actors_to_delete;
};

}  // namespace audio
