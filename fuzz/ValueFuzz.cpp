// Script values arrive from peers inside events, so the value reader must turn
// any bytes into a value or a std::runtime_error: no crash, no other exception,
// no leak, no stack overflow. Whatever it reads must be writable again, and
// reading that back must give the very same bytes.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "gc/Space.h"
#include "osk/ExecutionPointer.h"
#include "osk/OSK.h"
#include "osk/Types.h"
#include "osk/Value.h"
#include "osk/ValueSerializer.h"
#include "osk/Wrappable.h"
#include "osk/context/GlobalContext.h"
#include "osk/value/Object.h"
#include "types/Buffer.h"
#include "Check.h"

namespace {

using fuzz::Check;

// Natives written by reference, as the tests register them (so their seeds
// read here too): units by id, tiles by x and y on a 3 by 2 grid.
class FuzzNative : public osk::Wrappable {
public:
	FuzzNative(const char* object_class, int64_t x, int64_t y)
		: object_class(object_class), x(x), y(y) {}
	osk::Value* Wrap(
		gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) override {
		return new osk::value::Object(space, ctx, si, ep, {}, object_class, this);
	}
	const char* const object_class;
	const int64_t x;
	const int64_t y;
};

struct value_world_t {
	osk::OSK* osk;
	osk::context::GlobalContext* global = nullptr;
	std::vector<std::unique_ptr<FuzzNative>> units;
	std::vector<std::unique_ptr<FuzzNative>> tiles;  // row by row
};

// Made once and kept for the whole run; each input's values are collected.
value_world_t& ValueWorld() {
	static value_world_t* world = []() {
		auto* w = new value_world_t{ new osk::OSK(), nullptr, {}, {} };
		w->osk->GetGCSpace()->Accumulate(w->osk, [w]() {
			w->global = new osk::context::GlobalContext(w->osk, "");
			w->osk->Persist(w->global);
		});
		for (int64_t id : { 7, 1000000 }) {
			w->units.push_back(std::make_unique<FuzzNative>("TestUnit", id, 0));
		}
		for (int64_t y = 0; y < 2; y++) {
			for (int64_t x = 0; x < 3; x++) {
				w->tiles.push_back(std::make_unique<FuzzNative>("TestTile", x, y));
			}
		}
		osk::ValueSerializer::Register(
			"TestUnit",
			[](types::Buffer* buf, osk::Wrappable* native) { buf->WriteInt(static_cast<FuzzNative*>(native)->x); },
			[w](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
				game::backend::Game*, types::Buffer* buf) -> osk::Value* {
				const int64_t id = buf->ReadInt();
				for (const auto& unit : w->units) {
					if (unit->x == id) {
						return unit->Wrap(space, ctx, si, ep);
					}
				}
				throw std::runtime_error("no such unit");
			});
		osk::ValueSerializer::Register(
			"TestTile",
			[](types::Buffer* buf, osk::Wrappable* native) {
				buf->WriteInt(static_cast<FuzzNative*>(native)->x);
				buf->WriteInt(static_cast<FuzzNative*>(native)->y);
			},
			[w](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
				game::backend::Game*, types::Buffer* buf) -> osk::Value* {
				const int64_t x = buf->ReadInt();
				const int64_t y = buf->ReadInt();
				// Checked before the index is computed, which a far row overflows.
				if (x < 0 || x >= 3 || y < 0 || y >= 2) {
					throw std::out_of_range("tile out of range");
				}
				return w->tiles[static_cast<size_t>(y * 3 + x)]->Wrap(space, ctx, si, ep);
			});
		return w;
	}();
	return *world;
}

osk::Value* Read(value_world_t& world, const std::string& bytes, osk::ExecutionPointer& ep, uint32_t* left) {
	types::Buffer buf(bytes);
	osk::Value* value =
		osk::Value::Unserialize(world.osk->GetGCSpace(), world.global, osk::si_t(), ep, &buf, nullptr);
	*left = buf.GetRemaining();
	return value;
}

std::string Write(const osk::Value* value) {
	types::Buffer buf;
	osk::Value::Serialize(&buf, value);
	return buf.ToString();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	auto& world = ValueWorld();
	gc::Space* space = world.osk->GetGCSpace();
	const std::string bytes(reinterpret_cast<const char*>(data), size);
	space->Accumulate(world.osk, [&]() {
		osk::ExecutionPointer ep;
		uint32_t left = 0;
		osk::Value* value = nullptr;
		try {
			value = Read(world, bytes, ep, &left);
		}
		catch (const std::runtime_error&) {
			return;
		}
		// Repeated keys, Bool bytes other than 1 and trailing bytes make the
		// first writing differ from the input; from then on it is fixed.
		const std::string once = Write(value);
		const osk::Value* again = Read(world, once, ep, &left);
		Check(left == 0);
		Check(Write(again) == once);
	});
	while (space->Collect()) {
	}
	return 0;
}
