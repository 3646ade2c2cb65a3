#pragma once

#include "loader/font/FontLoader.h"

struct FT_LibraryRec_;

namespace loader {
namespace font {

// Renders fonts with the FreeType library, which Start opens and Stop
// closes.
class FreeType : public FontLoader {
	TORVIN_CLASS(FontLoader, "FreeType")

public:
	FreeType() = default;
	~FreeType() override;

	void Start() override;
	void Stop() override;

	std::unique_ptr<types::Font> LoadFontImpl(
		const std::string& name, const std::vector<unsigned char>& bytes, uint8_t size) override;

private:
	FT_LibraryRec_* m_freetype = nullptr;
};

}  // namespace font
}  // namespace loader
