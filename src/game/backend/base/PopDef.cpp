/*
 * Carries a pop definition into a buffer and back, and lays it out as text. The two render lists,
 * human then progenitor, go through shared helpers that put a count before the renders.
 * Unserialize has to mirror Serialize item by item, as the definition writes no field names to
 * tell items apart.
 */
#include "game/backend/base/PopDef.h"

#include <stdexcept>

#include "types/Buffer.h"

namespace game {
namespace backend {
namespace base {

namespace {

// A render takes five items, each at least its overhead long.
constexpr uint32_t kMinRenderBytes = 5 * types::Buffer::kItemOverhead;

void WriteRenders(types::Buffer& buf, const PopDef::renders_t& renders) {
	buf.WriteInt(static_cast<int64_t>(renders.size()));
	for (const auto& render : renders) {
		render.Serialize(buf);
	}
}

PopDef::renders_t ReadRenders(types::Buffer& buf) {
	const auto count = static_cast<uint64_t>(buf.ReadInt());
	// The bound comes before reserve, so a false count can't cause a huge allocation. A negative
	// count fails it too, since -1 as unsigned is the largest value. Dividing the bytes left
	// avoids the overflow that multiplying the count could bring: with room for 10 minimal
	// renders, a count of 11 is refused.
	if (count > buf.GetRemaining() / kMinRenderBytes) {
		throw std::runtime_error("invalid pop render count: " + std::to_string(count));
	}
	PopDef::renders_t renders;
	renders.reserve(static_cast<size_t>(count));
	for (uint64_t i = 0; i < count; i++) {
		renders.push_back(sprite_render_t::Unserialize(buf));
	}
	return renders;
}

std::string RendersText(const std::string& key, const PopDef::renders_t& renders, const std::string& prefix) {
	std::string text = key + "( [\n";
	for (size_t i = 0; i < renders.size(); i++) {
		text += std::to_string(i) + "( {\n" + renders[i].ToString(prefix) + prefix + "} )";
	}
	return text + prefix + "] )";
}

}  // namespace

PopDef::PopDef(const std::string& id, const std::string& name, const renders_t& renders_human,
	const renders_t& renders_progenitor, uint8_t flags)
	: id(id)
	, name(name)
	, renders_human(renders_human)
	, renders_progenitor(renders_progenitor)
	, flags(flags) {}

types::Buffer PopDef::Serialize() const {
	types::Buffer buf;
	buf.WriteString(id);
	buf.WriteString(name);
	WriteRenders(buf, renders_human);
	WriteRenders(buf, renders_progenitor);
	buf.WriteInt(flags);
	return buf;
}

PopDef* PopDef::Unserialize(types::Buffer& buf) {
	const std::string id = buf.ReadString();
	const std::string name = buf.ReadString();
	const renders_t renders_human = ReadRenders(buf);
	const renders_t renders_progenitor = ReadRenders(buf);
	const auto flags = static_cast<uint8_t>(buf.ReadInt());
	// Allocated after the last read, so an error on the way leaves nothing to free.
	return new PopDef(id, name, renders_human, renders_progenitor, flags);
}

std::string PopDef::ToString(const std::string& prefix) const {
	const std::string indent = prefix + "    ";
	// Just the tile worker bit has a name here: flags of 3 print as 'tile_worker', flags of 2 as
	// an empty string.
	return "PopDef( {\n" + indent + "id: '" + id + "'\n" + indent + "name: '" + name + "'\n" +
		RendersText("renders_human", renders_human, prefix) +
		RendersText("renders_progenitor", renders_progenitor, prefix) + indent + "flags: '" +
		((flags & PDF_TILE_WORKER) ? "tile_worker" : "") + "'\n" + prefix + "} )";
}

}  // namespace base
}  // namespace backend
}  // namespace game
