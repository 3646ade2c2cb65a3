// Render requests as a mesh actor asks for them: ids, polling, taking once,
// and cancelling, with the GPU side's part played by the test.
#include <gtest/gtest.h>

#include "rr/Capture.h"
#include "rr/GetData.h"
#include "scene/Camera.h"
#include "scene/actor/Mesh.h"
#include "types/texture/Texture.h"

namespace {

// File-level counters, because the objects that raise them are deleted inside the mesh or the
// request, where a test has no pointer left to check.
int s_cameras_deleted = 0;
int s_textures_deleted = 0;

class CountedCamera : public scene::Camera {
public:
	CountedCamera()
		: scene::Camera(CT_ORTHOGRAPHIC) {}
	~CountedCamera() override { s_cameras_deleted++; }
};

class CountedTexture : public types::texture::Texture {
public:
	CountedTexture()
		: types::texture::Texture("capture", 2, 2) {}
	~CountedTexture() override { s_textures_deleted++; }
};

class RenderRequestTest : public ::testing::Test {
protected:
	// GoogleTest builds a new fixture for each test, but the counters outlive it. Requests still
	// held when an earlier m_mesh is destroyed raise them after that test's last check, so they
	// must be zeroed here.
	void SetUp() override {
		s_cameras_deleted = 0;
		s_textures_deleted = 0;
	}

	// What the renderer does in a data pass: answers every waiting request.
	static void AnswerData(scene::actor::Mesh& mesh, uint32_t base) {
		for (auto* request : mesh.RR_GetPending<rr::GetData>()) {
			// Packs the coordinates into the answer so that a mixed-up request shows: base 1000
			// with x 2 and y 3 gives 1203. Values stay distinct as long as y is below 100.
			request->SetValue(base + static_cast<uint32_t>(request->GetX() * 100 + request->GetY()));
			// Marking comes after the value is stored, since a processed request is what the mesh
			// reports as ready.
			request->SetProcessed();
		}
	}

	// What the renderer does while drawing the mesh: a texture per capture.
	static void AnswerCaptures(scene::actor::Mesh& mesh) {
		for (auto* request : mesh.RR_GetPending<rr::Capture>()) {
			// The request owns this texture until the mesh hands it to a caller; if that never
			// happens, the request deletes it.
			request->SetTexture(new CountedTexture());
			request->SetProcessed();
		}
	}

	// New for each test, so the first id it gives out is 1 every time.
	scene::actor::Mesh m_mesh{ "terrain" };
};

TEST_F(RenderRequestTest, KindsCarryTheirTypeAndNames) {
	rr::GetData data(3, 4);
	EXPECT_EQ(data.GetType(), rr::RR_GETDATA);
	EXPECT_EQ(data.GetNamespace(), "RR::GetData::");
	EXPECT_FALSE(data.IsProcessed());
	EXPECT_EQ(data.GetX(), 3u);
	EXPECT_EQ(data.GetY(), 4u);

	rr::Capture capture(new CountedCamera(), 64, 32);
	EXPECT_EQ(capture.GetType(), rr::RR_CAPTURE);
	EXPECT_EQ(capture.GetNamespace(), "RR::Capture::");
	EXPECT_EQ(capture.GetWidth(), 64u);
	EXPECT_EQ(capture.GetHeight(), 32u);
	EXPECT_EQ(capture.GetTexture(), nullptr);
}

TEST_F(RenderRequestTest, IdsStartAtOneAndAreSharedByBothKinds) {
	EXPECT_EQ(m_mesh.GetDataAt(1, 2), 1u);
	EXPECT_EQ(m_mesh.CaptureToTexture(new CountedCamera(), { 16, 16 }), 2u);
	// Cancelling frees id 1, yet the next request gets 3. An old id kept by a caller therefore
	// can't come to mean a newer request.
	m_mesh.CancelRequest(1);
	EXPECT_EQ(m_mesh.GetDataAt(1, 2), 3u);  // never reused

	// Per mesh actor.
	scene::actor::Mesh other("other");
	EXPECT_EQ(other.GetDataAt(0, 0), 1u);
}

TEST_F(RenderRequestTest, DataResponseIsReadyOnceAndTakenOnce) {
	const auto id = m_mesh.GetDataAt(7, 5);
	auto response = m_mesh.GetDataResponse(id);
	EXPECT_FALSE(response.is_ready);
	EXPECT_FALSE(response.data.has_value());
	// Polling too early must leave the request in place, or the answer would have nowhere to go.
	EXPECT_EQ(m_mesh.RR_GetCount(), 1u);  // still waiting

	AnswerData(m_mesh, 0);
	response = m_mesh.GetDataResponse(id);
	EXPECT_TRUE(response.is_ready);
	ASSERT_TRUE(response.data.has_value());
	// Base 0 plus 7 * 100 + 5. Taking the answer also removes the request, so the count drops to
	// 0.
	EXPECT_EQ(*response.data, 705u);
	EXPECT_EQ(m_mesh.RR_GetCount(), 0u);

	// Gone once taken.
	response = m_mesh.GetDataResponse(id);
	EXPECT_FALSE(response.is_ready);
	EXPECT_FALSE(response.data.has_value());
}

TEST_F(RenderRequestTest, OneDataPassAnswersEveryWaitingRequest) {
	const auto a = m_mesh.GetDataAt(1, 1);
	const auto b = m_mesh.GetDataAt(2, 3);
	AnswerData(m_mesh, 1000);
	// Collected in the opposite order to the asking, so the lookup has to go by id and not by
	// position.
	EXPECT_EQ(m_mesh.GetDataResponse(b).data, 1203u);
	EXPECT_EQ(m_mesh.GetDataResponse(a).data, 1101u);
	// A value of 0 (no tile) is an answer too.
	const auto c = m_mesh.GetDataAt(0, 0);
	AnswerData(m_mesh, 0);
	const auto response = m_mesh.GetDataResponse(c);
	EXPECT_TRUE(response.is_ready);
	// An empty optional never equals 0u, so this holds only if a real value of 0 came back.
	EXPECT_EQ(response.data, 0u);
}

TEST_F(RenderRequestTest, KindsAreNotTakenForEachOther) {
	const auto data = m_mesh.GetDataAt(1, 1);
	const auto capture = m_mesh.CaptureToTexture(new CountedCamera(), { 8, 8 });
	AnswerData(m_mesh, 0);
	AnswerCaptures(m_mesh);
	// Both requests are processed, so only the kind can make these two lookups fail. A lookup of
	// the wrong kind also must not remove what it finds, which is why two requests remain.
	EXPECT_EQ(m_mesh.GetCaptureToTextureResult(data), nullptr);
	EXPECT_FALSE(m_mesh.GetDataResponse(capture).is_ready);
	EXPECT_EQ(m_mesh.RR_GetCount(), 2u);
}

TEST_F(RenderRequestTest, ATakenCaptureHandsOverItsTextureAndDeletesItsCamera) {
	const auto id = m_mesh.CaptureToTexture(new CountedCamera(), { 8, 8 });
	EXPECT_EQ(m_mesh.GetCaptureToTextureResult(id), nullptr);
	// The camera is still needed for drawing while the capture waits, so an early poll must not
	// delete it.
	EXPECT_EQ(s_cameras_deleted, 0);

	AnswerCaptures(m_mesh);
	types::texture::Texture* texture = m_mesh.GetCaptureToTextureResult(id);
	ASSERT_NE(texture, nullptr);
	// Taking the result ends the request and its camera but lets go of the texture first; from
	// here the caller has to delete it.
	EXPECT_EQ(s_cameras_deleted, 1);
	EXPECT_EQ(s_textures_deleted, 0);  // the caller's now
	EXPECT_EQ(m_mesh.GetCaptureToTextureResult(id), nullptr);
	delete texture;
	EXPECT_EQ(s_textures_deleted, 1);
}

TEST_F(RenderRequestTest, CancellingDeletesWhatTheRequestOwns) {
	const auto waiting = m_mesh.CaptureToTexture(new CountedCamera(), { 8, 8 });
	m_mesh.CancelRequest(waiting);
	// No texture had been stored yet, so only the camera is there to delete.
	EXPECT_EQ(s_cameras_deleted, 1);
	EXPECT_EQ(s_textures_deleted, 0);

	// Processed but never collected: the camera and the texture go.
	const auto processed = m_mesh.CaptureToTexture(new CountedCamera(), { 8, 8 });
	AnswerCaptures(m_mesh);
	m_mesh.CancelRequest(processed);
	EXPECT_EQ(s_cameras_deleted, 2);
	EXPECT_EQ(s_textures_deleted, 1);
	EXPECT_EQ(m_mesh.GetCaptureToTextureResult(processed), nullptr);

	const auto data = m_mesh.GetDataAt(1, 1);
	AnswerData(m_mesh, 0);
	m_mesh.CancelRequest(data);
	// Cancelling drops an answer that is ready but not collected, just as it drops a waiting
	// request.
	EXPECT_FALSE(m_mesh.GetDataResponse(data).is_ready);
	EXPECT_EQ(m_mesh.RR_GetCount(), 0u);

	// Unknown and already cancelled ids change nothing.
	m_mesh.CancelRequest(processed);
	m_mesh.CancelRequest(12345);
	// A second cancel of the same id must not delete the camera again, so the count stays at 2.
	EXPECT_EQ(s_cameras_deleted, 2);
}

TEST_F(RenderRequestTest, AMeshTakesItsRequestsAlongWhenItGoes) {
	{
		scene::actor::Mesh mesh("minimap");
		mesh.CaptureToTexture(new CountedCamera(), { 8, 8 });
		mesh.CaptureToTexture(new CountedCamera(), { 8, 8 });
		AnswerCaptures(mesh);
		mesh.CaptureToTexture(new CountedCamera(), { 8, 8 });
		mesh.GetDataAt(0, 0);
	}
	// All three captures own a camera, but only the first two existed when AnswerCaptures ran. The
	// third never got a texture, hence 3 and 2.
	EXPECT_EQ(s_cameras_deleted, 3);
	EXPECT_EQ(s_textures_deleted, 2);
}

TEST_F(RenderRequestTest, AStoredTextureReplacesTheOneHeld) {
	rr::Capture capture(new CountedCamera(), 4, 4);
	auto* first = new CountedTexture();
	capture.SetTexture(first);
	// Storing the pointer already held must be a no-op. Deleting the old texture without comparing
	// would leave the request with a dangling pointer.
	capture.SetTexture(first);
	EXPECT_EQ(s_textures_deleted, 0);
	capture.SetTexture(new CountedTexture());
	EXPECT_EQ(s_textures_deleted, 1);
}

}  // namespace
