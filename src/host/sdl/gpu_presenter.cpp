/*
 * Shows the machine's picture through an SDL renderer. Show takes the changes since the last call,
 * Upload writes them into the texture through the colour table, and Draw composes border, picture
 * and caption for a present. Upload and present are separate steps: a picture already uploaded can
 * stay waiting over several Show calls until RefreshComesFirst agrees. Open must succeed before
 * anything else is called, since it creates the renderer and sets the refresh period.
 */
#include "host/sdl/gpu_presenter.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>

#include "host/common/picture.h"
#include "host/sdl/picture_lines.h"
#include "pc/machine.h"

namespace host {

namespace {

constexpr int kTextureHeight = pc::kScreenHeight;  // in mode 13h; 400 rows only at one scan line a row
constexpr uint8_t kCaptionLevel = 255;
constexpr unsigned kGlRenderer = 0x1F01;  // GL_RENDERER
// The start of frame 1 serves as the length of one machine frame.
const auto kMachineFrame = std::chrono::nanoseconds(pc::FrameStartNanoseconds(1));

uint32_t Argb(uint8_t r, uint8_t g, uint8_t b) { return 0xFF000000u | (r << 16) | (g << 8) | b; }

// OpenGL on Mesa's or Google's CPU rasterisers, or SDL's own software renderer.
bool DrawsOnTheCpu(SDL_Renderer* renderer) {
    SDL_RendererInfo info;
    // A renderer that cannot be queried counts as drawing on the CPU.
    if (SDL_GetRendererInfo(renderer, &info) != 0 || (info.flags & SDL_RENDERER_SOFTWARE)) return true;
    // The prefix matches SDL's OpenGL and OpenGL ES renderers alike; other accelerated ones are
    // taken to be on the GPU.
    if (std::string_view(info.name).substr(0, 6) != "opengl") return false;
    using GetString = const unsigned char* (*)(unsigned);
    // glGetString answers for the current context, so the renderer must already have been created.
    auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned char* name = getString ? getString(kGlRenderer) : nullptr;
    if (!name) return true;
    std::string_view glRenderer(reinterpret_cast<const char*>(name));
    for (std::string_view software : {"llvmpipe", "softpipe", "SwiftShader"}) {
        if (glRenderer.find(software) != std::string_view::npos) return true;
    }
    return false;
}

// The canvas rectangle `canvas` in output pixels, for area `area`.
SDL_FRect ToOutput(const OutputRect& area, float x, float y, float w, float h) {
    float sx = static_cast<float>(area.w) / kCanvasWidth, sy = static_cast<float>(area.h) / kCanvasHeight;
    return {area.x + x * sx, area.y + y * sy, w * sx, h * sy};
}

}  // namespace

std::unique_ptr<GpuPresenter> GpuPresenter::Open(SDL_Window* window, bool hardwareOnly, std::string& error) {
    std::unique_ptr<GpuPresenter> presenter(new GpuPresenter(window));
    presenter->renderer_ = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    // Without flags SDL may pick any renderer, even one without vsync, so vsync_ is read back from
    // the renderer below.
    if (!presenter->renderer_ && !hardwareOnly) presenter->renderer_ = SDL_CreateRenderer(window, -1, 0);
    if (!presenter->renderer_) {
        error = SDL_GetError();
        return nullptr;
    }
    if (hardwareOnly && DrawsOnTheCpu(presenter->renderer_)) {
        error = "the only renderer draws on the CPU";
        // Dropping the presenter here also destroys the renderer it already holds, leaving the
        // window free for another one.
        return nullptr;
    }
    SDL_RendererInfo info;
    SDL_GetRendererInfo(presenter->renderer_, &info);
    presenter->vsync_ = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
    // This also sets refreshPeriod_ before the first Show.
    presenter->RedrawAll();
    return presenter;
}

GpuPresenter::~GpuPresenter() {
    // The texture goes first, because destroying a renderer frees its textures with it.
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
}

// Also the screen may have changed, and with it the refresh rate.
void GpuPresenter::RedrawAll() {
    Presenter::RedrawAll();
    SDL_DisplayMode mode;
    // Some displays report a rate of 0 for unknown, which would otherwise be divided by.
    bool known = SDL_GetWindowDisplayMode(window_, &mode) == 0 && mode.refresh_rate > 0;
    refreshPeriod_ = known ? std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                 std::chrono::duration<double>(1.0 / mode.refresh_rate))
                           : std::chrono::steady_clock::duration{};
}

bool GpuPresenter::UploadRect(const pc::Vga& vga, const PictureRect& rect) {
    SDL_Rect area{rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
    void* pixels;
    int pitch;
    // Locking gives write-only memory whose old contents are not kept, so the loop below writes
    // every pixel of the area.
    if (SDL_LockTexture(texture_, &area, &pixels, &pitch) != 0) return false;
    uint8_t line[pc::kTextColumns * 8];
    for (int y = 0; y < area.h; y++) {
        PictureLine(vga, rect.top + y, line);
        // SDL's pitch is in bytes, so the row is found before the cast to pixels.
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) + static_cast<ptrdiff_t>(y) * pitch);
        for (int x = 0; x < area.w; x++) row[x] = table_[line[rect.left + x]];
    }
    SDL_UnlockTexture(texture_);
    return true;
}

bool GpuPresenter::Upload(const pc::Vga& vga, const PictureChanges& changes) {
    // The table comes before any upload, since UploadRect converts through it.
    if (changes.palette) BuildTable(vga, Argb);  // the texture is ARGB8888
    if (!changes.everything) {
        for (const PictureRect& rect : changes.rects) {
            if (!UploadRect(vga, rect)) return false;
        }
        return true;
    }
    int width = PictureLineWidth(vga), lines = PictureLineCount(vga);
    // The texture may be taller than the picture, and Draw reads only the rows in use. A line
    // count below the mode's usual height therefore needs no new texture.
    int height = std::max(lines, vga.graphics() ? kTextureHeight : pc::kScanLines);
    if (!texture_ || width != textureWidth_ || height != textureHeight_) {
        if (texture_) SDL_DestroyTexture(texture_);
        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width, height);
        if (!texture_) return false;
        textureWidth_ = width;
        textureHeight_ = height;
    }
    // With the picture off nothing is uploaded, and Draw shows only the border colour.
    return !vga.pictureEnabled() || UploadRect(vga, {0, 0, width, lines});
}

// Presenting now shows this frame before the machine's next one could be.
bool GpuPresenter::RefreshComesFirst() const {
    if (!vsync_ || fastForward_ || refreshPeriod_.count() == 0 || !lastRefresh_) return true;
    auto now = std::chrono::steady_clock::now();
    // Refreshes are assumed to follow the last present at whole periods. At 60 Hz, 40 ms after it,
    // the remainder is 6.7 ms and the next refresh is 10 ms away: within a machine frame of about
    // 14.3 ms, so the picture is presented. After 1 ms the wait would be 15.7 ms, and it is held
    // back.
    auto since = (now - *lastRefresh_) % refreshPeriod_;
    return refreshPeriod_ - since <= kMachineFrame;
}

void GpuPresenter::Draw(const pc::Vga& vga) {
    int width, height;
    SDL_GetRendererOutputSize(renderer_, &width, &height);
    OutputRect area = Layout(width, height);
    SDL_RenderSetClipRect(renderer_, nullptr);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    uint32_t border = table_[vga.overscan()];
    SDL_SetRenderDrawColor(renderer_, border >> 16 & 0xFF, border >> 8 & 0xFF, border & 0xFF, 255);
    // The border colour fills the whole canvas area, and the picture is then drawn over its
    // middle.
    SDL_Rect whole{area.x, area.y, area.w, area.h};
    SDL_RenderFillRect(renderer_, &whole);
    if (vga.pictureEnabled()) {
        // Lines past the last scan line are cut off, as the monitor shows them.
        SDL_FRect picture = ToOutput(area, kBorderDots, kBorderLines, kCanvasWidth - 2 * kBorderDots, pc::kScanLines);
        SDL_Rect clip{static_cast<int>(picture.x), static_cast<int>(picture.y), static_cast<int>(picture.w + 0.5f),
                      static_cast<int>(picture.h + 0.5f)};
        SDL_RenderSetClipRect(renderer_, &clip);
        int lines = PictureLineCount(vga);
        SDL_Rect source{0, 0, textureWidth_, lines};
        // The target keeps its full height even past the last scan line, so the clip cuts surplus
        // rows rather than the copy squeezing them in.
        SDL_FRect target = ToOutput(area, kBorderDots, kBorderLines, kCanvasWidth - 2 * kBorderDots,
                                    static_cast<float>(lines * ScanLinesPerPictureLine(vga)));
        SDL_RenderCopyF(renderer_, texture_, &source, &target);
        SDL_RenderSetClipRect(renderer_, nullptr);
    }
    SDL_SetRenderDrawColor(renderer_, kCaptionLevel, kCaptionLevel, kCaptionLevel, 255);
    for (const OutputRect& pixel : CaptionPixels(overlay_)) {
        SDL_FRect rect = ToOutput(area, pixel.x, pixel.y, pixel.w, pixel.h);
        SDL_RenderFillRectF(renderer_, &rect);
    }
}

// Xvfb's GL waits up to a second for a refresh it fakes; a real display would still
// hold the machine to its refresh rate.
void GpuPresenter::SetFastForward(bool on) {
    fastForward_ = on;
    // vsync_ itself stays set, so that leaving fast forward can switch vsync on again.
    if (vsync_) SDL_RenderSetVSync(renderer_, on ? 0 : 1);
}

bool GpuPresenter::Show(const pc::Vga& vga) {
    PictureChanges changes = TakeChanges(vga);
    if (changes.any() || redrawAll_) {
        if (!Upload(vga, changes)) {
            // This makes the next Show try a full upload even if it finds nothing newly changed.
            redrawAll_ = true;
            return false;
        }
        waiting_ = true;
        redrawAll_ = false;
    }
    if (!waiting_ || !RefreshComesFirst()) return false;
    Draw(vga);
    SDL_RenderPresent(renderer_);
    // Taken after the present, which with vsync returns close to a refresh, so it anchors the
    // phase that RefreshComesFirst reckons from.
    lastRefresh_ = std::chrono::steady_clock::now();
    waiting_ = false;
    return true;
}

}  // namespace host
