/*
 * Keeps an entity's position and angle in step with the matrices made from them. A new position
 * rebuilds the translation matrix through UpdatePosition, a new angle the rotation matrix through
 * UpdateRotation, and both end in the virtual UpdateMatrix, which multiplies the parts into the
 * world matrix. Subclasses hook in there: cameras put their projection in front, and actors mark
 * their own matrix dirty.
 */
#include "scene/Entity.h"

namespace scene {

Entity::Entity() {
	m_scale_matrix.ScaleMatrix(1.0f, -1.0f, 1.0f);
	// The constructor cannot reach a subclass's overrides, so the entity's own
	// matrices are built here directly.
	m_translation_matrix.TranslationMatrix(m_position.x, m_position.y, m_position.z);
	m_rotation_matrix.RotationMatrix(m_angle.y, m_angle.x, m_angle.z);
	m_world_matrix = m_translation_matrix * m_rotation_matrix * m_scale_matrix;
}

types::Buffer Entity::Serialize() const {
	types::Buffer buffer;
	buffer.WriteVec3(m_position);
	buffer.WriteVec3(m_angle);
	return buffer;
}

void Entity::Unserialize(types::Buffer& buffer) {
	// The fields are written past the setters, so both matrices are rebuilt below even when the
	// record matches the old values.
	m_position = buffer.ReadVec3();
	m_angle = buffer.ReadVec3();
	UpdatePosition();
	UpdateRotation();
}

const types::Vec3& Entity::GetPosition() const {
	return m_position;
}

float Entity::GetPositionX() const {
	return m_position.x;
}

float Entity::GetPositionY() const {
	return m_position.y;
}

float Entity::GetPositionZ() const {
	return m_position.z;
}

void Entity::SetPosition(const types::Vec3& position) {
	if (position == m_position) {
		return;
	}
	m_position = position;
	UpdatePosition();
}

void Entity::SetPositionX(float x) {
	if (x == m_position.x) {
		return;
	}
	m_position.x = x;
	UpdatePosition();
}

void Entity::SetPositionY(float y) {
	if (y == m_position.y) {
		return;
	}
	m_position.y = y;
	UpdatePosition();
}

void Entity::SetPositionZ(float z) {
	if (z == m_position.z) {
		return;
	}
	m_position.z = z;
	UpdatePosition();
}

const types::Vec3& Entity::GetAngle() const {
	return m_angle;
}

float Entity::GetAngleX() const {
	return m_angle.x;
}

float Entity::GetAngleY() const {
	return m_angle.y;
}

float Entity::GetAngleZ() const {
	return m_angle.z;
}

void Entity::SetAngle(const types::Vec3& angle) {
	if (angle == m_angle) {
		return;
	}
	m_angle = angle;
	UpdateRotation();
}

void Entity::SetAngleX(float x) {
	if (x == m_angle.x) {
		return;
	}
	m_angle.x = x;
	UpdateRotation();
}

void Entity::SetAngleY(float y) {
	if (y == m_angle.y) {
		return;
	}
	m_angle.y = y;
	UpdateRotation();
}

void Entity::SetAngleZ(float z) {
	if (z == m_angle.z) {
		return;
	}
	m_angle.z = z;
	UpdateRotation();
}

void Entity::UpdatePosition() {
	m_translation_matrix.TranslationMatrix(m_position.x, m_position.y, m_position.z);
	UpdateMatrix();
}

void Entity::UpdateRotation() {
	// The y angle goes first because it turns about the X axis: an angle of (a, b, c) is passed as
	// (b, a, c).
	m_rotation_matrix.RotationMatrix(m_angle.y, m_angle.x, m_angle.z);
	UpdateMatrix();
}

void Entity::UpdateMatrix() {
	m_world_matrix = m_translation_matrix * m_rotation_matrix * m_scale_matrix;
}

// The base only sets the flag; actors override this to tell their cache as well.
void Entity::Show() {
	m_is_visible = true;
}

void Entity::Hide() {
	m_is_visible = false;
}

}  // namespace scene
