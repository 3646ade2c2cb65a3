#pragma once

#include <cstdint>

#include "scene/Entity.h"

namespace scene {

class Scene;

// The viewpoint of a scene. Its world matrix is the full camera matrix
// (projection * translation * rotation * scale), which every drawn actor of
// its scene is multiplied with.
class Camera : public Entity {
	TORVIN_CLASS(Entity, "Camera")

public:
	typedef int camera_type_t;
	static constexpr camera_type_t CT_ORTHOGRAPHIC = 0;
	static constexpr camera_type_t CT_PERSPECTIVE = 1;

	// Throws std::runtime_error "invalid camera type" for any other type.
	explicit Camera(camera_type_t type);
	~Camera() override;

	camera_type_t GetType() const { return m_type; }

	// X is always mirrored: the scale matrix is diagonal (-x, y, z, 1).
	void SetScale(const types::Vec3& scale);
	const types::Vec3& GetScale() const { return m_scale; }

	const types::Vec3& GetDirection() const { return m_direction; }
	const types::Vec3& GetUp() const { return m_up; }

	// The graphics module calls this for every scene camera after a resize,
	// followed by UpdateMatrix.
	void UpdateProjection();
	const types::Matrix44& GetProjectionMatrix() const { return m_projection_matrix; }

	void SetFov(float fov_degrees);
	float GetFov() const { return m_fov; }

	// Leaves the camera matrix as it is until its next refresh.
	void SetAspectRatio(float aspect_ratio);
	// The camera's own ratio when it has one, else the graphics module's
	// (viewport height / width; 0 before the first resize or without one).
	float GetAspectRatio() const;

	float GetZNear() const { return m_z_near; }
	float GetZFar() const { return m_z_far; }

	// Set only by Scene::SetCamera (and cleared when that scene lets go).
	void SetScene(Scene* scene) { m_scene = scene; }
	Scene* GetScene() const { return m_scene; }

	void UpdateRotation() override;
	// Also refreshes the actor matrices of the camera's scene.
	void UpdateMatrix() override;

private:
	types::Vec3 m_scale = { 1.0f, 1.0f, 1.0f };
	types::Vec3 m_direction;
	types::Vec3 m_up;
	float m_fov = 90.0f;
	float m_fov_rad;
	const float m_z_near = 0.1f;
	const float m_z_far = 1.0f;
	camera_type_t m_type;
	types::Matrix44 m_projection_matrix;
	Scene* m_scene = nullptr;
	bool m_has_own_aspect_ratio = false;
	float m_aspect_ratio = 0.0f;
};

}  // namespace scene
