/*
 * Checks that a texture named at construction is asked of its loader at the first Get and not
 * again, whatever the answer was. The loader here records its requests, so the tests can count
 * them as well as compare the pointers.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "loader/texture/TextureLoader.h"
#include "types/texture/LazyTexture.h"
#include "types/texture/Texture.h"

namespace {

using types::texture::LazyTexture;
using types::texture::Texture;

// A loader that knows a fixed set of names and records every request.
class TestLoader : public loader::texture::TextureLoader {
public:
	std::string GetClassName() const override { return "TestLoader"; }

	// The map keeps ownership; callers get a plain pointer that lasts as long as the entry. An
	// unknown name gives null, after being recorded like the others.
	Texture* TryGetTextureByName(const std::string& name, uint32_t flags) override {
		requests.emplace_back(name, flags);
		const auto it = textures.find(name);
		return it != textures.end() ? it->second.get() : nullptr;
	}

	std::map<std::string, std::unique_ptr<Texture>> textures;
	std::vector<std::pair<std::string, uint32_t>> requests;

protected:
	// Never reached: only the name lookup above is used.
	Texture* LoadTextureImpl(const std::string&, uint32_t) override { return nullptr; }
	Texture* LoadTextureRegionImpl(
		const std::string&, uint64_t, uint64_t, uint64_t, uint64_t, uint8_t, float, uint32_t) override {
		return nullptr;
	}
};

TEST(LazyTextureTest, LoadsOnceOnFirstUse) {
	TestLoader loader;
	loader.textures["ui.pcx"] = std::make_unique<Texture>("ui.pcx", 2, 2, 1);
	LazyTexture lazy(&loader, "ui.pcx", 1);
	EXPECT_EQ(lazy.GetFilename(), "ui.pcx");
	EXPECT_EQ(loader.GetNamespace(), "Loader::TextureLoader::");
	// Construction alone must not reach the loader, though the name is known already.
	EXPECT_TRUE(loader.requests.empty());
	EXPECT_EQ(lazy.Get(), loader.textures["ui.pcx"].get());
	EXPECT_EQ(lazy.Get(), loader.textures["ui.pcx"].get());
	// Two calls of Get made one request, with the name and flags given at construction.
	EXPECT_EQ(loader.requests, (std::vector<std::pair<std::string, uint32_t>>{ { "ui.pcx", 1 } }));
}

TEST(LazyTextureTest, NeverRetriesAFailure) {
	TestLoader loader;
	LazyTexture lazy(&loader, "missing.pcx", 0);
	EXPECT_EQ(lazy.Get(), nullptr);
	// Even once the name would resolve, the failure stands.
	loader.textures["missing.pcx"] = std::make_unique<Texture>(1, 1);
	EXPECT_EQ(lazy.Get(), nullptr);
	EXPECT_EQ(loader.requests.size(), 1u);
}

}  // namespace
