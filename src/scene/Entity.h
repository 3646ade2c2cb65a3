#pragma once

#include "types/Matrix44.h"
#include "types/Serializable.h"
#include "types/Vec3.h"

namespace scene {

// A positioned object of the scene graph. Its matrices are current after every
// setter; setters that are handed the current value do nothing, so repeating
// them every frame costs no matrix work.
class Entity : public types::Serializable {
	TORVIN_CLASS(types::Serializable, "Entity")

public:
	Entity();
	~Entity() override = default;

	// Position, then angle.
	types::Buffer Serialize() const override;
	void Unserialize(types::Buffer& buffer) override;

	virtual const types::Vec3& GetPosition() const;
	virtual float GetPositionX() const;
	virtual float GetPositionY() const;
	virtual float GetPositionZ() const;
	virtual void SetPosition(const types::Vec3& position);
	virtual void SetPositionX(float x);
	virtual void SetPositionY(float y);
	virtual void SetPositionZ(float z);

	// x turns about the Y axis, y about the X axis, z about the Z axis.
	virtual const types::Vec3& GetAngle() const;
	virtual float GetAngleX() const;
	virtual float GetAngleY() const;
	virtual float GetAngleZ() const;
	virtual void SetAngle(const types::Vec3& angle);
	virtual void SetAngleX(float x);
	virtual void SetAngleY(float y);
	virtual void SetAngleZ(float z);

	virtual void UpdatePosition();
	virtual void UpdateRotation();
	// World matrix = translation * rotation * scale.
	virtual void UpdateMatrix();

	virtual void Show();
	virtual void Hide();

	bool IsVisible() const { return m_is_visible; }
	const types::Matrix44& GetMatrix() const { return m_world_matrix; }

protected:
	types::Vec3 m_position;
	types::Vec3 m_angle;
	types::Matrix44 m_rotation_matrix;
	types::Matrix44 m_translation_matrix;
	// Mirrors Y; only cameras change it.
	types::Matrix44 m_scale_matrix;
	types::Matrix44 m_world_matrix;
	bool m_is_visible = true;
};

}  // namespace scene
