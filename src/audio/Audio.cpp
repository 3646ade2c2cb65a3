/*
 * Deletes sound actors at once or parks them until they can be removed; a parked actor stays
 * registered until then.
 */
#include "audio/Audio.h"

#include "scene/actor/Sound.h"

namespace audio {

Audio::~Audio() {
	for (auto* actor : m_actors_to_delete) {
		delete actor;
	}
}

void Audio::DeleteActorWhenStopped(scene::actor::Sound* actor) {
	if (!actor) {
		return;
	}
	if (actor->CanBeRemoved()) {
		RemoveActor(actor);
		delete actor;
	}
	else {
		m_actors_to_delete.push_back(actor);
	}
}

void Audio::Iterate() {
	size_t kept = 0;
	for (auto* actor : m_actors_to_delete) {
		if (actor->CanBeRemoved()) {
			RemoveActor(actor);
			delete actor;
		}
		else {
			// Survivors move to the front in order; kept never passes the element being read.
			m_actors_to_delete[kept++] = actor;
		}
	}
	m_actors_to_delete.resize(kept);
}

}  // namespace audio
