// Interface layout: every property change of an element re-lays out its node,
// so a change must cost no allocation and work only where boxes moved. Each
// benchmark reports the allocations per iteration as "allocs".
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "FixedGraphics.h"
#include "engine/Engine.h"
#include "graphics/Graphics.h"
#include "types/mesh/Rectangle.h"
#include "ui/geometry/Rectangle.h"
#include "gc/Space.h"
#include "osk/ExecutionPointer.h"
#include "osk/OSK.h"
#include "osk/context/GlobalContext.h"
#include "ui/UI.h"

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

using ui::geometry::Geometry;
using ui::geometry::Rectangle;

using bench::FixedGraphics;

// A window with a list of rows, each a node with a stretched background.
class Interface {
public:
	explicit Interface(int rows)
		: engine(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &graphics, nullptr,
			  nullptr, nullptr)
		, osk(std::make_unique<osk::OSK>())
		, ui(MakeUI(osk.get()))
		, root(ui, nullptr)
		, list(ui, &root) {
		root.SetWidth(1024);
		root.SetHeight(768);
		root.Show();
		list.SetLeft(100);
		list.SetTop(50);
		list.SetWidth(600);
		list.SetHeight(600);
		list.Show();
		for (int i = 0; i < rows; i++) {
			nodes.push_back(std::make_unique<Rectangle>(ui, &list));
			meshes.push_back(std::make_unique<types::mesh::Rectangle>());
			Rectangle& row = *nodes.back();
			row.SetTop(static_cast<float>(i * 20));
			row.SetHeight(20);
			row.SetPadding(2);
			row.AddMesh(meshes.back().get(), false, { 1, 1 }, { 0, 0 });
			row.Show();
		}
	}

	~Interface() {
		nodes.clear();
		osk->Unpersist(ui);
	}

	static ui::UI* MakeUI(osk::OSK* osk) {
		ui::UI* ui = nullptr;
		auto* ctx = osk->CreateGlobalContext("");
		osk->GetGCSpace()->Accumulate(osk, [&]() {
			osk::ExecutionPointer ep;
			ui = new ui::UI(osk->GetGCSpace(), ctx, {}, ep, nullptr);
			osk->Persist(ui);
		});
		return ui;
	}

	FixedGraphics graphics;
	Engine engine;
	std::unique_ptr<osk::OSK> osk;
	ui::UI* ui;
	Rectangle root;
	Rectangle list;
	std::vector<std::unique_ptr<Rectangle>> nodes;
	std::vector<std::unique_ptr<types::mesh::Rectangle>> meshes;
};

void Report(benchmark::State& state, uint64_t allocations_before) {
	state.counters["allocs"] = benchmark::Counter(static_cast<double>(g_allocations.load() - allocations_before),
		benchmark::Counter::kAvgIterations);
}

// One row moves: its own re-layout and the walk up through its ancestors.
void BM_MoveOneRow(benchmark::State& state) {
	Interface ui(static_cast<int>(state.range(0)));
	Rectangle& row = *ui.nodes[ui.nodes.size() / 2];
	float left = 0.0f;
	const uint64_t before = g_allocations.load();
	for (auto _ : state) {
		left = left == 0.0f ? 5.0f : 0.0f;
		row.SetLeft(left);
	}
	Report(state, before);
}
BENCHMARK(BM_MoveOneRow)->Arg(10)->Arg(200);

// The list's depth changes: its rows' boxes do not, so they are not laid out again.
void BM_ListDepth(benchmark::State& state) {
	Interface ui(static_cast<int>(state.range(0)));
	float z = 0.5f;
	const uint64_t before = g_allocations.load();
	for (auto _ : state) {
		z = z == 0.5f ? 0.6f : 0.5f;
		ui.list.SetZIndex(z);
	}
	Report(state, before);
}
BENCHMARK(BM_ListDepth)->Arg(10)->Arg(200);

// The list widens: every row and its background follow.
void BM_ListWidth(benchmark::State& state) {
	Interface ui(static_cast<int>(state.range(0)));
	float width = 600.0f;
	const uint64_t before = g_allocations.load();
	for (auto _ : state) {
		width = width == 600.0f ? 640.0f : 600.0f;
		ui.list.SetWidth(width);
	}
	Report(state, before);
}
BENCHMARK(BM_ListWidth)->Arg(10)->Arg(200);

}  // namespace
