// Feeds arbitrary bytes to the readers of morale sets (world snapshot), of
// unit renders and of unit definitions (the view's requests, the snapshot and
// every unit's blob). What reads must write itself back to
// the bytes it was read from, up to the low bits the reader keeps.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

#include "game/backend/unit/Def.h"
#include "game/backend/unit/MoraleSet.h"
#include "game/backend/unit/Render.h"
#include "game/backend/unit/SpriteRender.h"
#include "game/backend/unit/StaticDef.h"
#include "types/Buffer.h"
#include "Check.h"

namespace {

using UnitDef = game::backend::unit::Def;
using game::backend::unit::MoraleSet;
using game::backend::unit::Render;
using game::backend::unit::SpriteRender;
using game::backend::unit::StaticDef;

using fuzz::Check;

// A std::runtime_error counts as a refusal and ends the check quietly. Any other exception type,
// std::out_of_range for instance, leaves the function uncaught and fails the run.
void ReadMoraleSet(const std::string& bytes) {
	types::Buffer buf(bytes);
	std::unique_ptr<MoraleSet> set;
	try {
		set.reset(MoraleSet::Unserialize(buf));
	} catch (const std::runtime_error&) {
		return;
	}
	Check(set->morales.size() == MoraleSet::kLevelCount);
	const std::string written = MoraleSet::Serialize(set.get()).ToString();
	// Only the bytes the reader consumed are compared, so trailing input is allowed: if 30 of 40
	// bytes were read, the written form must equal the first 30.
	Check(written == bytes.substr(0, buf.GetReadPosition()));
	set->ToString("  ");
}

// Unlike the morale set, a render is compared field by field after a second reading, not with the
// input bytes.
void ReadRender(const std::string& bytes) {
	types::Buffer buf(bytes);
	std::unique_ptr<Render> render;
	try {
		render.reset(Render::Unserialize(buf));
	} catch (const std::runtime_error&) {
		return;
	}
	// The downcasts to SpriteRender below rely on this type.
	Check(render->type == Render::RT_SPRITE);
	types::Buffer written;
	Render::Serialize(written, render.get());
	types::Buffer again(written.ToString());
	// Outside the try block on purpose: refusing bytes that Serialize has just written is a
	// failure, not an answer.
	const std::unique_ptr<Render> reread(Render::Unserialize(again));
	Check(again.GetRemaining() == 0);
	const auto* a = static_cast<const SpriteRender*>(render.get());
	const auto* b = static_cast<const SpriteRender*>(reread.get());
	Check(a->file == b->file && a->x == b->x && a->y == b->y && a->w == b->w && a->h == b->h && a->cx == b->cx &&
		  a->cy == b->cy && a->morale_based_xshift == b->morale_based_xshift);
	Check(a->GetTextureKey() == b->GetTextureKey());
	render->ToString("    ");
}

void ReadDef(const std::string& bytes) {
	types::Buffer buf(bytes);
	std::unique_ptr<UnitDef> def;
	try {
		def.reset(UnitDef::Unserialize(buf));
	} catch (const std::runtime_error&) {
		return;
	}
	Check(def->type == game::backend::unit::DT_STATIC);
	// Must hold before the definition is written and read again below.
	Check(static_cast<const StaticDef*>(def.get())->render != nullptr);
	const std::string written = UnitDef::Serialize(def.get()).ToString();
	types::Buffer again(written);
	const std::unique_ptr<UnitDef> reread(UnitDef::Unserialize(again));
	Check(again.GetRemaining() == 0);
	// The first writing may differ from the input, but from then on the bytes must stay fixed.
	Check(UnitDef::Serialize(reread.get()).ToString() == written);
	Check(reread->id == def->id && reread->name == def->name && reread->cost == def->cost &&
		  reread->moraleset_name == def->moraleset_name);
	// The results are dropped; the calls only run this code on values that came from arbitrary
	// bytes.
	def->ToString("  ");
	def->GetTextureKey();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	const std::string bytes(reinterpret_cast<const char*>(data), size);
	// Each reader starts its own buffer at the first byte, so a refusal by one does not affect the
	// next.
	ReadMoraleSet(bytes);
	ReadRender(bytes);
	ReadDef(bytes);
	return 0;
}
