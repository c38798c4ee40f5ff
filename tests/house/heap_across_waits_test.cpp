// No local that owns heap memory lives across a wait in the game's code. A save state copies
// the program's stack byte for byte, so such a local, put back by a rollback, would own a block
// that was freed meanwhile (the intro card's lines were once freed twice). The check reads the
// game's sources: a function waits when it reads the retrace status, polls the key table or
// the BIOS, or calls a function that waits; a heap-owning local must not be alive at such a call.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Function {
    std::string name;
    std::string file;
    std::vector<std::string> body;  // its lines, from the header's to the closing brace's
};

bool IsWordCharacter(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// `name(` as a word of its own in `line`.
// The word that ends just before `end` in `line`.
std::string WordBefore(const std::string& line, size_t end) {
    while (end > 0 && line[end - 1] == ' ') end--;
    size_t start = end;
    while (start > 0 && IsWordCharacter(line[start - 1])) start--;
    return line.substr(start, end - start);
}

// A definition starts at column 0 with a line that has a call's parentheses and ends in "{"
// (or, for a one-line function, holds its whole body after the "{").
std::vector<Function> Functions(const std::string& file, const std::string& text) {
    std::vector<Function> functions;
    std::istringstream lines(text);
    Function* open = nullptr;
    for (std::string line; std::getline(lines, line);) {
        size_t parenthesis = line.find('(');
        size_t brace = line.find('{');
        bool header = !open && !line.empty() && std::isalpha(static_cast<unsigned char>(line[0])) &&
                      parenthesis != std::string::npos && brace != std::string::npos && parenthesis < brace &&
                      line.find('=') > parenthesis && line.rfind("namespace", 0) != 0;
        if (header && !WordBefore(line, parenthesis).empty()) {
            functions.push_back({WordBefore(line, parenthesis), file, {}});
            open = &functions.back();
            size_t last = line.find_last_not_of(' ');
            if (line[last] == '}') {
                open->body.push_back(line.substr(brace));
                open = nullptr;
                continue;
            }
        }
        if (!open) continue;
        open->body.push_back(line);
        if (line == "}") open = nullptr;
    }
    return functions;
}

// The types of locals that own heap memory.
const char* const kHeapOwners[] = {"std::string",     "std::vector",   "std::deque",         "std::list",
                                   "std::map",        "std::set",      "std::unordered_map", "std::unique_ptr",
                                   "std::shared_ptr", "std::function", "FramedPage"};

// The name a line declares a heap-owning local by, or "" when it declares none.
std::string HeapOwningLocal(const std::string& line) {
    size_t at = line.find_first_not_of(' ');
    if (at == 0 || at == std::string::npos) return "";
    if (line.compare(at, 6, "const ") == 0) at += 6;
    for (const char* owner : kHeapOwners) {
        std::string type = owner;
        if (line.compare(at, type.size(), type) != 0) continue;
        size_t end = at + type.size();
        if (end < line.size() && IsWordCharacter(line[end])) continue;  // std::stringstream is another type
        if (end < line.size() && line[end] == '<') {                    // skip the template's arguments
            for (int depth = 0; end < line.size(); end++) {
                depth += line[end] == '<' ? 1 : line[end] == '>' ? -1 : 0;
                if (depth == 0) break;
            }
            end++;
        }
        while (end < line.size() && (line[end] == ' ' || line[end] == '&' || line[end] == '*')) end++;
        size_t name = end;
        while (end < line.size() && IsWordCharacter(line[end])) end++;
        size_t after = line.find_first_not_of(' ', end);
        bool declares =
            end > name && after != std::string::npos && std::string("[={(;").find(line[after]) != std::string::npos;
        return declares ? line.substr(name, end - name) : "";
    }
    return "";
}

// `name(` as a word of its own in `line`.
bool Calls(const std::string& line, const std::string& name) {
    for (size_t at = line.find(name); at != std::string::npos; at = line.find(name, at + 1)) {
        size_t after = line.find_first_not_of(' ', at + name.size());
        bool starts = at == 0 || !IsWordCharacter(line[at - 1]);
        if (starts && after != std::string::npos && line[after] == '(') return true;
    }
    return false;
}

// The functions that wait: the primitive polls, and everything that calls one, to the fixpoint.
std::set<std::string> Waiting(const std::vector<Function>& functions) {
    std::set<std::string> waiting;
    for (bool grew = true; grew;) {
        grew = false;
        for (const Function& f : functions) {
            if (waiting.count(f.name)) continue;
            for (const std::string& line : f.body) {
                bool primitive = line.find("kPortInputStatus1") != std::string::npos || Calls(line, "IdleRead") ||
                                 Calls(line, "ReadCharacter");
                bool calls = false;
                for (const std::string& name : waiting) calls = calls || Calls(line, name);
                bool header = f.body.size() > 1 && &line == &f.body.front();
                if ((primitive || calls) && !header) {
                    grew = waiting.insert(f.name).second || grew;
                    break;
                }
            }
        }
    }
    return waiting;
}

// "FILE: FUNCTION: LOCAL" for each heap-owning local alive at a call that waits.
std::vector<std::string> HeapAcrossWaits(const std::vector<Function>& functions) {
    std::set<std::string> waiting = Waiting(functions);
    std::vector<std::string> found;
    for (const Function& f : functions) {
        for (size_t i = 1; i < f.body.size(); i++) {
            std::string local = HeapOwningLocal(f.body[i]);
            if (local.empty()) continue;
            // Alive until the block it was declared in closes (its own initializer's braces counted).
            int depth = 0;
            for (char c : f.body[i]) depth += c == '{' ? 1 : c == '}' ? -1 : 0;
            for (size_t j = i + 1; j < f.body.size() && depth >= 0; j++) {
                for (char c : f.body[j]) depth += c == '{' ? 1 : c == '}' ? -1 : 0;
                bool waits = false;
                for (const std::string& name : waiting) waits = waits || Calls(f.body[j], name);
                if (waits && depth >= 0) {
                    found.push_back(f.file + ": " + f.name + ": " + local);
                    break;
                }
            }
        }
    }
    return found;
}

TEST(HeapAcrossWaits, NoLocalOfTheGameOwnsHeapMemoryAcrossAWait) {
    std::vector<Function> functions;
    for (const char* folder : {"shell", "duel", "screen", "input", "data", "music"}) {
        for (const auto& entry : fs::directory_iterator(fs::path(AIRBRAWL_SOURCE_DIR) / "src" / folder)) {
            if (entry.path().extension() != ".cpp") continue;
            std::ifstream in(entry.path());
            std::stringstream text;
            text << in.rdbuf();
            std::vector<Function> more = Functions(folder + ("/" + entry.path().filename().string()), text.str());
            functions.insert(functions.end(), more.begin(), more.end());
        }
    }
    std::set<std::string> waiting = Waiting(functions);
    for (const char* known : {"WaitRetrace", "KeyHeld", "ShowIntroCard", "RunDuel", "RunSoundSetup", "RunProgram"}) {
        EXPECT_TRUE(waiting.count(known)) << known << " waits";
    }
    EXPECT_FALSE(waiting.count("DrawFramedPage")) << "drawing waits for nothing";
    for (const std::string& fault : HeapAcrossWaits(functions)) {
        ADD_FAILURE() << fault << " owns heap memory across a wait; make it static or end it before";
    }
}

TEST(HeapAcrossWaits, TheCheckFindsALocalAliveAtAWaitAndNotOneWhoseBlockHasEnded) {
    const std::string text = R"(void WaitRetrace() {
    while (!(pc::In(pc::kPortInputStatus1) & 8)) {
    }
}
void Card() {
    const std::string lines[2] = {TextLine(1, "A"),
                                  TextLine(2, "B")};
    Draw(lines[0]);
    WaitRetrace();
}
void Scoped() {
    {
        std::vector<int> steps(3);
        Draw(steps);
    }
    WaitRetrace();
}
void NoWait() {
    std::string line = TextLine(0, "");
    Draw(line);
}
)";
    EXPECT_EQ(HeapAcrossWaits(Functions("card.cpp", text)), std::vector<std::string>{"card.cpp: Card: lines"});
}

}  // namespace
