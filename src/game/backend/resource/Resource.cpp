/*
 * Builds a resource record, writes it to a buffer, reads it back and prints it as text. Serialize
 * and Unserialize must handle the same items in the same order, because the rectangles are found
 * only by the count written before them. The members are const, so Unserialize gathers the values
 * in locals first and constructs the record last.
 */
#include "game/backend/resource/Resource.h"

#include <stdexcept>

#include "types/Buffer.h"

namespace game {
namespace backend {
namespace resource {

namespace {

// The size of one Int item: the least a rectangle's coordinate can take.
constexpr uint32_t kIntItemSize = types::Buffer::kItemOverhead + 8;

}  // namespace

Resource::Resource(const std::string& id, const std::string& name, const render_info_t& render)
	: id(id)
	, name(name)
	, render(render) {}

types::Buffer Resource::Serialize() const {
	types::Buffer buffer;
	buffer.WriteString(id);
	buffer.WriteString(name);
	buffer.WriteString(render.file);
	buffer.WriteInt(static_cast<int64_t>(render.coords.size()));
	for (const auto& rect : render.coords) {
		buffer.WriteInt(rect.x1);
		buffer.WriteInt(rect.y1);
		buffer.WriteInt(rect.x2);
		buffer.WriteInt(rect.y2);
	}
	return buffer;
}

Resource* Resource::Unserialize(types::Buffer& buffer) {
	const std::string id = buffer.ReadString();
	const std::string name = buffer.ReadString();
	render_info_t render;
	render.file = buffer.ReadString();
	const int64_t count = buffer.ReadInt();
	// Dividing the remaining bytes, rather than multiplying the count, keeps a huge count from
	// overflowing and slipping under the limit. A count of zero passes and gives an empty list.
	if (count < 0 || static_cast<uint64_t>(count) > buffer.GetRemaining() / (4 * kIntItemSize)) {
		throw std::runtime_error("invalid resource rectangle count: " + std::to_string(count));
	}
	render.coords.resize(static_cast<size_t>(count));
	for (auto& rect : render.coords) {
		rect.x1 = buffer.ReadInt();
		rect.y1 = buffer.ReadInt();
		rect.x2 = buffer.ReadInt();
		rect.y2 = buffer.ReadInt();
	}
	// Allocated after the last read, so a read that throws leaves no record behind to free.
	return new Resource(id, name, render);
}

std::string Resource::ToString(const std::string& prefix) const {
	std::string text = "Resource( {\n";
	text += prefix + "    id: '" + id + "'\n";
	text += prefix + "    name: '" + name + "'\n";
	text += "renders( {\n";
	text += prefix + "    file: '" + render.file + "'\n";
	text += "coords( [\n";
	size_t n = 0;
	for (const auto& rect : render.coords) {
		// Rectangles are numbered from 1, as n is raised before it is printed.
		text += std::to_string(++n) + "( {\n";
		text += prefix + "    x1: " + std::to_string(rect.x1) + "\n";
		text += prefix + "    y1: " + std::to_string(rect.y1) + "\n";
		text += prefix + "    x2: " + std::to_string(rect.x2) + "\n";
		text += prefix + "    y2: " + std::to_string(rect.y2) + "\n";
		text += prefix + "} )";
	}
	text += prefix + "] )";
	// The render and the record objects are closed too, each on a line of
	// its own.
	text += "\n" + prefix + "} )\n" + prefix + "} )";
	return text;
}

}  // namespace resource
}  // namespace backend
}  // namespace game
