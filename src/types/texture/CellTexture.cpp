/*
 * Keeps the pixels of a texture in separate square cells instead of one bitmap. Block reads and
 * writes find their cell through m_cells; a first write carves the cell from the newest slab and
 * appends its index to m_order, whose length also tells where the next cell goes. The three lists
 * therefore change together, and FreeCells empties them all. Once released, the texture refuses
 * pixel access until Unserialize fills it again.
 */
#include "types/texture/CellTexture.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "platform/Memory.h"
#include "types/Buffer.h"

namespace types {
namespace texture {

namespace {

// Cells per block of pages: about a megabyte, so that few blocks are made
// and little of the last one stays unused.
size_t SlabCells(uint64_t cell) {
	constexpr uint64_t kSlabBytes = 1u << 20;
	// Cells of 32 take 4096 bytes each, so a slab holds 256 of them; for cells of 1024 the
	// division gives 0, raised to 1 so that a slab has room for a cell.
	const uint64_t bytes = cell * cell * 4;
	return bytes ? static_cast<size_t>(std::max<uint64_t>(1, kSlabBytes / bytes)) : 1;
}

// Runs while m_cell is initialised, ahead of the members that divide by it, so a cell size of 0
// throws here instead of dividing by zero.
uint64_t CheckedCell(uint64_t width, uint64_t height, uint64_t cell) {
	if (cell == 0 || width % cell != 0 || height % cell != 0) {
		throw std::runtime_error("cell texture size is not made of its cells ( " + std::to_string(width) + "x" +
			std::to_string(height) + " in cells of " + std::to_string(cell) + " )");
	}
	return cell;
}

}  // namespace

CellTexture::CellTexture(
	const std::string& name, uint64_t width, uint64_t height, uint64_t cell, uint32_t flags)
	: Texture(pixels_elsewhere_t{}, name, width, height, flags)
	, m_cell(CheckedCell(width, height, cell))
	, m_columns(width / m_cell)
	, m_rows(height / m_cell)
	, m_slab_cells(SlabCells(m_cell))
	, m_cells(static_cast<size_t>(m_columns * m_rows), nullptr)
	, m_zero(static_cast<size_t>(m_cell * m_cell), 0u) {}

CellTexture::~CellTexture() {
	FreeCells();
}

void CellTexture::FreeCells() {
	for (const slab_t& slab : m_slabs) {
		platform::FreePages(slab.data, slab.size);
	}
	m_slabs.clear();
	// NewCell works out its place in a slab from the length of m_order, so the order must be
	// emptied along with the slabs.
	m_order.clear();
	std::fill(m_cells.begin(), m_cells.end(), nullptr);
}

void CellTexture::Refuse(const std::string& what) const {
	throw std::runtime_error("cell texture " + GetFilename() + ": " + what);
}

std::runtime_error CellTexture::NoPixels() const {
	// A cell never written reads as zero: only an upload leaves it without.
	return std::runtime_error(
		"cell texture " + GetFilename() + ": its pixels went to the renderer with its upload and are no longer kept");
}

void CellTexture::CheckHeld() const {
	if (IsReleased()) {
		throw NoPixels();
	}
}

// With cells of 32, a width of 4 at x 28 ends at 31 and fits; at x 30 it ends at 33, in the next
// cell, and is refused. Zero sizes are tested first, as x + w - 1 would wrap at x 0. The texture's
// bounds are left to the callers.
size_t CellTexture::CellOf(uint64_t x, uint64_t y, uint64_t w, uint64_t h) const {
	CheckHeld();
	const uint64_t column = x / m_cell;
	const uint64_t row = y / m_cell;
	if (w == 0 || h == 0 || (x + w - 1) / m_cell != column || (y + h - 1) / m_cell != row) {
		Refuse("the block " + std::to_string(w) + "x" + std::to_string(h) + " at " + std::to_string(x) + ", " +
			std::to_string(y) + " is not inside one cell");
	}
	return static_cast<size_t>(row * m_columns + column);
}

// Expects a cell that has no pixels yet. With 256 cells a slab, the 257th cell made opens the
// second slab and takes its first place. Nothing is filled here: pixels the caller leaves
// unwritten hold what AllocatePages delivered.
uint32_t* CellTexture::NewCell(size_t index) {
	if (m_slabs.empty() || m_order.size() % m_slab_cells == 0) {
		const size_t size = m_slab_cells * static_cast<size_t>(m_cell * m_cell) * 4;
		m_slabs.push_back({ platform::AllocatePages(size), size });
	}
	auto* cell = static_cast<uint32_t*>(m_slabs.back().data) +
		(m_order.size() % m_slab_cells) * static_cast<size_t>(m_cell * m_cell);
	m_cells[index] = cell;
	m_order.push_back(index);
	return cell;
}

// The stride is the width of a cell, not of the texture: in cells of 32, pixel (35, 66) lies at 2
// * 32 + 3 = 67 of its cell. Unwritten cells share m_zero, which must never be written.
const uint32_t* CellTexture::ReadBlock(uint64_t x, uint64_t y, uint64_t w, uint64_t h, uint64_t* stride) const {
	const uint32_t* cell = m_cells[CellOf(x, y, w, h)];
	*stride = m_cell;
	return (cell ? cell : m_zero.data()) + (y % m_cell) * m_cell + x % m_cell;
}

uint32_t* CellTexture::WriteBlock(uint64_t x, uint64_t y, uint64_t w, uint64_t h, uint64_t* stride) {
	const size_t index = CellOf(x, y, w, h);
	uint32_t* cell = m_cells[index] ? m_cells[index] : NewCell(index);
	*stride = m_cell;
	return cell + (y % m_cell) * m_cell + x % m_cell;
}

// Unlike a block, this rectangle may cross cells; x2 and y2 are excluded and out is packed. Rows
// are split at cell borders: with cells of 32, x from 20 to 70 is copied as 20 to 32, 32 to 64 and
// 64 to 70.
void CellTexture::CopyPixels(uint64_t x1, uint64_t y1, uint64_t x2, uint64_t y2, uint32_t* out) const {
	CheckCopyRect(x1, y1, x2, y2);
	CheckHeld();
	const uint64_t w = x2 - x1;
	for (uint64_t y = y1; y < y2; y++) {
		uint32_t* row = out + (y - y1) * w;
		for (uint64_t x = x1; x < x2;) {
			const uint64_t column = x / m_cell;
			const uint64_t end = std::min(x2, (column + 1) * m_cell);
			const uint32_t* cell = m_cells[static_cast<size_t>((y / m_cell) * m_columns + column)];
			if (cell) {
				std::memcpy(row + (x - x1), cell + (y % m_cell) * m_cell + x % m_cell, (end - x) * 4);
			} else {
				std::fill(row + (x - x1), row + (end - x1), 0u);
			}
			x = end;
		}
	}
}

// FullUpdate leaves the whole texture as the first area, so looking at the front is enough, and
// the list stays at one entry however many cells are written meanwhile.
void CellTexture::AddUpdatedArea(const updated_area_t& area) {
	const auto& areas = GetUpdatedAreas();
	if (!areas.empty() && areas.front() == updated_area_t{ 0, 0, GetWidth(), GetHeight() }) {
		// Counted as a change all the same.
		FullUpdate();
		return;
	}
	Texture::AddUpdatedArea(area);
}

std::unique_ptr<Texture> CellTexture::TakeScaled(uint64_t scale) {
	CheckHeld();
	if (scale == 0) {
		Refuse("a scale of 0");
	}
	std::unique_ptr<Texture> result;
	// Width and height are multiples of the cell, so such a scale divides them too: cells of 64 at
	// scale 4 become cells of 16, and unwritten ones stay unwritten.
	if (m_cell % scale == 0) {
		auto cells = std::make_unique<CellTexture>(
			GetFilename(), GetWidth() / scale, GetHeight() / scale, m_cell / scale, GetFlags());
		// Slab by slab, each given back once its cells are scaled.
		for (size_t s = 0; s < m_slabs.size(); s++) {
			const size_t end = std::min(m_order.size(), (s + 1) * m_slab_cells);
			for (size_t k = s * m_slab_cells; k < end; k++) {
				const size_t index = m_order[k];
				ScaleDown(m_cells[index], m_cell, m_cell, m_cell, scale, cells->NewCell(index), m_cell / scale);
				m_cells[index] = nullptr;
			}
			platform::FreePages(m_slabs[s].data, m_slabs[s].size);
			// ReleasePixels below walks these slabs again; the null keeps it from giving the same
			// pages back twice.
			m_slabs[s].data = nullptr;
		}
		result = std::move(cells);
	} else {
		// Blocks across cells: a band of whole blocks at a time.
		const uint64_t width = GetWidth();
		const uint64_t height = GetHeight();
		auto texture = std::make_unique<Texture>(
			GetFilename(), (width + scale - 1) / scale, (height + scale - 1) / scale, GetFlags());
		std::vector<uint32_t> band(static_cast<size_t>(width * scale));
		for (uint64_t y = 0; y < height; y += scale) {
			const uint64_t rows = std::min(scale, height - y);
			CopyPixels(0, y, width, y + rows, band.data());
			ScaleDown(band.data(), width, width, rows, scale,
				reinterpret_cast<uint32_t*>(texture->GetBitmap()) + (y / scale) * texture->GetWidth(),
				texture->GetWidth());
		}
		result = std::move(texture);
	}
	result->SetRegionMark(HasRegionMark());
	ReleasePixels();
	return result;
}

void CellTexture::ReleasePixels() {
	FreeCells();
	// Without this mark the emptied cells would read as zero instead of being refused.
	SetReleased(true);
}

void CellTexture::Clear() {
	// Drawn but never changed once uploaded, as every use of its pixels.
	CheckHeld();
	FreeCells();
	FullUpdate();
}

Buffer CellTexture::Serialize() const {
	CheckHeld();
	const uint64_t size = GetBitmapSize();
	if (size > UINT32_MAX) {
		Refuse("too large to serialize ( " + std::to_string(size) + " bytes )");
	}
	std::vector<uint32_t> pixels(static_cast<size_t>(size / 4));
	CopyPixels(0, 0, GetWidth(), GetHeight(), pixels.data());
	Buffer buffer;
	// The fields and their order must match Texture::Serialize, since Unserialize reads them
	// through a plain Texture.
	buffer.WriteString(GetFilename());
	buffer.WriteInt(static_cast<int64_t>(GetWidth()));
	buffer.WriteInt(static_cast<int64_t>(GetHeight()));
	buffer.WriteFloat(GetAspectRatio());
	buffer.WriteInt(GetBytesPerPixel());
	buffer.WriteInt(static_cast<int64_t>(size));
	buffer.WriteData(pixels.data(), static_cast<uint32_t>(size));
	buffer.WriteBool(HasRegionMark());
	return buffer;
}

void CellTexture::Unserialize(Buffer& buffer) {
	// Read whole by a texture of the same size, which checks every size as
	// any texture does; the name is taken even when the rest is refused.
	Texture whole(GetWidth(), GetHeight(), GetFlags());
	try {
		whole.Unserialize(buffer);
	} catch (...) {
		SetName(whole.GetFilename());
		throw;
	}
	// Reached only once the whole form has been read, so a refused one leaves the cells as they
	// were. The released mark must go before FullUpdate, which throws while it is set.
	FreeCells();
	SetReleased(false);
	if (!whole.IsEmpty()) {
		const auto* pixels = reinterpret_cast<const uint32_t*>(whole.GetBitmap());
		const uint64_t width = GetWidth();
		for (uint64_t row = 0; row < m_rows; row++) {
			for (uint64_t column = 0; column < m_columns; column++) {
				const uint32_t* first = pixels + row * m_cell * width + column * m_cell;
				bool zero = true;
				for (uint64_t y = 0; y < m_cell && zero; y++) {
					const uint32_t* line = first + y * width;
					zero = std::all_of(line, line + m_cell, [](uint32_t v) { return v == 0; });
				}
				if (zero) {
					continue;
				}
				uint32_t* cell = NewCell(static_cast<size_t>(row * m_columns + column));
				for (uint64_t y = 0; y < m_cell; y++) {
					std::memcpy(cell + y * m_cell, first + y * width, m_cell * 4);
				}
			}
		}
	}
	TakeDescription(whole);
	FullUpdate();
}

// The base versions of this and the methods below work on one contiguous bitmap; Resize, for one,
// would allocate it beside the cells.
bool CellTexture::Resize(uint64_t, uint64_t) {
	Refuse("keeps its size");
}

void CellTexture::RepaintFrom(const Texture*, const repaint_rules_t&) {
	Refuse("is not repainted whole");
}

void CellTexture::ColorizeFrom(const Texture*, const Color&, const Color&) {
	Refuse("is not coloured whole");
}

void CellTexture::Rotate() {
	Refuse("is not turned");
}

void CellTexture::FlipV() {
	Refuse("is not flipped");
}

void CellTexture::SetAlpha(float) {
	Refuse("gets no alpha whole");
}

void CellTexture::SetContrast(float) {
	Refuse("gets no contrast whole");
}

}  // namespace texture
}  // namespace types
