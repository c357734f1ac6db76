// The key-script parser, the frame cursor, and the replay tool's --at frame lists.
#include "platform/keys/key_script.h"

#include <gtest/gtest.h>

#include <sstream>

#include "frame_list.h"
#include "support/game_run.h"

using namespace testing_support;

namespace {

// Feeds short texts to the key-script parser and compares the spans, or the first error, with what
// a table row expects. The remaining tests walk a parsed script frame by frame, turn key sets back
// into names, and read lists of chosen frames. Frames count from 1 in both the cursor and the
// lists. Each table row runs as a test of its own, named after the row, so a failure points at one
// script.
struct Span {
    int64_t frames;
    platform::KeySet keys;
    // The memberwise comparison lets EXPECT_EQ compare whole vectors of spans at once.
    bool operator==(const Span&) const = default;
};

// Keeps the parser's order and joins nothing, so two neighbouring lines with the same keys must
// still show up as two spans.
std::vector<Span> spansOf(const keyscript::Script& script) {
    std::vector<Span> spans;
    for (const keyscript::KeySpan& span : script.spans) {
        spans.push_back(Span{span.frames, span.keys});
    }
    return spans;
}

struct GoodCase {
    // Becomes part of the test's name, so it must be unique within the table and hold only
    // letters, digits and underscores.
    const char* name;
    const char* text;
    std::vector<Span> spans;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const GoodCase& c, std::ostream* out) {
    *out << c.name;
}

class GoodScript : public ::testing::TestWithParam<GoodCase> {};

TEST_P(GoodScript, GivesTheseSpans) {
    std::istringstream text(GetParam().text);
    keyscript::Script script;
    keyscript::ScriptError error;
    ASSERT_TRUE(keyscript::parseScript(text, &script, &error)) << error.message;
    EXPECT_EQ(spansOf(script), GetParam().spans);
    // 64 bits wide because a single span can already reach 2147483647 frames.
    int64_t total = 0;
    for (const Span& span : GetParam().spans) {
        total += span.frames;
    }
    // The total covers only the spans that are played: in CloseEndsThePlay it is 5, not 8, because
    // the 3 frames after close do not count.
    EXPECT_EQ(script.totalFrames, total);
}

// A key set of 0 means a span with no key held. Repeating a key on a line changes nothing, a #
// starts a comment even directly after a word, and a carriage return before the newline is
// ignored.
INSTANTIATE_TEST_SUITE_P(
    Parser, GoodScript,
    ::testing::Values(GoodCase{"Empty", "", {}},
                      GoodCase{"CountWithoutKeysHoldsNone", "3\n", {{3, 0}}},
                      GoodCase{"EveryKey",
                               "1 Esc Enter Space Up Left Right End",
                               {{1, kEsc | kEnter | kSpace | kUp | kLeft | kRight | kEnd}}},
                      GoodCase{"KeyOrderAndRepeatsDoNotMatter",
                               "2 Right Space Right\n2 Space Right",
                               {{2, kSpace | kRight}, {2, kSpace | kRight}}},
                      GoodCase{"CommentsBlankLinesAndSpacing",
                               "# a comment\n\n   \n\t4\tUp  # jump\n  1 Enter#start\n",
                               {{4, kUp}, {1, kEnter}}},
                      GoodCase{"WindowsLineEnds", "2 Enter\r\n1\r\n", {{2, kEnter}, {1, 0}}},
                      GoodCase{"LeadingZeros", "007 Left", {{7, kLeft}}},
                      GoodCase{"LargestCount", "2147483647", {{2147483647, 0}}},
                      // Lines after close are checked but never played.
                      GoodCase{
                          "CloseEndsThePlay", "5 Space\nclose\n3 Enter\nclose\n", {{5, kSpace}}},
                      GoodCase{"CloseFirstRunsNothing", "close # at once\n9 Enter", {}}),
    [](const ::testing::TestParamInfo<GoodCase>& info) { return info.param.name; });

struct BadCase {
    const char* name;
    const char* text;
    int32_t line;
    const char* message;  // a part of the message
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const BadCase& c, std::ostream* out) {
    *out << c.name;
}

class BadScript : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadScript, NamesTheLineAndTheFault) {
    std::istringstream text(GetParam().text);
    keyscript::Script script;
    keyscript::ScriptError error;
    ASSERT_FALSE(keyscript::parseScript(text, &script, &error));
    EXPECT_EQ(error.line, GetParam().line);
    // Only a fragment has to match, so the wording around it may change without breaking the
    // table.
    EXPECT_NE(error.message.find(GetParam().message), std::string::npos) << error.message;
}

// What opens a line decides the message: a key name such as Space means the count was forgotten,
// while any other word, such as hold, is called neither. CountTooLarge is one more than the
// largest count GoodScript accepts.
INSTANTIATE_TEST_SUITE_P(
    Parser, BadScript,
    ::testing::Values(
        BadCase{"UnknownKey", "2 Enter\n3 Space Jump", 2, "unknown key 'Jump'"},
        BadCase{"KeyNamesAreCaseSensitive", "1 space", 1, "unknown key 'space'"},
        BadCase{"CountZero", "# start\n0 Enter", 2, "at least 1"},
        BadCase{"CountMissing", "1\n\nSpace Left", 3, "frame count missing before 'Space'"},
        BadCase{"StrayWord", "1\nhold 3 Space", 2, "'hold' is neither a frame count"},
        BadCase{"StrayWordAfterClose", "close now", 1, "stray word 'now' after close"},
        BadCase{"NegativeCount", "-1 Up", 1, "'-1' is neither"},
        BadCase{"CountWithUnit", "5x Up", 1, "'5x' is neither"},
        BadCase{"CountTooLarge", "2147483648", 1, "too large"},
        // The first fault wins and a later line is not looked at.
        BadCase{"FirstFaultOnly", "1\n2 Jump\n0", 2, "Jump"},
        // Lines after close are still checked.
        BadCase{"FaultAfterClose", "1\nclose\n1 Jump", 3, "unknown key 'Jump'"}),
    [](const ::testing::TestParamInfo<BadCase>& info) { return info.param.name; });

TEST(ScriptCursor, WalksTheSpansFrameByFrameAndEnds) {
    std::istringstream text("2 Up\n1\n3 Space\n");
    keyscript::Script script;
    keyscript::ScriptError error;
    ASSERT_TRUE(keyscript::parseScript(text, &script, &error));
    keyscript::ScriptCursor cursor(script);
    std::vector<platform::KeySet> seen;
    platform::KeySet keys = 0;
    int64_t frame = 1;
    // keysOf returns false past the last frame, which ends the loop. Here frames 1 and 2 hold Up,
    // 3 holds nothing, 4 to 6 hold Space, and 7 stops it.
    while (cursor.keysOf(frame, &keys)) {
        seen.push_back(keys);
        ++frame;
    }
    // The extra parentheses keep the macro from splitting the braced list at its commas.
    EXPECT_EQ(seen, (std::vector<platform::KeySet>{kUp, kUp, 0, kSpace, kSpace, kSpace}));
    // A jump far past the end gets the same answer as the first frame after it.
    EXPECT_FALSE(cursor.keysOf(100, &keys));
}

TEST(KeyNames, FollowTheKeyTableOrder) {
    // The keys are combined in another order than the names expected, as a set keeps no order of
    // its own.
    EXPECT_EQ(keyscript::keyNames(kEnd | kSpace | kEsc),
              (std::vector<std::string>{"Esc", "Space", "End"}));
    EXPECT_TRUE(keyscript::keyNames(0).empty());
}

TEST(FrameList, NumbersAndRanges) {
    replay::FrameList list;
    std::string error;
    // Items may come in any order, and 7-7 is a range of one frame.
    ASSERT_TRUE(replay::parseFrameList("1,5,10-20,7-7", &list, &error)) << error;
    std::vector<int64_t> chosen;
    // Runs on to 25 so that a range reaching past its end at 20 would be noticed.
    for (int64_t frame = 1; frame <= 25; ++frame) {
        if (list.contains(frame)) {
            chosen.push_back(frame);
        }
    }
    EXPECT_EQ(chosen, (std::vector<int64_t>{1, 5, 7, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}));
    // The largest frame chosen, not the last one written, which is 7.
    EXPECT_EQ(list.highest(), 20);
    EXPECT_FALSE(list.all());
    // A list that was never parsed chooses every frame, whereas parsing an empty text is an error,
    // as the next test shows.
    EXPECT_TRUE(replay::FrameList().all());
    EXPECT_TRUE(replay::FrameList().contains(123456));
}

TEST(FrameList, RejectsMalformedLists) {
    // Covers empty items, frame 0, a backward range, open ranges, signs, letters and spaces. The
    // last number would fit in int64_t and is still refused, so the limit lies below that type's.
    for (const char* text : {"", "0", "3,", ",3", "1,,2", "5-2", "a", "1-", "-4", "2-x", "1 2",
                             "0-3", "99999999999"}) {
        // Made afresh for each text; an error left from the one before would satisfy the check for
        // a message.
        replay::FrameList list;
        std::string error;
        EXPECT_FALSE(replay::parseFrameList(text, &list, &error)) << "'" << text << "'";
        EXPECT_FALSE(error.empty()) << "'" << text << "'";
    }
}

}  // namespace
