// talvorin-replay and replay-compare run as programs: options, refusals, the trace of a
// whole run against the in-process game driver, and the frame pictures.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>

#include "actors/enemy.h"
#include "actors/player.h"
#include "actors/shot_pool.h"
#include "platform/backends/headless/headless.h"
#include "platform/pictures/png_decode.h"
#include "replay_trace.h"
#include "support/game_run.h"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

// Starts the replay and comparison tools through the shell and checks their exit code, output
// streams and the files they leave. runProgram builds the command line and gathers the result, and
// the tests hand it a script, options or traces. The whole-run test and the listed-frames test
// first play the same keys in-process, collect what they expect in the frame callback, and then
// let the tool play in the same folder, so both sides use the same pictures. The comparison tests
// run no game: they feed replay-compare short traces written by hand.
struct ToolResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Makes one shell word of any text. Inside single quotes the shell takes everything literally
// except the quote itself, so that one is closed, escaped and reopened: it's becomes 'it'\''s'.
std::string quoted(const std::string& text) {
    std::string result = "'";
    for (char c : text) {
        result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return result + "'";
}

// Binary mode keeps the bytes as they are, which the PNG checks need. A file that cannot be opened
// reads as an empty string, without an error.
std::string readFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

void writeFile(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Runs `program args` in `folder`, with `input` on standard input; in a cross-build under
// the emulator that runs the build's programs (TALVORIN_TOOL_EMULATOR, empty otherwise).
ToolResult runProgram(const char* program, const std::vector<std::string>& args,
                      const fs::path& folder, const std::string& input = "") {
    // std::system gives back only a status, so the three streams go through files in the folder.
    // They are removed before returning and do not show up in later listings of it.
    fs::path in = folder / ".stdin";
    fs::path out = folder / ".stdout";
    fs::path err = folder / ".stderr";
    writeFile(in, input);
    std::string command = "cd ";
    command += quoted(folder.string());
    command += " && ";
    // The emulator goes in front of the program as one quoted word, so it has to be a bare program
    // path without arguments. When there is none the word must be left out, since the shell would
    // take '' as the command to run.
    if (std::string_view(TALVORIN_TOOL_EMULATOR) != "") {
        command += quoted(TALVORIN_TOOL_EMULATOR);
        command += ' ';
    }
    command += quoted(program);
    for (const std::string& arg : args) {
        command += ' ';
        command += quoted(arg);
    }
    // The redirections belong to the program, not to cd, and are opened after the folder change. A
    // relative `folder` would therefore be looked up inside itself, so callers must pass an
    // absolute path.
    command +=
        " <" + quoted(in.string()) + " >" + quoted(out.string()) + " 2>" + quoted(err.string());
    int status = std::system(command.c_str());
    ToolResult result;
    // std::system returns a wait status, not the exit code itself. A shell that ended by a signal
    // or could not be started gives -1, which no test here expects.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = readFile(out);
    result.err = readFile(err);
    fs::remove(in);
    fs::remove(out);
    fs::remove(err);
    return result;
}

ToolResult runReplay(const std::vector<std::string>& args, const fs::path& folder,
                     const std::string& input = "") {
    return runProgram(TALVORIN_REPLAY_EXE, args, folder, input);
}

// Directory iteration has no defined order, so the names are sorted to be comparable with a fixed
// list. Subfolders are listed but not entered, and a missing folder throws.
std::vector<std::string> filesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// ---- Refusals: exit 2, a message naming the fault, nothing run. ----

TEST(ReplayTool, BadScriptRunsNothing) {
    ImageFolder folder;
    // The fault is on the last line, after good lines and a comment, so the test shows that
    // comment lines count in the line number and that the script is checked to its end before a
    // frame is traced or the folder made.
    writeFile(folder.path("bad.txt"), "2\n1 Enter\n# fine so far\n3 Space Jump\n");
    ToolResult result = runReplay({"--frames", "pictures", "bad.txt"}, folder.root());
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("bad.txt:4: unknown key 'Jump'"), std::string::npos) << result.err;
    EXPECT_FALSE(fs::exists(folder.path("pictures")));
}

TEST(ReplayTool, BadScriptOnStandardInputIsNamedSo) {
    ImageFolder folder;
    ToolResult result = runReplay({"-"}, folder.root(), "1\n0 Enter\n");
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("<stdin>:2: frame count must be at least 1"), std::string::npos)
        << result.err;
}

struct OptionCase {
    const char* name;
    // Passed on as they stand, script name included; an empty list runs the tool with no
    // arguments.
    std::vector<std::string> args;
    const char* message;  // a part of the message on stderr
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const OptionCase& c, std::ostream* out) {
    *out << c.name;
}

class BadOption : public ::testing::TestWithParam<OptionCase> {};

TEST_P(BadOption, IsRefusedWithItsName) {
    ImageFolder folder;
    // A valid script, so that in the cases naming it the refusal comes from the options. It also
    // serves as the existing file that FramesOntoAFile tries to use as a folder.
    writeFile(folder.path("run.txt"), "3 Enter\n");
    ToolResult result = runReplay(GetParam().args, folder.root());
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find(GetParam().message), std::string::npos) << result.err;
    // The cases with a usable --frames value name this folder, so finding it would mean the tool
    // began work before it had checked all its options.
    EXPECT_FALSE(fs::exists(folder.path("out")));
}

// Option values are tried both as a separate argument and after an equals sign. The case name
// becomes part of the test name, so it must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Options, BadOption,
    ::testing::Values(
        OptionCase{"Unknown", {"--fast", "run.txt"}, "unknown option '--fast'"},
        OptionCase{"AtWithoutFrames", {"--at", "1", "run.txt"}, "--at"},
        OptionCase{"AtBackwards",
                   {"--frames", "out", "--at", "5-2", "run.txt"},
                   "--at: range 5-2 runs backwards"},
        OptionCase{"AtZero", {"--frames", "out", "--at=0,3", "run.txt"}, "--at: frames count"},
        OptionCase{"AtNotANumber", {"--frames", "out", "--at", "x", "run.txt"}, "--at: 'x'"},
        OptionCase{"FramesWithoutValue", {"run.txt", "--frames"}, "--frames needs a value"},
        OptionCase{"FramesTwice",
                   {"--frames", "out", "--frames=other", "run.txt"},
                   "--frames given twice"},
        OptionCase{"FramesOntoAFile",
                   {"--frames", "run.txt", "run.txt"},
                   "--frames: cannot make folder 'run.txt'"},
        OptionCase{"TwoScripts", {"run.txt", "other.txt"}, "more than one script"},
        OptionCase{"NoScript", {}, "no script given"},
        OptionCase{"MissingScript", {"gone.txt"}, "cannot open script 'gone.txt'"}),
    [](const ::testing::TestParamInfo<OptionCase>& info) { return info.param.name; });

TEST(ReplayTool, HelpPrintsTheUsage) {
    ImageFolder folder;
    ToolResult result = runReplay({"--help"}, folder.root());
    EXPECT_EQ(result.exitCode, 0);
    // rfind with position 0 can match only at the start, so 0 means the output begins with this
    // line; the rest of the help text is left open.
    EXPECT_EQ(result.out.rfind("Usage: talvorin-replay [--frames DIR] [--at LIST] SCRIPT\n", 0), 0u)
        << result.out;
    EXPECT_EQ(result.err, "");
}

// ---- The trace of a whole run, frame by frame, against the in-process test driver. ----

struct RunCase {
    const char* name;
    const char* script;
    // Written out by hand beside the script, and has to be changed with it. Frames that the script
    // lists but the run does not reach are left out.
    std::vector<platform::KeySet> keys;  // the same run, one entry per frame
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const RunCase& c, std::ostream* out) {
    *out << c.name;
}

class WholeRun : public ::testing::TestWithParam<RunCase> {};

TEST_P(WholeRun, TracesWhatTheGameDidInEveryFrame) {
    StandardRun run;
    run.keys = GetParam().keys;
    std::string expected;
    // The line must be built inside the callback, because player, enemy and ShotPool are globals
    // that the next frame changes.
    run.onFrame = [&](const FrameRecord& frame) {
        replay::appendTraceLine(
            expected, replay::FrameInfo{frame.number, frame.state, frame.next, frame.keys}, player,
            enemy, ShotPool);
    };
    run.run();
    // A run that failed here would leave a trace not worth comparing, so the test stops before
    // starting the tool.
    ASSERT_EQ(run.exitCode, 0);

    // The in-process run has ended, but its folder still exists, so the tool loads the very same
    // pictures. The traces are then compared as whole text, so a difference in format fails too.
    ToolResult result = runReplay({"-"}, run.folder.root(), GetParam().script);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, expected);
}

// Expands spans of held keys into one entry per frame: {{2, kEnter}, {6, kRight}} gives 8 entries,
// the first two with Enter.
std::vector<platform::KeySet> frames(
    std::initializer_list<std::pair<int32_t, platform::KeySet>> spans) {
    std::vector<platform::KeySet> keys;
    for (const auto& [count, held] : spans) {
        hold(keys, count, held);
    }
    return keys;
}

// The first script adds up to 1 + 1 + 25 + 12 + 1 + 2 + 1 + 4 = 47 frames; a line with a count
// alone holds no key, and the comment line takes no frame. In CloseBeforeTheFirstFrame the key
// list is empty, which makes the in-process driver close the window before the game starts.
INSTANTIATE_TEST_SUITE_P(
    Scripts, WholeRun,
    ::testing::Values(
        // Every state, a shot, a jump, walking both ways; the script running out closes.
        RunCase{"PlayThenEscToANewGame",
                "1\n1 Enter\n# play\n25 Right Space\n12 Up Left\n1 Esc\n2\n1 Enter\n4 Space",
                frames({{1, 0},
                        {1, kEnter},
                        {25, kRight | kSpace},
                        {12, kUp | kLeft},
                        {1, kEsc},
                        {2, 0},
                        {1, kEnter},
                        {4, kSpace}})},
        // End on the title: the run stops there although the script goes on.
        RunCase{"EndOnTitleStopsTheRun", "2\n1 End Enter\n8 Space",
                frames({{2, 0}, {1, kEnd | kEnter}})},
        // close ends the run at that point; the lines after it are not played.
        RunCase{"CloseInPlay", "1 Enter\n1 Enter\n6 Right\nclose\n20 Left",
                frames({{2, kEnter}, {6, kRight}})},
        RunCase{"CloseBeforeTheFirstFrame", "close\n3 Enter", {}}),
    [](const ::testing::TestParamInfo<RunCase>& info) { return info.param.name; });

// ---- Frame pictures. ----

std::vector<uint32_t> copyBackBuffer() {
    // Copied, because the pointer shows the buffer as it is now, while the tests compare frames
    // after the run is over.
    const uint32_t* pixels = headless::backBuffer();
    return std::vector<uint32_t>(pixels, pixels + kScreenWidth * kScreenHeight);
}

// The picture in a PNG file as 0xAARRGGBB, after checking its header says 8-bit RGBA.
std::vector<uint32_t> loadPicture(const fs::path& path) {
    std::string bytes = readFile(path);
    EXPECT_GE(bytes.size(), 33u) << path;
    // EXPECT_GE does not leave the function, so this return keeps the fixed offsets below within
    // the data. 33 bytes are the 8-byte signature and the whole IHDR chunk: 4 length, 4 type, 13
    // data and 4 checksum.
    if (bytes.size() < 33) {
        return {};
    }
    // PNG numbers have their high byte first: 00 00 01 02 is 258. The cast to uint8_t comes first
    // because char may be signed, and a byte such as 0x80 would otherwise spread ones over the
    // upper bits.
    auto be32 = [&](size_t at) {
        return (static_cast<uint32_t>(static_cast<uint8_t>(bytes[at])) << 24) |
               (static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 1])) << 16) |
               (static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 2])) << 8) |
               static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 3]));
    };
    // The chunk type follows the signature and the length, at 8 + 4 = 12. Width, height, bit depth
    // and colour type come after it at 16, 20, 24 and 25.
    EXPECT_EQ(bytes.substr(12, 4), "IHDR");
    EXPECT_EQ(be32(16), static_cast<uint32_t>(kScreenWidth));
    EXPECT_EQ(be32(20), static_cast<uint32_t>(kScreenHeight));
    EXPECT_EQ(bytes[24], 8) << "bit depth";
    EXPECT_EQ(bytes[25], 6) << "colour type RGBA";

    platform::detail::PictureFile file;
    platform::detail::DecodedPicture picture;
    std::string error;
    // The decoder runs only if the file could be read, so `error` tells of the step that failed.
    bool decoded = platform::detail::readPictureFile(path.c_str(), &file, &error) &&
                   platform::detail::decodePng(file, &picture, &error);
    EXPECT_TRUE(decoded) << error;
    if (!decoded) {
        return {};
    }
    // `picture` owns the pixels, so they are copied out before it goes away. Widening the width
    // first makes the product a size_t.
    const uint32_t* pixels = picture.pixels.get();
    return std::vector<uint32_t>(pixels,
                                 pixels + static_cast<size_t>(picture.width) * picture.height);
}

// Rows lie one after another, kScreenWidth pixels each. There is no range check: the vector must
// hold a whole screen, not the empty result of a failed loadPicture.
uint32_t at(const std::vector<uint32_t>& pixels, int32_t x, int32_t y) {
    return pixels[static_cast<size_t>(y) * kScreenWidth + x];
}

TEST(ReplayFrames, WritesTheBackBufferOfTheListedFramesOnly) {
    StandardRun run;
    // 1 Setup, 2 title, 3-5 play (walking right and firing), 6 play with Esc, 7 Setup.
    std::vector<platform::KeySet> keys =
        frames({{1, 0}, {1, kEnter}, {3, kRight | kSpace}, {1, kEsc}, {1, 0}});
    std::map<int32_t, std::vector<uint32_t>> held;
    run.keys = keys;
    run.onFrame = [&](const FrameRecord& frame) {
        // The same frames as the --at list given to the tool below.
        if (frame.number == 1 || frame.number == 2 || frame.number == 4 || frame.number == 5) {
            held[frame.number] = copyBackBuffer();
        }
    };
    run.run();
    ASSERT_EQ(held.size(), 4u);
    // The pictures differ from each other, so matching them means something.
    EXPECT_EQ(at(held[1], 960, 540), 0xFF000000u);
    // Frames 1, 2 and 4 are told apart by a known pixel, 4 and 5 by comparing them whole.
    // Otherwise a tool that wrote one picture under several names could pass.
    EXPECT_EQ(at(held[2], 960, 540), kFixtureTitle);
    EXPECT_EQ(at(held[4], 0, 0), kFixtureWallChip);
    EXPECT_NE(held[4], held[5]);

    // The list mixes a range with single frames and is out of order, and the folder is two levels
    // deep with neither level there yet. Frames 3, 6 and 7 are played but must leave no file.
    ToolResult result = runReplay({"--frames", "out/nested", "--at", "4-5,2,1", "-"},
                                  run.folder.root(), "1\n1 Enter\n3 Right Space\n1 Esc\n1\n");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(filesIn(run.folder.path("out/nested")),
              (std::vector<std::string>{"000001.png", "000002.png", "000004.png", "000005.png"}));
    for (const auto& [number, pixels] : held) {
        char name[16];
        // Six digits padded with zeros, so frame 4 is 000004.png and sorting by name is sorting by
        // number.
        std::snprintf(name, sizeof name, "%06d.png", number);
        // Compared inside EXPECT_TRUE so that a mismatch prints this message and not two screens
        // of pixel values.
        EXPECT_TRUE(loadPicture(run.folder.path("out/nested") / name) == pixels)
            << name << " is not the back buffer of frame " << number;
    }
}

// End on the title in frame 3: its picture is the title it drew before shutting down,
// and frames listed past the end of the run are named on stderr.
TEST(ReplayFrames, LastFrameOfARunEndedByEnd) {
    ImageFolder folder;
    folder.writeStandardSet();
    ToolResult result =
        runReplay({"--frames", "some", "-", "--at=2-9"}, folder.root(), "2\n1 End\n5\n");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(filesIn(folder.path("some")), (std::vector<std::string>{"000002.png", "000003.png"}));
    EXPECT_NE(result.err.find("ended after 3 frames"), std::string::npos) << result.err;
    EXPECT_EQ(at(loadPicture(folder.path("some/000003.png")), 100, 100), kFixtureTitle);
}

TEST(ReplayFrames, WithoutAtEveryFrame) {
    ImageFolder folder;
    folder.writeStandardSet();
    // One script line of three frames without keys; every one gets a picture, and nothing is
    // reported on stderr.
    ToolResult result = runReplay({"--frames", "every", "-"}, folder.root(), "3\n");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(filesIn(folder.path("every")),
              (std::vector<std::string>{"000001.png", "000002.png", "000003.png"}));
}

// ---- The comparison behind the regression replays. ----

constexpr const char* kLine1 =
    "{\"frame\":1,\"keys\":[],\"player\":{\"x\":40,\"life\":3},\"shots\":[]}";
// The cases make their variants by replacing text in these lines, so a change of a number or of
// the member order here can move or lose a match.
constexpr const char* kLine2 =
    "{\"frame\":2,\"keys\":[\"Space\"],\"player\":{\"x\":50,\"life\":3},"
    "\"shots\":[{\"slot\":0,\"x\":99}]}";
constexpr const char* kLine3 =
    "{\"frame\":3,\"keys\":[\"Space\"],\"player\":{\"x\":60,\"life\":3},"
    "\"shots\":[{\"slot\":0,\"x\":114}]}";

struct CompareCase {
    const char* name;
    std::string actual;
    // Must be the complete first line, as it is compared for equality and not searched for.
    const char* report;  // the first line of the report; empty when the traces match
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const CompareCase& c, std::ostream* out) {
    *out << c.name;
}

class CompareTraces : public ::testing::TestWithParam<CompareCase> {};

TEST_P(CompareTraces, ReportsTheFirstDifferingFrameAndField) {
    ImageFolder folder;
    // The expected trace is the same in every case; only the actual one varies.
    writeFile(folder.path("expected.jsonl"),
              std::string(kLine1) + "\n" + kLine2 + "\n" + kLine3 + "\n");
    writeFile(folder.path("actual.jsonl"), GetParam().actual);
    ToolResult result =
        runProgram(REPLAY_COMPARE_EXE, {"expected.jsonl", "actual.jsonl"}, folder.root());
    std::string report = GetParam().report;
    // An empty report stands for matching traces and exit code 0; any other text asks for 1. The
    // output is shown on failure because it holds the report.
    EXPECT_EQ(result.exitCode, report.empty() ? 0 : 1) << result.out << result.err;
    // Without a newline find gives npos and substr takes the whole output, so the empty output of
    // a match equals the empty report.
    EXPECT_EQ(result.out.substr(0, result.out.find('\n')), report);
}

// Ends each line with a newline, the last one too, as the expected file does; the Same case is
// therefore equal byte for byte.
std::string lines(std::initializer_list<std::string> all) {
    std::string text;
    for (const std::string& line : all) {
        text += line + "\n";
    }
    return text;
}

// Changes the first match only, in a copy. `from` must occur in the text, since replace throws
// when find returns npos.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    text.replace(text.find(from), from.size(), to);
    return text;
}

// First matches matter here: "[]" in kLine1 is the value of keys, not of shots, and "3}" in kLine3
// ends the player's life. In FirstFieldWins both player.x and the shot's x differ, and the player
// is reported because it comes first. MoreFrames repeats the line of frame 3, yet the report calls
// it frame 4, so the extra frame is named by its place in the trace.
INSTANTIATE_TEST_SUITE_P(
    Traces, CompareTraces,
    ::testing::Values(
        CompareCase{"Same", lines({kLine1, kLine2, kLine3}), ""},
        // Frame 3 differs in two fields, frame 2 in one: frame 2 is reported.
        CompareCase{"FirstFrameWins",
                    lines({kLine1, replaced(kLine2, "\"life\":3", "\"life\":2"),
                           replaced(replaced(kLine3, "\"x\":60", "\"x\":0"), "3}", "1}")}),
                    "first difference at frame 2 (line 2): player.life: expected 3, got 2"},
        CompareCase{
            "FirstFieldWins",
            lines({kLine1, kLine2,
                   replaced(replaced(kLine3, "\"x\":60", "\"x\":70"), "\"x\":114", "\"x\":1")}),
            "first difference at frame 3 (line 3): player.x: expected 60, got 70"},
        CompareCase{"ShotField",
                    lines({kLine1, kLine2, replaced(kLine3, "\"x\":114", "\"x\":115")}),
                    "first difference at frame 3 (line 3): shots[0].x: expected 114, got 115"},
        CompareCase{
            "ExtraShot",
            lines({kLine1, kLine2, replaced(kLine3, "114}]", "114},{\"slot\":1,\"x\":99}]")}),
            "first difference at frame 3 (line 3): shots[1]: expected no entry, got "
            "{\"slot\":1,\"x\":99}"},
        CompareCase{"Keys", lines({replaced(kLine1, "[]", "[\"Up\"]"), kLine2, kLine3}),
                    "first difference at frame 1 (line 1): keys: expected [], got [\"Up\"]"},
        CompareCase{"MissingMember", lines({replaced(kLine1, ",\"shots\":[]", ""), kLine2, kLine3}),
                    "first difference at frame 1 (line 1): shots: expected [], got no such "
                    "member"},
        CompareCase{"FewerFrames", lines({kLine1, kLine2}),
                    "the replay ran 2 frames, expected 3: frame 3 is missing"},
        CompareCase{"MoreFrames", lines({kLine1, kLine2, kLine3, kLine3}),
                    "the replay ran 4 frames, expected 3: frame 4 is extra"}),
    [](const ::testing::TestParamInfo<CompareCase>& info) { return info.param.name; });

}  // namespace
