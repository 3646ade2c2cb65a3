/*
 * Turns script properties and calls into sound actors for the audio module. Play adds one actor
 * with the current settings, so repeated plays can overlap. A changed setting is pushed to the
 * actors still held and kept in a member for later ones. Stop only tells the actors to end and
 * leaves them in the list; the per-frame handler passes them on once they report that they are
 * finished, while Destroy empties the list at once.
 */
#include "ui/dom/Sound.h"

#include <stdexcept>

#include "audio/Audio.h"
#include "engine/Engine.h"
#include "loader/sound/SoundLoader.h"
#include "osk/ErrorClass.h"
#include "osk/Exception.h"
#include "osk/value/Bool.h"
#include "osk/value/Float.h"
#include "osk/value/Int.h"
#include "osk/value/String.h"
#include "scene/actor/Sound.h"

namespace ui {
namespace dom {

namespace {

// Null while there is no engine, so callers have to cope without an audio module.
audio::Audio* GetAudio() {
	return g_engine ? g_engine->GetAudio() : nullptr;
}

// Hands a stopped actor to the audio module, which deletes it once it may.
void Release(scene::actor::Sound* actor) {
	if (auto* audio = GetAudio()) {
		audio->DeleteActorWhenStopped(actor);
	}
	else {
		// With no audio module to take the actor over, ownership ends here.
		delete actor;
	}
}

}  // namespace

Sound::Sound(
	gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep, UI* ui,
	Container* parent, const properties_t& properties)
	: Object(space, ctx, si, ep, ui, parent, properties, "sound") {
	AddIterativeHandler([this]() { HandOverFinished(); });

	Property(
		space, ctx, si, ep, "sound", osk::Value::T_STRING, nullptr, 0,
		[this](gc::Space*, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
			   osk::Value* value) {
			const auto& name = static_cast<osk::value::String*>(value)->Text();
			auto* loader = g_engine ? g_engine->GetSoundLoader() : nullptr;
			if (!loader) {
				throw osk::Exception(osk::EC_LOADER, "No sound loader for sound " + name, ctx, si, ep);
			}
			const types::Sound* sound = nullptr;
			try {
				sound = loader->GetSoundByName(name);
			}
			catch (const std::runtime_error& e) {
				// A name the resolver cannot find: its text as a script error,
				// with the element as it was.
				throw osk::Exception(osk::EC_LOADER, e.what(), ctx, si, ep);
			}
			// Setting the sound already in use does not stop its running actors; with autoplay on,
			// one more is started beside them.
			if (sound != m_sound) {
				if (m_sound) {
					Stop();
				}
				m_sound = sound;
			}
			// Autoplay is read at this moment, so it has to be on before "sound" is set for the
			// sound to start here. Turning it on later only passes the flag to actors already
			// held.
			if (m_is_autoplay) {
				Play();
			}
		},
		[this](gc::Space*, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&) {
			if (m_sound) {
				Stop();
			}
			m_sound = nullptr;
		});
	Property(
		space, ctx, si, ep, "autoplay", osk::Value::T_BOOL, nullptr, 0,
		[this](gc::Space*, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&, osk::Value* value) {
			const bool autoplay = static_cast<osk::value::Bool*>(value)->value;
			if (autoplay != m_is_autoplay) {
				m_is_autoplay = autoplay;
				for (auto* actor : m_actors) {
					actor->SetAutoPlay(autoplay);
				}
			}
		},
		[this](gc::Space*, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&) {
			if (m_is_autoplay) {
				m_is_autoplay = false;
				for (auto* actor : m_actors) {
					actor->SetAutoPlay(false);
				}
			}
		});
	Property(
		space, ctx, si, ep, "repeat", osk::Value::T_BOOL, nullptr, 0,
		[this](gc::Space*, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&, osk::Value* value) {
			const bool repeat = static_cast<osk::value::Bool*>(value)->value;
			if (repeat != m_is_repeat) {
				m_is_repeat = repeat;
				for (auto* actor : m_actors) {
					actor->SetRepeat(repeat);
				}
			}
		},
		[this](gc::Space*, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&) {
			// Unsetting acts like setting the default: held actors are told only if the value
			// really changes.
			if (m_is_repeat) {
				m_is_repeat = false;
				for (auto* actor : m_actors) {
					actor->SetRepeat(false);
				}
			}
		});
	Property(
		space, ctx, si, ep, "volume", osk::Value::T_FLOAT, nullptr, 0,
		[this](gc::Space*, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&, osk::Value* value) {
			const float volume = static_cast<osk::value::Float*>(value)->value;
			if (volume != m_volume) {
				m_volume = volume;
				for (auto* actor : m_actors) {
					actor->SetVolume(volume);
				}
			}
		},
		[this](gc::Space*, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&) {
			// 1.0 is also the member's initial value, so an element set to 0.5 and then unset
			// plays like one whose volume was never touched.
			if (m_volume != 1.0f) {
				m_volume = 1.0f;
				for (auto* actor : m_actors) {
					actor->SetVolume(1.0f);
				}
			}
		});
	Property(
		space, ctx, si, ep, "delay", osk::Value::T_INT, nullptr, 0,
		[this](gc::Space*, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&, osk::Value* value) {
			const auto delay = static_cast<uint64_t>(static_cast<osk::value::Int*>(value)->value);
			if (delay != m_start_delay) {
				m_start_delay = delay;
				for (auto* actor : m_actors) {
					actor->SetStartDelay(delay);
				}
			}
		},
		[this](gc::Space*, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&) {
			if (m_start_delay != 0) {
				m_start_delay = 0;
				for (auto* actor : m_actors) {
					actor->SetStartDelay(0);
				}
			}
		});
	// The script methods ignore their arguments and return no value.
	Method(
		space, ctx, si, ep, "play",
		MakeMethod(
			space, ctx,
			[this](gc::Space*, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&,
				   const std::vector<osk::Value*>&) -> osk::Value* {
				Play();
				return nullptr;
			}));
	Method(
		space, ctx, si, ep, "stop",
		MakeMethod(
			space, ctx,
			[this](gc::Space*, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&,
				   const std::vector<osk::Value*>&) -> osk::Value* {
				Stop();
				return nullptr;
			}));
}

Sound::~Sound() {
	// Only an element that was never destroyed still holds actors; this may
	// run on the collector's thread, so they leave the mixer directly.
	for (auto* actor : m_actors) {
		if (auto* audio = GetAudio()) {
			// The mixer has to let go of the actor before it is deleted, or it would keep a
			// dangling pointer.
			audio->RemoveActor(actor);
		}
		delete actor;
	}
}

void Sound::Play() {
	// Without a sound this does nothing and raises no error. After Destroy it must not add actors
	// either: a second Destroy returns early and would not release them.
	if (!m_sound || IsDestroyed()) {
		return;
	}
	auto* actor = new scene::actor::Sound("UI::SoundEffect", m_sound);
	// All settings are made before the audio module gets the actor, so it does not mix one with
	// default values.
	actor->SetRepeat(m_is_repeat);
	actor->SetStartDelay(m_start_delay);
	actor->SetVolume(m_volume);
	actor->SetAutoPlay(m_is_autoplay);
	if (auto* audio = GetAudio()) {
		audio->AddActor(actor);
	}
	// The list owns the actor from here on, also when there is no audio module, until Release or
	// the destructor takes it.
	m_actors.push_back(actor);
	actor->Play();
}

void Sound::Stop() {
	for (auto* actor : m_actors) {
		// Repeat goes off first, so a looping actor has no further round to begin. The actors stay
		// in the list, since they may need time to finish; HandOverFinished collects them.
		actor->SetRepeat(false);
		actor->Stop();
	}
}

void Sound::HandOverFinished() {
	// Compacts the list in place and keeps its order: with A and C finished, A B C D becomes B D
	// and the size 2. The write index never passes the read position, so no unread entry is
	// overwritten.
	size_t kept = 0;
	for (auto* actor : m_actors) {
		if (actor->IsFinished()) {
			Release(actor);
		}
		else {
			m_actors[kept++] = actor;
		}
	}
	m_actors.resize(kept);
}

void Sound::ReleaseAll() {
	// The list is taken out first, so m_actors holds no pointer to an actor that Release may
	// already have deleted.
	const auto actors = std::move(m_actors);
	m_actors.clear();
	for (auto* actor : actors) {
		actor->SetRepeat(false);
		actor->Stop();
		// Has to be the last use of the actor, which may be gone after this call.
		Release(actor);
	}
}

void Sound::Destroy(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
	if (IsDestroyed()) {
		return;
	}
	// Right away, not when the collector frees the element: a removed
	// window's music stops with it.
	ReleaseAll();
	Object::Destroy(space, ctx, si, ep);
}

}  // namespace dom
}  // namespace ui
