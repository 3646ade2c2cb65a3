// Scene frames: what the renderer asks of the scene graph every frame must
// cost no matrix work and no allocation while nothing changes, and a change
// must cost work in proportion to what changed. Each benchmark reports the
// allocations per iteration as "allocs".
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "scene/Camera.h"
#include "scene/Scene.h"
#include "scene/actor/Actor.h"
#include "scene/actor/Instanced.h"
#include "scene/actor/Sprite.h"

namespace {
std::atomic<uint64_t> g_allocations{ 0 };
}

void* operator new(size_t size) {
	g_allocations.fetch_add(1, std::memory_order_relaxed);
	if (void* p = std::malloc(size ? size : 1)) {
		return p;
	}
	throw std::bad_alloc();
}

void operator delete(void* p) noexcept {
	std::free(p);
}

void operator delete(void* p, size_t) noexcept {
	std::free(p);
}

namespace {

using scene::actor::Actor;
using scene::actor::Instanced;
using scene::actor::Sprite;

// The world scene of a large map: three world offsets for the wrap, plain
// actors and instanced sprites with many instances each.
class World {
public:
	World(int actors, int sprites, int instances)
		: scene("World", scene::SCENE_TYPE_WORLD)
		, camera(scene::Camera::CT_ORTHOGRAPHIC) {
		camera.SetAspectRatio(0.75f);
		scene.SetCamera(&camera);
		for (int i = 0; i < actors; i++) {
			plain.push_back(std::make_unique<Actor>(Actor::TYPE_MESH, "Mesh"));
			plain.back()->SetPosition({ static_cast<float>(i), 0.0f, 0.0f });
			scene.AddActor(plain.back().get());
		}
		for (int s = 0; s < sprites; s++) {
			instanced.push_back(std::make_unique<Instanced>(
				new Sprite("Unit", { 1, 1 }, nullptr, { { 0, 0 }, { 1, 1 } }, { 0.0f, 0.5f })));
			for (int i = 0; i < instances; i++) {
				instanced.back()->AddInstance({ static_cast<float>(i % 80), static_cast<float>(i / 80), 0.0f }, {});
			}
			scene.AddActor(instanced.back().get());
		}
		scene.SetWorldInstances({ { -80, 0, 0 }, { 0, 0, 0 }, { 80, 0, 0 } });
		Frame();
	}
	~World() {
		scene.WithActors([](scene::Scene::actors_t& actors) {
			for (auto* actor : actors) {
				actor->SetScene(nullptr);
			}
			actors.clear();
		});
	}

	// What the GPU side reads of every actor in a frame.
	size_t Frame() {
		size_t count = 0;
		scene.WithActors([&](scene::Scene::actors_t& actors) {
			for (auto* actor : actors) {
				if (actor->GetType() == Actor::TYPE_INSTANCED_SPRITE) {
					count += static_cast<Instanced*>(actor)->GetInstanceMatrices().size();
				}
				else {
					benchmark::DoNotOptimize(actor->GetActorMatrix());
					count++;
				}
			}
		});
		return count;
	}

	scene::Scene scene;
	scene::Camera camera;
	std::vector<std::unique_ptr<Actor>> plain;
	std::vector<std::unique_ptr<Instanced>> instanced;
};

template <typename F>
void Run(benchmark::State& state, F&& f) {
	uint64_t allocations = 0;
	for (auto _ : state) {
		const uint64_t before = g_allocations.load(std::memory_order_relaxed);
		f();
		allocations += g_allocations.load(std::memory_order_relaxed) - before;
	}
	state.counters["allocs"] = benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
}

void BM_StaticFrame(benchmark::State& state) {
	World world(500, 50, static_cast<int>(state.range(0)));
	Run(state, [&] { benchmark::DoNotOptimize(world.Frame()); });
}
BENCHMARK(BM_StaticFrame)->Arg(100)->Arg(1000);

void BM_MoveOneInstancePerFrame(benchmark::State& state) {
	World world(500, 50, static_cast<int>(state.range(0)));
	float x = 0.0f;
	Run(state, [&] {
		x += 0.01f;
		world.instanced[7]->UpdateInstance(5, { x, 1.0f, 0.0f }, {});
		benchmark::DoNotOptimize(world.Frame());
	});
}
BENCHMARK(BM_MoveOneInstancePerFrame)->Arg(100)->Arg(1000);

void BM_ScrollCameraPerFrame(benchmark::State& state) {
	World world(500, 50, static_cast<int>(state.range(0)));
	float x = 0.0f;
	Run(state, [&] {
		x += 0.01f;
		world.camera.SetPositionX(x);
		benchmark::DoNotOptimize(world.Frame());
	});
}
BENCHMARK(BM_ScrollCameraPerFrame)->Arg(100)->Arg(1000);

}  // namespace
