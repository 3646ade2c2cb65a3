// Surfaces and panels on the synthetic installation: the background grammar
// with every filter error, crops through the real texture loader, owned and
// shared textures, opacity, and the panel's frame with its cut corners.
#include "ElementFixture.h"

#include <algorithm>

#include "scene/actor/Mesh.h"
#include "types/Color.h"
#include "types/texture/Texture.h"
#include "ui/dom/Panel.h"
#include "ui/dom/Surface.h"
#include "ui/geometry/Rectangle.h"

namespace {

// Fixture for the surface tests. Each test starts with its own 40 by 30 surface, kept in the
// script variable s.s and reachable from C++ through m_surface.
class SurfaceTest : public test::ElementFixture {
protected:
	SurfaceTest() {
		// The element has to exist before the next line, which evaluates "s.s" to get its C++
		// object.
		Script("s.s = ui.root.surface({width: 40, height: 30});");
		m_surface = Element<ui::dom::Surface>("s.s");
	}

	// Gives the loader's own texture for a name. Tests compare its address to tell a shared
	// texture from a surface's own copy, and read its pixels as the source of crops.
	types::texture::Texture* Loaded(const std::string& name) { return textures.TryGetTextureByName(name, 0); }
	// Looks the address up in the graphics stub's list of unloaded textures. The pointer is
	// compared but not followed, so it may belong to a texture that is already freed.
	bool WasUnloaded(const types::texture::Texture* texture) {
		const auto& unloaded = m_world.GetGraphics().unloaded;
		return std::find(unloaded.begin(), unloaded.end(), texture) != unloaded.end();
	}
	// The tile size shows how the background is laid out: a tiled image gives its own size in
	// pixels, while a stretched image or a plain colour gives 0 by 0.
	const ui::geometry::Rectangle::tile_size_t& Tiles() const {
		return m_surface->GetGeometry()->AsRectangle()->GetTileSize();
	}

	// Borrowed from the element tree. It must not be used once a test has removed the element and
	// run the collector.
	ui::dom::Surface* m_surface = nullptr;
};

TEST_F(SurfaceTest, BackgroundGrammarAndItsErrors) {
	ASSERT_NE(m_surface, nullptr);
	// Starts from an accepted, filtered background, so that the first refused values below have a
	// texture to leave in place.
	ASSERT_EQ(Script("s.s.background = 'interface.pcx:fliph';"), "none");
	// The real size is read from the loader because the crop errors quote it. The rotate pair in
	// the table also depends on it: crop(0,0,700,1000) is refused for its y2 before the turn and
	// accepted after it, so the image must be over 1000 wide and between 701 and 1000 high.
	const std::string w = std::to_string(Loaded("openinga.pcx")->GetWidth());
	const std::string h = std::to_string(Loaded("openinga.pcx")->GetHeight());
	// Each pair holds a background value and its outcome: "none" if accepted, otherwise the error
	// text without its leading "error ". The order matters, since the checks after the loop rely
	// on the last entry being accepted. Values stand between single quotes in the script, so they
	// can't contain one.
	const std::pair<std::string, std::string> cases[] = {
		{ "", "(OSKInvalidAssignment): Property 'background' expects color code or texture path" },
		{ "nosuch.pcx", "(OSKLoaderError): Could not load texture: nosuch.pcx" },
		{ ":rotate", "(OSKLoaderError): Could not load texture: " },
		{ "../interface.pcx", "(OSKLoaderError): Could not load texture: ../interface.pcx" },
		{ "rgb(300,0,0)", "(): Property has invalid color format. Method rgb expects 3 values (0 to 255), got: rgb(300,0,0)" },
		{ "openinga.pcx:crop(1,2,3)", "(): Texture filter 'crop' expects 4 parameters, got 3: crop(1,2,3)" },
		{ "openinga.pcx:stretch(1)", "(): Texture filter 'stretch' expects 0 parameters, got 1: stretch(1)" },
		{ "openinga.pcx:rotate()", "none" },
		{ "openinga.pcx:crop(1,2", "(): Texture filter syntax error (unclosed bracket): crop(1,2" },
		{ "openinga.pcx:crop)1(", "(): Texture filter syntax error (unclosed bracket): crop)1(" },
		{ "openinga.pcx::rotate", "(): Unknown texture filter: " },
		{ "openinga.pcx:Rotate", "(): Unknown texture filter: Rotate" },
		{ "openinga.pcx:blur(2)", "(): Unknown texture filter: blur" },
		{ "openinga.pcx:contrast(x)", "(): Invalid contrast value (expected float, got x): contrast(x)" },
		{ "openinga.pcx:contrast(10.01)", "(): Invalid contrast value (must be between 0.0 and 10.0):contrast(10.01)" },
		{ "openinga.pcx:contrast(-0.5)", "(): Invalid contrast value (must be between 0.0 and 10.0):contrast(-0.5)" },
		// A NaN would reach the pixels as NaN channels.
		{ "openinga.pcx:contrast(nan)", "(): Invalid contrast value (must be between 0.0 and 10.0):contrast(nan)" },
		{ "openinga.pcx:contrast(10.0)", "none" },
		{ "openinga.pcx:tint(red,x)", "(): Invalid tint parameters (expected float, got x): tint(red,x)" },
		{ "openinga.pcx:tint(red,1.01)", "(): Invalid tint parameters (intensity must be between 0.0 and 1.0):tint(red,1.01)" },
		{ "openinga.pcx:tint(red,nan)", "(): Invalid tint parameters (intensity must be between 0.0 and 1.0):tint(red,nan)" },
		{ "openinga.pcx:tint(red,1.0)", "none" },
		{ "openinga.pcx:tint(rgb(1,2,3),0.5)", "(): Texture filter 'tint' expects 2 parameters, got 4: tint(rgb(1,2,3),0.5)" },
		{ "openinga.pcx:tint(Red,0.5)",
			"(): Property has invalid color format. Expected color name ('green', 'red', ...), rgb values ('rgb(0,255,0)', "
			"'rgb(100,100,20)', ...) or hex value ('#ff0000', '#227748', ...), got: Red" },
		{ "openinga.pcx:crop(a, 0,1,1)", "(): Invalid crop parameters (expected x1,y1,x2,y2, got a, 0,1,1): crop(a, 0,1,1)" },
		{ "openinga.pcx:crop(1 ,0,1,1)", "(): Invalid crop parameters (expected x1,y1,x2,y2, got 1 ,0,1,1): crop(1 ,0,1,1)" },
		{ "openinga.pcx:crop(-1,0,1,1)", "(): Invalid crop parameters (x1 must be positive): crop(-1,0,1,1)" },
		{ "openinga.pcx:crop(0,-1,1,1)", "(): Invalid crop parameters (y1 must be positive): crop(0,-1,1,1)" },
		{ "openinga.pcx:crop(5,0,4,1)", "(): Invalid crop parameters (x2 can't be less than x1): crop(5,0,4,1)" },
		{ "openinga.pcx:crop(0,5,1,4)", "(): Invalid crop parameters (y2 can't be less than y1): crop(0,5,1,4)" },
		{ "openinga.pcx:crop(0,0," + w + ",0)",
			"(): Invalid crop parameters (x2 must be less than texture width (" + w + ")): crop(0,0," + w + ",0)" },
		{ "openinga.pcx:crop(0,0,0," + h + ")",
			"(): Invalid crop parameters (y2 must be less than texture height (" + h + ")): crop(0,0,0," + h + ")" },
		// A crop after a rotate meets the swapped size; before it, the loaded one.
		{ "openinga.pcx:crop(0,0,700,1000)",
			"(): Invalid crop parameters (y2 must be less than texture height (" + h + ")): crop(0,0,700,1000)" },
		{ "openinga.pcx:rotate:crop(0,0,700,1000)", "none" },
		{ "openinga.pcx:crop(0,0,0,0)xyz", "none" },
	};
	for (const auto& [value, expected] : cases) {
		// Taken anew in each round, because an accepted value replaces the texture that the next
		// refused one must keep.
		auto* const shown = m_surface->GetTexture();
		const auto outcome = Script("s.s.background = '" + value + "';");
		EXPECT_EQ(outcome, expected == "none" ? "none" : "error " + expected) << value;
		if (outcome != "none") {
			// A refused value leaves the surface as it was.
			EXPECT_EQ(m_surface->GetTexture(), shown) << value;
			// The mesh actor holds its own texture pointer, so it is checked apart from the
			// surface's.
			EXPECT_EQ(m_surface->GetMeshActor()->GetTexture(), shown) << value;
		}
	}
	// The last accepted value shows, told by its pixels: the texture of the
	// first was freed, and its address may come back at once.
	const auto* shown = m_surface->GetTexture();
	// Both crop corners are inclusive: crop(0,0,0,0) gives 0 - 0 + 1 = 1 pixel each way. The
	// assert stops the test before a pixel of some other texture is read.
	ASSERT_EQ(shown->GetWidth(), 1u);
	EXPECT_EQ(shown->GetHeight(), 1u);
	EXPECT_EQ(shown->GetPixel(0, 0), Loaded("openinga.pcx")->GetPixel(0, 0));
}

TEST_F(SurfaceTest, CropTakesTheRegionOfTheLoadedImage) {
	// With inclusive corners the width is 109 - 86 + 1 = 24 and the height is 610 - 587 + 1 = 24.
	// The spaces after the commas are accepted.
	ASSERT_EQ(Script("s.s.background = 'interface.pcx:crop(86, 587, 109, 610)';"), "none");
	auto* texture = m_surface->GetTexture();
	ASSERT_NE(texture, nullptr);
	// A crop needs pixels of its own, so the surface owns this texture and the loader's image
	// stays whole.
	EXPECT_TRUE(m_surface->IsTextureOwned());
	ASSERT_EQ(texture->GetWidth(), 24u);
	ASSERT_EQ(texture->GetHeight(), 24u);
	// A cropped background tiles by the size of the cut piece, not by that of the source image.
	EXPECT_EQ(Tiles(), (ui::geometry::Rectangle::tile_size_t{ 24, 24 }));
	const auto* source = Loaded("interface.pcx");
	for (uint64_t y = 0; y < 24; y++) {
		for (uint64_t x = 0; x < 24; x++) {
			// Pixel (0,0) of the crop is (86,587) in the source and (23,23) is (109,610). An
			// assert is used so that a shifted crop stops at its first wrong pixel instead of
			// reporting up to 576.
			ASSERT_EQ(texture->GetPixel(x, y), source->GetPixel(86 + x, 587 + y)) << x << "," << y;
		}
	}
	// Rotated, then cut: the column of the image becomes a row.
	ASSERT_EQ(Script("s.s.background = 'openinga.pcx:rotate:crop(10, 20, 14, 20)';"), "none");
	// Fetched again because the assignment replaced the texture, and the old pointer may no longer
	// be valid.
	texture = m_surface->GetTexture();
	ASSERT_EQ(texture->GetWidth(), 5u);
	ASSERT_EQ(texture->GetHeight(), 1u);
	for (uint64_t x = 0; x < 5; x++) {
		// The filters run from left to right, so the crop counts in rotated coordinates. The
		// rotated pixel (10 + x, 20) comes from (20, 10 + x) in the image: the axes swap and the
		// order along the row is kept.
		EXPECT_EQ(texture->GetPixel(x, 0), Loaded("openinga.pcx")->GetPixel(20, 10 + x));
	}
}

TEST_F(SurfaceTest, OwnedAndSharedTextures) {
	auto* interface = Loaded("interface.pcx");
	auto* opening = Loaded("openinga.pcx");
	ASSERT_EQ(Script("s.s.background = 'interface.pcx';"), "none");
	EXPECT_EQ(m_surface->GetTexture(), interface);
	// Without a filter the surface borrows the loader's texture and must not free it.
	EXPECT_FALSE(m_surface->IsTextureOwned());
	EXPECT_EQ(m_surface->GetMeshActor()->GetTexture(), interface);
	EXPECT_EQ(Tiles(), (ui::geometry::Rectangle::tile_size_t{ 1024, 1024 }));

	ASSERT_EQ(Script("s.s.background = 'openinga.pcx:stretch()';"), "none");
	// stretch changes the layout and not the pixels, so no copy is made: the texture stays shared
	// and just the tile size drops to 0 by 0.
	EXPECT_EQ(m_surface->GetTexture(), opening);
	EXPECT_FALSE(m_surface->IsTextureOwned());
	EXPECT_EQ(Tiles(), (ui::geometry::Rectangle::tile_size_t{ 0, 0 }));

	// A colour never writes into the loader's texture: one pixel of its own,
	// reused by the next colour.
	ASSERT_EQ(Script("s.s.background = 'red';"), "none");
	// Kept to show that the next colour is written into this same texture, and later that it is
	// unloaded.
	auto* colour = m_surface->GetTexture();
	EXPECT_TRUE(m_surface->IsTextureOwned());
	ASSERT_EQ(colour->GetWidth(), 1u);
	EXPECT_EQ(colour->GetPixel(0, 0), types::Color(1.0f, 0.0f, 0.0f, 1.0f).GetRGBA());
	EXPECT_EQ(Tiles(), (ui::geometry::Rectangle::tile_size_t{ 0, 0 }));
	ASSERT_EQ(Script("s.s.background = 'transparent';"), "none");
	EXPECT_EQ(m_surface->GetTexture(), colour);
	// Transparent is stored as a pixel of value 0, so alpha and colour channels are all clear.
	EXPECT_EQ(colour->GetPixel(0, 0), 0u);

	// A filtered texture replaces the colour one, which goes; a shared one
	// then replaces the filtered one, which goes too.
	ASSERT_EQ(Script("s.s.background = 'interface.pcx:flipv';"), "none");
	auto* filtered = m_surface->GetTexture();
	EXPECT_NE(filtered, colour);
	// The surface frees a texture it owns as soon as another kind of background takes its place.
	EXPECT_TRUE(WasUnloaded(colour));
	ASSERT_EQ(Script("s.s.background = 'interface.pcx';"), "none");
	EXPECT_TRUE(WasUnloaded(filtered));
	// Unsetting a shared texture leaves it to the loader.
	ASSERT_EQ(Script("s.s.background = undefined;"), "none");
	EXPECT_EQ(m_surface->GetTexture(), nullptr);
	// The actor has to let go as well, or it would go on drawing a background that was unset.
	EXPECT_EQ(m_surface->GetMeshActor()->GetTexture(), nullptr);
	EXPECT_FALSE(WasUnloaded(interface));
	// Reading the width shows that the loader's texture is still usable after the surface has
	// dropped it.
	EXPECT_EQ(interface->GetWidth(), 1024u);
	// Unsetting keeps the tiling as it was.
	EXPECT_EQ(Tiles(), (ui::geometry::Rectangle::tile_size_t{ 1024, 1024 }));

	// An owned texture goes with the element.
	ASSERT_EQ(Script("s.s.background = 'red';"), "none");
	// The earlier colour texture was unloaded, so this is a new one and its address must be read
	// again.
	colour = m_surface->GetTexture();
	// remove() takes the element out of the tree and the assignment drops the script's reference.
	// Both come before the collection, since a remaining reference would keep the element and its
	// texture alive.
	ASSERT_EQ(Script("s.s.remove(); s.s = undefined;"), "none");
	m_world.CollectAll();
	EXPECT_TRUE(WasUnloaded(colour));
}

TEST_F(SurfaceTest, OpacityIsTheTintAlpha) {
	auto* actor = m_surface->GetMeshActor();
	EXPECT_EQ(Script("return s.s.opacity;"), "1.0");
	ASSERT_EQ(Script("s.s.opacity = 0.5;"), "none");
	// Opacity is not stored in the texture: it is the alpha of the actor's tint, so a shared image
	// is not touched.
	EXPECT_FLOAT_EQ(actor->GetTintColor().GetValue().a, 0.5f);
	ASSERT_EQ(Script("s.s.opacity = undefined;"), "none");
	// Unsetting returns to the default of fully opaque, not to 0.
	EXPECT_FLOAT_EQ(actor->GetTintColor().GetValue().a, 1.0f);
	// The property takes a Float and an Int is not converted, so scripts must write 1.0.
	EXPECT_EQ(Script("s.s.opacity = 1;"), "error (): Property 'opacity' is expected to be Float, got Int: 1");
}

// Fixture for the panel tests. It creates no element, because each test needs a panel of its own
// size and border.
class PanelTest : public test::ElementFixture {
protected:
	// The frame as rows of '#' (drawn) and '.' (clear).
	static std::vector<std::string> Rows(const types::texture::Texture* texture) {
		std::vector<std::string> rows;
		for (uint64_t y = 0; y < texture->GetHeight(); y++) {
			std::string row;
			for (uint64_t x = 0; x < texture->GetWidth(); x++) {
				// Any non-zero pixel counts as drawn, so the rows show the shape and not the
				// colour. Tests check the colour with GetPixel.
				row += texture->GetPixel(x, y) ? '#' : '.';
			}
			rows.push_back(row);
		}
		return rows;
	}
};

TEST_F(PanelTest, BorderPatternsForCorners) {
	ASSERT_EQ(Script("s.p = ui.root.panel({left: 5, top: 5, width: 8, height: 6, border: 'gray'});"), "none");
	auto* panel = Element<ui::dom::Panel>("s.p");
	// The two inner surfaces stay the same objects while the border changes, so both pointers are
	// used through the whole test.
	auto* border = panel->GetBorderSurface();
	auto* background = panel->GetBackgroundSurface();
	ASSERT_NE(border->GetTexture(), nullptr);
	// Without a number the corner is 0, which gives a closed outline one pixel thick.
	EXPECT_EQ(Rows(border->GetTexture()), (std::vector<std::string>{
		"########", "#......#", "#......#", "#......#", "#......#", "########" }));
	EXPECT_EQ(border->GetTexture()->GetPixel(0, 0), types::Color::RGB(128, 128, 128));
	EXPECT_FLOAT_EQ(background->GetGeometry()->GetPadding(), 0.0f);

	// The corner size follows the last comma, so the commas inside rgb() stay part of the colour.
	ASSERT_EQ(Script("s.p.border = 'rgb(73, 108, 61),1';"), "none");
	EXPECT_EQ(Rows(border->GetTexture()), (std::vector<std::string>{
		".######.", "#......#", "#......#", "#......#", "#......#", ".######." }));
	EXPECT_EQ(border->GetTexture()->GetPixel(1, 0), types::Color::RGB(73, 108, 61));
	// The inset fits half the corner size in whole pixels: corner 1 gives 0, corner 2 gives 1 and
	// corner 4 gives 2.
	EXPECT_FLOAT_EQ(background->GetGeometry()->GetPadding(), 0.0f);

	ASSERT_EQ(Script("s.p.border = 'rgb(120,164,212),2';"), "none");
	// Corner 2 leaves two pixels clear at each end of the top and bottom rows, and a single
	// diagonal pixel on the next row joins the lines.
	EXPECT_EQ(Rows(border->GetTexture()), (std::vector<std::string>{
		"..####..", ".#....#.", "#......#", "#......#", ".#....#.", "..####.." }));
	EXPECT_FLOAT_EQ(background->GetGeometry()->GetPadding(), 1.0f);
	// The panel's left of 5 plus the inset of 1.
	EXPECT_FLOAT_EQ(background->GetGeometry()->GetArea().left, 6.0f);

	// A corner far larger than the panel is cut at most to half its side.
	ASSERT_EQ(Script("s.p.border = 'red,50';"), "none");
	// On this 8 by 6 panel a corner of 50 draws the same frame as corner 2.
	EXPECT_EQ(Rows(border->GetTexture()), (std::vector<std::string>{
		"..####..", ".#....#.", "#......#", "#......#", ".#....#.", "..####.." }));

	// A transparent frame insets the background but draws nothing.
	ASSERT_EQ(Script("s.p.border = 'transparent,4';"), "none");
	EXPECT_EQ(Rows(border->GetTexture()), std::vector<std::string>(6, "........"));
	EXPECT_FLOAT_EQ(background->GetGeometry()->GetPadding(), 2.0f);

	// Unset: the frame goes at once, the inset at the next resize.
	ASSERT_EQ(Script("s.p.border = 'red'; s.p.border = undefined;"), "none");
	EXPECT_EQ(border->GetTexture(), nullptr);
	// Corner 4 sets the inset to 2 first, so that there is an inset left to see after the border
	// is unset.
	ASSERT_EQ(Script("s.p.border = 'red,4'; s.p.border = undefined;"), "none");
	EXPECT_FLOAT_EQ(background->GetGeometry()->GetPadding(), 2.0f);
	ASSERT_EQ(Script("s.p.width = 9;"), "none");
	EXPECT_FLOAT_EQ(background->GetGeometry()->GetPadding(), 0.0f);
	// The resize gives the border surface a texture again, in the new width of 9 but with each
	// pixel clear.
	EXPECT_EQ(Rows(border->GetTexture()), std::vector<std::string>(6, "........."));
}

TEST_F(PanelTest, BorderValuesAndRedraws) {
	ASSERT_EQ(Script("s.p = ui.root.panel({width: 8, height: 6, border: 'red,1'});"), "none");
	// The frame is redrawn into this same texture, even in a new size, so the pointer serves the
	// whole test.
	auto* texture = Element<ui::dom::Panel>("s.p")->GetBorderSurface()->GetTexture();
	const auto frame = Rows(texture);
	// Here the expected text is the full script result. "red,3,4" shows the split at the last
	// comma: 4 is the corner and "red,3" is refused as the colour.
	const std::pair<std::string, std::string> refused[] = {
		{ "red,-1", "error (OSKInvalidAssignment): Border corners must be numeric and not negative" },
		{ "red,x", "error (OSKInvalidAssignment): Border corners must be numeric and not negative" },
		{ "red,3,4", "error (): Property has invalid color format. Expected color name ('green', 'red', ...), rgb "
					 "values ('rgb(0,255,0)', 'rgb(100,100,20)', ...) or hex value ('#ff0000', '#227748', ...), got: red,3" },
		{ "rgb(1,2),3", "error (): Property has invalid color format. Method rgb expects 3 values (0 to 255), got: rgb(1,2)" },
	};
	for (const auto& [value, expected] : refused) {
		EXPECT_EQ(Script("s.p.border = '" + value + "';"), expected) << value;
		// A refused border must not have drawn anything, not even when its corner part was valid.
		EXPECT_EQ(Rows(texture), frame) << value;
	}
	// The same border again, or a move, does not redraw; a new size does.
	auto count = texture->GetUpdatedCount();
	ASSERT_EQ(Script("s.p.border = 'blue,1';"), "none");
	// Compared with "greater than", since the test does not fix how many updates one redraw makes.
	EXPECT_GT(texture->GetUpdatedCount(), count);
	// Pixel (0,0) is cut away by corner 1, so (1,0) is the first one that carries the colour.
	EXPECT_EQ(texture->GetPixel(1, 0), types::Color::RGB(0, 0, 255));
	ASSERT_EQ(Script("s.p.border = 'red,1';"), "none");
	// Read again after the change back to red, so that this redraw does not count against the next
	// check.
	count = texture->GetUpdatedCount();
	ASSERT_EQ(Script("s.p.border = 'red,1'; s.p.left = 30;"), "none");
	EXPECT_EQ(texture->GetUpdatedCount(), count);
	ASSERT_EQ(Script("s.p.height = 3;"), "none");
	EXPECT_GT(texture->GetUpdatedCount(), count);
	// At height 3 a single row with the two side lines is left between the cut top and bottom.
	EXPECT_EQ(Rows(texture), (std::vector<std::string>{ ".######.", "#......#", ".######." }));
	// A trailing comma is corner 0.
	ASSERT_EQ(Script("s.p.border = 'red,';"), "none");
	EXPECT_EQ(Rows(texture), (std::vector<std::string>{ "########", "#......#", "########" }));
}

TEST_F(PanelTest, TheFrameGivesItsPixelsToTheRendererAndIsDrawnWholeAgain) {
	ASSERT_EQ(Script("s.p = ui.root.panel({width: 8, height: 6, border: 'red,1'});"), "none");
	auto* texture = Element<ui::dom::Panel>("s.p")->GetBorderSurface()->GetTexture();
	// The renderer must have taken the pixels once before they are given up, as the release below
	// imitates.
	ASSERT_TRUE(texture->IsUploadedOnce());
	// The rows are copied now, because reading pixels throws once they are released.
	const auto frame = Rows(texture);
	// What the renderer does once it has the frame.
	texture->ReleasePixels();
	EXPECT_EQ(texture->GetBitmap(), nullptr);
	// Reading a released texture is an exception, not a clear pixel, so a missing redraw can't
	// pass for an empty frame.
	EXPECT_THROW(texture->GetPixel(0, 1), std::runtime_error);
	// A move needs no pixels; a new colour, or the same size drawn again,
	// draws the whole frame into new ones.
	ASSERT_EQ(Script("s.p.left = 30;"), "none");
	EXPECT_EQ(texture->GetBitmap(), nullptr);
	ASSERT_EQ(Script("s.p.border = 'blue,1';"), "none");
	// The shape matches the old frame even though the colour changed. None of the old pixels were
	// left, so a partial redraw would show gaps here.
	EXPECT_EQ(Rows(texture), frame);
	EXPECT_EQ(texture->GetPixel(1, 0), types::Color::RGB(0, 0, 255));
	// Released a second time so that the resize, too, has to start without pixels.
	texture->ReleasePixels();
	ASSERT_EQ(Script("s.p.height = 3;"), "none");
	EXPECT_EQ(Rows(texture), (std::vector<std::string>{ ".######.", "#......#", ".######." }));
}

TEST_F(PanelTest, AFrameWithoutWidthDrawsNothing) {
	// Its side lines would fall outside a texture without pixels.
	ASSERT_EQ(Script("s.p = ui.root.panel({width: 0, height: 10, border: 'red'}); return s.p.height;"), "10");
	auto* texture = Element<ui::dom::Panel>("s.p")->GetBorderSurface()->GetTexture();
	// The texture object exists even at width 0, which lets the same pointer be used after the
	// panel grows.
	EXPECT_EQ(texture->GetWidth(), 0u);
	ASSERT_EQ(Script("s.p.width = 2;"), "none");
	// At width 2 the left and right lines lie side by side and fill each of the 10 rows.
	EXPECT_EQ(Rows(texture), std::vector<std::string>(10, "##"));
}

TEST_F(PanelTest, BackgroundIsForwardedAndStaysThroughClear) {
	ASSERT_EQ(Script("s.p = ui.root.panel({width: 8, height: 6, background: 'red'}); s.p.text();"), "none");
	auto* panel = Element<ui::dom::Panel>("s.p");
	auto* background = panel->GetBackgroundSurface();
	ASSERT_NE(background->GetTexture(), nullptr);
	// The panel has no texture of its own for this: the value ends up as the one-pixel colour of
	// its background surface.
	EXPECT_EQ(background->GetTexture()->GetPixel(0, 0), types::Color(1.0f, 0.0f, 0.0f, 1.0f).GetRGBA());
	// The property gives back the text as the script wrote it, although the texture belongs to the
	// inner surface.
	EXPECT_EQ(Script("return s.p.background;"), "red");
	// The border surface, the background surface and the text. clear() below takes just the text,
	// so two remain.
	EXPECT_EQ(panel->GetChildren().size(), 3u);
	ASSERT_EQ(Script("s.p.clear();"), "none");
	EXPECT_EQ(panel->GetChildren().size(), 2u);
	// An error from the inner surface comes out of the panel's creation with its type and text
	// unchanged.
	EXPECT_EQ(Script("return ui.root.panel({background: 'nosuch.pcx'});"),
			  "error (OSKLoaderError): Could not load texture: nosuch.pcx");
}

}  // namespace
