/*
 * Draws one sprite or mesh at many places, repeating each instance at each world offset of the
 * scene. Changes mark the affected instances and the list as a whole; GetInstanceMatrices then has
 * BuildInstanceMatrices rework the marked instances and gather the matrices in id order. The
 * matrices hold no camera part, so a camera move costs nothing here. The inner actor is owned by
 * this one and supplies the render offset applied to new positions.
 */
#include "scene/actor/Instanced.h"

#include <map>
#include <stdexcept>
#include <string>

#include "scene/Camera.h"
#include "scene/Scene.h"
#include "scene/actor/Mesh.h"
#include "scene/actor/Sprite.h"

namespace scene {
namespace actor {

namespace {

// Being noreturn lets the getters below end without a return statement.
[[noreturn]] void ThrowInstancedPosition() {
	throw std::runtime_error("use AddInstance()/SetInstance()/RemoveInstance() for instanced actors");
}

Actor::actor_type_t InstancedType(const Actor* actor) {
	const auto type = actor->GetType();
	if (type != Actor::TYPE_SPRITE && type != Actor::TYPE_MESH) {
		throw std::runtime_error("only sprites and meshes can be instanced, not actor type " + std::to_string(type));
	}
	// Relies on each instanced type following its plain one: sprite 0 becomes 1, mesh 2 becomes 3.
	return type + 1;
}

// Per instance the record holds an Int and two Vec3 items.
constexpr uint32_t kInstanceRecordSize = (6 + 8) + 2 * (6 + 12);

}  // namespace

// When InstancedType throws, the destructor does not run, so a refused actor still belongs to the
// caller.
Instanced::Instanced(Actor* actor)
	: Actor(InstancedType(actor), "Instanced" + actor->GetLocalName())
	, m_actor(actor) {}

Instanced::~Instanced() {
	delete m_actor;
}

types::Buffer Instanced::Serialize() const {
	types::Buffer buffer = Actor::Serialize();
	buffer.WriteFloat(m_z_index);
	buffer.WriteInt(static_cast<int64_t>(m_instances.size()));
	for (const auto& [id, instance] : m_instances) {
		buffer.WriteInt(static_cast<int64_t>(id));
		buffer.WriteVec3(instance.position);
		buffer.WriteVec3(instance.angle);
	}
	buffer.WriteInt(static_cast<int64_t>(m_next_instance_id));
	// Nested as one string, so that Unserialize can give the inner actor a buffer of its own.
	buffer.WriteString(m_actor->Serialize().ToString());
	return buffer;
}

void Instanced::Unserialize(types::Buffer& buffer) {
	Actor::Unserialize(buffer);
	m_z_index = buffer.ReadFloat();
	const int64_t count = buffer.ReadInt();
	// The count comes from a file or a peer: it cannot exceed what the record
	// still holds.
	if (count < 0 || static_cast<uint64_t>(count) > buffer.GetRemaining() / kInstanceRecordSize) {
		// An instance takes 14 + 2 * 18 = 50 bytes, so with 120 bytes left a count of 3 is
		// refused.
		throw std::runtime_error("invalid instance count " + std::to_string(count));
	}
	// The writer gives the ids in ascending order: one out of order is an id
	// given twice, and a next id not above them all would make AddInstance
	// replace an instance.
	std::map<instance_id_t, instance_t> instances;
	// Starting at -1 admits id 0 and refuses negative ids. Ids 0, 2, 5 pass with a next id of 6,
	// but not with 5.
	int64_t last_id = -1;
	for (int64_t i = 0; i < count; i++) {
		const int64_t id = buffer.ReadInt();
		if (id <= last_id) {
			throw std::runtime_error("invalid instance id " + std::to_string(id) + " after " +
				(last_id < 0 ? std::string("none") : std::to_string(last_id)));
		}
		last_id = id;
		auto& instance = instances[static_cast<instance_id_t>(id)];
		instance.position = buffer.ReadVec3();
		instance.angle = buffer.ReadVec3();
		instance.need_update = true;
	}
	const int64_t next_id = buffer.ReadInt();
	if (next_id < 1 || next_id <= last_id) {
		throw std::runtime_error("invalid next instance id " + std::to_string(next_id) + " (the last instance id is " +
			(last_id < 0 ? std::string("none") : std::to_string(last_id)) + ")");
	}
	// Swapped in only after the ids have passed, so a record refused for its ids leaves the old
	// instances in place.
	m_instances.swap(instances);
	m_next_instance_id = static_cast<instance_id_t>(next_id);
	types::Buffer inner(buffer.ReadString());
	m_actor->Unserialize(inner);
	m_actor_matrix_dirty = true;
}

const types::Vec3& Instanced::GetPosition() const {
	ThrowInstancedPosition();
}

float Instanced::GetPositionX() const {
	ThrowInstancedPosition();
}

float Instanced::GetPositionY() const {
	ThrowInstancedPosition();
}

float Instanced::GetPositionZ() const {
	ThrowInstancedPosition();
}

void Instanced::SetPosition(const types::Vec3&) {
	ThrowInstancedPosition();
}

void Instanced::SetPositionX(float) {
	ThrowInstancedPosition();
}

void Instanced::SetPositionY(float) {
	ThrowInstancedPosition();
}

void Instanced::SetPositionZ(float) {
	ThrowInstancedPosition();
}

const types::Vec3& Instanced::GetAngle() const {
	ThrowInstancedPosition();
}

float Instanced::GetAngleX() const {
	ThrowInstancedPosition();
}

float Instanced::GetAngleY() const {
	ThrowInstancedPosition();
}

float Instanced::GetAngleZ() const {
	ThrowInstancedPosition();
}

void Instanced::SetAngle(const types::Vec3&) {
	ThrowInstancedPosition();
}

void Instanced::SetAngleX(float) {
	ThrowInstancedPosition();
}

void Instanced::SetAngleY(float) {
	ThrowInstancedPosition();
}

void Instanced::SetAngleZ(float) {
	ThrowInstancedPosition();
}

const types::Matrix44& Instanced::GetActorMatrix() {
	throw std::runtime_error("use GetInstanceMatrices() for instanced actors");
}

// The scene calls this when its world offsets change, which makes the matrices of all instances
// stale.
void Instanced::UpdatePosition() {
	UpdateMatrix();
}

void Instanced::UpdateMatrix() {
	for (auto& it : m_instances) {
		it.second.need_update = true;
	}
	m_actor_matrix_dirty = true;
}

void Instanced::UpdateActorMatrix() {
	// Unlike a plain actor, this one skips the work when only the camera has changed. Without a
	// camera the list stays dirty.
	if (m_scene && m_actor_matrix_dirty && m_scene->GetCamera()) {
		BuildInstanceMatrices(m_instance_matrices);
		m_actor_matrix_dirty = false;
	}
}

Instanced::instance_id_t Instanced::AddInstance(const types::Vec3& position, const types::Vec3& angle) {
	const instance_id_t id = m_next_instance_id;
	auto& instance = m_instances[id];
	// The offset is added once, on storing; Unserialize therefore reads positions back without
	// adding it again.
	instance.position = m_actor->ApplyRenderOffset(position);
	instance.angle = angle;
	instance.need_update = true;
	m_actor_matrix_dirty = true;
	m_next_instance_id++;
	return id;
}

void Instanced::SetInstance(instance_id_t id, const types::Vec3& position, const types::Vec3& angle) {
	m_actor_matrix_dirty = true;
	// A replaced instance keeps its matrix storage.
	auto& instance = m_instances[id];
	instance.position = m_actor->ApplyRenderOffset(position);
	instance.angle = angle;
	instance.need_update = true;
	// Keeps AddInstance clear of ids chosen by the caller: setting id 9 while the next is 4 moves
	// the next to 10.
	if (id >= m_next_instance_id) {
		m_next_instance_id = id + 1;
	}
}

void Instanced::UpdateInstance(instance_id_t id, const types::Vec3& position, const types::Vec3& angle) {
	// SetInstance would create an unknown id; here it is ignored.
	if (HasInstance(id)) {
		SetInstance(id, position, angle);
	}
}

void Instanced::RemoveInstance(instance_id_t id) {
	const auto it = m_instances.find(id);
	if (it != m_instances.end()) {
		m_instances.erase(it);
		// The remaining instances keep their matrices; only the list is gathered again.
		m_actor_matrix_dirty = true;
	}
}

bool Instanced::HasInstance(instance_id_t id) const {
	return m_instances.find(id) != m_instances.end();
}

Sprite* Instanced::GetSpriteActor() const {
	if (m_actor->GetType() != TYPE_SPRITE) {
		throw std::runtime_error("instanced actor does not hold a sprite");
	}
	return static_cast<Sprite*>(m_actor);
}

void Instanced::CheckLoadable() const {
	m_actor->CheckLoadable();
}

Mesh* Instanced::GetMeshActor() const {
	if (m_actor->GetType() != TYPE_MESH) {
		throw std::runtime_error("instanced actor does not hold a mesh");
	}
	return static_cast<Mesh*>(m_actor);
}

const Instanced::matrices_t& Instanced::GetInstanceMatrices() {
	UpdateActorMatrix();
	return m_instance_matrices;
}

// Leaves the dirty flag alone, so the actor's own list is still gathered later, from the instance
// matrices built here.
void Instanced::UpdateInstanceMatrices(matrices_t& matrices, Camera*) {
	if (m_scene) {
		BuildInstanceMatrices(matrices);
	}
}

// Needs a scene, which both callers check. With 3 world offsets, 100 instances give 300 matrices,
// the 3 of one instance side by side.
void Instanced::BuildInstanceMatrices(matrices_t& matrices) {
	const auto& world_instances = m_scene->GetWorldInstances();
	// The list keeps its capacity, so rebuilding it allocates only when it grows.
	matrices.clear();
	matrices.reserve(world_instances.size() * m_instances.size());
	bool have_rotation_scale = false;
	types::Matrix44 rotation_scale;
	for (auto& it : m_instances) {
		auto& instance = it.second;
		if (instance.need_update) {
			// The instances share this product, so it is computed once, and not at all when none
			// is marked.
			if (!have_rotation_scale) {
				rotation_scale = m_rotation_matrix * m_scale_matrix;
				have_rotation_scale = true;
			}
			instance.matrices.resize(world_instances.size());
			for (size_t i = 0; i < world_instances.size(); i++) {
				const auto& offset = world_instances[i];
				auto& pair = instance.matrices[i];
				// An instance at x 10 with a world offset of 200 is placed at 210.
				pair.first.TranslationMatrix(
					instance.position.x + offset.x, instance.position.y + offset.y, instance.position.z + offset.z);
				pair.second = pair.first * rotation_scale;
			}
			instance.need_update = false;
		}
		// Unmarked instances add their stored matrices unchanged, so a change of offsets has to
		// mark them first.
		for (const auto& pair : instance.matrices) {
			matrices.push_back(pair.second);
		}
	}
}

}  // namespace actor
}  // namespace scene
