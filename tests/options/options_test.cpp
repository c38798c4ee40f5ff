// The one table of options: the command line, the settings file under the same
// keys, and the command line winning over the file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/options.h"
#include "host/common/settings_file.h"
#include "support/run_airbrawl.h"

namespace {

namespace fs = std::filesystem;

// Runs both stages of the command line as the program would, with why filled by the stage that
// failed. Options already set in the argument stay unless the line changes them, which lets a test
// lay a command line over a settings file.
bool Parse(std::vector<std::string> args, Options& options, std::string& why) {
    // The name goes in before any pointer is taken, because inserting can move the strings and
    // leave argv dangling.
    args.insert(args.begin(), "airbrawl");
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    std::vector<CommandLineOption> given;
    // A line that cannot be split is never applied.
    return SplitCommandLine(static_cast<int>(argv.size()), argv.data(), given, why) &&
           ApplyCommandLine(given, options, why);
}

TEST(CommandLine, ValuesSwitchesAndTheEqualsForm) {
    Options options;
    std::string why;
    // Covers a value as the next argument, a value after an equals sign, a bare switch and a short
    // option. The sound answer is typed in lower case and kept in upper case.
    ASSERT_TRUE(Parse({"--scale", "4", "--fullscreen", "--sound=ei", "--max-frames", "9", "-h"}, options, why)) << why;
    EXPECT_EQ(options.scale, 4);
    EXPECT_TRUE(options.fullscreen);
    EXPECT_EQ(options.soundAnswer, "EI");
    EXPECT_EQ(options.maxFrames, 9u);
    EXPECT_TRUE(options.help);
    // The same options go in again, so this shows that a switch can be turned off after it was on.
    ASSERT_TRUE(Parse({"--fullscreen=no"}, options, why)) << why;
    EXPECT_FALSE(options.fullscreen);
}

// One message serves every malformed bot, whichever of its three parts is wrong.
constexpr const char* kBotTakes =
    "--bot takes PLAYER:LEVEL, PLAYER 1 or 2 and LEVEL easy, normal or hard (2:normal), and :SEED if wanted";

TEST(CommandLine, BadOptionsSayWhy) {
    // The exact text is compared, so rewording a message means changing it here too. Pairs that
    // exclude each other appear in both orders, since the outcome must not depend on which option
    // came first. Seed 4294967296 is 2^32, one more than 32 bits hold. For the blank and minus
    // cases, 2^64 - 18446744073709551614 is 2 and 2^64 - 18446744073709551615 is 1, both of which
    // would pass as good values if wrapped.
    struct Case {
        std::vector<std::string> args;
        const char* why;
    } cases[] = {
        {{"--fly"}, "unknown option --fly"},
        {{"-x"}, "unknown option -x"},
        {{"--scale"}, "--scale needs a value"},
        {{"--scale", "17"}, "--scale takes a whole number from 1 to 16"},
        {{"--scale", "-1"}, "--scale takes a whole number from 1 to 16"},
        {{"--fullscreen=maybe"}, "--fullscreen takes yes or no"},
        {{"--max-frames", "0"}, "--max-frames takes a positive number"},
        {{"--sync-test", "0"}, "--sync-test takes 1 to 10 frames"},
        {{"--sync-test", "11"}, "--sync-test takes 1 to 10 frames"},
        {{"--realtime"}, "--realtime goes with --headless"},
        {{"--bot", "3:hard"}, kBotTakes},
        {{"--bot", "2:expert"}, kBotTakes},
        {{"--bot", "2"}, kBotTakes},
        {{"--bot", "2:hard:x"}, kBotTakes},
        {{"--bot", "2:hard:4294967296"}, kBotTakes},
        {{"--join", "127.0.0.1:5000", "--bot", "1:hard"}, "--bot 1: online, a bot flies this side's own player, 2"},
        {{"--bot", "2:hard", "--host", "5000"}, "--bot 2: online, a bot flies this side's own player, 1"},
        // strtoull would skip the blank and wrap the minus round to 2.
        {{"--scale", " -18446744073709551614"}, "--scale takes a whole number from 1 to 16"},
        {{"--max-frames", " -18446744073709551615"}, "--max-frames takes a positive number"},
        {{"--headless", "--scale", "2"}, "--scale is the window's; it has no meaning with --headless"},
        {{"--fullscreen", "--headless"}, "--fullscreen is the window's; it has no meaning with --headless"},
        {{"--headless", "--renderer", "gpu"}, "--renderer is the window's; it has no meaning with --headless"},
        {{"--replay", "r", "--host"}, "--replay plays a replay alone: not with --host"},
        {{"--join", "10.0.0.1", "--replay", "r"}, "--replay plays a replay alone: not with --join"},
        {{"--replay", "r", "--record", "x.txt"}, "--replay plays a replay alone: not with --record"},
        {{"--bot", "2:hard", "--replay", "r"}, "--replay plays a replay alone: not with --bot"},
        {{"--replays=perhaps"}, "--replays takes yes or no"},
        {{"--join", "K7Q2MX"}, "--join K7Q2MX: a room code needs --server (or server = in the settings file)"},
        {{"--relay", "--host"}, "--relay goes with --host or --join through --server"},
        {{"--test-disagree-at", "900"}, "--test-disagree-at goes with --host or --join"},
        {{"--host", "--test-disagree-at", "0"}, "--test-disagree-at takes a frame number"},
        {{"--watch", "K7Q2MX"}, "--watch K7Q2MX: a room code needs --server (or server = in the settings file)"},
        {{"--watch", "gamebox"}, "--watch takes a room's code of six letters and digits"},
        {{"--server", "10.0.0.2", "--watch", "K7Q2MX", "--host"},
         "--watch only watches: not with --host, --join, --replay, --record or --bot"},
        {{"--server", "10.0.0.2", "--watch", "K7Q2MX", "--record", "x.txt"},
         "--watch only watches: not with --host, --join, --replay, --record or --bot"},
        {{"--watch-delay", "31"}, "--watch-delay takes seconds from 0 to 30"},
        {{"--server", "::1"}, "--server takes HOST or HOST:PORT, an IPv4 address or a name, the port from 1 to 65535"},
        {{"--server", "10.0.0.2:0"},
         "--server takes HOST or HOST:PORT, an IPv4 address or a name, the port from 1 to 65535"},
    };
    for (const Case& c : cases) {
        // Fresh options for each case, or an earlier line's --host or --headless could cause the
        // next refusal.
        Options options;
        std::string why;
        EXPECT_FALSE(Parse(c.args, options, why)) << c.args[0];
        EXPECT_EQ(why, c.why);
    }
}

// --join's value is a room's code or an address, never both; the server's port has its own default.
TEST(CommandLine, AJoinIsARoomCodeOnlyWhenItLooksLikeOne) {
    // Exactly one of code and address is filled. A code is six characters from a set without 1,
    // and is kept in the case it was typed; everything else is an address.
    struct Case {
        const char* join;
        const char* code;     // "" when it is an address
        const char* address;  // "" when it is a code
    } cases[] = {
        {"K7Q2MX", "K7Q2MX", ""},       {"k7q2mx", "k7q2mx", ""},  // any case
        {"K7Q2M1", "", "K7Q2M1"},                                  // 1 is no code's
        {"gamebox", "", "gamebox"},                                // seven letters
        {"SERVER:27470", "", "SERVER"},                            // a machine named like a code, joined with its port
        {"10.0.0.1", "", "10.0.0.1"},
    };
    for (const Case& c : cases) {
        Options options;
        std::string why;
        // The server is given each time because a room code without one is refused.
        ASSERT_TRUE(Parse({"--server", "10.0.0.2", "--join", c.join}, options, why)) << c.join << ": " << why;
        EXPECT_EQ(options.online->code, c.code) << c.join;
        EXPECT_EQ(options.online->address, c.address) << c.join;
        EXPECT_EQ(options.online->server, "10.0.0.2");
        // The port typed after a join address does not leak into the server's port: SERVER:27470
        // still leaves the server at its default.
        EXPECT_EQ(options.online->serverPort, net::kDefaultServerPort);
    }
    Options options;
    std::string why;
    // The server's own port is given here, and --relay is allowed because --host goes through a
    // server.
    ASSERT_TRUE(Parse({"--host", "--server", "rooms.example.org:7000", "--relay"}, options, why)) << why;
    EXPECT_FALSE(options.online->portGiven) << "a host without a port takes a room";
    EXPECT_EQ(options.online->serverPort, 7000);
    EXPECT_TRUE(options.online->relay);
    // The assignment empties the options before Parse sees them, so the relay and server of the
    // line above do not carry over.
    ASSERT_TRUE(Parse({"--host", "27470", "--server", "10.0.0.2"}, options = Options{}, why)) << why;
    EXPECT_TRUE(options.online->portGiven) << "a host with a port plays directly";
}

// The program: a bad option is its line and where to look, not the whole help; the help
// names the bot's seed.
TEST(CommandLine, ABadOptionIsOneLineAndTheHelpNamesTheBotsSeed) {
    // The whole of stderr is compared, so any further line, such as the help text, would fail
    // this. Exit code 2 marks a bad command line, against 0 for the help.
    test::RunResult bad = test::RunAirbrawl({}, {"--fly"});
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_EQ(bad.err, "airbrawl: unknown option --fly\nairbrawl --help lists the options\n");
    test::RunResult help = test::RunAirbrawl({}, {"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("--bot PLAYER:LEVEL[:SEED]"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("SEED (default 1)"), std::string::npos) << help.out;
    EXPECT_EQ(help.out.find("test-disagree-at"), std::string::npos) << "a test's option in the players' help";
}

TEST(CommandLine, TheSoundAnswerIsADeviceThenARateUnlessTheDeviceIsNone) {
    for (const char* good : {"EI", "ea", "L", "l", "AI"}) {
        Options options;
        std::string why;
        EXPECT_TRUE(Parse({"--sound", good}, options, why)) << good << ": " << why;
    }
    // Nothing at all, a device without its rate, a rate past I, a device past L, a rate after L, a
    // third letter, and a digit.
    for (const char* bad : {"", "E", "EJ", "M", "LA", "EIA", "1"}) {
        Options options;
        std::string why;
        EXPECT_FALSE(Parse({"--sound", bad}, options, why)) << bad;
        // Both ranges are named whichever letter was wrong, so the player can mend the answer in
        // one go.
        EXPECT_NE(why.find("A to L"), std::string::npos) << why;
        EXPECT_NE(why.find("A to I"), std::string::npos) << why;
    }
}

// Settings are applied to one set of options line after line, as a file would be, so later checks
// also prove that earlier keys were left alone.
TEST(Settings, KeysOfTheFileAreTheOptionsOfTheCommandLine) {
    Options options;
    std::string why;
    EXPECT_TRUE(ApplySetting("scale", "5", options, why)) << why;
    EXPECT_TRUE(ApplySetting("fullscreen", "yes", options, why)) << why;
    EXPECT_TRUE(ApplySetting("sound", "L", options, why)) << why;
    EXPECT_TRUE(ApplySetting("bind.up", "W", options, why)) << why;
    EXPECT_TRUE(ApplySetting("replays", "no", options, why)) << why;
    EXPECT_TRUE(ApplySetting("replay-dir", "/duels", options, why)) << why;
    EXPECT_TRUE(ApplySetting("pad.2", "joystick", options, why)) << why;
    // Player numbers start at 1 and the array at 0, so pad.2 lands in pads[1].
    EXPECT_EQ(options.pads[1], host::PadScheme::Joystick);
    EXPECT_FALSE(options.pads[0]) << "the first's default stays";
    EXPECT_FALSE(ApplySetting("pad.2", "keyboard3", options, why));
    EXPECT_EQ(why, "pad.2 takes joystick, keyboard1 or keyboard2");
    EXPECT_EQ(options.pads[1], host::PadScheme::Joystick) << "a bad line changes nothing";
    EXPECT_TRUE(ApplySetting("server", "10.0.0.2:7000", options, why)) << why;
    EXPECT_EQ(options.server, "10.0.0.2");
    EXPECT_EQ(options.scale, 5);
    EXPECT_FALSE(options.replays);
    EXPECT_EQ(options.replayDir, fs::path("/duels"));
    EXPECT_TRUE(options.fullscreen);
    EXPECT_EQ(options.soundAnswer, "L");
    // The good binding adds one entry. The game key for up is the extended 0x48, not the keypad
    // key that shares its code without the flag.
    ASSERT_EQ(options.bindings.size(), 1u);
    EXPECT_EQ(options.bindings[0].gameKey, 0x48 | host::kExtended);

    // The messages name the key without dashes, unlike those of the command line. Options that
    // belong to one run, such as headless, replay and relay, are unknown keys in the file.
    struct Case {
        const char* key;
        const char* value;
        const char* why;
    } bad[] = {
        {"colour", "red", "unknown key \"colour\""},
        {"headless", "yes", "unknown key \"headless\""},  // the command line's alone
        {"replay", "r.replay", "unknown key \"replay\""},
        {"relay", "yes", "unknown key \"relay\""},
        {"scale", "big", "scale takes a whole number from 1 to 16"},
        {"bind.jump", "W", "no game key is called \"jump\""},
        {"bind.up", "Nowhere", "no key of the window is called \"Nowhere\""},
        {"bind.up", "F12", "\"F12\" is one of the window's own keys"},
    };
    // The options filled above are used again on purpose: the check after the loop needs the scale
    // of 5 to survive "big".
    for (const Case& c : bad) {
        EXPECT_FALSE(ApplySetting(c.key, c.value, options, why)) << c.key;
        EXPECT_EQ(why, c.why);
    }
    EXPECT_EQ(options.scale, 5) << "a bad value leaves what was there";
}

// Each bot as PLAYER:LEVEL:SEED, in the order kept.
std::string Bots(const Options& options) {
    std::string bots;
    for (const BotChoice& bot : options.bots) {
        bots += (bots.empty() ? "" : " ") + std::to_string(bot.player) + ":" + bot.level.name + ":" +
                std::to_string(bot.seed);
    }
    return bots;
}

TEST(Settings, TheCommandLinesBotsReplaceTheFilesAndALaterBotForAPlayerReplacesTheFirst) {
    Options options;
    std::string why;
    // A later bot for the same player removes the earlier one and goes to the end. After 2:hard,
    // 1:easy:9 and 2:normal the order is therefore 1 then 2, and the level without a seed gets
    // seed 1.
    ASSERT_TRUE(ApplySetting("bot", "2:hard", options, why)) << why;
    ASSERT_TRUE(ApplySetting("bot", "1:easy:9", options, why)) << why;
    ASSERT_TRUE(ApplySetting("bot", "2:normal", options, why)) << why;
    EXPECT_EQ(Bots(options), "1:easy:9 2:normal:1") << "the file's second line for player 2 replaces its first";
    // Kept for the last check, since the command lines below overwrite the bots in options.
    Options file = options;

    ASSERT_TRUE(Parse({"--scale", "3"}, options, why)) << why;
    EXPECT_EQ(Bots(options), "1:easy:9 2:normal:1") << "no --bot: the file's stay";
    // The file's bot for player 1 goes too, although the command line names only player 2.
    ASSERT_TRUE(Parse({"--bot", "2:hard:7"}, options, why)) << why;
    EXPECT_EQ(Bots(options), "2:hard:7") << "one --bot stands for all the file's";
    // The file's bots are dropped once, at the start, not at each --bot: 2:easy survives the third
    // option, while 1:normal gives way to 1:hard:3 and the order becomes 2 then 1.
    ASSERT_TRUE(Parse({"--bot", "1:normal", "--bot", "2:easy", "--bot=1:hard:3"}, file, why)) << why;
    EXPECT_EQ(Bots(file), "2:easy:1 1:hard:3");
}

// Gives each test an empty folder of its own and the path of a settings file in it. The file does
// not exist until Write is called. Several tests count the folder's entries to find leftovers, so
// anything added to SetUp changes those counts.
class SettingsFile : public ::testing::Test {
protected:
    void SetUp() override {
        // The process number keeps test programs running side by side out of each other's folders.
        directory = fs::temp_directory_path() / ("airbrawl-settings-" + std::to_string(getpid()));
        // Clears what a run that died before TearDown may have left under the same number.
        fs::remove_all(directory);
        fs::create_directories(directory);
        file = directory / "airbrawl.conf";
    }
    void TearDown() override { fs::remove_all(directory); }
    // The stream is a temporary, closed at the end of the statement, so the text is on disk before
    // the caller reads it. Binary mode leaves line endings as the test wrote them.
    void Write(const std::string& text) { std::ofstream(file, std::ios::binary) << text; }
    fs::path directory, file;
};

TEST_F(SettingsFile, CommentsBlanksAndDamagedLinesEachWithTheirLine) {
    Write("# my settings\n\nscale = 4  ; big\n[window]\nthis line is broken\nvolume=70\r\n");
    host::SettingsRead read = host::ReadSettingsFile(file);
    EXPECT_TRUE(read.found);
    ASSERT_EQ(read.settings.size(), 2u);
    EXPECT_EQ(read.settings[0].line, 3);
    EXPECT_EQ(read.settings[0].key, "scale");
    // The trailing comment and the blanks before it are not part of the value.
    EXPECT_EQ(read.settings[0].value, "4");
    EXPECT_EQ(read.settings[1].line, 6);
    // The carriage return of a Windows line ending is dropped too.
    EXPECT_EQ(read.settings[1].value, "70");
    ASSERT_EQ(read.warnings.size(), 2u);
    EXPECT_EQ(read.warnings[0].line, 4);
    EXPECT_EQ(read.warnings[0].why, "sections are not used; ignored");
    EXPECT_EQ(read.warnings[1].line, 5);
    EXPECT_EQ(read.warnings[1].why, "not a \"key = value\" line; ignored");
    // A missing file is reported through found and needs no error handling by the caller.
    EXPECT_FALSE(host::ReadSettingsFile(directory / "none.conf").found);
}

TEST_F(SettingsFile, AnUpdateKeepsCommentsAndUnknownKeysAndAppendsWhatIsNew) {
    // With volume on two lines, only the last is rewritten and the first keeps its value and
    // comment. Fullscreen has no line yet and is added at the end.
    Write("# mine\nvolume = 40 ; quiet nights\nfuture-key = kept\nvolume = 50\n");
    std::string why;
    ASSERT_TRUE(host::UpdateSettingsFile(file, {{"volume", "80"}, {"fullscreen", "yes"}}, why)) << why;
    EXPECT_EQ(test::ReadText(file),
              "# mine\nvolume = 40 ; quiet nights\nfuture-key = kept\nvolume = 80\nfullscreen = yes\n");
    // Neither the folder nor the file exists yet; the update makes both.
    ASSERT_TRUE(host::UpdateSettingsFile(directory / "new" / "airbrawl.conf", {{"volume", "10"}}, why)) << why;
    EXPECT_EQ(test::ReadText(directory / "new" / "airbrawl.conf"), "volume = 10\n");
    // The two entries are the settings file and the folder "new".
    EXPECT_EQ(std::distance(fs::directory_iterator(directory), fs::directory_iterator()), 2)
        << "no temporary file is left beside it";
}

TEST_F(SettingsFile, AnUpdateThatCannotWriteSaysSoAndLeavesNothingBehind) {
    Write("volume = 40\n");
    // A path through a regular file cannot be created by any user, so this fails even for root,
    // where a read-only folder might not.
    fs::path blocked = file / "airbrawl.conf";  // under a file, not a folder
    std::string why;
    EXPECT_FALSE(host::UpdateSettingsFile(blocked, {{"volume", "80"}}, why));
    EXPECT_EQ(why, "the settings file was not updated: cannot write " + blocked.string() + ": Not a directory");
    EXPECT_EQ(test::ReadText(file), "volume = 40\n");
    // Only the original file remains, with no half-written copy.
    EXPECT_EQ(std::distance(fs::directory_iterator(directory), fs::directory_iterator()), 1);
}

// A config linked into a dotfiles folder stays a link; and a link planted where the
// temporary file once went (its name is now random) is never written through.
TEST_F(SettingsFile, AnUpdateThroughALinkReplacesWhatItPointsToAndLeavesTheLink) {
    fs::create_directories(directory / "dotfiles");
    std::ofstream(directory / "dotfiles" / "airbrawl.conf") << "volume = 40\n";
    // The link is relative, so its target is found from the link's own folder and not from the
    // working directory.
    fs::create_symlink(fs::path("dotfiles") / "airbrawl.conf", file);
    std::ofstream(directory / "victim.txt") << "mine\n";
    // Bears the name that the process number would give a temporary file. Writing through it would
    // change victim.txt, which is checked below.
    fs::create_symlink("victim.txt", directory / ("airbrawl.conf.new-" + std::to_string(getpid())));
    std::string why;
    ASSERT_TRUE(host::UpdateSettingsFile(file, {{"volume", "80"}}, why)) << why;
    EXPECT_TRUE(fs::is_symlink(file));
    // The link must still hold the same relative path, not a resolved or absolute one.
    EXPECT_EQ(fs::read_symlink(file), fs::path("dotfiles") / "airbrawl.conf");
    EXPECT_EQ(test::ReadText(directory / "dotfiles" / "airbrawl.conf"), "volume = 80\n");
    EXPECT_EQ(test::ReadText(directory / "victim.txt"), "mine\n");

    fs::path unmade = directory / "unmade.conf";  // a link made before its file
    // The target is missing, so the link dangles, and the update has to create the file at its far
    // end instead of replacing the link.
    fs::create_symlink(fs::path("dotfiles") / "unmade.conf", unmade);
    ASSERT_TRUE(host::UpdateSettingsFile(unmade, {{"volume", "30"}}, why)) << why;
    EXPECT_TRUE(fs::is_symlink(unmade));
    EXPECT_EQ(test::ReadText(directory / "dotfiles" / "unmade.conf"), "volume = 30\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(directory / "dotfiles"), fs::directory_iterator()), 2)
        << "no temporary file is left beside the targets";
    EXPECT_EQ(std::distance(fs::directory_iterator(directory), fs::directory_iterator()), 5)
        << "the two links, the folder, the victim and the planted link: nothing more";
}

// The real program: the file answers the dialog, damaged lines only warn, the
// command line wins, and what was typed for it is in the recording.
TEST_F(SettingsFile, TheProgramReadsItWarnsOfBadLinesAndTheCommandLineWins) {
    Write("sound = EI\nscale = huge\nnonsense\n");
    // Each entry is a frame number and an action. The picture at frame 660 exists only if the
    // sound dialog was answered by then, as no key is scripted before it.
    const std::vector<std::string> toMenu = {"660 capture menu", "700 tap f10"};
    test::RunResult run = test::RunAirbrawl(toMenu, {"--config", file.string(), "--wav", "music.wav", "--record", "r"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(fs::exists(run.directory / "menu.png")) << "the file's answer did not reach the menu";
    EXPECT_EQ(run.err, "airbrawl: " + file.string() +
                           ":2: scale takes a whole number from 1 to 16; the default is used\n" +
                           "airbrawl: " + file.string() + ":3: not a \"key = value\" line; ignored\n");
    // 44 bytes is the size of a plain WAV header, so anything more is sound.
    EXPECT_GT(fs::file_size(run.directory / "music.wav"), 44u) << "EI plays music";
    // The answer EI is recorded as keys pressed and released on frames 1 to 4, so a replay of the
    // recording does not depend on this settings file.
    const std::string typed = "0 recording\n1 down e\n2 up e\n3 down i\n4 up i\n";
    // Only the beginning is compared, because the recording goes on with the rest of the run.
    EXPECT_EQ(test::ReadText(run.directory / "r").substr(0, typed.size()), typed);

    test::RunResult silent = test::RunAirbrawl(toMenu, {"--config", file.string(), "--sound", "l", "--wav", "m.wav"});
    EXPECT_EQ(silent.exitCode, 0) << silent.err;
    // Exactly the header: L chooses no device, so no samples are written.
    EXPECT_EQ(fs::file_size(silent.directory / "m.wav"), 44u) << "--sound L wins over the file's EI";

    // The empty error output shows that the file was not even read, since its two bad lines would
    // have warned. The run is closed by the script at frame 661, as it is still waiting at the
    // dialog.
    test::RunResult none =
        test::RunAirbrawl({"660 capture menu", "661 close"}, {"--config", file.string(), "--no-config"});
    EXPECT_TRUE(none.err.empty()) << none.err;
    EXPECT_FALSE(fs::exists(none.directory / "menu.png")) << "with --no-config nothing answers the dialog";
}

// The file's bot is held to the command line's online rule: joining, player 2 or none.
TEST_F(SettingsFile, TheFilesBotForTheOtherSidesPlayerIsRefusedOnline) {
    // Without --join this line would be accepted, so the conflict shows only once the file and the
    // command line are put together.
    Write("bot = 1:hard\n");
    // The side that joins plays player 2, so a bot for player 1 would fly the opponent.
    test::RunResult run = test::RunAirbrawl({"1 tap l"}, {"--config", file.string(), "--join", "127.0.0.1:9"});
    EXPECT_EQ(run.exitCode, 2) << run.err;
    // Only the first line is compared. It names the settings file, so the player knows the bot did
    // not come from the command line.
    EXPECT_EQ(run.err.substr(0, run.err.find('\n')),
              "airbrawl: " + file.string() + ": --bot 1: online, a bot flies this side's own player, 2")
        << run.err;
}

}  // namespace
