/*
 * Owns the window, the GL context and what all drawing shares: shader programs, routines, textures
 * and frame buffers. Start builds these in order of dependence, Iterate draws a frame through the
 * routines, and Stop takes everything down in reverse, also after a Start that failed halfway.
 * Textures are keyed by their address; loading compares size and update count to choose a full,
 * partial or no upload, while unloading is queued until the end of a frame. The With... helpers
 * bind something around a callback and unbind it even on an exception.
 */
#include "graphics/opengl/OpenGL.h"

#include <GL/glew.h>
#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "graphics/opengl/FBO.h"
#include "graphics/opengl/UpdatedAreas.h"
#include "graphics/opengl/routine/UI.h"
#include "graphics/opengl/routine/World.h"
#include "graphics/opengl/shader_program/Orthographic.h"
#include "graphics/opengl/shader_program/OrthographicData.h"
#include "graphics/opengl/shader_program/Picture.h"
#include "scene/Camera.h"
#include "scene/Scene.h"
#include "scene/actor/Actor.h"
#include "types/texture/Texture.h"

namespace graphics {
namespace opengl {

namespace {

// Gives 802 for 801 and leaves 800 as it is, since 801 & 0xFFFE is 800. The largest result is
// 65534.
uint16_t RoundUpToEven(const uint16_t value) {
	return static_cast<uint16_t>((value + 1) & 0xFFFE);
}

std::string GLString(const GLenum name) {
	const auto* text = reinterpret_cast<const char*>(glGetString(name));
	// glGetString returns null on an error, and a std::string can't be made from that.
	return text ? text : "";
}

// Errors that were raised before a point where they must not count.
void DiscardGLErrors() {
	// GL can hold more than one error flag and returns one per call, so the loop runs until none
	// is left. An error left behind would make Iterate throw.
	while (glGetError() != GL_NO_ERROR) {
	}
}

}  // namespace

// Stores settings and sets up the pixel conversion only; window and context are made in Start.
OpenGL::OpenGL(
	const std::string& title, const uint16_t width, const uint16_t height, const bool vsync, const bool fullscreen)
	: m_title(title)
	, m_initial_width(width)
	, m_initial_height(height)
	, m_vsync(vsync)
	, m_is_fullscreen(fullscreen)
	, m_window_width(width)
	, m_window_height(height)
	, m_saved_window_width(width)
	, m_saved_window_height(height) {
	m_clamper_x.SetSrcRange(0.0f, static_cast<float>(width));
	m_clamper_x.SetDstRange(-1.0f, 1.0f);
	m_clamper_x.SetOverflow(true);
	m_clamper_y.SetSrcRange(0.0f, static_cast<float>(height));
	m_clamper_y.SetDstRange(-1.0f, 1.0f);
	// Window rows count downwards while GL's y axis points up, so y is turned round and x is not.
	m_clamper_y.SetInverse(true);
	m_clamper_y.SetOverflow(true);
}

// Releases no window, context or GL object; that is the work of Stop, which needs the context
// still alive.
OpenGL::~OpenGL() = default;

// Each step relies on the ones before: attributes, window, context, entry points, version check,
// then the GL objects. Whatever was made before a failure is released by Stop in the handler
// below.
void OpenGL::Start() {
	try {
		Log("Initializing SDL2");
		SDL_VideoInit(nullptr);

		Log("Creating window");
		SDL_SetHint("SDL_VIDEO_MINIMIZE_ON_FOCUS_LOSS", "0");
		// On X11 the window's visual is chosen when the window is made, so the
		// frame buffer attributes must be set before it.
		SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
		SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
		SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
		SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
		SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
		SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
		SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
		SDL_GL_SetAttribute(SDL_GL_ACCELERATED_VISUAL, 1);
		m_window = SDL_CreateWindow(
			m_title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, m_initial_width, m_initial_height,
			SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE);
		if (!m_window) {
			throw std::runtime_error(std::string("Could not create SDL2 window: ") + SDL_GetError());
		}
		if (m_is_fullscreen) {
			// SetFullscreen sets the flag again itself. It runs without a context here, so it
			// changes only the window and leaves the viewport to the code further down.
			m_is_fullscreen = false;
			SetFullscreen();
		}

		Log("Initializing OpenGL");
		m_gl_context = SDL_GL_CreateContext(m_window);
		if (!m_gl_context) {
			throw std::runtime_error(std::string("Could not create OpenGL context: ") + SDL_GetError());
		}
		// glewInit looks up entry points through the current context, so this has to come first.
		SDL_GL_MakeCurrent(m_window, m_gl_context);
		// The swap interval belongs to the current context.
		SDL_GL_SetSwapInterval(m_vsync ? 1 : 0);
		// Core contexts list their extensions differently; without this GLEW
		// leaves their entry points unloaded.
		glewExperimental = GL_TRUE;
		const GLenum glew_result = glewInit();
		// Without an X display (SDL's offscreen driver, an EGL context) GLEW
		// reports that it found no GLX display, yet its entry points work.
		if (glew_result != GLEW_OK && glew_result != GLEW_ERROR_NO_GLX_DISPLAY) {
			throw std::runtime_error("Unable to initialize OpenGL!");
		}
		// glewInit may leave an error behind in a core context although it succeeded.
		DiscardGLErrors();

		GLint major = 0;
		GLint minor = 0;
		glGetIntegerv(GL_MAJOR_VERSION, &major);
		glGetIntegerv(GL_MINOR_VERSION, &minor);
		// Contexts older than 3.0 don't know the two version queries: they raise an error and
		// leave both numbers at 0, which the check below then refuses.
		DiscardGLErrors();
		const std::string version = GLString(GL_VERSION);
		Log("\nGL Vendor            : " + GLString(GL_VENDOR) + "\nGL Renderer          : " + GLString(GL_RENDERER) +
			"\nGL Version (string)  : " + version + "\nGL Version (integer) : " + std::to_string(major) + "." +
			std::to_string(minor) + "\nGLSL Version         : " + GLString(GL_SHADING_LANGUAGE_VERSION));
		// 3.2 is refused; 3.3 and 4.0 pass, as the minor number counts only for major version 3.
		if (major < 3 || (major == 3 && minor < 3)) {
			throw std::runtime_error(
				"OpenGL 3.3 or newer is required, but this system offers only OpenGL " +
				(version.empty() ? std::to_string(major) + "." + std::to_string(minor) : version));
		}
		// Vertex attributes live in a vertex array object, which a core
		// context requires; one for everything is enough.
		glGenVertexArrays(1, &m_vertex_array);
		glBindVertexArray(m_vertex_array);

		// The order is fixed: the casts below take entries 0 and 1, and GetPictureProgram takes
		// entry 2. A new program belongs at the end.
		m_shader_programs.push_back(new shader_program::Orthographic());
		m_shader_programs.push_back(new shader_program::OrthographicData());
		m_shader_programs.push_back(new shader_program::Picture());
		// Programs are started before the routines that receive pointers to them are made.
		for (auto* program : m_shader_programs) {
			program->Start();
		}
		auto* orthographic = static_cast<shader_program::Orthographic*>(m_shader_programs[0]);
		auto* data = static_cast<shader_program::OrthographicData*>(m_shader_programs[1]);
		m_routines.push_back(new routine::World(this, scene::SCENE_TYPE_WORLD, orthographic, data));
		m_routines.push_back(new routine::UI(this, orthographic));
		for (auto* routine : m_routines) {
			routine->Start();
		}

		if (m_is_fullscreen) {
			// The window already covers the desktop.
			SDL_DisplayMode mode;
			SDL_GetDesktopDisplayMode(0, &mode);
			m_viewport_width = RoundUpToEven(static_cast<uint16_t>(mode.w));
			m_viewport_height = RoundUpToEven(static_cast<uint16_t>(mode.h));
		}
		else {
			m_viewport_width = RoundUpToEven(m_initial_width);
			m_viewport_height = RoundUpToEven(m_initial_height);
		}
		glViewport(0, 0, m_viewport_width, m_viewport_height);

		glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
		glClearDepth(1.0f);
		glEnable(GL_BLEND);
		glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
		glEnable(GL_DEPTH_TEST);
		glDepthMask(GL_TRUE);
		// Equal depth passes, so of two surfaces at the same depth the one drawn later lies on
		// top.
		glDepthFunc(GL_LEQUAL);
		glCullFace(GL_FRONT);
		// A core context has no such hint and would refuse it.
		GLint profile = 0;
		// The profile query exists since 3.2, so it may be asked only after the version check
		// above.
		glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
		if (profile & GL_CONTEXT_COMPATIBILITY_PROFILE_BIT) {
			glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_FASTEST);
		}
		glActiveTexture(GL_TEXTURE0);

		// WithTexture binds this transparent pixel when there is nothing else to bind; sampling
		// with no texture bound would give opaque black. At 1x1 its single level is a full mipmap
		// chain, so it works with the default filter.
		glGenTextures(1, &m_no_texture);
		WithBindTexture(m_no_texture, []() {
			const unsigned char pixel[4] = { 0, 0, 0, 0 };
			glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
		});

		// CreateFBO uses the initial window size; the OnWindowResize call that follows brings it
		// to the viewport's size.
		m_capture_fbo = CreateFBO();

		OnWindowResize();
	}
	catch (...) {
		// The engine stops only modules that started, so what was made must
		// go now: the window would outlive the error otherwise.
		Stop();
		throw;
	}
}

// Must cope with any state Start can leave, so GL functions are called only for objects that
// exist: before glewInit their entry points aren't loaded. Pointers and names are reset, so a
// second call finds nothing to release twice.
void OpenGL::Stop() {
	Log("Uninitializing OpenGL");
	// All routines are stopped before the first is deleted, and all go before the programs they
	// draw with.
	for (auto* routine : m_routines) {
		routine->Stop();
	}
	for (auto* routine : m_routines) {
		delete routine;
	}
	m_routines.clear();
	if (m_capture_fbo) {
		DestroyFBO(m_capture_fbo);
		m_capture_fbo = nullptr;
	}
	if (m_no_texture) {
		glDeleteTextures(1, &m_no_texture);
		m_no_texture = 0;
	}
	for (auto* program : m_shader_programs) {
		program->Stop();
	}
	for (auto* program : m_shader_programs) {
		delete program;
	}
	m_shader_programs.clear();

	UnloadQueuedTextures();
	// What is left after the queue are textures nobody asked to unload. Their names must be
	// deleted while the context lives.
	for (auto& it : m_textures) {
		glDeleteTextures(1, &it.second.gl_texture);
	}
	m_textures.clear();

	if (m_vertex_array) {
		glBindVertexArray(0);
		glDeleteVertexArrays(1, &m_vertex_array);
		m_vertex_array = 0;
	}
	if (m_gl_context) {
		SDL_GL_DeleteContext(m_gl_context);
		m_gl_context = nullptr;
	}
	Log("Destroying window");
	if (m_window) {
		SDL_DestroyWindow(m_window);
		m_window = nullptr;
	}
	Log("Deinitializing SDL2");
	SDL_VideoQuit();
	// Zero matches no size in use, so a later UpdateViewport isn't taken for an unchanged one.
	m_viewport_width = 0;
	m_viewport_height = 0;
}

// Holds the frame lock from the clear to the swap, and the render lock just while the routines
// draw. An error raised by the drawing throws before the swap, so the faulty frame isn't shown.
void OpenGL::Iterate() {
	std::lock_guard frame_guard(m_frame_lock);
	glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
	{
		std::lock_guard render_guard(m_render_lock);
		for (auto* routine : m_routines) {
			routine->Iterate();
		}
	}
	const GLenum error = glGetError();
	if (error != GL_NO_ERROR) {
		throw std::runtime_error("OpenGL error occured in render loop, aborting: " + std::to_string(error));
	}
	// Done after the drawing, so a texture queued during this frame stays valid for the draws that
	// still used it.
	UnloadQueuedTextures();
	SDL_GL_SwapWindow(m_window);
}

shader_program::Picture* OpenGL::GetPictureProgram() const {
	// Null before Start has made the programs and again after Stop.
	return m_shader_programs.size() > 2 ? static_cast<shader_program::Picture*>(m_shader_programs[2]) : nullptr;
}

void OpenGL::AddScene(scene::Scene* scene) {
	// Every actor of a scene added is loaded anew: one that cannot be is
	// refused here rather than in the frame.
	scene->WithActors([](scene::Scene::actors_t& actors) {
		for (const auto* actor : actors) {
			actor->CheckLoadable();
		}
	});
	// Reached only when all actors passed, so a refused scene hasn't been added to any routine.
	for (auto* routine : m_routines) {
		routine->AddScene(scene);
	}
}

void OpenGL::RemoveScene(scene::Scene* scene) {
	for (auto* routine : m_routines) {
		routine->RemoveScene(scene);
	}
}

void OpenGL::LoadTexture(types::texture::Texture* texture, const bool linear) {
	// Read before the pixels: if they change after this, the stored count is behind the texture's
	// and the next load uploads again.
	const uint64_t updated = texture->GetUpdatedCount();
	glActiveTexture(GL_TEXTURE0);
	const uint64_t width = texture->GetWidth();
	const uint64_t height = texture->GetHeight();

	// A texture queued for unloading and loaded again is alive after all, or
	// a new one at the address of a destroyed one: the queued unload must not
	// take its copy away, and the copy may hold the old pixels, so it goes up
	// in full.
	bool full = false;
	{
		std::lock_guard guard(m_texture_queue_lock);
		const auto queued = std::remove(m_unload_queue.begin(), m_unload_queue.end(), texture);
		if (queued != m_unload_queue.end()) {
			m_unload_queue.erase(queued, m_unload_queue.end());
			full = true;
		}
	}
	auto it = m_textures.find(texture);
	// The entry keeps its GL name and gets new contents. If the texture was queued but has no
	// entry, the next branch makes one.
	if (full && it != m_textures.end()) {
		it->second.width = width;
		it->second.height = height;
		it->second.last_update = updated;
	}
	else if (it == m_textures.end()) {
		it = m_textures.emplace(texture, texture_entry_t{ 0, updated, width, height }).first;
		glGenTextures(1, &it->second.gl_texture);
		// A new name has no storage yet, so its first upload can't be partial.
		full = true;
	}
	else if (it->second.width != width || it->second.height != height) {
		it->second.width = width;
		it->second.height = height;
		it->second.last_update = updated;
		// A partial upload writes into existing storage, which has the old size; only a full one
		// allocates anew.
		full = true;
	}
	else if (it->second.last_update != updated) {
		it->second.last_update = updated;
	}
	else {
		return;
	}

	WithBindTexture(it->second.gl_texture, [this, texture, linear, full]() {
		if (full) {
			UploadFull(texture, linear);
		}
		else {
			UploadPartial(texture);
		}
	});
	// Cleared after both kinds of upload: a full one has covered the areas too, and keeping them
	// would send them again next time.
	texture->ClearUpdatedAreas();
	// An upload error must not end the frame.
	DiscardGLErrors();
}

uint64_t OpenGL::GetMaxTextureSize() {
	// Zero means not asked yet. The answer is kept, so the driver is asked once.
	if (!m_max_texture_size) {
		GLint size = 0;
		glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
		// A driver that does not answer is not second-guessed.
		m_max_texture_size = size > 0 ? static_cast<uint64_t>(size) : UINT64_MAX;
	}
	return m_max_texture_size;
}

// Finds the smallest power of two that brings both sides within the limit, rounding up. For 10000
// x 3000 and a limit of 4096, scale 2 still gives 5000, so the result is 4, with 2500 x 750
// texels.
uint64_t OpenGL::GetScale(const types::texture::Texture* texture) {
	const uint64_t max_size = GetMaxTextureSize();
	uint64_t scale = 1;
	while ((texture->GetWidth() + scale - 1) / scale > max_size ||
		(texture->GetHeight() + scale - 1) / scale > max_size) {
		scale *= 2;
	}
	return scale;
}

// The corners are texels of the scaled copy, the right and bottom ones exclusive, and the texture
// must be bound with storage allocated. With width 10 and scale 4, texels 0 to 3 cover source
// columns 0 to 10, so the last texel is made from two columns only.
void OpenGL::UploadScaled(const types::texture::Texture* texture, const uint64_t scale, const uint64_t x0,
	const uint64_t y0, const uint64_t x1, const uint64_t y1) {
	const uint64_t width = texture->GetWidth();
	const uint64_t height = texture->GetHeight();
	const uint64_t sx0 = x0 * scale;
	const uint64_t sx1 = std::min(width, x1 * scale);
	// Leaves nothing empty for the code below, where a column count of 0 would mean a division by
	// zero in the band size.
	if (x1 <= x0 || y1 <= y0 || sx1 <= sx0) {
		return;
	}
	const uint64_t columns = sx1 - sx0;
	const uint64_t texels = x1 - x0;
	const auto* bitmap = reinterpret_cast<const uint32_t*>(texture->GetBitmap());
	// Rows are read where they lie when they can be and go up as they are;
	// otherwise a band of a few megabytes at a time, whole blocks of rows,
	// is copied or scaled, so no second copy of the texture is ever made.
	constexpr uint64_t kBandBytes = 4u << 20;
	// The divisor is the bytes of source behind one row of texels. For 8192 columns at scale 2
	// that is 65536, so a band has 64 rows; the lower limit of 1 keeps the loop moving when one
	// row alone exceeds the band size.
	const uint64_t band = bitmap && scale == 1 ? y1 - y0 : std::max<uint64_t>(1, kBandBytes / (columns * 4 * scale));
	std::vector<uint32_t> copied;
	std::vector<uint32_t> scaled;
	for (uint64_t y = y0; y < y1; y += band) {
		const uint64_t rows = std::min(band, y1 - y);
		const uint64_t sy0 = y * scale;
		const uint64_t sy1 = std::min(height, (y + rows) * scale);
		const uint32_t* pixels = nullptr;
		uint64_t stride = 0;
		if (bitmap) {
			// The full texture width is the stride here, since the rows of the wanted part lie
			// that far apart in the bitmap.
			pixels = bitmap + sy0 * width + sx0;
			stride = width;
		}
		else {
			copied.resize(columns * (sy1 - sy0));
			texture->CopyPixels(sx0, sy0, sx1, sy1, copied.data());
			pixels = copied.data();
			stride = columns;
		}
		if (scale > 1) {
			scaled.resize(texels * rows);
			types::texture::Texture::ScaleDown(pixels, stride, columns, sy1 - sy0, scale, scaled.data(), texels);
			pixels = scaled.data();
			stride = texels;
		}
		// Tells GL how far apart the rows start, in pixels, so a narrow part can be read out of a
		// wide bitmap. The call copies the pixels before it returns, so both vectors can be reused
		// for the next band.
		glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(stride));
		glTexSubImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(x0), static_cast<GLint>(y), static_cast<GLsizei>(texels),
			static_cast<GLsizei>(rows), GL_RGBA, GL_UNSIGNED_BYTE, pixels);
	}
	// This setting is global to the context; left as it is, it would skew later uploads of another
	// width.
	glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

// Allocates the storage of the bound texture and fills it, then sets filters and wrapping. Pixels
// go up directly when they lie in one bitmap at scale 1, otherwise through UploadScaled in bands.
void OpenGL::UploadFull(types::texture::Texture* texture, const bool linear) {
	glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
	uint64_t scale = GetScale(texture);
	// The GL makes its copy whole at once; a texture that gives its pixels
	// up is made small first, so that it is never at its full size beside
	// that copy.
	std::unique_ptr<types::texture::Texture> scaled;
	const types::texture::Texture* source = texture;
	if (texture->IsUploadedOnce() && scale > 1) {
		scaled = texture->TakeScaled(scale);
		source = scaled.get();
		// The source is already small, so the sizes below must not be divided a second time.
		scale = 1;
	}
	const uint64_t width = (source->GetWidth() + scale - 1) / scale;
	const uint64_t height = (source->GetHeight() + scale - 1) / scale;
	if (scale == 1 && source->GetBitmap()) {
		glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(width), static_cast<GLsizei>(height), 0, GL_RGBA,
			GL_UNSIGNED_BYTE, source->GetBitmap());
	}
	else {
		glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(width), static_cast<GLsizei>(height), 0, GL_RGBA,
			GL_UNSIGNED_BYTE, nullptr);
		UploadScaled(source, scale, 0, 0, width, height);
	}
	// Frees the small copy as soon as GL has its own, before the mipmaps take more memory.
	scaled.reset();
	if (texture->IsUploadedOnce()) {
		texture->ReleasePixels();
	}
	if (texture->HasFlag(types::texture::Texture::TF_MIPMAPS)) {
		// Built from level 0, so it has to follow the upload. The negative bias picks a slightly
		// sharper level than GL would by itself.
		glGenerateMipmap(GL_TEXTURE_2D);
		glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_LOD_BIAS, -0.5f);
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST);
	}
	else {
		// Without mipmaps the filter must be one that needs none: the default would leave the
		// texture incomplete.
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, linear ? GL_LINEAR : GL_NEAREST);
	}
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, linear ? GL_LINEAR : GL_NEAREST);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
}

// Sends the changed areas into the existing storage. Each is widened to whole blocks: at scale 4,
// columns 5 to 9 become texels 1 to 3, which are made from source columns 4 to 12.
void OpenGL::UploadPartial(types::texture::Texture* texture) {
	const uint64_t width = texture->GetWidth();
	const uint64_t height = texture->GetHeight();
	const uint64_t scale = GetScale(texture);
	glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
	for (auto area : MergeUpdatedAreas(texture->GetUpdatedAreas())) {
		// An area reaching past the texture is cut to it: copying it whole
		// would throw in the middle of the frame.
		area.right = std::min(area.right, width);
		area.bottom = std::min(area.bottom, height);
		// After the cut an area that began beyond the edge has its right side left of its left
		// side, so this catches it as well as empty ones.
		if (area.right <= area.left || area.bottom <= area.top) {
			continue;
		}
		// The blocks the area touches, as texels of the scaled copy.
		UploadScaled(texture, scale, area.left / scale, area.top / scale, (area.right + scale - 1) / scale,
			(area.bottom + scale - 1) / scale);
	}
	if (texture->IsUploadedOnce()) {
		texture->ReleasePixels();
	}
}

// Makes no GL call, and the pointer serves as a key that is never followed, so the texture may be
// destroyed right after this. The GL copy goes at the end of a frame.
void OpenGL::UnloadTexture(const types::texture::Texture* texture) {
	std::lock_guard guard(m_texture_queue_lock);
	m_unload_queue.push_back(texture);
}

// A null texture and one that was never loaded both get the transparent pixel, so f still runs and
// draws.
void OpenGL::WithTexture(const types::texture::Texture* texture, const std::function<void()>& f) {
	GLuint name = m_no_texture;
	if (texture) {
		const auto it = m_textures.find(texture);
		if (it != m_textures.end()) {
			name = it->second.gl_texture;
		}
	}
	WithBindTexture(name, f);
}

// A texture queued twice or never loaded is simply not found. LoadTexture takes entries out of the
// same queue, hence the lock.
void OpenGL::UnloadQueuedTextures() {
	std::lock_guard guard(m_texture_queue_lock);
	for (const auto* texture : m_unload_queue) {
		const auto it = m_textures.find(texture);
		if (it != m_textures.end()) {
			glActiveTexture(GL_TEXTURE0);
			glDeleteTextures(1, &it->second.gl_texture);
			m_textures.erase(it);
		}
	}
	m_unload_queue.clear();
}

void OpenGL::SetFullscreen() {
	Log("Switching to fullscreen");
	m_is_fullscreen = true;
	SDL_DisplayMode mode;
	SDL_GetDesktopDisplayMode(0, &mode);
	SDL_SetWindowPosition(m_window, 0, 0);
	SDL_SetWindowSize(m_window, mode.w, mode.h);
	SDL_SetWindowFullscreen(m_window, SDL_WINDOW_FULLSCREEN);
	SDL_SetWindowGrab(m_window, SDL_TRUE);
	// The window size members aren't changed by this method, so they still hold the windowed size
	// that SetWindowed will restore.
	m_saved_window_width = m_window_width;
	m_saved_window_height = m_window_height;
	// At start-up there is no context yet; Start sets the viewport to the
	// desktop size itself.
	if (m_gl_context) {
		UpdateViewport(static_cast<uint16_t>(mode.w), static_cast<uint16_t>(mode.h));
	}
}

void OpenGL::SetWindowed() {
	Log("Switching to window");
	m_is_fullscreen = false;
	SDL_DisplayMode mode;
	SDL_GetDesktopDisplayMode(0, &mode);
	m_window_width = m_saved_window_width;
	m_window_height = m_saved_window_height;
	// Fullscreen is left first, so that size and position apply to the ordinary window. A window
	// 800 wide on a desktop 1920 wide then starts at (1920 - 800) / 2 = 560.
	SDL_SetWindowFullscreen(m_window, 0);
	SDL_SetWindowSize(m_window, m_window_width, m_window_height);
	SDL_SetWindowPosition(m_window, (mode.w - m_window_width) / 2, (mode.h - m_window_height) / 2);
	SDL_SetWindowGrab(m_window, SDL_FALSE);
	UpdateViewport(m_window_width, m_window_height);
}

void OpenGL::ResizeWindow(const uint16_t width, const uint16_t height) {
	if (width == m_window_width && height == m_window_height) {
		return;
	}
	m_window_width = width;
	m_window_height = height;
	UpdateViewport(width, height);
}

// Compares rounded sizes, so going from 801 to 802 changes nothing here. The members are set
// before OnWindowResize, which reads them, and the cameras follow last.
void OpenGL::UpdateViewport(const uint16_t width, const uint16_t height) {
	const uint16_t w = RoundUpToEven(width);
	const uint16_t h = RoundUpToEven(height);
	if (w == m_viewport_width && h == m_viewport_height) {
		return;
	}
	m_viewport_width = w;
	m_viewport_height = h;
	Log("Resizing viewport to " + std::to_string(w) + "x" + std::to_string(h));
	glViewport(0, 0, w, h);
	OnWindowResize();
	// The cameras' projections read the aspect ratio only when asked to.
	for (auto* routine : m_routines) {
		for (auto* scene : routine->GetScenes()) {
			// A scene may have no camera. The projection is updated before the matrix that is
			// built with it.
			if (auto* camera = scene->GetCamera()) {
				camera->UpdateProjection();
				camera->UpdateMatrix();
			}
		}
	}
}

// Takes the frame lock, not the one named m_render_lock: f waits for a running frame to end, swap
// included, and the next can't begin until f returns.
void OpenGL::WithRenderLock(const std::function<void()>& f) {
	std::lock_guard guard(m_frame_lock);
	f();
}

// Passes the viewport size on to the pixel conversion, the registered frame buffers and the
// routines. Start calls it directly, because its first viewport isn't set through UpdateViewport.
void OpenGL::OnWindowResize() {
	Graphics::OnWindowResize();
	m_clamper_x.SetSrcRange(0.0f, static_cast<float>(m_viewport_width));
	m_clamper_y.SetSrcRange(0.0f, static_cast<float>(m_viewport_height));
	for (auto* fbo : m_fbos) {
		fbo->Resize(m_viewport_width, m_viewport_height);
	}
	for (auto* routine : m_routines) {
		routine->OnWindowResize();
	}
}

// Binds 0 afterwards, not what was bound before. The same holds for the helpers below, so calls
// for the same target must not be nested: the inner one would leave the outer callback with
// nothing bound.
void OpenGL::WithBindBuffer(const uint32_t target, const uint32_t buffer, const std::function<void()>& f) {
	glBindBuffer(target, buffer);
	try {
		f();
	}
	catch (...) {
		glBindBuffer(target, 0);
		throw;
	}
	glBindBuffer(target, 0);
}

// The index buffer binding is stored in the bound vertex array object, so the one made in Start
// has to stay bound for this to work.
void OpenGL::WithBindBuffers(
	const uint32_t vertex_buffer, const uint32_t index_buffer, const std::function<void()>& f) {
	const auto unbind = []() {
		glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
		glBindBuffer(GL_ARRAY_BUFFER, 0);
	};
	glBindBuffer(GL_ARRAY_BUFFER, vertex_buffer);
	glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, index_buffer);
	try {
		f();
	}
	catch (...) {
		unbind();
		throw;
	}
	unbind();
}

void OpenGL::WithBindTexture(const uint32_t texture, const std::function<void()>& f) {
	glBindTexture(GL_TEXTURE_2D, texture);
	try {
		f();
	}
	catch (...) {
		glBindTexture(GL_TEXTURE_2D, 0);
		throw;
	}
	glBindTexture(GL_TEXTURE_2D, 0);
}

void OpenGL::BindFramebuffer(const uint32_t target, const uint32_t framebuffer) {
	glBindFramebuffer(target, framebuffer);
}

void OpenGL::UnbindFramebuffer(const uint32_t target) {
	// Frame buffer 0 is the window's own, so drawing after this goes to the screen again.
	glBindFramebuffer(target, 0);
}

void OpenGL::WithBindFramebuffer(const uint32_t target, const uint32_t framebuffer, const std::function<void()>& f) {
	BindFramebuffer(target, framebuffer);
	try {
		f();
	}
	catch (...) {
		UnbindFramebuffer(target);
		throw;
	}
	UnbindFramebuffer(target);
}

// The program is disabled after f, so uniforms can be set only inside the callback.
void OpenGL::WithShaderProgram(shader_program::ShaderProgram* program, const std::function<void()>& f) {
	program->Enable();
	try {
		f();
	}
	catch (...) {
		program->Disable();
		throw;
	}
	program->Disable();
}

types::Vec2<float> OpenGL::ToGLCoords(const types::Vec2<unsigned long long>& xy) const {
	return { m_clamper_x.Clamp(static_cast<float>(xy.x)), m_clamper_y.Clamp(static_cast<float>(xy.y)) };
}

// Draws into the one capture buffer that all such calls share, so the picture is copied out at
// once; the next call draws over it.
void OpenGL::RenderToTexture(
	types::texture::Texture* texture,
	const types::Vec2<unsigned long long>& top_left,
	const types::Vec2<unsigned long long>& bottom_right,
	const std::function<void()>& f) {
	m_capture_fbo->Write(f);
	m_capture_fbo->CaptureToTexture(texture, top_left, bottom_right);
}

// Like RenderToTexture, but the copy goes into an existing GL texture, and the size or position
// that CopyToGLTexture reports is handed on.
types::Vec2<unsigned long long> OpenGL::RenderToGLTexture(
	const uint32_t texture,
	const types::Vec2<unsigned long long>& top_left,
	const types::Vec2<unsigned long long>& bottom_right,
	const std::function<void()>& f) {
	m_capture_fbo->Write(f);
	return m_capture_fbo->CopyToGLTexture(texture, top_left, bottom_right);
}

FBO* OpenGL::CreateFBO() {
	auto* fbo = new FBO(this, m_initial_width, m_initial_height);
	Log("Created FBO " + fbo->GetFullName());
	// Registered so that OnWindowResize keeps it at the viewport's size. It must be given back
	// through DestroyFBO, which also takes it off this list.
	m_fbos.insert(fbo);
	return fbo;
}

void OpenGL::DestroyFBO(FBO* fbo) {
	// Only pointers still registered are followed. Null, a frame buffer made elsewhere or one
	// already destroyed is ignored before its name is read.
	if (m_fbos.erase(fbo) == 0) {
		return;
	}
	Log("Destroyed FBO " + fbo->GetFullName());
	delete fbo;
}

}  // namespace opengl
}  // namespace graphics
