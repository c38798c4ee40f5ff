#pragma once
// The GPU path: the picture in a streaming texture of its own size (320 x 200
// in mode 13h, 640 x 400 in the text modes), only changed rectangles uploaded,
// scaled and bordered by the GPU, and presented with vsync at the display's
// refresh showing the newest machine frame. The machine's clock stays its own:
// a frame is presented only when the display's next refresh comes before the
// machine's next frame, so a present never holds the machine back a frame.
#include <chrono>
#include <optional>
#include <vector>

#include "host/sdl/canvas_scaler.h"
#include "host/sdl/presenter.h"
#include "host/sdl/shown_picture.h"

namespace host {

class GpuPresenter : public Presenter {
public:
    // With `hardwareOnly`, null when the renderer SDL gives draws on the CPU.
    static std::unique_ptr<GpuPresenter> Open(SDL_Window* window, bool hardwareOnly, std::string& error);
    ~GpuPresenter() override;
    const char* name() const override { return "gpu"; }
    bool Show(const pc::Vga& vga) override;
    void RedrawAll() override;
    void SetFastForward(bool on) override;

private:
    explicit GpuPresenter(SDL_Window* window) : window_(window) {}
    bool Upload(const pc::Vga& vga, const PictureChanges& changes);
    bool UploadRect(const pc::Vga& vga, const PictureRect& rect);
    bool RefreshComesFirst() const;
    void Draw(const pc::Vga& vga);

    SDL_Window* window_;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    int textureWidth_ = 0, textureHeight_ = 0;
    bool vsync_ = false;
    bool fastForward_ = false;  // vsync off; the host already presents once a wall-clock frame
    std::chrono::steady_clock::duration refreshPeriod_{};  // zero: unknown, every frame presented
    std::optional<std::chrono::steady_clock::time_point> lastRefresh_;
    bool waiting_ = false;  // a changed picture not yet presented
};

}  // namespace host
