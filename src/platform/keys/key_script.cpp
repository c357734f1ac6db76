// key_script.cpp -- the key-script parser and the cursor that plays a script frame by frame.
#include "platform/keys/key_script.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <sstream>

namespace keyscript {
namespace {

// Held in 64 bits, so that readNumber can go one digit past the limit and still compare without
// overflow.
constexpr int64_t kMaxCount = std::numeric_limits<int32_t>::max();

// Splits at spaces and tabs (and the \r of a CRLF file), dropping a `#` comment.
std::vector<std::string> wordsOf(const std::string& line) {
    // Without a '#', find gives npos and the whole line is kept. A '#' also cuts inside a word:
    // "10#x" leaves "10".
    std::string text = line.substr(0, line.find('#'));
    std::vector<std::string> words;
    std::istringstream stream(text);
    std::string word;
    while (stream >> word) {
        words.push_back(word);
    }
    return words;
}

bool allDigits(const std::string& word) {
    if (word.empty()) {
        return false;
    }
    for (char c : word) {
        // The cast matters: isdigit is undefined for a negative char other than EOF, which a
        // non-ASCII byte can be.
        if (std::isdigit(static_cast<unsigned char>(c)) == 0) {
            return false;
        }
    }
    return true;
}

int32_t keyIndexByName(const std::string& name) {
    for (int32_t i = 0; i < platform::kKeyCount; ++i) {
        if (name == platform::kKeyNames[i]) {
            return i;
        }
    }
    return -1;
}

std::string keyNameList() {
    std::string list;
    for (int32_t i = 0; i < platform::kKeyCount; ++i) {
        list += i == 0 ? "" : ", ";
        list += platform::kKeyNames[i];
    }
    return list;
}

// Returns false so that the parser can report and leave in one statement; `error` must not be
// null.
bool fail(ScriptError* error, int32_t line, std::string message) {
    error->line = line;
    error->message = std::move(message);
    return false;
}

}  // namespace

// Digits only, so signs are refused, while leading zeros pass: "007" is 7. On failure `value` is
// left as it was.
bool readNumber(const std::string& word, int64_t* value) {
    if (!allDigits(word)) {
        return false;
    }
    int64_t number = 0;
    for (char c : word) {
        number = number * 10 + (c - '0');
        // Checked after each digit, so a very long word stops here before the sum can overflow.
        if (number > kMaxCount) {
            return false;
        }
    }
    *value = number;
    return true;
}

// Stops at the first error. The spans gather in `parsed` and reach `script` only after the whole
// text has passed, so a failure leaves the caller's script untouched.
bool parseScript(std::istream& text, Script* script, ScriptError* error) {
    Script parsed;
    bool closed = false;
    std::string line;
    int32_t number = 0;
    while (std::getline(text, line)) {
        // Blank and comment lines count too, so that errors and spans carry the line number an
        // editor shows.
        ++number;
        std::vector<std::string> words = wordsOf(line);
        if (words.empty()) {
            continue;
        }
        if (words[0] == "close") {
            if (words.size() > 1) {
                return fail(error, number, "stray word '" + words[1] + "' after close");
            }
            closed = true;
            continue;
        }
        // Tested apart from readNumber, so that a forgotten count, a stray word and a number out
        // of range each get their own message.
        if (!allDigits(words[0])) {
            if (keyIndexByName(words[0]) >= 0) {
                return fail(error, number, "frame count missing before '" + words[0] + "'");
            }
            return fail(error, number, "'" + words[0] + "' is neither a frame count nor 'close'");
        }
        int64_t frames = 0;
        if (!readNumber(words[0], &frames)) {
            return fail(error, number,
                        "frame count " + words[0] + " is too large (at most " +
                            std::to_string(kMaxCount) + ")");
        }
        if (frames < 1) {
            return fail(error, number, "frame count must be at least 1, not " + words[0]);
        }
        // A line with a count alone is valid and holds no keys for that many frames.
        platform::KeySet keys = 0;
        for (size_t i = 1; i < words.size(); ++i) {
            int32_t index = keyIndexByName(words[i]);
            if (index < 0) {
                return fail(error, number,
                            "unknown key '" + words[i] + "' (keys are " + keyNameList() + ")");
            }
            // Naming a key twice on a line changes nothing, since its bit is already set.
            keys |= platform::keyBit(platform::kKeyScanCodes[index]);
        }
        // Lines after a close are checked like the others but never played.
        if (!closed) {
            parsed.spans.push_back(KeySpan{frames, keys, number});
            parsed.totalFrames += frames;
        }
    }
    if (text.bad()) {
        return fail(error, 0, "cannot read the script");
    }
    *script = std::move(parsed);
    return true;
}

// The cursor only moves forward, so frames must be asked for in rising order; repeats and gaps are
// fine. With spans of 3 and 2 frames starting at 0, frames 0 to 2 get the first, 3 and 4 the
// second, and 5 returns false with `keys` untouched.
bool ScriptCursor::keysOf(int64_t frame, platform::KeySet* keys) {
    while (span_ < script_.spans.size() && frame >= spanStart_ + script_.spans[span_].frames) {
        spanStart_ += script_.spans[span_].frames;
        ++span_;
    }
    if (span_ >= script_.spans.size()) {
        return false;
    }
    *keys = script_.spans[span_].keys;
    return true;
}

// Names come out in key table order, not in the order a script gave them; a bit that matches no
// table entry is left out.
std::vector<std::string> keyNames(platform::KeySet keys) {
    std::vector<std::string> names;
    for (int32_t i = 0; i < platform::kKeyCount; ++i) {
        if ((keys & platform::keyBit(platform::kKeyScanCodes[i])) != 0) {
            names.emplace_back(platform::kKeyNames[i]);
        }
    }
    return names;
}

}  // namespace keyscript
