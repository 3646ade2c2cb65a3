/*
 * Keeps the animation definitions, tells the frontend what to define, show and abort, and offers
 * this to scripts through Wrap. Showing an animation registers a callback under a fresh number and
 * queues a request; FinishAnimation later takes that number, removes the callback and runs it,
 * while StopAnimation removes it unrun. Single animations and sequences share this path, but
 * sequences are also registered by their own id, which keeps them reachable for the collector and
 * lets scripts stop them. That register is touched only under SequencesLock, since the collector
 * walks it too.
 */
#include "game/backend/animation/AnimationManager.h"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <utility>
#include <vector>

#include "engine/Engine.h"
#include "game/FrontendRequest.h"
#include "game/backend/Game.h"
#include "game/backend/NextIdCheck.h"
#include "game/backend/ManagerMethods.h"
#include "game/backend/animation/Animation.h"
#include "game/backend/animation/AnimationSequence.h"
#include "game/backend/animation/Def.h"
#include "game/backend/animation/FramesRow.h"
#include "game/backend/map/tile/TileManager.h"
#include "game/backend/map/tile/Tile.h"
#include "gc/Reachable.h"
#include "loader/sound/SoundLoader.h"
#include "osk/Bindings.h"
#include "osk/ErrorClass.h"
#include "osk/Exception.h"
#include "osk/value/Callable.h"
#include "osk/value/Array.h"
#include "osk/value/Int.h"
#include "osk/value/Object.h"
#include "osk/value/String.h"
#include "osk/value/Undefined.h"
#include "types/Buffer.h"
#include "types/Vec3.h"

namespace game {
namespace backend {
namespace animation {

const std::string AnimationManager::WRAP_CLASS = "AnimationManager";

namespace {

const char* const WHAT = "Animation manager";
const std::string TILE_CLASS = "Tile";

// The text of a value for an element message.
std::string Describe(const osk::Value* value) {
	// Gives the same "type: text" form as the "Undefined: undefined" that show_animations writes
	// for an empty element.
	return value->GetTypeString() + ": " + value->ToString();
}

}  // namespace

// Lets a thread that already holds the lock enter again: it finds its own id in
// m_sequences_holder, leaves m_taken false and skips the mutex. So RemoveAnimationSequence can be
// called under the lock of stop_animations without a deadlock. Reading the holder before locking
// works because no other thread ever stores this thread's id.
AnimationManager::SequencesLock::SequencesLock(AnimationManager* manager)
	: m_manager(manager)
	, m_taken(manager->m_sequences_holder.load() != std::this_thread::get_id()) {
	if (m_taken) {
		m_manager->m_sequences_mutex.lock();
		m_manager->m_sequences_holder.store(std::this_thread::get_id());
	}
}

AnimationManager::SequencesLock::~SequencesLock() {
	if (m_taken) {
		// The holder is cleared while the mutex is still held. After the unlock, another thread
		// could already have stored its id, and this store would wipe it out.
		m_manager->m_sequences_holder.store(std::thread::id());
		m_manager->m_sequences_mutex.unlock();
	}
}

// m_self is a shared cell with the manager's address. The script methods made by Wrap copy the
// cell and not the address, so they can outlive the manager.
AnimationManager::AnimationManager(Game* game)
	: osk::GCWrappable(game->GetGCSpace())
	, m_game(game)
	, m_self(std::make_shared<osk::Wrappable*>(this)) {}

// Emptying the shared cell comes first, so script methods that are still around read null from it
// and not the address of a deleted manager.
AnimationManager::~AnimationManager() {
	*m_self = nullptr;
	// Pending callbacks are dropped without being run, so no completion callable fires during
	// destruction.
	m_running_animation_callbacks.clear();
	for (auto& it : m_animation_defs) {
		delete it.second;
	}
}

// Takes ownership of def. If the id is taken, the older definition stays and def is deleted, so
// the caller must not use the pointer afterwards; for the same reason the request text is made
// before the insertion.
void AnimationManager::DefineAnimation(Def* def) {
	Log("Defining animation ('" + def->id + "')");
	FrontendRequest fr(FrontendRequest::FR_ANIMATION_DEFINE);
	fr.data.animation_define.serialized_animation = new std::string(Def::Serialize(def).ToString());
	if (m_animation_defs.emplace(def->id, def).second) {
		// The map has no order of its own; this list keeps the order of definition, which
		// Serialize follows. Both must hold the same ids.
		m_animation_def_order.push_back(def->id);
	} else {
		delete def;
	}
	m_game->AddFrontendRequest(fr);
}

// The id is still read after the definition has been deleted, so callers must not pass a reference
// to the definition's own id. An unknown id changes nothing here, but the request is sent all the
// same.
void AnimationManager::UndefineAnimation(const std::string& id) {
	Log("Undefining animation ('" + id + "')");
	const auto it = m_animation_defs.find(id);
	if (it != m_animation_defs.end()) {
		delete it->second;
		m_animation_defs.erase(it);
		std::erase(m_animation_def_order, id);
	}
	FrontendRequest fr(FrontendRequest::FR_ANIMATION_UNDEFINE);
	fr.data.animation_undefine.animation_id = new std::string(id);
	m_game->AddFrontendRequest(fr);
}

const Def* AnimationManager::GetDef(const std::string& id) const {
	const auto it = m_animation_defs.find(id);
	return it == m_animation_defs.end() ? nullptr : it->second;
}

// Both refusals come before the callback is registered, so a throw leaves nothing behind and
// on_finish will not run. Callers rely on this when they undo their own steps after an exception.
size_t AnimationManager::ShowAnimation(gc::Space*, osk::context::Context* ctx, const osk::si_t& si,
	osk::ExecutionPointer& ep, const std::string& id, map::tile::Tile* tile, const callback_t& on_finish) {
	if (m_animation_defs.find(id) == m_animation_defs.end()) {
		throw osk::Exception(osk::EC_GAME, "Animation '" + id + "' is not defined", ctx, si, ep);
	}
	if (!tile->IsLocked()) {
		throw osk::Exception(osk::EC_GAME, "Tile must be locked before showing animation", ctx, si, ep);
	}
	// Registered before the request is queued, so that a report of the end finds its callback.
	const size_t running_animation_id = AddAnimationCallback(on_finish);
	FrontendRequest fr(FrontendRequest::FR_ANIMATION_SHOW);
	fr.data.animation_show.animation_id = new std::string(id);
	fr.data.animation_show.running_animation_id = running_animation_id;
	fr.data.animation_show.render_coords = m_game->GetTileRenderCoords(tile);
	m_game->AddFrontendRequest(fr);
	return running_animation_id;
}

// The callback is erased without being run. Whatever it would have released, such as locked tiles,
// is left to the one who stops the animation.
void AnimationManager::StopAnimation(size_t running_animation_id) {
	const auto it = m_running_animation_callbacks.find(running_animation_id);
	if (it == m_running_animation_callbacks.end()) {
		return;
	}
	m_running_animation_callbacks.erase(it);
	FrontendRequest fr(FrontendRequest::FR_ANIMATION_ABORT);
	fr.data.animation_abort.running_animation_id = running_animation_id;
	m_game->AddFrontendRequest(fr);
}

size_t AnimationManager::AddAnimationCallback(const callback_t& on_finish) {
	// The counter holds the last number handed out, not the next one: after 7 this gives 8 and
	// stores 8.
	const size_t id = ++m_next_running_animation_id;
	m_running_animation_callbacks.emplace(id, on_finish);
	return id;
}

void AnimationManager::FinishAnimation(size_t running_animation_id) {
	const auto it = m_running_animation_callbacks.find(running_animation_id);
	// A report may arrive for an animation that StopAnimation has already taken out; it is
	// ignored.
	if (it == m_running_animation_callbacks.end()) {
		return;
	}
	// Gone before it runs, so the callback may start further animations and a
	// second report finds nothing.
	const callback_t callback = std::move(it->second);
	m_running_animation_callbacks.erase(it);
	callback(running_animation_id);
}

// Locks in the name of the game's own slot, and UnlockTiles must use the same one. Without a tile
// manager neither does anything.
void AnimationManager::LockTiles(const map::tile::tile_set_t& tiles) const {
	if (map::tile::TileManager* tm = m_game->GetTM()) {
		tm->LockTiles(m_game->GetSlotNum(), tiles);
	}
}

void AnimationManager::UnlockTiles(const map::tile::tile_set_t& tiles) const {
	if (map::tile::TileManager* tm = m_game->GetTM()) {
		tm->UnlockTiles(m_game->GetSlotNum(), tiles);
	}
}

void AnimationManager::RemoveAnimationSequence(size_t sequence_id) {
	const SequencesLock lock(this);
	// Only the entry goes. The sequence is a collected object and is not deleted here; without the
	// entry this manager no longer keeps it reachable.
	m_running_sequences.erase(sequence_id);
}

void AnimationManager::GetReachableObjects(gc::Reachable& reachable) {
	osk::GCWrappable::GetReachableObjects(reachable);
	// Keeps the game thread from adding or removing sequences while the collector walks the map.
	const SequencesLock lock(this);
	for (const auto& it : m_running_sequences) {
		reachable.Visit(it.second);
	}
}

// Writes the count, an id and a definition text for each entry, and the last animation number. Two
// definitions give 2, four strings and the number. Running animations and sequences are not
// written.
void AnimationManager::Serialize(types::Buffer& buf) const {
	Log("Serializing " + std::to_string(m_animation_defs.size()) + " animation defs");
	buf.WriteInt(static_cast<int64_t>(m_animation_defs.size()));
	// The count comes from the map but the entries from the order list, so a list out of step
	// would make the count wrong or let at() throw.
	for (const auto& id : m_animation_def_order) {
		buf.WriteString(id);
		buf.WriteString(Def::Serialize(m_animation_defs.at(id)).ToString());
	}
	buf.WriteInt(static_cast<int64_t>(m_next_running_animation_id));
	Log("Saved next animation id: " + std::to_string(m_next_running_animation_id));
}

// Adds to the definitions already present, and an id that exists keeps its older definition. A
// failure midway leaves the entries read before it in place.
void AnimationManager::Unserialize(types::Buffer& buf) {
	const int64_t count = buf.ReadInt();
	// Each entry takes two items of at least their overhead, so the bytes
	// left bound the count before anything is reserved.
	if (count < 0 || static_cast<uint64_t>(count) > buf.GetRemaining() / (2 * types::Buffer::kItemOverhead)) {
		throw std::runtime_error("invalid animation def count: " + std::to_string(count));
	}
	Log("Unserializing " + std::to_string(count) + " animation defs");
	m_animation_defs.reserve(m_animation_defs.size() + static_cast<size_t>(count));
	for (int64_t i = 0; i < count; i++) {
		// The id is read only to move past it: the definition carries its own, which
		// DefineAnimation uses as the key.
		buf.ReadString();
		types::Buffer def_buf(buf.ReadString());
		// Going through DefineAnimation also queues a define request for each restored definition,
		// so the frontend learns of them.
		DefineAnimation(Def::Unserialize(def_buf));
	}
	// The last id handed out: no running animation travels, but 0 or a
	// wrapped counter would name one by 0.
	m_next_running_animation_id = NextIdCheck("animation").Accept(buf.ReadInt());
	Log("Restored next animation id: " + std::to_string(m_next_running_animation_id));
}

// Each call builds a new object, and the methods of these objects share the one m_self cell. A
// method looks the manager up through that cell at the start of each call and does not capture
// this.
osk::Value* AnimationManager::Wrap(
	gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
	using methods::Live;
	using methods::Method;
	typedef std::vector<osk::Value*> args_t;
	const methods::self_t self = m_self;
	const auto manager = [self](osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
		// The cast holds because the constructor filled the cell with an AnimationManager.
		return static_cast<AnimationManager*>(Live(self, WHAT, ctx, si, ep));
	};
	osk::value::Object::properties_t members;
	methods::AddEventMethods(space, ctx, self, WHAT, members);

	members.emplace("define",
		Method(space, ctx,
			[manager](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
				const args_t& args) -> osk::Value* {
				AnimationManager* am = manager(ctx, si, ep);
				am->m_game->CheckRW(space, ctx, si, ep);
				osk::ExpectArgs(args, 2, ctx, si, ep);
				const std::string& id = methods::StringArg(args, 0, ctx, si, ep);
				const methods::Properties p(methods::ObjectArg(args, 1, ctx, si, ep), ctx, si, ep);
				const std::string& type = p.String("type");
				// Checked here because DefineAnimation would silently drop a second definition of
				// the same id, whereas a script should get an error.
				if (am->m_animation_defs.find(id) != am->m_animation_defs.end()) {
					p.Fail(osk::EC_GAME, "Animation \"" + id + "\" already exists");
				}
				if (type != "frames_row") {
					p.Fail(osk::EC_GAME, "Unsupported animation type: " + type);
				}
				const std::string& file = p.String("file");
				const int64_t row_x = p.Int("row_x");
				const int64_t row_y = p.Int("row_y");
				const int64_t frame_width = p.Int("frame_width");
				const int64_t frame_height = p.Int("frame_height");
				// Without a given centre the middle of the frame is used, rounded down: a width of
				// 75 gives 37.
				const int64_t frame_center_x = p.OptionalInt("frame_center_x", frame_width / 2);
				const int64_t frame_center_y = p.OptionalInt("frame_center_y", frame_height / 2);
				const int64_t frame_padding = p.Int("frame_padding");
				const int64_t frames_count = p.Int("frames_count");
				// By default the frames lie in a single row: 10 frames give 10 per row.
				const int64_t frames_per_row = p.OptionalInt("frames_per_row", frames_count);
				const float scale_x = p.OptionalFloat("scale_x", 1.0f);
				const float scale_y = p.OptionalFloat("scale_y", 1.0f);
				const int64_t duration_ms = p.Int("duration_ms");
				const std::string& sound = p.String("sound");
				auto* loader = g_engine ? g_engine->GetSoundLoader() : nullptr;
				const types::Sound* loaded = nullptr;
				if (loader) {
					// The loader's own refusal (a name that does not resolve) keeps
					// its text but reaches the script as an error it can catch.
					try {
						loaded = loader->GetSoundByName(sound);
					} catch (const osk::Exception&) {
						// Script exceptions pass on as they are; only other errors are turned into
						// a script error by the handler below.
						throw;
					} catch (const std::exception& e) {
						p.Fail(osk::EC_GAME, e.what());
					}
				}
				// Reached with null also when there is no engine or no sound loader, so nothing
				// can be defined without them.
				if (!loaded) {
					p.Fail(osk::EC_GAME, "Failed to load animation sound '" + sound + "'");
				}
				am->DefineAnimation(new FramesRow(id, file, static_cast<uint16_t>(row_x), static_cast<uint16_t>(row_y),
					static_cast<uint16_t>(frame_width), static_cast<uint16_t>(frame_height),
					static_cast<uint16_t>(frame_center_x), static_cast<uint16_t>(frame_center_y),
					static_cast<uint16_t>(frame_padding), static_cast<uint8_t>(frames_count),
					static_cast<uint8_t>(frames_per_row), scale_x, scale_y, static_cast<uint16_t>(duration_ms), sound));
				return new osk::value::Undefined(space);
			}));

	members.emplace("show_animation",
		Method(space, ctx,
			[manager](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
				const args_t& args) -> osk::Value* {
				AnimationManager* am = manager(ctx, si, ep);
				am->m_game->CheckRW(space, ctx, si, ep);
				osk::ExpectArgsRange(args, 2, 3, ctx, si, ep);
				const std::string id = methods::StringArg(args, 0, ctx, si, ep);
				auto* tile = map::tile::Tile::Unwrap(osk::ExpectArgObjectClass(args, 1, TILE_CLASS, ctx, si, ep));
				osk::value::Callable* on_complete = nullptr;
				if (args.size() == 3) {
					on_complete = static_cast<osk::value::Callable*>(
						osk::ExpectArgType(args, 2, osk::Value::T_CALLABLE, ctx, si, ep));
				}
				if (!tile) {
					throw osk::Exception(osk::EC_GAME, "Tile no longer exists", ctx, si, ep);
				}
				const map::tile::tile_set_t tiles = { tile };
				// Releases what this call took: the callable and the tile. One
				// callable may wait for several animations.
				const auto release = [am, tiles, on_complete]() {
					if (on_complete) {
						am->m_callbacks.Release(on_complete);
					}
					am->UnlockTiles(tiles);
				};
				if (on_complete) {
					am->m_callbacks.Hold(on_complete);
				}
				// Must come before ShowAnimation, which refuses a tile that is not locked.
				am->LockTiles(tiles);
				const osk::si_t si_copy = si;
				const osk::ExecutionPointer ep_copy = ep;
				try {
					// The callable runs in its own context: the caller's may be
					// gone when the view reports.
					am->ShowAnimation(space, ctx, si, ep, id, tile,
						[release, on_complete, space, si_copy, ep_copy](size_t) {
							if (on_complete) {
								osk::ExecutionPointer call_ep = ep_copy;
								try {
									on_complete->Run(space, on_complete->context, si_copy, call_ep, {});
								} catch (const std::exception&) {
									// The tile is released also when the callable fails,
									// as a sequence releases its tiles.
									release();
									throw;
								}
							}
							// Comes after the callable, so the tile is still locked while the
							// script handles the end of the animation.
							release();
						});
				} catch (const osk::Exception&) {
					// ShowAnimation refuses before it registers the callback, so the release
					// happens either here or in the callback, not in both.
					release();
					throw;
				}
				return new osk::value::Undefined(space);
			}));

	members.emplace("stop_animations",
		Method(space, ctx,
			[manager](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
				const args_t& args) -> osk::Value* {
				AnimationManager* am = manager(ctx, si, ep);
				osk::ExpectArgs(args, 1, ctx, si, ep);
				// A negative id turns into a huge one and finds nothing: -1 becomes SIZE_MAX,
				// which show_animations does not give to a sequence.
				const auto id = static_cast<size_t>(methods::IntArg(args, 0, ctx, si, ep));
				const SequencesLock lock(am);
				const auto it = am->m_running_sequences.find(id);
				if (it != am->m_running_sequences.end()) {
					// The iterator is not used after this call, since the entry may leave the map
					// while the sequence ends.
					it->second->Abort();
				}
				return new osk::value::Undefined(space);
			}));

	members.emplace("show_animations",
		Method(space, ctx,
			[manager](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
				const args_t& args) -> osk::Value* {
				AnimationManager* am = manager(ctx, si, ep);
				osk::ExpectArgs(args, 1, ctx, si, ep);
				const auto* list =
					static_cast<osk::value::Array*>(osk::ExpectArgType(args, 0, osk::Value::T_ARRAY, ctx, si, ep));
				am->m_game->CheckRW(space, ctx, si, ep);
				// An empty list starts no sequence and uses up no id; the script gets undefined
				// and not a number.
				if (list->elements.empty()) {
					return new osk::value::Undefined(space);
				}
				// Always throws, so the code after each check can rely on what was checked.
				const auto fail = [&](const std::string& reason) {
					throw osk::Exception(osk::EC_GAME, reason, ctx, si, ep);
				};
				// Every element is checked before the sequence exists, so a faulty
				// list leaves nothing registered.
				struct element_t {
					map::tile::Tile* tile;
					std::string id;
					osk::value::Callable* on_complete;
				};
				std::vector<element_t> elements;
				elements.reserve(list->elements.size());
				for (osk::Value* item : list->elements) {
					const osk::Value* element = item ? item->Deref() : nullptr;
					if (!element || element->type != osk::Value::T_OBJECT) {
						fail("Invalid array element in show_animations(): expected Object, got " +
							(element ? Describe(element) : std::string("Undefined: undefined")));
					}
					const auto& properties = static_cast<const osk::value::Object*>(element)->GetProperties();
					const auto find = [&](const char* key) -> osk::Value* {
						const auto it = properties.find(key);
						// A missing property and one without a value both read as null. That is an
						// error for id and tile, but just means no callable for oncomplete.
						return it == properties.end() || !it->second ? nullptr : it->second->Deref();
					};
					const osk::Value* id = find("id");
					if (!id) {
						fail("Element of show_animations() does not contain property: id");
					}
					if (id->type != osk::Value::T_STRING) {
						fail("Element of show_animations(): property id is of wrong type. Expected: String, got " +
							Describe(id));
					}
					osk::Value* tile = find("tile");
					if (!tile) {
						fail("Element of show_animations() does not contain property: tile");
					}
					if (tile->type != osk::Value::T_OBJECT) {
						fail("Element of show_animations(): property tile is of wrong type. Expected: Object, got " +
							Describe(tile));
					}
					// The class is compared before Unwrap, so an object of another class is
					// reported as such and not as a vanished tile.
					if (static_cast<osk::value::Object*>(tile)->GetObjectClass() != TILE_CLASS) {
						fail("Element of show_animations(): property tile is not of class Tile: " + tile->ToString());
					}
					auto* native_tile = map::tile::Tile::Unwrap(tile);
					if (!native_tile) {
						fail("Tile no longer exists");
					}
					osk::Value* on_complete = find("oncomplete");
					if (on_complete && on_complete->type != osk::Value::T_CALLABLE) {
						fail("Element of show_animations(): property oncomplete is of wrong type. Expected: "
							 "Callable, got " +
							Describe(on_complete));
					}
					elements.push_back({ native_tile, static_cast<const osk::value::String*>(id)->Text(),
						static_cast<osk::value::Callable*>(on_complete) });
				}

				size_t sequence_id = am->m_next_running_sequence_id;
				// Stepping on from SIZE_MAX would wrap to 0, so numbering restarts: SIZE_MAX - 1
				// is still handed out, the next call gets 1 and stores 2.
				if (sequence_id == SIZE_MAX) {
					sequence_id = 1;
				}
				auto* sequence = new AnimationSequence(space, am, sequence_id, elements.size(), ctx);
				{
					// Held from the registration through Run, so the collector cannot walk the map
					// while the sequence is being entered and filled.
					const SequencesLock lock(am);
					am->m_running_sequences.emplace(sequence_id, sequence);
					for (const auto& element : elements) {
						sequence->AddAnimation(new Animation(space, element.tile, element.id, element.on_complete));
					}
					// The checks above do not ask whether an id is defined; ShowAnimation refuses
					// an undefined one when that animation is to be shown.
					sequence->Run(space, si, ep);
				}
				// Not reached when Run throws, so the next call then takes the same number again.
				am->m_next_running_sequence_id = sequence_id + 1;
				return new osk::value::Int(space, static_cast<int64_t>(sequence_id));
			}));

	members.emplace("undefine",
		Method(space, ctx,
			[manager](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
				const args_t& args) -> osk::Value* {
				AnimationManager* am = manager(ctx, si, ep);
				am->m_game->CheckRW(space, ctx, si, ep);
				osk::ExpectArgs(args, 1, ctx, si, ep);
				const std::string id = methods::StringArg(args, 0, ctx, si, ep);
				// UndefineAnimation accepts an unknown id without complaint, so the error for the
				// script has to be raised here.
				if (am->m_animation_defs.find(id) == am->m_animation_defs.end()) {
					throw osk::Exception(osk::EC_GAME, "Animation \"" + id + "\" does not exist", ctx, si, ep);
				}
				am->UndefineAnimation(id);
				return new osk::value::Undefined(space);
			}));

	return new osk::value::Object(space, ctx, si, ep, std::move(members), WRAP_CLASS, this);
}

}  // namespace animation
}  // namespace backend
}  // namespace game
