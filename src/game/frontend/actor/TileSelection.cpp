/*
 * Draws a pulsing frame over one tile. The constructor builds the mesh from the tile's centre and
 * corners and sets the pulse timer's interval. Iterate then turns each tick into a step of the
 * pulse level, from which the tint's alpha follows.
 */
#include "game/frontend/actor/TileSelection.h"

#include "engine/Engine.h"
#include "loader/texture/TextureLoader.h"
#include "types/Color.h"
#include "types/Vec3.h"
#include "types/mesh/Render.h"

namespace game {
namespace frontend {
namespace actor {

namespace {

constexpr uint64_t kPulseIntervalMs = 10;
constexpr float kPulseStep = 0.04f;
constexpr float kPulseMin = 0.25f;
constexpr float kPulseMax = 1.0f;
// The selection frame in texture.pcx.
constexpr resource::resource_id_t kTextureResource = 9;

}  // namespace

TileSelection::TileSelection(const types::Vec3& center, const types::Vec3& left, const types::Vec3& top,
	const types::Vec3& right, const types::Vec3& bottom)
	: Actor("TileSelection") {
	auto* mesh = new types::mesh::Render(5, 4, types::mesh::Mesh::MT_RENDER);
	const types::Color::rgba_t white(1.0f, 1.0f, 1.0f, 1.0f);
	const auto c = mesh->AddVertex(center, { 0.5f, 0.5f }, white);
	const auto l = mesh->AddVertex(left, { 0.0f, 1.0f }, white);
	const auto t = mesh->AddVertex(top, { 0.0f, 0.0f }, white);
	const auto r = mesh->AddVertex(right, { 1.0f, 0.0f }, white);
	const auto b = mesh->AddVertex(bottom, { 1.0f, 1.0f }, white);
	// Four triangles share the centre vertex, so the frame can bend with a tile whose corners lie
	// at different heights.
	mesh->AddSurface({ c, l, t });
	mesh->AddSurface({ c, t, r });
	mesh->AddSurface({ c, r, b });
	mesh->AddSurface({ c, b, l });
	mesh->Finalize();
	SetMesh(mesh);
	SetTexture(g_engine->GetTextureLoader()->GetTextureRegion(kTextureResource, 1, 571, 56, 626, 0, 1.0f, 0));
	SetRenderFlags(RF_IGNORE_LIGHTING | RF_IGNORE_DEPTH);
	m_pulse_timer.SetInterval(kPulseIntervalMs);
}

void TileSelection::Iterate() {
	while (m_pulse_timer.HasTicked()) {
		const float level = m_pulse_level + m_pulse_direction * kPulseStep;
		float alpha;
		// A step past a limit is clamped and turns the pulse around: falling from 1.0 by 0.04, the
		// 19th tick would give 0.24, so the level becomes 0.25 and rises again.
		if (level < kPulseMin) {
			m_pulse_level = kPulseMin;
			m_pulse_direction = 1;
			alpha = 0.4375f;
		} else if (level > kPulseMax) {
			m_pulse_level = kPulseMax;
			m_pulse_direction = -1;
			alpha = 1.0f;
		} else {
			m_pulse_level = level;
			// Maps 0.25..1.0 to 0.4375..1.0; the alphas set at the two limits lie on the same
			// line.
			alpha = level * 0.75f + 0.25f;
		}
		SetTintColor({ 1.4f, 1.4f, 1.4f, alpha });
	}
}

}  // namespace actor
}  // namespace frontend
}  // namespace game
