/*
 * Draws the VGA picture into the window surface's own pixels and has SDL send on the rectangles it
 * touched. Show runs the frame: TakeSurface fetches the surface and places the scaler anew when it
 * differs, CollectRects turns picture changes into output rectangles, the scaler draws those, and
 * DrawCaption paints over them. redrawAll_ holds a pending full redraw until Show has drawn it.
 */
#include "host/sdl/surface_presenter.h"

#include "host/common/picture.h"

namespace host {

namespace {

constexpr uint8_t kCaptionLevel = 255;  // white
// More rectangles than this in a frame are sent as one: each costs the server a request.
constexpr size_t kMostRects = 64;

SDL_Rect ToSdl(const OutputRect& r) { return {r.x, r.y, r.w, r.h}; }

}  // namespace

std::unique_ptr<SurfacePresenter> SurfacePresenter::Open(SDL_Window* window, std::string& error) {
    // Without this SDL backs the window surface with a renderer's texture, OpenGL included.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    std::unique_ptr<SurfacePresenter> presenter(new SurfacePresenter(window));
    if (!presenter->TakeSurface()) {
        error = SDL_GetError();
        return nullptr;
    }
    // Show writes the pixels through a uint32_t pointer, so any other pixel size is refused here.
    if (presenter->surface_->format->BytesPerPixel != 4) {
        error = "the window surface is not 32-bit";
        return nullptr;
    }
    return presenter;
}

// The surface is new after every resize: then everything is drawn again.
bool SurfacePresenter::TakeSurface() {
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (!surface) return false;
    // The setting is compared too: switching whole multiples changes the layout while the surface
    // stays the same.
    if (surface != surface_ || surface->w != width_ || surface->h != height_ ||
        wholeMultiples_ != shownWholeMultiples_) {
        surface_ = surface;
        width_ = surface->w;
        height_ = surface->h;
        shownWholeMultiples_ = wholeMultiples_;
        scaler_.Place(width_, height_, Layout(width_, height_));
        redrawAll_ = true;
    }
    return true;
}

void SurfacePresenter::CollectRects(const pc::Vga& vga, const PictureChanges& changes) {
    rects_ = ChangedOutput(vga, changes, scaler_);
    // The caption is drawn again over whatever changed under it, and sent whole.
    if (!rects_.empty()) {
        std::vector<OutputRect> pixels = CaptionPixels(overlay_);
        // Folds the caption's pixels into one bounding box, so the picture beneath the whole
        // caption is redrawn before DrawCaption paints it.
        for (size_t i = 1; i < pixels.size(); i++) pixels[0] = Union(pixels[0], pixels[i]);
        if (!pixels.empty()) rects_.push_back(scaler_.OutputOf(pixels[0]));
    }
    // 64 rectangles stay as they are; 65 become their bounding box, and the unchanged pixels
    // inside it are simply drawn again.
    if (rects_.size() > kMostRects) {
        for (size_t i = 1; i < rects_.size(); i++) rects_[0] = Union(rects_[0], rects_[i]);
        rects_.resize(1);
    }
}

bool SurfacePresenter::Show(const pc::Vga& vga) {
    if (!TakeSurface()) return false;
    PictureChanges changes = TakeChanges(vga);
    if (!changes.any() && !redrawAll_) return false;
    // The table holds pixels in the surface's format, so a full redraw rebuilds it even when no
    // DAC entry changed.
    if (changes.palette || redrawAll_) {
        BuildTable(vga, [this](uint8_t r, uint8_t g, uint8_t b) { return SDL_MapRGB(surface_->format, r, g, b); });
    }
    CollectRects(vga, changes);
    if (SDL_MUSTLOCK(surface_) && SDL_LockSurface(surface_) != 0) return false;
    if (redrawAll_) SDL_FillRect(surface_, nullptr, SDL_MapRGB(surface_->format, 0, 0, 0));  // the letterbox
    auto* pixels = static_cast<uint32_t*>(surface_->pixels);
    // The pitch is in bytes and Draw takes pixels: 2560 bytes make 640 pixels a line.
    for (const OutputRect& rect : rects_) scaler_.Draw(vga, table_.data(), rect, pixels, surface_->pitch / 4);
    if (SDL_MUSTLOCK(surface_)) SDL_UnlockSurface(surface_);
    DrawCaption();
    sdlRects_.clear();
    // The black fill touched the whole surface, so all of it is sent, whatever rects_ holds.
    if (redrawAll_) {
        sdlRects_.push_back({0, 0, width_, height_});
    } else {
        for (const OutputRect& rect : rects_) sdlRects_.push_back(ToSdl(rect));
    }
    redrawAll_ = false;
    return SDL_UpdateWindowSurfaceRects(window_, sdlRects_.data(), static_cast<int>(sdlRects_.size())) == 0;
}

void SurfacePresenter::DrawCaption() {
    Uint32 colour = SDL_MapRGB(surface_->format, kCaptionLevel, kCaptionLevel, kCaptionLevel);
    for (const OutputRect& pixel : CaptionPixels(overlay_)) {
        SDL_Rect rect = ToSdl(scaler_.OutputOf(pixel));
        SDL_FillRect(surface_, &rect, colour);
    }
}

}  // namespace host
