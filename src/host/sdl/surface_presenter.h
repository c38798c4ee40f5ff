#pragma once
// The window surface path: the picture converted straight into the window's
// own pixels and only the changed rectangles sent to the display server, with
// no renderer and no OpenGL. For software-only displays, where a renderer
// would scale and clear the whole window on the CPU every frame.
#include <vector>

#include "host/sdl/canvas_scaler.h"
#include "host/sdl/presenter.h"
#include "host/sdl/shown_picture.h"

namespace host {

class SurfacePresenter : public Presenter {
public:
    // Null when the window has no 32-bit surface.
    static std::unique_ptr<SurfacePresenter> Open(SDL_Window* window, std::string& error);
    const char* name() const override { return "surface"; }
    bool Show(const pc::Vga& vga) override;

private:
    explicit SurfacePresenter(SDL_Window* window) : window_(window) {}
    bool TakeSurface();
    void CollectRects(const pc::Vga& vga, const PictureChanges& changes);
    void DrawCaption();

    SDL_Window* window_;
    SDL_Surface* surface_ = nullptr;
    int width_ = 0, height_ = 0;
    bool shownWholeMultiples_ = false;
    CanvasScaler scaler_;
    std::vector<OutputRect> rects_;
    std::vector<SDL_Rect> sdlRects_;
};

}  // namespace host
