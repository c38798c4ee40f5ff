// Reads a module score: line-based blocks, ';' starts a comment.
#include <cstdlib>
#include <map>
#include <sstream>

#include "score.h"

namespace mkdata::music {
namespace {

constexpr int kMaxRepeat = 64;         // largest count a [ ... ]xN group takes
constexpr double kMaxMs = 8000;        // longest attack or decay a sample may have
constexpr double kMaxHz = 20000;       // highest pitch or cutoff worth asking for
constexpr int kMaxCycle = 4096;        // longest wave period in samples
constexpr int kTitleLength = 20;       // bytes of the module title
constexpr int kSampleNameLength = 22;  // bytes of a sample name

// A source line without its comment. `words` loses the spacing between words; `rest` keeps it,
// which a title needs.
struct Line {
    int number = 0;
    std::vector<std::string> words;
    std::string rest;  // text after the first word, trimmed
};

// Carries its line number because a track is expanded only after its whole body is read, and
// errors must still point at the right line.
struct Token {
    std::string text;
    int line = 0;
};

// None means that no body is open, so a line without a top keyword is then a fault.
enum class Block { None, Instrument, Track };

// Everything that lasts from one line to the next. It holds references, so the file name, score
// and error passed in must outlive it. The maps give positions in the score's vectors, which only
// grow, so a stored index stays valid.
struct ParseState {
    ParseState(const std::string& f, Score& sc, std::string& e) : file(f), score(sc), error(e) {}
    const std::string& file;
    Score& score;
    std::string& error;
    Block block = Block::None;
    int instrumentSlot = -1;         // the instrument being defined
    std::vector<Token> trackTokens;  // body of the track being defined
    int trackLine = 0;
    std::string trackName;
    std::map<std::string, int> trackIndex;
    std::map<char, Cell> sounds;  // one-letter names for a note struck on an instrument
    std::map<std::string, int> patternIndex;
};

// Returns false so that a caller can report and stop in a single return statement.
bool Fail(ParseState& s, int line, const std::string& reason) {
    s.error = s.file + ":" + std::to_string(line) + ": " + reason;
    return false;
}

std::string Trim(const std::string& text) {
    // '\r' counts as space because CompileModule reads the file in binary mode, where CRLF line
    // ends keep it.
    size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return "";
    size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

std::vector<Line> SplitLines(const std::string& text) {
    std::vector<Line> lines;
    std::istringstream in(text);
    std::string raw;
    int number = 0;
    while (std::getline(in, raw)) {
        number++;
        // The comment is cut before quotes are looked at, so a ';' ends a quoted title as well.
        // Without a ';', find gives npos and substr takes the whole line.
        std::string body = Trim(raw.substr(0, raw.find(';')));
        // Skipped lines have already been counted, so the numbers match the file.
        if (body.empty()) continue;
        Line line;
        line.number = number;
        std::istringstream words(body);
        for (std::string word; words >> word;) line.words.push_back(word);
        size_t gap = body.find_first_of(" \t");
        line.rest = gap == std::string::npos ? "" : Trim(body.substr(gap));
        lines.push_back(line);
    }
    return lines;
}

bool ParseDouble(const std::string& word, double& value) {
    char* end = nullptr;
    value = std::strtod(word.c_str(), &end);
    // The number must fill the word: "12ms" stops at the 'm' and is refused.
    return !word.empty() && *end == '\0';
}

bool ParseInt(const std::string& word, int& value, int base = 10) {
    // Nine decimal digits are at most 999999999, which fits an int. The hex callers pass no more
    // than three digits.
    if (word.empty() || word.size() > 9) return false;
    char* end = nullptr;
    long parsed = std::strtol(word.c_str(), &end, base);
    // strtol would take a sign. Refusing it here makes a transpose such as "bass+-3" fail.
    if (*end != '\0' || word[0] == '+' || word[0] == '-') return false;
    value = static_cast<int>(parsed);
    return true;
}

// Names hold no '+' or '-', which lets ParseVoice cut a word at its first sign.
bool IsName(const std::string& word) {
    if (word.empty()) return false;
    for (char c : word) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        if (!ok) return false;
    }
    return true;
}

// These words close an open block. Each needs its own branch in ParseTopLine, where whatever is
// left at the end is read as tempo.
bool IsTopKeyword(const std::string& word) {
    return word == "title" || word == "speed" || word == "tempo" || word == "instrument" || word == "sound" ||
           word == "track" || word == "pattern" || word == "order";
}

// ---- instruments ----

bool ParseWave(const std::string& word, Wave& wave) {
    static const std::map<std::string, Wave> names = {{"square", Wave::Square},
                                                      {"saw", Wave::Saw},
                                                      {"triangle", Wave::Triangle},
                                                      {"sine", Wave::Sine},
                                                      {"noise", Wave::Noise}};
    auto found = names.find(word);
    if (found == names.end()) return false;
    wave = found->second;
    return true;
}

// `value` may be overwritten even when the result is false, so callers must give up then. A NaN
// fails the comparisons and is refused.
bool NumberIn(const std::string& word, double low, double high, double& value) {
    return ParseDouble(word, value) && value >= low && value <= high;
}

bool IntIn(const std::string& word, int low, int high, int& value) {
    return ParseInt(word, value) && value >= low && value <= high;
}

// Puts one setting into the instrument that StartInstrument opened. Only the setting's own range
// is checked here; how settings fit together waits for CheckInstrument, so they can come in any
// order.
bool ParseInstrumentProperty(ParseState& s, const Line& line) {
    Instrument& in = *s.score.instruments[s.instrumentSlot];
    const std::string& key = line.words[0];
    const std::vector<std::string>& w = line.words;
    size_t args = w.size() - 1;
    auto bad = [&](const std::string& what) { return Fail(s, line.number, key + " needs " + what); };

    if (key == "wave") {
        // The argument count is tested before w[1] is read, here and in the other branches,
        // because a bare keyword has no w[1].
        if (args != 1 || !ParseWave(w[1], in.wave)) return bad("square, saw, triangle, sine or noise");
    } else if (key == "duty") {
        if (args != 1 || !IntIn(w[1], 1, 99, in.dutyPercent)) return bad("a percentage from 1 to 99");
    } else if (key == "note") {
        if (args != 1 || (in.baseNote = ParseNoteName(w[1])) == kNoNote) return bad("a note from C-1 to B-3");
    } else if (key == "cycle") {
        if (args != 1 || !IntIn(w[1], 2, kMaxCycle, in.cycle)) return bad("a period of 2 to 4096 samples");
    } else if (key == "freq") {
        if (args != 1 && args != 3) return bad("a pitch in Hz, or start Hz, end Hz and sweep ms");
        if (!NumberIn(w[1], 1, kMaxHz, in.freqFrom)) return bad("a pitch from 1 to 20000 Hz");
        // A single pitch is steady: "freq 440" runs from 440 to 440. Only the three-number form
        // replaces the end.
        in.freqTo = in.freqFrom;
        if (args == 3 && (!NumberIn(w[2], 1, kMaxHz, in.freqTo) || !NumberIn(w[3], 0, kMaxMs, in.sweepMs))) {
            return bad("an end pitch from 1 to 20000 Hz and a sweep of 0 to 8000 ms");
        }
    } else if (key == "noise") {
        if (args != 1 || !IntIn(w[1], 0, 100, in.noisePercent)) return bad("a percentage from 0 to 100");
    } else if (key == "detune") {
        if (args != 1 || !IntIn(w[1], 2, 256, in.detune)) return bad("a count of 2 to 256 periods");
    } else if (key == "attack") {
        if (args != 1 || !NumberIn(w[1], 0, kMaxMs, in.attackMs)) return bad("0 to 8000 ms");
    } else if (key == "decay") {
        if (args != 1 || !NumberIn(w[1], 0, kMaxMs, in.decayMs)) return bad("0 to 8000 ms");
    } else if (key == "sustain") {
        if (args != 1 || !IntIn(w[1], 0, 100, in.sustainPercent)) return bad("a percentage from 0 to 100");
    } else if (key == "loop") {
        if (args != 1 || !IntIn(w[1], 1, kMaxCycle, in.loopCycles)) return bad("a count of periods");
    } else if (key == "lowpass") {
        if (args != 1 && args != 2) return bad("a cutoff in Hz, or start and end cutoffs");
        if (!NumberIn(w[1], 10, kMaxHz, in.lowpassFrom)) return bad("a cutoff from 10 to 20000 Hz");
        // As with freq, one number holds the cutoff steady.
        in.lowpassTo = in.lowpassFrom;
        if (args == 2 && !NumberIn(w[2], 10, kMaxHz, in.lowpassTo)) return bad("an end cutoff from 10 to 20000 Hz");
    } else if (key == "highpass") {
        if (args != 1 || !NumberIn(w[1], 10, kMaxHz, in.highpass)) return bad("a cutoff from 10 to 20000 Hz");
    } else if (key == "resonance") {
        if (args != 1 || !IntIn(w[1], 0, 100, in.resonance)) return bad("0 to 100");
    } else if (key == "volume") {
        if (args != 1 || !IntIn(w[1], 0, 64, in.volume)) return bad("0 to 64");
    } else {
        return Fail(s, line.number, "unknown instrument setting '" + key + "'");
    }
    return true;
}

// Checks that the settings of a finished instrument make one playable sample.
bool CheckInstrument(ParseState& s, const Instrument& in) {
    // Faults here come from a combination of settings, so they are put on the line where the
    // definition starts.
    auto bad = [&](const std::string& reason) { return Fail(s, in.line, "instrument " + in.name + ": " + reason); };
    // Zero means "not given": accepted values start at 2 for cycle and at 1 for freq.
    bool pitched = in.cycle > 0 || in.freqFrom > 0;
    if (in.wave == Wave::Noise && pitched) return bad("noise has no pitch; drop cycle and freq");
    if (in.wave != Wave::Noise && !pitched) return bad("a wave needs a cycle or a freq");
    if (in.cycle > 0 && in.freqFrom > 0) return bad("give a cycle or a freq, not both");
    if (in.detune > 0 && in.cycle == 0) return bad("detune needs a cycle");
    // Without a sustain level the sound is over after attack and decay, so with both at zero
    // nothing would be left to play.
    if (in.attackMs + in.decayMs <= 0 && in.sustainPercent == 0) {
        return bad("a one-shot sample needs an attack or a decay");
    }
    if (in.loopCycles > 0 && in.sustainPercent == 0) return bad("loop needs a sustain level");
    if (in.sustainPercent > 0) {
        if (in.noisePercent > 0 || in.wave == Wave::Noise) return bad("a held sample cannot carry noise");
        if (in.cycle == 0) return bad("a held sample needs a cycle so it can loop");
        // An explicit loop wins, then detune, then a single period. The second voice gains one
        // period every `detune` periods, so the voices are back in step only at multiples of that:
        // detune 8 allows loops of 8, 16 or 24 periods.
        int cycles = in.loopCycles > 0 ? in.loopCycles : (in.detune > 0 ? in.detune : 1);
        if (in.detune > 0 && cycles % in.detune != 0) return bad("loop must be a multiple of detune");
        // The module header counts loops in two-byte words. A cycle of 33 looped once spans 33
        // samples and is refused, while "loop 2" makes 66 and passes. The product is at most 4096
        // * 4096, which fits an int.
        if ((cycles * in.cycle) % 2 != 0) return bad("loop must span an even number of samples");
    }
    return true;
}

bool StartInstrument(ParseState& s, const Line& line) {
    int number = 0;
    if (line.words.size() != 3 || !IntIn(line.words[1], 1, kMaxInstruments, number)) {
        return Fail(s, line.number, "instrument needs a number from 1 to 31 and a name");
    }
    if (s.score.instruments[number - 1]) {
        return Fail(s, line.number, "instrument " + line.words[1] + " is defined twice");
    }
    // The module's name field has 22 bytes, and the writer would cut a longer name without notice.
    if (line.words[2].size() > kSampleNameLength) return Fail(s, line.number, "instrument name is over 22 letters");
    Instrument in;
    in.line = line.number;
    in.name = line.words[2];
    // The slot is taken at once, with default settings that ParseInstrumentProperty then edits in
    // place. That also lets the test above catch a second definition.
    s.score.instruments[number - 1] = in;
    s.instrumentSlot = number - 1;
    s.block = Block::Instrument;
    return true;
}

// ---- tracks ----

// Splits a track body into tokens; '[' and ']xN' stand alone even when glued to cells.
void LexTrackLine(const Line& line, std::vector<Token>& tokens) {
    // For example, "[k/2 .]x4s" gives the tokens "[", "k/2", ".", "]x4" and "s". Empty pieces are
    // not stored, so ParseCell can look at the first character of its text.
    for (const std::string& word : line.words) {
        std::string current;
        for (size_t i = 0; i < word.size(); i++) {
            char c = word[i];
            if (c == '[' || c == ']') {
                if (!current.empty()) tokens.push_back({current, line.number});
                current.clear();
                std::string bracket(1, c);
                if (c == ']') {
                    // Gathers 'x' and digits in whatever order they come; ExpandTokens decides
                    // whether they form a proper count.
                    while (i + 1 < word.size() && (word[i + 1] == 'x' || (word[i + 1] >= '0' && word[i + 1] <= '9'))) {
                        bracket += word[++i];
                    }
                }
                tokens.push_back({bracket, line.number});
            } else {
                current += c;
            }
        }
        if (!current.empty()) tokens.push_back({current, line.number});
    }
}

// True for effects that go on sounding over the rows a held cell spans.
bool EffectCarries(const Cell& cell) {
    // Arpeggio (0 with a parameter), vibrato (4) and volume slide (A) act only on rows that carry
    // the command, so held rows must repeat it. A volume set with C lasts by itself.
    return (cell.effect == 0x0 && cell.param != 0) || cell.effect == 0x4 || cell.effect == 0xA;
}

// The counterpart of Fail for ParseCell, which has no line number; ExpandTokens adds the token's
// line.
bool Why(std::string& why, const std::string& reason) {
    why = reason;
    return false;
}

// Takes exactly `digits` characters and moves `pos` only on success. The fixed width lets the next
// mark follow directly: in "+47/2" it takes 47 and leaves `pos` on the '/'.
bool TakeHex(const std::string& text, size_t& pos, int digits, int& value) {
    if (pos + digits > text.size()) return false;
    if (!ParseInt(text.substr(pos, digits), value, 16)) return false;
    pos += digits;
    return true;
}

// Takes the longest run of digits, so "v40/2" reads 40 and stops at the '/'.
bool TakeDecimal(const std::string& text, size_t& pos, int& value) {
    size_t end = pos;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') end++;
    if (end == pos || !ParseInt(text.substr(pos, end - pos), value)) return false;
    pos = end;
    return true;
}

// One cell token: a head (note, sound, '.' or '^'), an effect, and '/N' for the rows it spans.
bool ParseCell(const std::string& text, int instrument, const std::map<char, Cell>& sounds, std::vector<Cell>& out,
               std::string& why) {
    // With instrument 3, "C-2v32/4" becomes one row with note 12, instrument 3 and effect C with
    // parameter 32, followed by three empty rows in which the note rings on.
    Cell cell;
    size_t pos = 0;
    bool hasEffect = false;
    if (text[0] == '.') {
        pos = 1;
    } else if (text[0] == '^') {
        // The parameter stays 0. This uses up the row's effect, so "^v20" is refused.
        cell.effect = 0xC;  // volume 0 silences the channel
        hasEffect = true;
        pos = 1;
    } else if (sounds.count(text[0])) {
        // A sound brings its own instrument and leaves the track's current one alone. Sound
        // letters are lowercase and note names start with A to G, so the two cannot be confused.
        cell = sounds.at(text[0]);
        pos = 1;
    } else {
        cell.note = ParseNoteName(text.substr(0, 3));
        if (cell.note == kNoNote) return Why(why, "'" + text + "' is not a note, sound, '.', '^', iN or a bracket");
        if (instrument == 0) return Why(why, "note " + text.substr(0, 3) + " comes before any instrument (iN)");
        cell.instrument = instrument;
        pos = 3;
    }
    int rows = 1;
    while (pos < text.size()) {
        char mark = text[pos++];
        int value = 0;
        if (mark == '/') {
            if (!TakeDecimal(text, pos, rows) || rows < 1 || rows > kRowsPerPattern) {
                return Why(why, "'/' needs a row count from 1 to 64 in '" + text + "'");
            }
            // A row count is not an effect, so it can stand before or after one.
            continue;
        }
        // A module cell has room for a single effect command.
        if (hasEffect) return Why(why, "one effect per row in '" + text + "'");
        hasEffect = true;
        if (mark == '+') {
            // "+00" is refused because effect 0 with parameter 0 means no effect at all, as in
            // Cell::HasEffect.
            if (!TakeHex(text, pos, 2, value) || value == 0) {
                return Why(why, "'+' needs two hex digits of arpeggio in '" + text + "'");
            }
            cell.effect = 0x0;
            cell.param = value;
        } else if (mark == 'v') {
            if (!TakeDecimal(text, pos, value) || value > 64) {
                return Why(why, "'v' needs a volume from 0 to 64 in '" + text + "'");
            }
            cell.effect = 0xC;
            cell.param = value;
        } else if (mark == '~') {
            if (!TakeHex(text, pos, 2, value)) {
                return Why(why, "'~' needs hex speed and depth of vibrato in '" + text + "'");
            }
            cell.effect = 0x4;
            cell.param = value;
        } else if (mark == '\\') {
            if (!TakeHex(text, pos, 1, value) || value == 0) {
                return Why(why, "'\\' needs a hex fade step in '" + text + "'");
            }
            cell.effect = 0xA;
            // A single digit fills only the low half of the parameter, which slides the volume
            // down; the high half would raise it.
            cell.param = value;
        } else if (mark == 'x') {
            if (!TakeHex(text, pos, 3, value)) {
                return Why(why, "'x' needs three hex digits of effect in '" + text + "'");
            }
            // The first digit is the command and the other two its parameter: "xA0F" gives effect
            // A with parameter 0x0F.
            cell.effect = value >> 8;
            cell.param = value & 0xFF;
        } else {
            return Why(why, "unknown mark '" + std::string(1, mark) + "' in '" + text + "'");
        }
    }
    out.push_back(cell);
    // Held rows have no note or instrument, so the sound is not struck again.
    Cell held;
    if (EffectCarries(cell)) {
        held.effect = cell.effect;
        held.param = cell.param;
    }
    for (int i = 1; i < rows; i++) out.push_back(held);
    return true;
}

// Expands tokens from `pos` up to the matching ']' (or the end at depth 0).
bool ExpandTokens(ParseState& s, size_t& pos, int depth, int& instrument, std::vector<Cell>& out) {
    // Each '[' recurses with a cell list of its own. `pos` and `instrument` are shared by all
    // depths, so an iN inside a group still holds after the group.
    const std::vector<Token>& tokens = s.trackTokens;
    while (pos < tokens.size()) {
        const Token& token = tokens[pos++];
        const std::string& text = token.text;
        if (text == "[") {
            std::vector<Cell> group;
            int openLine = token.line;
            if (!ExpandTokens(s, pos, depth + 1, instrument, group)) return false;
            // At a depth above 0 the call succeeds only after taking a ']', so the token just
            // before `pos` is this group's closing bracket with its count.
            const std::string& close = tokens[pos - 1].text;
            int count = 0;
            if (close.size() < 3 || close[1] != 'x' || !ParseInt(close.substr(2), count) || count < 1 ||
                count > kMaxRepeat) {
                return Fail(s, openLine, "a group closes with ]xN, N from 1 to 64");
            }
            // The cells are copied, not parsed again, so every round keeps the same instruments:
            // "i1 [C-2 i2 D-2]x2" plays C-2 on instrument 1 both times.
            for (int i = 0; i < count; i++) out.insert(out.end(), group.begin(), group.end());
        } else if (text[0] == ']') {
            if (depth == 0) return Fail(s, token.line, "']' without '['");
            return true;
        } else if (text[0] == 'i') {
            int number = 0;
            if (!IntIn(text.substr(1), 1, kMaxInstruments, number)) {
                return Fail(s, token.line, "'" + text + "' needs an instrument number from 1 to 31");
            }
            if (!s.score.instruments[number - 1]) {
                return Fail(s, token.line, "instrument " + text.substr(1) + " is not defined");
            }
            instrument = number;
        } else {
            std::string why;
            if (!ParseCell(text, instrument, s.sounds, out, why)) return Fail(s, token.line, why);
        }
    }
    // A depth above 0 means that a '[' was read, so there is a last token to take the line from.
    if (depth > 0) return Fail(s, tokens.back().line, "'[' is never closed");
    return true;
}

bool FinishTrack(ParseState& s) {
    std::vector<Cell> cells;
    size_t pos = 0;
    // Every track starts without an instrument, so nothing carries over from the track before and
    // the first note written by name needs an iN ahead of it.
    int instrument = 0;
    if (!ExpandTokens(s, pos, 0, instrument, cells)) return false;
    // The count must match exactly, since the loop below copies 64 cells. "[k/4 s/4]x8" fits: 8
    // rows, 8 times.
    if (cells.size() != kRowsPerPattern) {
        return Fail(s, s.trackLine, "track " + s.trackName + " has " + std::to_string(cells.size()) + " rows, not 64");
    }
    Track track;
    track.name = s.trackName;
    track.line = s.trackLine;
    for (int i = 0; i < kRowsPerPattern; i++) track.rows[i] = cells[i];
    // The size before push_back is the new track's index. The name is known only from here on, so
    // a pattern must come after the tracks it uses.
    s.trackIndex[track.name] = static_cast<int>(s.score.tracks.size());
    s.score.tracks.push_back(track);
    return true;
}

bool StartTrack(ParseState& s, const Line& line) {
    if (line.words.size() != 2 || !IsName(line.words[1])) {
        return Fail(s, line.number, "track needs one name of letters, digits and '_'");
    }
    // ParseScore closes the previous block before it handles this line, so the track just above is
    // already in the map.
    if (s.trackIndex.count(line.words[1])) return Fail(s, line.number, "track " + line.words[1] + " is defined twice");
    s.trackName = line.words[1];
    s.trackLine = line.number;
    s.trackTokens.clear();
    s.block = Block::Track;
    return true;
}

// ---- sounds ----

// "sound k 1 C-2": the letter k in a track strikes instrument 1 at C-2.
bool ParseSound(ParseState& s, const Line& line) {
    const std::vector<std::string>& w = line.words;
    int number = 0;
    // The letter 'i' would be taken for an instrument change, and 'v' and 'x' are effect marks.
    if (w.size() != 4 || w[1].size() != 1 || w[1][0] < 'a' || w[1][0] > 'z' || w[1] == "i" || w[1] == "v" ||
        w[1] == "x") {
        return Fail(s, line.number, "sound needs a lowercase letter (not i, v or x), an instrument and a note");
    }
    // The instrument must be defined further up, as its slot is looked up right away.
    if (!IntIn(w[2], 1, kMaxInstruments, number) || !s.score.instruments[number - 1]) {
        return Fail(s, line.number, "sound " + w[1] + " names no defined instrument");
    }
    Cell cell;
    cell.instrument = number;
    cell.note = ParseNoteName(w[3]);
    if (cell.note == kNoNote) return Fail(s, line.number, "sound " + w[1] + " needs a note from C-1 to B-3");
    if (s.sounds.count(w[1][0])) return Fail(s, line.number, "sound " + w[1] + " is defined twice");
    s.sounds[w[1][0]] = cell;
    return true;
}

// ---- patterns and order ----

bool ParseVoice(ParseState& s, const Line& line, const std::string& word, Voice& voice) {
    // `voice` keeps its defaults, and track -1 stands for a silent channel.
    if (word == "-") return true;
    // "bass-12" is cut into the name "bass" and a shift of -12. Without a sign, substr takes the
    // whole word and the transpose stays 0.
    size_t sign = word.find_first_of("+-");
    std::string name = word.substr(0, sign);
    auto found = s.trackIndex.find(name);
    if (found == s.trackIndex.end()) return Fail(s, line.number, "track " + name + " is not defined");
    voice.track = found->second;
    if (sign != std::string::npos) {
        int shift = 0;
        if (!IntIn(word.substr(sign + 1), 1, kNotes, shift)) {
            return Fail(s, line.number, "'" + word + "' needs a transpose of 1 to 36 semitones");
        }
        voice.transpose = word[sign] == '-' ? -shift : shift;
    }
    const Track& track = s.score.tracks[voice.track];
    // The module writer adds the transpose without a check, so every note is tested here. C-2 is
    // note 12: moved by +12 it becomes 24 and passes, moved by +24 it becomes 36, one past the top
    // note, and is refused.
    for (const Cell& cell : track.rows) {
        if (cell.note == kNoNote) continue;
        int note = cell.note + voice.transpose;
        if (note < 0 || note >= kNotes) {
            return Fail(s, line.number, "'" + word + "' moves a note of track " + name + " out of C-1..B-3");
        }
    }
    return true;
}

bool ParsePattern(ParseState& s, const Line& line) {
    if (line.words.size() != 2 + kChannels || !IsName(line.words[1])) {
        return Fail(s, line.number, "pattern needs a name and four tracks (- for a silent channel)");
    }
    if (s.patternIndex.count(line.words[1])) {
        return Fail(s, line.number, "pattern " + line.words[1] + " is defined twice");
    }
    Pattern pattern;
    pattern.name = line.words[1];
    pattern.line = line.number;
    for (int c = 0; c < kChannels; c++) {
        if (!ParseVoice(s, line, line.words[2 + c], pattern.voices[c])) return false;
    }
    // Recorded only after all four voices passed. As with tracks, the size before push_back is the
    // new index.
    s.patternIndex[pattern.name] = static_cast<int>(s.score.patterns.size());
    s.score.patterns.push_back(pattern);
    return true;
}

bool ParseOrder(ParseState& s, const Line& line) {
    if (line.words.size() < 2) return Fail(s, line.number, "order needs pattern names");
    // Several order lines add up to one list. The first one's number is kept because CompileModule
    // uses it to report faults in the module layout.
    if (s.score.orderLine == 0) s.score.orderLine = line.number;
    for (size_t i = 1; i < line.words.size(); i++) {
        auto found = s.patternIndex.find(line.words[i]);
        if (found == s.patternIndex.end()) return Fail(s, line.number, "pattern " + line.words[i] + " is not defined");
        // Tested before adding, so 128 entries pass and the next one fails.
        if (s.score.order.size() == kMaxOrders) return Fail(s, line.number, "order is longer than 128 patterns");
        s.score.order.push_back(found->second);
    }
    return true;
}

// ---- top level ----

bool FinishBlock(ParseState& s) {
    // A block ends only at the next top keyword or at the end of the text, so checks that need the
    // whole block wait until then.
    Block block = s.block;
    s.block = Block::None;
    if (block == Block::Instrument) return CheckInstrument(s, *s.score.instruments[s.instrumentSlot]);
    if (block == Block::Track) return FinishTrack(s);
    return true;
}

bool ParseTopLine(ParseState& s, const Line& line) {
    const std::string& key = line.words[0];
    if (key == "instrument") return StartInstrument(s, line);
    if (key == "sound") return ParseSound(s, line);
    if (key == "track") return StartTrack(s, line);
    if (key == "pattern") return ParsePattern(s, line);
    if (key == "order") return ParseOrder(s, line);
    if (key == "title") {
        std::string title = line.rest;
        // The length test keeps a lone quote from counting as both the opening and the closing
        // one.
        if (title.size() >= 2 && title.front() == '"' && title.back() == '"') title = title.substr(1, title.size() - 2);
        if (title.size() > kTitleLength) return Fail(s, line.number, "title is over 20 letters");
        s.score.title = title;
        return true;
    }
    if (key == "speed") {
        // Speed and tempo share effect command F in the module, which tells them apart by value:
        // below 32 is speed, from 32 up is tempo. The two ranges must therefore not overlap.
        if (line.words.size() != 2 || !IntIn(line.words[1], 1, 31, s.score.speed)) {
            return Fail(s, line.number, "speed needs 1 to 31 ticks per row");
        }
        return true;
    }
    // tempo
    if (line.words.size() != 2 || !IntIn(line.words[1], 32, 255, s.score.tempo)) {
        return Fail(s, line.number, "tempo needs 32 to 255");
    }
    return true;
}

bool CheckEveryPatternPlays(ParseState& s) {
    // The module writer reads the first order entry without a check, so an empty order has to stop
    // here.
    if (s.score.order.empty()) return Fail(s, 1, "the score has no order");
    std::vector<bool> played(s.score.patterns.size(), false);
    for (int index : s.score.order) played[index] = true;
    for (size_t i = 0; i < played.size(); i++) {
        // Only patterns in the order are written to the module, so an unused one would otherwise
        // be lost without notice.
        if (!played[i]) {
            return Fail(s, s.score.patterns[i].line, "pattern " + s.score.patterns[i].name + " is never played");
        }
    }
    return true;
}

}  // namespace

int ParseNoteName(const std::string& name) {
    // Octaves run from C, so A and B come last in theirs: "A-2" is 12 + 9 = 21, and "F#3" is 24 +
    // 5 + 1 = 30.
    static const int kSemitone[] = {9, 11, 0, 2, 4, 5, 7};  // A..G from C
    if (name.size() != 3 || name[0] < 'A' || name[0] > 'G') return kNoNote;
    if (name[1] != '-' && name[1] != '#') return kNoNote;
    if (name[2] < '1' || name[2] > '3') return kNoNote;
    int semitone = kSemitone[name[0] - 'A'];
    if (name[1] == '#') {
        // No black key follows E or B. "B#3" would also come to 36, outside the three octaves.
        if (name[0] == 'E' || name[0] == 'B') return kNoNote;
        semitone++;
    }
    return (name[2] - '1') * 12 + semitone;
}

// Goes through the lines once: a top keyword closes the open block and starts something new, and
// other lines go to the open instrument or track. Names are looked up as they are met, so each
// must be defined before it is used. After a failure `score` may be partly filled.
bool ParseScore(const std::string& text, const std::string& file, Score& score, std::string& error) {
    score = Score();
    ParseState s(file, score, error);
    for (const Line& line : SplitLines(text)) {
        const std::string& key = line.words[0];
        if (IsTopKeyword(key)) {
            // Closing the block first matters: only then is a finished track in the score, where a
            // pattern on this line can find it.
            if (!FinishBlock(s) || !ParseTopLine(s, line)) return false;
        } else if (s.block == Block::Instrument) {
            if (!ParseInstrumentProperty(s, line)) return false;
        } else if (s.block == Block::Track) {
            LexTrackLine(line, s.trackTokens);
        } else {
            return Fail(s, line.number, "unknown keyword '" + key + "'");
        }
    }
    // The last block has no keyword after it, so it is closed here.
    return FinishBlock(s) && CheckEveryPatternPlays(s);
}

}  // namespace mkdata::music
