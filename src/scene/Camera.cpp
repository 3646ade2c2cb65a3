/*
 * Turns a camera's position, angles, scale and lens settings into the one matrix that its scene's
 * actors are multiplied with. A setter rebuilds the part it changes, the projection, rotation or
 * scale matrix, and ends in UpdateMatrix, which joins the parts and has the scene refresh its
 * actors. SetAspectRatio is the exception: it stops at the projection.
 */
#include "scene/Camera.h"

#include <cmath>
#include <numbers>
#include <stdexcept>

#include "engine/Engine.h"
#include "graphics/Graphics.h"
#include "scene/Scene.h"

namespace scene {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
// Below this length a vector is left as it is rather than normalised.
constexpr float kMinLength = 1.0f / 8388608.0f;  // 2^-23

types::Vec3 NormalizedIfLong(const types::Vec3& v) {
	const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
	if (length > kMinLength) {
		return { v.x / length, v.y / length, v.z / length };
	}
	return v;
}

}  // namespace

Camera::Camera(camera_type_t type)
	: m_fov_rad(m_fov * kPi / 180.0f)
	, m_type(type) {
	// UpdateRotation below ends in UpdateMatrix, so the projection and scale matrices must be
	// built before it.
	UpdateProjection();
	m_scale_matrix.ScaleMatrix(-m_scale.x, m_scale.y, m_scale.z);
	m_angle = { -kPi / 2.0f, -kPi / 2.0f, -kPi / 2.0f };
	UpdateRotation();
}

Camera::~Camera() {
	// A scene that has since been given another camera keeps it.
	if (m_scene && m_scene->GetCamera() == this) {
		m_scene->SetCamera(nullptr);
	}
}

void Camera::SetScale(const types::Vec3& scale) {
	if (scale == m_scale) {
		return;
	}
	m_scale_matrix.ScaleMatrix(-scale.x, scale.y, scale.z);
	m_scale = scale;
	UpdateMatrix();
}

void Camera::UpdateProjection() {
	switch (m_type) {
		case CT_ORTHOGRAPHIC:
			m_projection_matrix.OrthographicProjection(GetAspectRatio(), m_z_near, m_z_far);
			break;
		case CT_PERSPECTIVE:
			m_projection_matrix.PerspectiveProjection(GetAspectRatio(), m_fov_rad, m_z_near, m_z_far);
			break;
		default:
			throw std::runtime_error("invalid camera type");
	}
}

void Camera::SetFov(float fov_degrees) {
	m_fov = fov_degrees;
	m_fov_rad = fov_degrees * kPi / 180.0f;
	UpdateProjection();
	UpdateMatrix();
}

void Camera::SetAspectRatio(float aspect_ratio) {
	m_has_own_aspect_ratio = true;
	m_aspect_ratio = aspect_ratio;
	UpdateProjection();
}

float Camera::GetAspectRatio() const {
	if (m_has_own_aspect_ratio) {
		return m_aspect_ratio;
	}
	if (g_engine && g_engine->GetGraphics()) {
		return g_engine->GetGraphics()->GetAspectRatio();
	}
	return 0.0f;
}

void Camera::UpdateRotation() {
	// x turns the X axis about the vertical, then y tilts the result about side; the z angle plays
	// no part.
	types::Vec3 d1(1.0f, 0.0f, 0.0f);
	d1.RotateAroundAxis(m_angle.x, { 0.0f, 1.0f, 0.0f });
	d1 = NormalizedIfLong(d1);
	// (0, 1, 0) x d1.
	const types::Vec3 side = NormalizedIfLong({ d1.z, 0.0f, -d1.x });
	types::Vec3 direction = d1;
	direction.RotateAroundAxis(m_angle.y, side);
	m_direction = NormalizedIfLong(direction);
	m_up = types::Vec3::Cross(m_direction, side);
	m_rotation_matrix.LookAt(m_up, m_direction);
	UpdateMatrix();
}

void Camera::UpdateMatrix() {
	Entity::UpdateMatrix();
	// Entity::UpdateMatrix has just rebuilt the world matrix from its parts, so the projection
	// enters once however often this runs.
	m_world_matrix = m_projection_matrix * m_world_matrix;
	if (m_scene) {
		m_scene->UpdateActorMatrices();
	}
}

}  // namespace scene
