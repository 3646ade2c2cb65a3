// Initialisation of the largest planet the game offers (180 x 90): the
// whole pass run that turns generated tiles into the terrain texture, the
// two meshes and the tile states, with the legacy images of a synthetic
// installation.
#include <benchmark/benchmark.h>

#include <atomic>
#include <filesystem>
#include <unistd.h>
#include <memory>
#include <string>

#include "HugeMap.h"
#include "engine/Engine.h"
#include "game/backend/Game.h"
#include "game/backend/Random.h"
#include "game/backend/map/Map.h"
#include "game/backend/settings/MapSettings.h"
#include "loader/texture/SDL2.h"
#include "resource/ResourceManager.h"
#include "synthinstall/SyntheticInstall.h"
#include "types/Buffer.h"
#include "types/mesh/Data.h"
#include "types/mesh/Render.h"
#include "types/texture/Texture.h"

namespace {

using game::backend::map::Map;


// Generates one map from a fixed random state, keeps its tiles as a string, and times only
// Initialize on a new map loaded from that string. Loading and teardown run with the clock paused.
// Everything on disk lives in a temporary directory, which is removed after the inner block has
// destroyed the objects that were given its paths.
void BM_HugeMapInitialize(benchmark::State& state) {
	// The process id keeps benchmarks running at the same time out of each other's directory.
	const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("torvin-bench-mapinit-" + std::to_string(getpid()));
	std::filesystem::remove_all(dir);
	synthinstall::SyntheticInstall(synthinstall::Layout::GOG_STEAM, synthinstall::LetterCase::AS_IS)
		.Write((dir / "nebu").string());
	std::filesystem::create_directories(dir / "data");
	{
		resource::ResourceManager resources((dir / "data").string());
		auto loader = std::make_unique<loader::texture::SDL2>();
		Engine engine(nullptr, nullptr, &resources, nullptr, loader.get(), nullptr, nullptr, nullptr, nullptr,
			nullptr, nullptr, nullptr, nullptr);
		resources.Init({ (dir / "nebu").string() }, resource::IT_AUTO);
		game::backend::Game game;
		game.Start();
		game.GetRandom()->SetState({ 1, 2, 3, 4 });
		std::atomic<bool> cancel(false);

		std::string tiles;
		{
			Map map(&game);
			game::backend::settings::MapSettings settings;
			settings.size_x = bench::kHugeMapWidth;
			settings.size_y = bench::kHugeMapHeight;
			map.Generate(settings, cancel);
			types::Buffer buffer;
			map.SerializeTiles(&buffer);
			// SerializeTiles leaves the tile data as a string inside the buffer; this takes out
			// that inner string, which is the form UnserializeTiles reads in the loop.
			tiles = types::Buffer(buffer).ReadString();
		}
		for (auto _ : state) {
			state.PauseTiming();
			auto map = std::make_unique<Map>(&game);
			types::Buffer buffer(tiles);
			map->UnserializeTiles(&buffer);
			state.ResumeTiming();
			map->Initialize(cancel);
			state.PauseTiming();
			// The caller frees the texture and both meshes. They are fetched through the map, so
			// this comes before ReleaseTerrainObjects and before the map itself goes.
			delete map->GetTerrainTexture();
			delete map->GetTerrainMesh();
			delete map->GetTerrainDataMesh();
			map->ReleaseTerrainObjects();
			map.reset();
			// The next iteration begins by pausing, which needs a running timer.
			state.ResumeTiming();
		}
		state.SetItemsProcessed(state.iterations() * bench::kHugeMapWidth * bench::kHugeMapHeight / 2);
		game.Stop();
		loader.reset();
	}
	std::filesystem::remove_all(dir);
}
BENCHMARK(BM_HugeMapInitialize)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
