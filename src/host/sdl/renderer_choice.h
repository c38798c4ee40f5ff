#pragma once
// Which presenter path draws the window (host/sdl/presenter.h): `renderer =
// auto|surface|gpu` in the settings file, --renderer on the command line.
#include <optional>
#include <string_view>

namespace host {

enum class RendererChoice { Auto, Surface, Gpu };

inline std::optional<RendererChoice> ParseRendererChoice(std::string_view name) {
    if (name == "auto") return RendererChoice::Auto;
    if (name == "surface") return RendererChoice::Surface;
    if (name == "gpu") return RendererChoice::Gpu;
    return std::nullopt;
}

}  // namespace host
