/*
 * Turns an option's word into a PadScheme by exact match, and a PadScheme into display text; the
 * keyboard names differ by a space ("keyboard1", "keyboard 1"), so displayed ones do not parse
 * back.
 */
#include "host/common/pad_scheme.h"

namespace host {

std::optional<PadScheme> ParsePadScheme(std::string_view name) {
    if (name == "joystick") return PadScheme::Joystick;
    if (name == "keyboard1") return PadScheme::Keyboard1;
    if (name == "keyboard2") return PadScheme::Keyboard2;
    return std::nullopt;
}

const char* PadSchemeName(PadScheme scheme) {
    switch (scheme) {
        case PadScheme::Keyboard1:
            return "keyboard 1";
        case PadScheme::Keyboard2:
            return "keyboard 2";
        case PadScheme::Joystick:
            break;
    }
    return "joystick";
}

}  // namespace host
