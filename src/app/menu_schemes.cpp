/*
 * Gives the window a function that reads both players' control schemes off the current picture,
 * using the bots' own eyes.
 */
#include "app/menu_schemes.h"

#include <memory>

#include "app/bot_look.h"
#include "bot/eyes.h"

// The casts below turn the bots' scheme numbers straight into PadScheme values, so the two
// numberings must agree.
static_assert(bot::kJoystickScheme == static_cast<int>(host::PadScheme::Joystick) &&
              static_cast<int>(host::PadScheme::Keyboard2) == 1 && bot::kPlayers == host::kPadPlayers);

host::MenuSchemesReader MenuSchemesReader(const std::filesystem::path& dataDirectory) {
    std::optional<bot::Look> look = BotLook(dataDirectory);
    if (!look) return {};
    auto eyes = std::make_shared<bot::Eyes>(*look);
    // The function shares ownership of the eyes, which must live on after this call has returned.
    return [eyes](const pc::Vga& vga) -> std::optional<host::MenuSchemes> {
        std::optional<std::array<int, bot::kPlayers>> shown = eyes->MenuSchemes(vga);
        if (!shown) return std::nullopt;
        return host::MenuSchemes{static_cast<host::PadScheme>((*shown)[0]), static_cast<host::PadScheme>((*shown)[1])};
    };
}
