// replay_compare.cpp -- compares two replay traces and names the first frame and field
// that differ. Usage: replay-compare EXPECTED ACTUAL; exit 0 same, 1 different, 2 error.
#include <algorithm>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace {

// Members keep their written order, so a report names fields as the trace lists them.
using Json = nlohmann::ordered_json;

// An empty array passes, since std::all_of holds when there is nothing to test. firstDifference
// therefore treats [] as one value: expected [] against ["Up"] is reported with both arrays in
// full, not as entry 0.
bool allScalars(const Json& array) {
    return std::all_of(array.begin(), array.end(),
                       [](const Json& item) { return item.is_primitive(); });
}

// The first difference, as "path: expected X, got Y", or "" when the two are equal.
std::string firstDifference(const Json& expected, const Json& actual, const std::string& path) {
    std::string where = path.empty() ? "the line" : path;
    // The JSON library stores signed, unsigned and floating-point numbers as different types, so
    // 40 and 40.0 must get past this test to be compared by value below. After it, both sides are
    // of the same kind.
    if (expected.type() != actual.type() && !(expected.is_number() && actual.is_number())) {
        return where + ": expected " + expected.dump() + ", got " + actual.dump();
    }
    // Only the expected side decides whether an array is compared whole. An expected [] against an
    // array of objects is therefore also printed in full instead of entry by entry.
    if (expected.is_primitive() || (expected.is_array() && allScalars(expected))) {
        return expected == actual
                   ? ""
                   : where + ": expected " + expected.dump() + ", got " + actual.dump();
    }
    if (expected.is_array()) {
        size_t common = std::min(expected.size(), actual.size());
        // Shared entries are compared before the lengths, so a change inside entry 0 is reported
        // ahead of a missing or extra entry.
        for (size_t i = 0; i < common; ++i) {
            std::string difference =
                firstDifference(expected[i], actual[i], path + "[" + std::to_string(i) + "]");
            if (!difference.empty()) {
                return difference;
            }
        }
        // common is the shorter length and so also the index of the first entry without a partner:
        // one entry expected and two found gives "shots[1]: expected no entry".
        if (expected.size() > common) {
            return path + "[" + std::to_string(common) + "]: expected " + expected[common].dump() +
                   ", got no entry";
        }
        if (actual.size() > common) {
            return path + "[" + std::to_string(common) + "]: expected no entry, got " +
                   actual[common].dump();
        }
        return "";
    }
    // Objects are what is left here. The top level has an empty path, so its members are called
    // "player", and nested ones "player.life".
    std::string prefix = path.empty() ? "" : path + ".";
    // Members are looked up by name, so a different member order is not a difference. The expected
    // order only decides which difference is found first.
    for (const auto& [name, member] : expected.items()) {
        if (!actual.contains(name)) {
            return prefix + name + ": expected " + member.dump() + ", got no such member";
        }
        // The contains() test above has to come first: on a const object, operator[] requires that
        // the key exists.
        std::string difference = firstDifference(member, actual[name], prefix + name);
        if (!difference.empty()) {
            return difference;
        }
    }
    // New members are looked for only once every expected member has matched, so a changed value
    // is reported before an added member.
    for (const auto& [name, member] : actual.items()) {
        if (!expected.contains(name)) {
            return prefix + name + ": expected no such member, got " + member.dump();
        }
    }
    return "";
}

// The lines are stored without their line ends, so it makes no difference whether the last one
// ends in a newline. An empty file opens normally and adds no lines.
bool readLines(const char* path, std::vector<std::string>* lines) {
    std::ifstream file(path);
    if (!file) {
        std::cerr << "replay-compare: cannot read " << path << "\n";
        return false;
    }
    std::string line;
    while (std::getline(file, line)) {
        lines->push_back(line);
    }
    return true;
}

// With exceptions off, malformed text parses to a discarded value, which is not an object. Broken
// JSON and valid JSON of another kind, such as [1], are thus refused by the same test.
bool parseLine(const std::string& line, const char* file, size_t number, Json* value) {
    *value = Json::parse(line, nullptr, /*allow_exceptions=*/false);
    if (value->is_object()) {
        return true;
    }
    std::cerr << file << ":" << number << ": not a JSON object: " << line << "\n";
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: replay-compare EXPECTED ACTUAL\n";
        return 2;
    }
    std::vector<std::string> expected;
    std::vector<std::string> actual;
    if (!readLines(argv[1], &expected) || !readLines(argv[2], &actual)) {
        return 2;
    }
    size_t common = std::min(expected.size(), actual.size());
    for (size_t i = 0; i < common; ++i) {
        // Identical text needs no parsing, so only lines that differ are checked for being JSON
        // objects.
        if (expected[i] == actual[i]) {
            continue;
        }
        Json want;
        Json got;
        if (!parseLine(expected[i], argv[1], i + 1, &want) ||
            !parseLine(actual[i], argv[2], i + 1, &got)) {
            return 2;
        }
        std::string difference = firstDifference(want, got, "");
        if (difference.empty()) {
            continue;  // the same values, written differently
        }
        // The frame is named from the expected trace; the line number stands in when that line has
        // no "frame" member.
        std::string frame = want.contains("frame") ? want["frame"].dump() : std::to_string(i + 1);
        std::cout << "first difference at frame " << frame << " (line " << i + 1
                  << "): " << difference << "\n"
                  << "  expected: " << expected[i] << "\n"
                  << "  actual:   " << actual[i] << "\n";
        return 1;
    }
    // All shared lines agree by now, so common is the index of the first unpaired line. With three
    // lines expected and two found, common is 2 and frame 3 is reported missing.
    if (expected.size() != actual.size()) {
        if (actual.size() < expected.size()) {
            std::cout << "the replay ran " << actual.size() << " frames, expected "
                      << expected.size() << ": frame " << common + 1 << " is missing\n"
                      << "  expected: " << expected[common] << "\n";
        } else {
            std::cout << "the replay ran " << actual.size() << " frames, expected "
                      << expected.size() << ": frame " << common + 1 << " is extra\n"
                      << "  actual:   " << actual[common] << "\n";
        }
        return 1;
    }
    return 0;
}
