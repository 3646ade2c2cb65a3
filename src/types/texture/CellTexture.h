#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "types/texture/Texture.h"

namespace types {
namespace texture {

// A large texture that is written in square cells, most of which are never
// written: each cell gets its pixels at its first write, and a cell never
// written reads as all zero, so the texture costs what its written cells
// hold. It is drawn but not changed once uploaded: the renderer takes its
// pixels with the upload (IsUploadedOnce), after which it keeps none and
// refuses every use of them, a second upload included.
//
// Every block read or written (a pixel, a copied or erased rectangle) lies
// inside one cell; a rectangle across cells is refused with
// std::runtime_error, as are resizing and the whole-image operations but
// Clear. The serialised form is the texture's own, with every pixel.
class CellTexture : public Texture {
	TORVIN_CLASS(Texture, "CellTexture")

public:
	// Width and height are multiples of the cell size; std::runtime_error
	// otherwise.
	CellTexture(const std::string& name, uint64_t width, uint64_t height, uint64_t cell, uint32_t flags = 0);
	~CellTexture() override;

	uint64_t GetCellSize() const { return m_cell; }
	// The cells that hold pixels.
	size_t GetCellCount() const { return m_order.size(); }

	Buffer Serialize() const override;
	// All-zero cells of the form stay without pixels.
	void Unserialize(Buffer& buffer) override;

	bool Resize(uint64_t width, uint64_t height) override;
	// Gives every cell up: each reads as zero again until its next write.
	void Clear() override;
	void RepaintFrom(const Texture* source, const repaint_rules_t& rules) override;
	void ColorizeFrom(const Texture* source, const Color& color, const Color& black_color) override;
	void Rotate() override;
	void FlipV() override;
	void SetAlpha(float value) override;
	void SetContrast(float value) override;
	// An area inside a pending update of the whole texture adds nothing to
	// the list.
	void AddUpdatedArea(const updated_area_t& area) override;
	void CopyPixels(uint64_t x1, uint64_t y1, uint64_t x2, uint64_t y2, uint32_t* out) const override;

	bool IsUploadedOnce() const override { return true; }
	// A cell texture of cells 1 / scale as large where the scale divides the
	// cell size; cells are given up as they are scaled, so the two never
	// hold all their pixels at once.
	std::unique_ptr<Texture> TakeScaled(uint64_t scale) override;
	void ReleasePixels() override;

protected:
	const uint32_t* ReadBlock(uint64_t x, uint64_t y, uint64_t w, uint64_t h, uint64_t* stride) const override;
	uint32_t* WriteBlock(uint64_t x, uint64_t y, uint64_t w, uint64_t h, uint64_t* stride) override;
	std::runtime_error NoPixels() const override;

private:
	// Cells come from blocks of pages, taken from the system and given back
	// whole, in the order the cells were first written.
	struct slab_t {
		void* data;
		size_t size;
	};

	// The cell of a block, checked to hold the whole block.
	size_t CellOf(uint64_t x, uint64_t y, uint64_t w, uint64_t h) const;
	uint32_t* NewCell(size_t index);
	void CheckHeld() const;
	[[noreturn]] void Refuse(const std::string& what) const;
	void FreeCells();

	const uint64_t m_cell;
	const uint64_t m_columns;
	const uint64_t m_rows;
	const size_t m_slab_cells;
	// By cell index, row by row; null for a cell never written.
	std::vector<uint32_t*> m_cells;
	// Cell indices in the order their pixels were made, slab by slab.
	std::vector<size_t> m_order;
	std::vector<slab_t> m_slabs;
	// What a cell never written reads as.
	std::vector<uint32_t> m_zero;
};

}  // namespace texture
}  // namespace types
