/*
 * Writes a tile's visual state to a byte buffer, reads it back, and manages the two textures the
 * state owns. Nested records are serialised into buffers of their own and embedded as strings,
 * from the corner records up through the layers to the whole tile. Fields carry no names, so each
 * reader must take them in exactly the order its writer puts them, and the two must change
 * together. Readers fill local values first and assign them after the last read, so input that
 * throws midway leaves the target as it was. Neighbour links are not part of the data.
 */
#include "game/backend/map/tile/TileState.h"

#include <array>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "types/texture/Texture.h"

namespace game {
namespace backend {
namespace map {
namespace tile {

namespace {

// The size of the textures a tile owns: one terrain cell.
constexpr uint64_t kTileTextureSize = 56;

// The least a sprite record takes: two empty strings, an Int and a Vec2u.
constexpr uint64_t kMinSpriteSize = 4 * types::Buffer::kItemOverhead + 8 + 8;

// Checks the range before narrowing, since the cast alone would turn -1 into 4294967295. That
// largest value itself is accepted; 4294967296 throws.
uint32_t ReadIndex(types::Buffer& buffer) {
	const int64_t value = buffer.ReadInt();
	if (value < 0 || value > UINT32_MAX) {
		throw std::runtime_error("mesh index out of range: " + std::to_string(value));
	}
	return static_cast<uint32_t>(value);
}

// The name and size come from the caller and the constant, not from the buffer. The unique_ptr
// frees the texture if reading its contents throws.
std::unique_ptr<types::texture::Texture> ReadTexture(types::Buffer& buffer, const std::string& name) {
	auto texture = std::make_unique<types::texture::Texture>(name, kTileTextureSize, kTileTextureSize);
	types::Buffer item(buffer.ReadString());
	texture->Unserialize(item);
	return texture;
}

// The corners of a five-point record in the order they are stored, which is
// not always the order they are declared in.
template <class T>
constexpr std::array kCorners = { &T::center, &T::left, &T::top, &T::right, &T::bottom };

// Visits the fields through pointers to members, so one loop serves each five-point record and the
// caller supplies only how a single value is written.
template <class T, class Write>
types::Buffer WriteCorners(const T& record, const Write& write) {
	types::Buffer buffer;
	// ReadCorners walks the same list, which keeps both directions in step. Reordering kCorners
	// changes the format: data written before would be read into the wrong corners.
	for (const auto corner : kCorners<T>) {
		write(buffer, record.*corner);
	}
	return buffer;
}

// Read aside: a failure leaves the record as it was.
template <class T, class Read>
void ReadCorners(T* record, types::Buffer& buffer, const Read& read) {
	// T must be default-constructible and copyable, as the values are gathered here and assigned
	// in one go.
	T staged;
	for (const auto corner : kCorners<T>) {
		staged.*corner = read(buffer);
	}
	*record = staged;
}

}  // namespace

types::Buffer TileState::tile_elevations_t::Serialize() const {
	return WriteCorners(*this, [](types::Buffer& buffer, int64_t value) {
		buffer.WriteInt(value);
	});
}

void TileState::tile_elevations_t::Unserialize(types::Buffer buffer) {
	ReadCorners(this, buffer, [](types::Buffer& buffer) {
		return buffer.ReadInt();
	});
}

types::Buffer TileState::tile_vertices_t::Serialize() const {
	return WriteCorners(*this, [](types::Buffer& buffer, const types::Vec3& value) {
		buffer.WriteVec3(value);
	});
}

void TileState::tile_vertices_t::Unserialize(types::Buffer buffer) {
	ReadCorners(this, buffer, [](types::Buffer& buffer) {
		return buffer.ReadVec3();
	});
}

types::Buffer TileState::tile_indices_t::Serialize() const {
	return WriteCorners(*this, [](types::Buffer& buffer, uint32_t value) {
		buffer.WriteInt(value);
	});
}

void TileState::tile_indices_t::Unserialize(types::Buffer buffer) {
	// Goes through ReadIndex, unlike the elevations, because the stored Int is wider than the
	// 32-bit field and may be negative.
	ReadCorners(this, buffer, &ReadIndex);
}

// This record has four edge values and no centre, so it cannot use kCorners; the order is spelled
// out here and again in Unserialize.
types::Buffer TileState::tile_surfaces_t::Serialize() const {
	types::Buffer buffer;
	buffer.WriteInt(left_top);
	buffer.WriteInt(top_right);
	buffer.WriteInt(right_bottom);
	buffer.WriteInt(bottom_left);
	return buffer;
}

void TileState::tile_surfaces_t::Unserialize(types::Buffer buffer) {
	// Filled aside by hand, for the same reason that ReadCorners stages its values: the third
	// index may be out of range after two good ones.
	tile_surfaces_t v;
	v.left_top = ReadIndex(buffer);
	v.top_right = ReadIndex(buffer);
	v.right_bottom = ReadIndex(buffer);
	v.bottom_left = ReadIndex(buffer);
	*this = v;
}

types::Buffer TileState::tile_tex_coords_t::Serialize() const {
	return WriteCorners(*this, [](types::Buffer& buffer, const types::Vec2<float>& value) {
		buffer.WriteVec2f(value);
	});
}

void TileState::tile_tex_coords_t::Unserialize(types::Buffer buffer) {
	ReadCorners(this, buffer, [](types::Buffer& buffer) {
		return buffer.ReadVec2f();
	});
}

types::Buffer TileState::tile_colors_t::Serialize() const {
	return WriteCorners(*this, [](types::Buffer& buffer, const types::Color& value) {
		buffer.WriteColor(value);
	});
}

void TileState::tile_colors_t::Unserialize(types::Buffer buffer) {
	// A colour the checksum refuses may hold damaged channels; it never
	// reaches the record.
	ReadCorners(this, buffer, [](types::Buffer& buffer) {
		types::Color color;
		buffer.ReadColor(color);
		return color;
	});
}

// Embedding each part as a string marks where it ends, so the reader of one part gets only that
// part's bytes and cannot run on into the next.
types::Buffer TileState::tile_layer_t::Serialize() const {
	types::Buffer buffer;
	buffer.WriteString(coords.Serialize().ToString());
	buffer.WriteString(indices.Serialize().ToString());
	buffer.WriteString(surfaces.Serialize().ToString());
	buffer.WriteString(tex_coords.Serialize().ToString());
	buffer.WriteString(colors.Serialize().ToString());
	buffer.WriteVec2f(reserved_coord);
	buffer.WriteBool(reserved_flag);
	return buffer;
}

void TileState::tile_layer_t::Unserialize(types::Buffer buffer) {
	// A failure in a late part, such as a refused colour, must not leave new coordinates beside
	// old indices, so the layer is replaced as a whole at the end.
	tile_layer_t v;
	v.coords.Unserialize(types::Buffer(buffer.ReadString()));
	v.indices.Unserialize(types::Buffer(buffer.ReadString()));
	v.surfaces.Unserialize(types::Buffer(buffer.ReadString()));
	v.tex_coords.Unserialize(types::Buffer(buffer.ReadString()));
	v.colors.Unserialize(types::Buffer(buffer.ReadString()));
	v.reserved_coord = buffer.ReadVec2f();
	v.reserved_flag = buffer.ReadBool();
	*this = v;
}

// Takes over the textures and nulls them in the source, so that only one of the two destructors
// deletes them. The neighbour links are copied as they are; links in other records that point at
// the source are not redirected, so whoever moves a wired state has to rewire them.
TileState::TileState(TileState&& other) noexcept
	: W(other.W)
	, NW(other.NW)
	, N(other.N)
	, NE(other.NE)
	, E(other.E)
	, SE(other.SE)
	, S(other.S)
	, SW(other.SW)
	, coord(other.coord)
	, tex_coord(other.tex_coord)
	, elevations(other.elevations)
	, wrap_column(other.wrap_column)
	, data_mesh(other.data_mesh)
	, has_water(other.has_water)
	, is_coastline_corner(other.is_coastline_corner)
	, moisture_texture(std::exchange(other.moisture_texture, nullptr))
	, river_texture(std::exchange(other.river_texture, nullptr))
	, sprites(std::move(other.sprites)) {
	// The layers are copied one by one, so the source keeps its values; only the textures and the
	// sprites are moved out.
	for (size_t i = 0; i < LAYER_MAX; i++) {
		layers[i] = other.layers[i];
	}
}

// Deleting null does nothing, which covers a tile without a river and a state that was moved from.
TileState::~TileState() {
	delete moisture_texture;
	delete river_texture;
}

// Returns the link as stored, so a null link comes back as null and the caller has to test it.
TileState* TileState::GetNeighbour(const direction_t direction) {
	switch (direction) {
		case D_NONE:
			return this;
		case D_W:
			return W;
		case D_NW:
			return NW;
		case D_N:
			return N;
		case D_NE:
			return NE;
		case D_E:
			return E;
		case D_SE:
			return SE;
		case D_S:
			return S;
		case D_SW:
			return SW;
	}
	// Reached by a value outside the enumerators, such as 9 cast to direction_t, since no case
	// above matches it.
	throw std::runtime_error("unknown tile direction: " + std::to_string(static_cast<int>(direction)));
}

// Valid indices run from 0 to LAYER_MAX - 1; LAYER_MAX itself throws before the array is touched.
TileState::tile_layer_t& TileState::GetLayer(const size_t index) {
	if (index >= LAYER_MAX) {
		throw std::out_of_range("tile layer out of range: " + std::to_string(index));
	}
	return layers[index];
}

types::Buffer TileState::Serialize() const {
	// The format has no flag for a missing moisture texture, and the reader expects one in every
	// record, so a state without it cannot be written. The river texture is optional and has a
	// flag.
	if (!moisture_texture) {
		throw std::runtime_error("tile state has no moisture texture");
	}
	types::Buffer buffer;
	buffer.WriteVec2f(coord);
	buffer.WriteFloat(tex_coord.x);
	buffer.WriteFloat(tex_coord.y);
	buffer.WriteFloat(tex_coord.x1);
	buffer.WriteFloat(tex_coord.y1);
	buffer.WriteFloat(tex_coord.x2);
	buffer.WriteFloat(tex_coord.y2);
	buffer.WriteString(elevations.Serialize().ToString());
	// Stored so that a reader with another layer count stops with an error before it takes a layer
	// for some other field.
	buffer.WriteInt(LAYER_MAX);
	for (const auto& layer : layers) {
		buffer.WriteString(layer.Serialize().ToString());
	}
	buffer.WriteString(wrap_column.coords.Serialize().ToString());
	buffer.WriteString(wrap_column.indices.Serialize().ToString());
	buffer.WriteString(wrap_column.surfaces.Serialize().ToString());
	buffer.WriteString(data_mesh.coords.Serialize().ToString());
	buffer.WriteString(data_mesh.indices.Serialize().ToString());
	buffer.WriteBool(has_water);
	buffer.WriteBool(is_coastline_corner);
	buffer.WriteString(moisture_texture->Serialize().ToString());
	// Tells the reader whether a texture string follows; without it the sprite count would be read
	// from the wrong place.
	buffer.WriteBool(river_texture != nullptr);
	if (river_texture) {
		buffer.WriteString(river_texture->Serialize().ToString());
	}
	buffer.WriteInt(static_cast<int64_t>(sprites.size()));
	for (const auto& sprite : sprites) {
		buffer.WriteString(sprite.actor);
		// The id passes through a signed Int and is cast back on reading, which restores it:
		// 18446744073709551615 is stored as -1 and comes back unchanged.
		buffer.WriteInt(static_cast<int64_t>(sprite.instance_id));
		buffer.WriteString(sprite.name);
		buffer.WriteVec2u(sprite.tex_coords);
	}
	return buffer;
}

// Works in two phases: everything is read and checked into locals, then the members are replaced.
// New fields need a read in the first phase and an assignment in the second, or a bad buffer could
// leave the tile half changed.
void TileState::Unserialize(types::Buffer buffer) {
	const types::Vec2<float> new_coord = buffer.ReadVec2f();
	tex_coord_t new_tex_coord;
	new_tex_coord.x = buffer.ReadFloat();
	new_tex_coord.y = buffer.ReadFloat();
	new_tex_coord.x1 = buffer.ReadFloat();
	new_tex_coord.y1 = buffer.ReadFloat();
	new_tex_coord.x2 = buffer.ReadFloat();
	new_tex_coord.y2 = buffer.ReadFloat();
	tile_elevations_t new_elevations;
	new_elevations.Unserialize(types::Buffer(buffer.ReadString()));
	// Has to be checked before the loop below, which reads exactly LAYER_MAX strings.
	if (buffer.ReadInt() != LAYER_MAX) {
		throw std::runtime_error("LAYER_MAX mismatch");
	}
	// Read aside like everything else; four layers are too large for the
	// stack of a deep call.
	auto staged = std::make_unique<tile_layer_t[]>(LAYER_MAX);
	for (size_t i = 0; i < LAYER_MAX; i++) {
		staged[i].Unserialize(types::Buffer(buffer.ReadString()));
	}
	wrap_column_t new_wrap_column;
	new_wrap_column.coords.Unserialize(types::Buffer(buffer.ReadString()));
	new_wrap_column.indices.Unserialize(types::Buffer(buffer.ReadString()));
	new_wrap_column.surfaces.Unserialize(types::Buffer(buffer.ReadString()));
	data_mesh_t new_data_mesh;
	new_data_mesh.coords.Unserialize(types::Buffer(buffer.ReadString()));
	new_data_mesh.indices.Unserialize(types::Buffer(buffer.ReadString()));
	const bool new_has_water = buffer.ReadBool();
	const bool new_is_coastline_corner = buffer.ReadBool();
	// Both new textures stay in unique_ptrs until the end, so a later failure, such as a bad
	// sprite count, frees them and leaves the old ones in place.
	auto new_moisture_texture = ReadTexture(buffer, "MoistureOriginal");
	std::unique_ptr<types::texture::Texture> new_river_texture;
	if (buffer.ReadBool()) {
		new_river_texture = ReadTexture(buffer, "RiverOriginal");
	}
	const int64_t count = buffer.ReadInt();
	// Limits the count by the bytes left before anything is allocated: if they have room for ten
	// of the smallest records, 11 is refused. The negative test comes first because the cast would
	// make such a count huge, and dividing avoids the overflow that multiplying the count could
	// cause.
	if (count < 0 || static_cast<uint64_t>(count) > buffer.GetRemaining() / kMinSpriteSize) {
		throw std::runtime_error("invalid tile sprite count: " + std::to_string(count));
	}
	std::vector<tile_sprite_t> new_sprites(static_cast<size_t>(count));
	for (auto& sprite : new_sprites) {
		sprite.actor = buffer.ReadString();
		sprite.instance_id = static_cast<uint64_t>(buffer.ReadInt());
		sprite.name = buffer.ReadString();
		sprite.tex_coords = buffer.ReadVec2u();
	}

	// The buffer is fully read at this point, so no malformed input can interrupt the assignments
	// that follow.
	coord = new_coord;
	tex_coord = new_tex_coord;
	elevations = new_elevations;
	for (size_t i = 0; i < LAYER_MAX; i++) {
		layers[i] = staged[i];
	}
	wrap_column = new_wrap_column;
	data_mesh = new_data_mesh;
	has_water = new_has_water;
	is_coastline_corner = new_is_coastline_corner;
	// The old textures go only now that their replacements exist. When the data has no river,
	// release gives null, so a tile that had a river texture ends up without one.
	delete moisture_texture;
	moisture_texture = new_moisture_texture.release();
	delete river_texture;
	river_texture = new_river_texture.release();
	sprites = std::move(new_sprites);
}

}  // namespace tile
}  // namespace map
}  // namespace backend
}  // namespace game
