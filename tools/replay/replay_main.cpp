// replay_main.cpp -- talvorin-replay: runs the game headless on a key script and traces it.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "actors/enemy.h"
#include "actors/player.h"
#include "actors/shot_pool.h"
#include "frame_list.h"
#include "main/frame_loop.h"
#include "main/game_state.h"
#include "platform/backends/headless/headless.h"
#include "platform/keys/key_script.h"
#include "png_write.h"
#include "replay_trace.h"

namespace {

// Plays a key script through the game and reports what each frame did, as trace lines and, on
// request, pictures. main checks the options and script first, so bad input leaves before the game
// starts. It then registers afterFrame as the present hook, holds the keys of frame 1 and hands
// control to runGame. From there afterFrame does the work at each present, with one Replay object
// carrying the state between calls. Closing the window is how this code ends a run, and messages
// go to standard error so that standard output holds only the trace.
constexpr const char* kUsage =
    "Usage: talvorin-replay [--frames DIR] [--at LIST] SCRIPT\n"
    "\n"
    "Runs TALVORIN without a window, holding the keys that SCRIPT gives for each frame,\n"
    "and prints one JSON line per frame on standard output. Images are read from img/\n"
    "under the working directory, as the game does.\n"
    "\n"
    "  SCRIPT        a script file, or - for standard input\n"
    "  --frames DIR  write the frames as DIR/NNNNNN.png (1920 x 1080 RGBA); DIR is created\n"
    "  --at LIST     only these frames, e.g. 1,5,10-20 (needs --frames; default: all)\n"
    "  --help        show this text\n"
    "\n"
    "Script: one instruction a line, # starts a comment, blank lines are ignored.\n"
    "  N [KEY ...]   hold exactly these keys for the next N frames (N >= 1)\n"
    "  close         close the window here; the run also ends when the script does\n"
    "Keys: Esc Enter Space Up Left Right End\n"
    "\n"
    "Exit status: 0 when the run ends, 1 when a frame picture cannot be written,\n"
    "2 for a bad script or option (then nothing is run).\n";

struct Options {
    std::string script;
    // Stays empty unless --frames is given; writeFrames, not this text, decides whether pictures
    // are saved.
    std::string framesDir;
    bool writeFrames = false;
    bool haveAt = false;
    // Starts as the list that contains every frame, so --frames without --at saves them all.
    replay::FrameList at;
};

// The returned 2 is the exit status, so a caller can report and leave in one statement.
int badOption(const std::string& message) {
    std::cerr << "talvorin-replay: " << message << "\n"
              << "Try 'talvorin-replay --help'.\n";
    return 2;
}

// Fills `options`; returns -1 to go on, or the exit code to leave with.
int parseOptions(int argc, char** argv, Options* options) {
    bool haveScript = false;
    bool optionsDone = false;
    // Help is looked for before anything is judged, so a bad option beside --help still prints the
    // usage and returns 0. The search stops at "--", after which "--help" is a script name.
    for (int i = 1; i < argc && std::string(argv[i]) != "--"; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        }
    }
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (!optionsDone && arg == "--") {
            optionsDone = true;
            continue;
        }
        // A lone "-" is too short to be an option and passes as the script name for standard
        // input. After "--", a name such as "-keys" is accepted too.
        bool isOption = !optionsDone && arg.size() > 1 && arg[0] == '-';
        if (!isOption) {
            if (haveScript) {
                return badOption("more than one script given ('" + options->script + "' and '" +
                                 arg + "')");
            }
            options->script = arg;
            haveScript = true;
            continue;
        }
        // Without '=' find gives npos and the name is the whole argument. "--at=1,5" splits into
        // "--at" and "1,5"; only the first '=' counts, so "--frames=a=b" names the folder "a=b".
        std::string name = arg.substr(0, arg.find('='));
        if (name != "--frames" && name != "--at") {
            return badOption("unknown option '" + arg + "'");
        }
        std::string value;
        if (name.size() < arg.size()) {
            value = arg.substr(name.size() + 1);
        } else if (i + 1 < argc) {
            // Stepping i keeps the value from being read again as the script. It is taken as it
            // stands, even with a leading '-'.
            value = argv[++i];
        } else {
            return badOption(name + " needs a value");
        }
        if (name == "--frames") {
            if (options->writeFrames) {
                return badOption("--frames given twice");
            }
            if (value.empty()) {
                return badOption("--frames needs a folder name");
            }
            options->framesDir = value;
            options->writeFrames = true;
        } else {
            if (options->haveAt) {
                return badOption("--at given twice");
            }
            std::string error;
            if (!replay::parseFrameList(value, &options->at, &error)) {
                return badOption("--at: " + error);
            }
            options->haveAt = true;
        }
    }
    // Tested after the loop because --at may come before --frames.
    if (options->haveAt && !options->writeFrames) {
        return badOption("--at chooses frames for --frames, which is missing");
    }
    if (!haveScript) {
        return badOption("no script given (a file, or - for standard input)");
    }
    // Zero is taken by --help as an exit code, so going on needs a negative value.
    return -1;
}

// Reads and checks the whole script before anything runs; returns -1 or the exit code.
int loadScript(const std::string& path, keyscript::Script* script) {
    std::string shownName = path == "-" ? "<stdin>" : path;
    keyscript::ScriptError error;
    bool ok = false;
    if (path == "-") {
        ok = keyscript::parseScript(std::cin, script, &error);
    } else {
        std::ifstream file(path);
        if (!file) {
            std::cerr << "talvorin-replay: cannot open script '" << path
                      << "': " << std::strerror(errno) << "\n";
            return 2;
        }
        ok = keyscript::parseScript(file, script, &error);
    }
    if (!ok) {
        std::cerr << "talvorin-replay: " << shownName;
        // The line is shown only when positive, as in "keys.txt:3: message".
        if (error.line > 0) {
            std::cerr << ":" << error.line;
        }
        std::cerr << ": " << error.message << "\n";
        return 2;
    }
    return -1;
}

// Everything the present hook needs to trace a frame and choose the next frame's keys.
struct Replay {
    explicit Replay(const keyscript::Script& script) : cursor(script) {}

    keyscript::ScriptCursor cursor;
    // main must set this before the game runs, since afterFrame uses it without a null test.
    const Options* options = nullptr;
    int64_t frames = 0;  // frames run so far
    // GameState as the last present left it, which is the state the following frame runs in.
    int32_t lastNext = Setup;
    platform::KeySet held = 0;
    std::string line;
    bool pictureFailed = false;
};

// Holds the keys of frame `frame`, or closes the window when the script is used up.
void holdKeysOf(Replay& run, int64_t frame) {
    platform::KeySet keys = 0;
    if (run.cursor.keysOf(frame, &keys)) {
        run.held = keys;
        headless::holdKeys(keys);
    } else {
        headless::closeWindow();
    }
}

bool writePicture(const std::filesystem::path& dir, int64_t frame) {
    char name[32];
    // Padding to six digits makes frame 12 "000012.png", so names sort in frame order up to
    // 999999; larger numbers simply grow longer and still fit the buffer.
    std::snprintf(name, sizeof name, "%06lld.png", static_cast<long long>(frame));
    std::filesystem::path file = dir / name;
    std::string error;
    bool saved =
        tools::writePng(file.string(), headless::backBuffer(), kScreenWidth, kScreenHeight, &error);
    if (!saved) {
        std::cerr << "talvorin-replay: cannot write " << file.string() << ": " << error << "\n";
    }
    return saved;
}

// Runs at every present, after the frame's work: trace it, save its picture, pick the
// keys of the next frame.
void afterFrame(bool /*shown*/, void* context) {
    Replay& run = *static_cast<Replay*>(context);
    // Counted first, so that the trace, --at and the file names all number frames from 1.
    ++run.frames;
    // By now GameState may have moved on, so the state that ran comes from lastNext. If frame 1
    // changes Setup to another state, its line shows both, and frame 2 starts from the new one.
    // The held keys are read here before holdKeysOf replaces them.
    replay::FrameInfo info{run.frames, run.frames == 1 ? static_cast<int32_t>(Setup) : run.lastNext,
                           GameState, run.held};
    run.lastNext = GameState;
    // appendTraceLine adds to the string, so without this earlier lines would be printed again.
    run.line.clear();
    replay::appendTraceLine(run.line, info, player, enemy, ShotPool);
    std::fwrite(run.line.data(), 1, run.line.size(), stdout);

    if (run.options->writeFrames && run.options->at.contains(run.frames) &&
        !writePicture(run.options->framesDir, run.frames)) {
        // The frame's trace line is already out; main turns this flag into exit status 1 after the
        // game has returned.
        run.pictureFailed = true;
        headless::closeWindow();
        return;
    }
    holdKeysOf(run, run.frames + 1);
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    int exitCode = parseOptions(argc, argv, &options);
    if (exitCode >= 0) {
        return exitCode;
    }
    keyscript::Script script;
    exitCode = loadScript(options.script, &script);
    if (exitCode >= 0) {
        return exitCode;
    }
    if (options.writeFrames) {
        std::error_code error;
        std::filesystem::create_directories(options.framesDir, error);
        // The folder's presence decides, not the error code, so an existing folder is accepted.
        if (!std::filesystem::is_directory(options.framesDir)) {
            return badOption("--frames: cannot make folder '" + options.framesDir +
                             "': " + (error ? error.message() : "a file is in the way"));
        }
    }

    Replay run(script);
    run.options = &options;
    headless::setPresentHook(afterFrame, &run);
    // If the script has no keys for frame 1, this closes the window before runGame is entered.
    holdKeysOf(run, 1);
    int32_t gameExit = runGame();
    headless::setPresentHook(nullptr, nullptr);
    // Pushes out buffered lines first, so that the ferror test below also sees a failure in the
    // last write.
    std::fflush(stdout);

    if (gameExit != 0) {
        std::cerr << "talvorin-replay: the game could not start\n";
        return 1;
    }
    if (run.pictureFailed) {
        return 1;
    }
    if (std::ferror(stdout) != 0) {
        std::cerr << "talvorin-replay: cannot write the trace\n";
        return 1;
    }
    // highest() is 0 for "every frame", so the note needs an explicit list: with 1,5,10-20 and a
    // run of 12 frames, 20 > 12 prints it. The exit status stays 0.
    if (options.writeFrames && options.at.highest() > run.frames) {
        std::cerr << "talvorin-replay: note: the run ended after " << run.frames
                  << " frames; later frames in --at have no picture\n";
    }
    return 0;
}
