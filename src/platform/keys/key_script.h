// key_script.h -- key scripts: which keys are held in which frames, as text. One format
// for the replay tool, the browser's script mode and the tests.
#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <utility>
#include <vector>

#include "platform/keys/key_table.h"

namespace keyscript {

// `frames` frames in a row holding exactly `keys`, from line `line` of the script.
struct KeySpan {
    int64_t frames;
    platform::KeySet keys;
    int32_t line;
};

// A whole script. The window closes after the last span, whether the script said
// `close` there or simply ended; lines after a `close` are checked but never played.
struct Script {
    std::vector<KeySpan> spans;
    int64_t totalFrames = 0;
};

// What went wrong where; line is 0 when the problem is not tied to one line.
struct ScriptError {
    int32_t line = 0;
    std::string message;
};

// Parses the whole text. Returns false and fills `error` at the first bad line.
bool parseScript(std::istream& text, Script* script, ScriptError* error);

// Walks a script frame by frame, in increasing frame order.
class ScriptCursor {
public:
    explicit ScriptCursor(const Script& script) : script_(script) {}
    // The keys of frame `frame` (from 1, never smaller than the last one asked for); false
    // once the script is used up by then.
    bool keysOf(int64_t frame, platform::KeySet* keys);

private:
    const Script& script_;
    size_t span_ = 0;
    int64_t spanStart_ = 1;  // frame number of the first frame of span_
};

// The key names of a set, in the fixed key-table order.
std::vector<std::string> keyNames(platform::KeySet keys);

// A decimal number of at most 2^31 - 1 (a frame count or number); false when it is not one.
bool readNumber(const std::string& word, int64_t* value);

}  // namespace keyscript
