#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "scene/actor/Actor.h"

namespace scene {

class Camera;

namespace actor {

class Sprite;
class Mesh;

// One sprite or mesh drawn at many places in one batch. Instance matrices are
// cached: they are rebuilt only after an instance, world-offset or scene
// change, never per frame.
class Instanced : public Actor {
	TORVIN_CLASS(Actor, "Instanced")

public:
	typedef uint64_t instance_id_t;
	typedef std::vector<types::Matrix44> matrices_t;

	// Takes ownership of the inner actor, which must be a sprite or a mesh
	// (anything else would get the type number of another kind).
	explicit Instanced(Actor* actor);
	~Instanced() override;

	// The actor record, the z-index, the instances in ascending id, the next id
	// and the inner actor's own record.
	types::Buffer Serialize() const override;
	void Unserialize(types::Buffer& buffer) override;

	// An instanced actor has no position or angle of its own: these throw.
	const types::Vec3& GetPosition() const override;
	float GetPositionX() const override;
	float GetPositionY() const override;
	float GetPositionZ() const override;
	void SetPosition(const types::Vec3& position) override;
	void SetPositionX(float x) override;
	void SetPositionY(float y) override;
	void SetPositionZ(float z) override;
	const types::Vec3& GetAngle() const override;
	float GetAngleX() const override;
	float GetAngleY() const override;
	float GetAngleZ() const override;
	void SetAngle(const types::Vec3& angle) override;
	void SetAngleX(float x) override;
	void SetAngleY(float y) override;
	void SetAngleZ(float z) override;
	// Throws: use GetInstanceMatrices.
	const types::Matrix44& GetActorMatrix() override;

	void UpdatePosition() override;
	// Marks every instance and the whole matrix list for a rebuild.
	void UpdateMatrix() override;
	// Rebuilds the instance matrices when needed and possible.
	void UpdateActorMatrix() override;

	// The position is stored after the inner actor's render offset.
	instance_id_t AddInstance(const types::Vec3& position, const types::Vec3& angle);
	// Inserts or replaces; the next id stays above every id used.
	void SetInstance(instance_id_t id, const types::Vec3& position, const types::Vec3& angle);
	// SetInstance for an id that exists; others are ignored.
	void UpdateInstance(instance_id_t id, const types::Vec3& position, const types::Vec3& angle);
	void RemoveInstance(instance_id_t id);
	bool HasInstance(instance_id_t id) const;

	float GetZIndex() const { return m_z_index; }
	void SetZIndex(float z_index) { m_z_index = z_index; }

	Actor* GetActor() const { return m_actor; }
	Sprite* GetSpriteActor() const;
	Mesh* GetMeshActor() const;
	void CheckLoadable() const override;

	// Ordered by instance id, then by world offset; without the camera matrix.
	// Rebuilt only while the actor is in a scene that has a camera.
	const matrices_t& GetInstanceMatrices();
	// Fills `matrices` the way GetInstanceMatrices fills its own list; the
	// camera is not used. Without a scene the list is left as it is.
	void UpdateInstanceMatrices(matrices_t& matrices, Camera* camera);

private:
	struct instance_t {
		types::Vec3 position;
		// Kept and stored, not used for drawing.
		types::Vec3 angle;
		// Translation, then the full instance matrix, per world offset.
		std::vector<std::pair<types::Matrix44, types::Matrix44>> matrices;
		bool need_update = true;
	};

	void BuildInstanceMatrices(matrices_t& matrices);

	Actor* const m_actor;
	float m_z_index = 0.0f;
	matrices_t m_instance_matrices;
	instance_id_t m_next_instance_id = 1;
	std::map<instance_id_t, instance_t> m_instances;
};

}  // namespace actor
}  // namespace scene
