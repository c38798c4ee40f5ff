#pragma once
// Shows the machine's picture in the window at the cost of what changed: the
// last shown picture is kept, only what differs is converted through a
// 256-entry colour table, scaled, and sent. Two paths: the window surface
// (no OpenGL) where the only renderer is a software one, and a GPU renderer
// with a streaming texture of the picture's own size where there is a GPU.
#include <SDL.h>

#include <array>
#include <memory>
#include <string>

#include "host/common/picture.h"
#include "host/sdl/host_overlay.h"
#include "host/sdl/renderer_choice.h"
#include "host/sdl/shown_picture.h"
#include "pc/vga.h"

namespace host {

class Presenter {
public:
    virtual ~Presenter() = default;
    virtual const char* name() const = 0;  // "surface" or "gpu"
    // At a retrace start: shows what changed since the last call; true when it presented.
    virtual bool Show(const pc::Vga& vga) = 0;
    // The window was resized, exposed or moved between screens: the next Show draws it all.
    virtual void RedrawAll() { redrawAll_ = true; }
    // While the machine runs ahead of its clock, a present must never wait for the display.
    virtual void SetFastForward(bool) {}

    // Drawn over the picture from the next Show on.
    void SetOverlay(const HostOverlay& overlay);
    // Each mode 13h pixel a whole number of window pixels wide and tall, or as large as fits at 4:3.
    void SetWholeMultiples(bool on);

protected:
    // Where the canvas goes in an output of that size.
    OutputRect Layout(int width, int height) const;
    // What changed since the last Show; everything after RedrawAll or a new overlay.
    PictureChanges TakeChanges(const pc::Vga& vga);
    // Every DAC entry packed by `pack` into the output's pixel format, darkened under the pause.
    template <typename Pack>
    void BuildTable(const pc::Vga& vga, Pack pack) {
        int divisor = overlay_.darken ? kDarkening : 1;
        for (int entry = 0; entry < pc::kDacEntries; entry++) {
            const uint8_t* rgb = &vga.dac()[entry * 3];
            table_[entry] = pack(DacTo8(rgb[0]) / divisor, DacTo8(rgb[1]) / divisor, DacTo8(rgb[2]) / divisor);
        }
    }

    HostOverlay overlay_;
    bool wholeMultiples_ = false;
    bool redrawAll_ = true;
    std::array<uint32_t, pc::kDacEntries> table_{};  // the changes are converted through it

private:
    HostOverlay shownOverlay_;
    ShownPicture shown_;
};

// The path `choice` asks for; Auto takes the GPU when there is one. Null, with
// `error` set, when the window can show nothing.
std::unique_ptr<Presenter> OpenPresenter(SDL_Window* window, RendererChoice choice, std::string& error);

}  // namespace host
