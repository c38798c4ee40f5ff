/*
 * Turns the text of a script into timed input events and hands them out as frames come. Lines are
 * cut off one at a time, split into words and checked for frame order and recording marks, then a
 * LineParser made for that line appends its events. The script being filled, the reason for a
 * failure and the plugged-in controllers belong to the parse loop and reach the parser by
 * reference. A bad line ends the parse and drops the events gathered so far. Taps and typed text
 * reach past their own line's frame, so the list must be sorted before a ScriptPlayer walks it.
 */
#include "host/common/script.h"

#include <algorithm>
#include <array>
#include <iterator>

#include "host/common/words.h"

namespace host {

namespace {

constexpr int kTypeFramesApart = 2;                          // `type` taps one character every two frames
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";  // UTF-8's, which some editors put first

bool IsValidName(std::string_view name) {
    // The two dot names pass the character test below but mean directories, so they are refused by
    // hand.
    if (name.empty() || name == "." || name == "..") return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
               c == '.';
    });
}

// Everything after the verb, as written: `type` keeps its blanks.
std::string_view RestAfterVerb(std::string_view line, std::string_view verb) {
    // Pointer arithmetic: `verb` must be a view into `line` itself, not a copy of the word.
    size_t at = static_cast<size_t>(verb.data() + verb.size() - line.data());
    // With nothing after the verb the offset stays at the line's size, where substr still gives an
    // empty view; one further would throw.
    if (at < line.size()) at++;  // the one blank after the verb
    return line.substr(at);
}

std::string PastTheLastFrame() {
    return "its keys would go up after the last frame a script may name, " + std::to_string(kLastScriptFrame);
}

// The frame number that starts a line, and why it will not do.
bool ParseFrame(std::string_view word, uint64_t& frame, std::string& why) {
    // Digits alone are let through, so a sign or a stray letter gets the message about a missing
    // frame number.
    bool digits = !word.empty() && std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!digits) {
        why = "a line starts with its frame number";
        return false;
    }
    // After the digit test, a number that will not parse is taken as one too large for 64 bits,
    // hence the shared message.
    if (!ParseNumber(word, frame) || frame > kLastScriptFrame) {
        return why = "frame " + std::string(word) + " is too large: the last is " + std::to_string(kLastScriptFrame),
               false;
    }
    return true;
}

// The next line and the rest of the text: a line ends at LF, CR LF or a lone CR.
std::string_view NextLine(std::string_view& text) {
    // With no line end left, `end` is npos: substr then takes the rest as the last line, and the
    // text becomes empty, which stops the caller's loop.
    size_t end = text.find_first_of("\r\n");
    std::string_view line = text.substr(0, end);
    if (end == std::string_view::npos) {
        text = {};
    } else {
        // "a\r\nb" loses two characters and leaves "b"; "a\r\rb" loses one and next yields an
        // empty line, so line numbers count it.
        bool crlf = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n';
        text.remove_prefix(end + (crlf ? 2 : 1));
    }
    return line;
}

// Which of the script's controllers are plugged in, line by line.
using PadsPlugged = std::array<bool, kMostScriptPads>;

// Parses the arguments of one line whose frame and verb are already split off; words[0] and
// words[1] are those two, so argument counts below include them. On failure, events already pushed
// stay in the script, and the caller discards it whole. `plugged` outlives the line, as later pad
// lines depend on it.
struct LineParser {
    Script& script;
    uint64_t frame;
    int line;
    std::string& why;
    PadsPlugged& plugged;

    // The line is bad: says why, for the caller's "line N: why".
    bool Fail(std::string reason) {
        why = std::move(reason);
        return false;
    }

    void Push(ScriptEvent event) {
        event.line = line;
        script.events.push_back(std::move(event));
    }

    void Add(ScriptEvent::Kind kind, uint64_t at, KeyCode key = 0) {
        ScriptEvent event;
        event.frame = at;
        event.kind = kind;
        event.key = key;
        Push(std::move(event));
    }

    // A tap is called with KeyDown as its kind and adds the release itself one frame on: a tap at
    // 10 goes down at 10 and up at 11.
    bool Key(const std::vector<std::string_view>& words, ScriptEvent::Kind kind, bool tap = false) {
        if (words.size() != 3) return Fail("expects one key");
        auto key = ParseKey(words[2]);
        if (!key) return Fail("unknown key \"" + std::string(words[2]) + "\"; keys are " + KeyNames());
        if (tap && frame == kLastScriptFrame) return Fail(PastTheLastFrame());
        Add(kind, frame, *key);
        if (tap) Add(ScriptEvent::Kind::KeyUp, frame + 1, *key);
        return true;
    }

    bool Type(std::string_view text) {
        if (text.empty()) return Fail("expects text to type");
        // Dividing what is left, instead of multiplying the length, cannot overflow. Three
        // characters need (last - frame) / 2 to be at least 3; their last release is at frame + 5.
        if ((kLastScriptFrame - frame) / kTypeFramesApart < text.size()) return Fail(PastTheLastFrame());
        uint64_t at = frame;
        for (char c : text) {
            bool shift = false;
            auto key = KeyForCharacter(c, shift);
            if (!key) return Fail(std::string("cannot type the character '") + c + "'");
            // Shift goes down before its key and up after it. A shifted character at frame 100
            // presses both at 100 and releases both at 101, and the next one starts at 102. Events
            // of one frame keep this order through the stable sort.
            if (shift) Add(ScriptEvent::Kind::KeyDown, at, pc::scan::kLeftShift);
            Add(ScriptEvent::Kind::KeyDown, at, *key);
            Add(ScriptEvent::Kind::KeyUp, at + 1, *key);
            if (shift) Add(ScriptEvent::Kind::KeyUp, at + 1, pc::scan::kLeftShift);
            at += kTypeFramesApart;
        }
        return true;
    }

    bool Joystick(const std::vector<std::string_view>& words) {
        ScriptEvent event;
        event.frame = frame;
        event.kind = ScriptEvent::Kind::Joystick;
        if (words.size() == 3 && words[2] == "off") {
            Push(std::move(event));
            return true;
        }
        int x, y, b1, b2;
        // The count is tested first, so the words indexed after it exist.
        if (words.size() != 6 || !ParseNumber(words[2], x) || !ParseNumber(words[3], y) || !ParseNumber(words[4], b1) ||
            !ParseNumber(words[5], b2)) {
            return Fail("expects \"joy X Y B1 B2\" or \"joy off\"");
        }
        if (x < -32768 || x > 32767 || y < -32768 || y > 32767) return Fail("joystick axes run from -32768 to 32767");
        if ((b1 != 0 && b1 != 1) || (b2 != 0 && b2 != 1)) return Fail("joystick buttons are 0 or 1");
        event.joystick = {true, x, y, b1 == 1, b2 == 1};
        Push(std::move(event));
        return true;
    }

    // "pad N attach|detach", "pad N axis A VALUE", "pad N button B 0|1".
    bool Pad(const std::vector<std::string_view>& words) {
        constexpr const char* kForms =
            "expects \"pad N attach\", \"pad N detach\", \"pad N axis A VALUE\" or \"pad N button B 0|1\"";
        PadChange change;
        if (words.size() < 4 || !ParseNumber(words[2], change.pad)) return Fail(kForms);
        if (change.pad < 1 || change.pad > kMostScriptPads) {
            return Fail("a script's controllers are numbered 1 to " + std::to_string(kMostScriptPads));
        }
        // A reference, so that attach and detach below change the state later lines are checked
        // against. The range test above must come first, as it keeps the index within the array.
        bool& in = plugged[static_cast<size_t>(change.pad - 1)];
        std::string_view what = words[3];
        if ((what == "attach" || what == "detach") && words.size() == 4) {
            change.what = what == "attach" ? PadChange::What::Attach : PadChange::What::Detach;
            // True when the controller is already in the state asked for: attaching one plugged
            // in, or detaching one that is not.
            if (in == (what == "attach")) {
                return Fail("pad " + std::to_string(change.pad) +
                            (in ? " is plugged in already" : " is not plugged in"));
            }
            in = what == "attach";
        } else if ((what == "axis" || what == "button") && words.size() == 6 && ParseNumber(words[4], change.index) &&
                   ParseNumber(words[5], change.value)) {
            bool axis = what == "axis";
            change.what = axis ? PadChange::What::Axis : PadChange::What::Button;
            if (axis && (change.index < 0 || change.index >= kPadAxes)) {
                return Fail("a controller's axes are 0 to " + std::to_string(kPadAxes - 1));
            }
            if (axis && (change.value < -32768 || change.value > 32767)) {
                return Fail("a controller's axes run from -32768 to 32767");
            }
            if (!axis && (change.index < 0 || change.index >= kPadButtons)) {
                return Fail("a controller's buttons are 0 to " + std::to_string(kPadButtons - 1));
            }
            if (!axis && change.value != 0 && change.value != 1) return Fail("a controller's buttons are 0 or 1");
            // Lines are read in rising frame order, so the state left by the lines above is the
            // one at this frame.
            if (!in) return Fail("pad " + std::to_string(change.pad) + " is not plugged in");
        } else {
            return Fail(kForms);
        }
        ScriptEvent event;
        event.frame = frame;
        event.kind = ScriptEvent::Kind::Pad;
        event.pad = change;
        Push(std::move(event));
        return true;
    }

    bool Close(const std::vector<std::string_view>& words) {
        if (words.size() != 2) return Fail("close takes nothing after it");
        Add(ScriptEvent::Kind::Close, frame);
        return true;
    }

    // "replay back" or "replay forward": a step of a replay played back.
    bool ReplayStep(const std::vector<std::string_view>& words) {
        if (words.size() != 3 || (words[2] != "back" && words[2] != "forward")) {
            return Fail("expects \"replay back\" or \"replay forward\"");
        }
        ScriptEvent event;
        event.frame = frame;
        event.kind = ScriptEvent::Kind::ReplayStep;
        event.step = words[2] == "back" ? -1 : 1;
        Push(std::move(event));
        return true;
    }

    bool Named(const std::vector<std::string_view>& words, ScriptEvent::Kind kind) {
        if (words.size() != 3) return Fail("expects one name");
        if (!IsValidName(words[2])) return Fail("a name has only letters, digits, '-', '_' and '.', never a path");
        ScriptEvent event;
        event.frame = frame;
        event.kind = kind;
        // Copied, because the word is only a view into the script's text.
        event.name = std::string(words[2]);
        Push(std::move(event));
        return true;
    }
};

}  // namespace

// A recording says so on its first line and ends with its end line, so that one cut short
// (copied in part, a download broken off) is refused instead of replaying another duel.
struct RecordingMarks {
    int events = 0;  // event lines read so far
    bool recording = false;
    int endLine = 0;  // 0: not read yet

    // Whether the line may stand where it is; else why not.
    bool Take(std::string_view verb, size_t words, std::string& why) {
        if (endLine) return why = "after the recording's end line, line " + std::to_string(endLine), false;
        // Marks count too, so a recording line that comes first finds 1 here; a second one finds
        // more and is refused. Blank and comment lines never get this far.
        events++;
        if (verb != "recording" && verb != "end") return true;
        if (words != 2) return why = std::string(verb) + " takes nothing after it", false;
        if (verb == "recording" && events != 1) return why = "a recording line comes first", false;
        if (verb == "end" && !recording) return why = "an end line ends a recording, and this is none", false;
        // An end line passes here too, but only when this was already set.
        recording = true;
        return true;
    }
};

std::optional<Script> ParseScriptInLineOrder(std::string_view text, std::string& error) {
    Script script;
    uint64_t lastFrame = 0;
    int lineNumber = 0;
    RecordingMarks marks;
    PadsPlugged plugged{};
    if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) text.remove_prefix(kByteOrderMark.size());
    while (!text.empty()) {
        std::string_view line = NextLine(text);
        lineNumber++;
        std::string why;
        if (line.size() > kLongestScriptLine) {
            error = "line " + std::to_string(lineNumber) + ": longer than " + std::to_string(kLongestScriptLine) +
                    " characters";
            return std::nullopt;
        }
        // A '#' cuts the line wherever it stands, in the text of `type` as well, so that character
        // cannot be typed by it.
        std::string_view content = line.substr(0, line.find('#'));
        std::vector<std::string_view> words = Words(content);
        if (words.empty()) continue;

        uint64_t frame = 0;
        if (ParseFrame(words[0], frame, why)) {
            // Equal frames are allowed: several lines may act on one frame.
            if (frame < lastFrame) {
                why = "frame " + std::to_string(frame) + " comes after frame " + std::to_string(lastFrame);
            } else if (words.size() < 2) {
                why = "a frame needs a verb";
            }
        }
        // An empty `why` means the checks above passed; Take fills it when it refuses the line.
        if (why.empty() && marks.Take(words[1], words.size(), why)) {
            lastFrame = frame;
            LineParser parser{script, frame, lineNumber, why, plugged};
            std::string_view verb = words[1];
            bool ok = false;
            if (verb == "recording" || verb == "end") {
                ok = true;  // marks only: nothing is delivered
                // Set after Take has accepted this line, so it is the next non-blank line that
                // gets refused.
                if (verb == "end") marks.endLine = lineNumber;
            } else if (verb == "down") {
                ok = parser.Key(words, ScriptEvent::Kind::KeyDown);
            } else if (verb == "up") {
                ok = parser.Key(words, ScriptEvent::Kind::KeyUp);
            } else if (verb == "tap") {
                ok = parser.Key(words, ScriptEvent::Kind::KeyDown, true);
            } else if (verb == "type") {
                ok = parser.Type(RestAfterVerb(content, verb));
            } else if (verb == "joy") {
                ok = parser.Joystick(words);
            } else if (verb == "pad") {
                ok = parser.Pad(words);
            } else if (verb == "capture") {
                ok = parser.Named(words, ScriptEvent::Kind::Capture);
            } else if (verb == "screenshot") {
                ok = parser.Named(words, ScriptEvent::Kind::Screenshot);
            } else if (verb == "close") {
                ok = parser.Close(words);
            } else if (verb == "replay") {
                ok = parser.ReplayStep(words);
            } else {
                why = "unknown verb \"" + std::string(verb) + "\"";
            }
            // Failures from the checks, the marks and the verbs all fall through to the one error
            // below.
            if (ok) continue;
        }
        error = "line " + std::to_string(lineNumber) + ": " + why;
        return std::nullopt;
    }
    if (marks.recording && !marks.endLine) {
        error = "line " + std::to_string(lineNumber) + ": the recording is cut short here: it has no end line";
        return std::nullopt;
    }
    return script;
}

void PutInFrameOrder(Script& script) {
    // "10 type ab" then "11 down X" leaves frames 10, 11, 12, 13, 11. Sorting moves X before b's
    // press at 12, and stability keeps it after a's release at 11.
    std::stable_sort(script.events.begin(), script.events.end(),
                     [](const ScriptEvent& a, const ScriptEvent& b) { return a.frame < b.frame; });
}

std::optional<Script> ParseScript(std::string_view text, std::string& error) {
    std::optional<Script> script = ParseScriptInLineOrder(text, error);
    if (script) PutInFrameOrder(*script);
    return script;
}

std::vector<ScriptEvent> TakePadChanges(Script& script) {
    std::vector<ScriptEvent> pads;
    auto isPad = [](const ScriptEvent& event) { return event.kind == ScriptEvent::Kind::Pad; };
    // Copied out before the erase, since remove_if leaves the tail's contents unspecified; both
    // steps keep the order of events.
    std::copy_if(script.events.begin(), script.events.end(), std::back_inserter(pads), isPad);
    script.events.erase(std::remove_if(script.events.begin(), script.events.end(), isPad), script.events.end());
    return pads;
}

std::vector<ScriptEvent> ScriptPlayer::Take(uint64_t frame) {
    std::vector<ScriptEvent> due;
    // Stops at the first later event, so it relies on sorted events. A skipped frame loses
    // nothing: after Take(5), Take(8) hands out those of 6 to 8.
    while (next_ < script_.events.size() && script_.events[next_].frame <= frame) {
        due.push_back(script_.events[next_++]);
    }
    return due;
}

}  // namespace host
