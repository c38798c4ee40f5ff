/*
 * Chooses the path that draws the window and keeps what the paths share: the canvas's place in the
 * output and what has to be redrawn. The setters only record a wish, which TakeChanges or Layout
 * then acts on. OpenPresenter tries paths in order of preference until one opens.
 */
#include "host/sdl/presenter.h"

#include <filesystem>

#include "host/sdl/canvas_fit.h"
#include "host/sdl/gpu_presenter.h"
#include "host/sdl/surface_presenter.h"
#include "host/sdl/window_side.h"

namespace host {

namespace {

// A GPU shows itself as a DRM render node; without one every renderer draws on the CPU.
bool RenderNodePresent() {
    std::error_code error;
    // Given an error code, a missing /dev/dri makes an empty loop, not an exception; renderD128
    // counts, card0 does not.
    for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error)) {
        if (entry.path().filename().string().rfind("renderD", 0) == 0) return true;
    }
    return false;
}

}  // namespace

OutputRect Presenter::Layout(int width, int height) const {
    if (side::ShowsCanvasDotForDot()) return {0, 0, width, height};
    SDL_Rect fit = FitCanvas(width, height, wholeMultiples_);
    return {fit.x, fit.y, fit.w, fit.h};
}

void Presenter::SetOverlay(const HostOverlay& overlay) { overlay_ = overlay; }

void Presenter::SetWholeMultiples(bool on) {
    if (on == wholeMultiples_) return;
    wholeMultiples_ = on;
    RedrawAll();
}

PictureChanges Presenter::TakeChanges(const pc::Vga& vga) {
    if (overlay_ != shownOverlay_) {
        shownOverlay_ = overlay_;
        redrawAll_ = true;
    }
    // redrawAll_ stays set here: until it is cleared elsewhere, every call forgets the last
    // picture.
    if (redrawAll_) shown_.Forget();
    return shown_.Update(vga);
}

std::unique_ptr<Presenter> OpenPresenter(SDL_Window* window, RendererChoice choice, std::string& error) {
    if (choice == RendererChoice::Gpu) return GpuPresenter::Open(window, false, error);
    if (choice == RendererChoice::Auto && RenderNodePresent()) {
        // The GPU's reason is dropped, because the surface is tried next.
        std::string why;
        if (auto gpu = GpuPresenter::Open(window, true, why)) return gpu;
    }
    if (auto surface = SurfacePresenter::Open(window, error)) return surface;
    // A window with no 32-bit surface still has SDL's renderers.
    return GpuPresenter::Open(window, false, error);
}

}  // namespace host
