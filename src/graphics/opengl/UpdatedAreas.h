#pragma once

#include "types/texture/Texture.h"

namespace graphics {
namespace opengl {

// The rectangles that a partial upload sends for a texture's updated areas:
// areas that touch, overlap or lie at most one pixel apart are joined into
// their bounding box, until no two rectangles are near each other. Order
// follows the first area of each rectangle.
//
// A is near B when an x edge of A lies within B's x span widened by one
// pixel on both sides, and a y edge of A within B's y span likewise. Only
// A's edges are tested, so a rectangle that encloses B with a wider margin
// is not near it.
types::texture::Texture::updated_areas_t MergeUpdatedAreas(const types::texture::Texture::updated_areas_t& areas);

}  // namespace opengl
}  // namespace graphics
