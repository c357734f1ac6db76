// replay_compare.cpp -- compares two replay traces and names the first frame and field
// that differ. Usage: replay-compare EXPECTED ACTUAL; exit 0 same, 1 different, 2 error.
#include <algorithm>
#include <cctype>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// A parsed JSON value. Scalars keep their text: both traces come from the same writer, so
// equal values are equal text.
struct Value {
    enum Kind { Scalar, Array, Object } kind = Scalar;
    std::string text;                                    // Scalar: the literal as written
    std::vector<Value> items;                            // Array
    std::vector<std::pair<std::string, Value>> members;  // Object, in written order
};

class Parser {
public:
    explicit Parser(const std::string& text) : text_(text) {}

    // False when the text is not one JSON value.
    bool parse(Value* value) {
        if (!parseValue(value)) {
            return false;
        }
        skipSpace();
        return at_ == text_.size();
    }

private:
    void skipSpace() {
        while (at_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[at_])) != 0) {
            ++at_;
        }
    }

    bool parseString(std::string* out) {
        size_t start = at_++;
        while (at_ < text_.size() && text_[at_] != '"') {
            at_ += text_[at_] == '\\' ? 2 : 1;
        }
        if (at_ >= text_.size()) {
            return false;
        }
        ++at_;
        *out = text_.substr(start, at_ - start);
        return true;
    }

    bool parseValue(Value* value) {
        skipSpace();
        if (at_ >= text_.size()) {
            return false;
        }
        char c = text_[at_];
        if (c == '{') {
            value->kind = Value::Object;
            ++at_;
            skipSpace();
            if (at_ < text_.size() && text_[at_] == '}') {
                ++at_;
                return true;
            }
            for (;;) {
                skipSpace();
                std::string name;
                if (at_ >= text_.size() || text_[at_] != '"' || !parseString(&name)) {
                    return false;
                }
                skipSpace();
                if (at_ >= text_.size() || text_[at_++] != ':') {
                    return false;
                }
                Value member;
                if (!parseValue(&member)) {
                    return false;
                }
                value->members.emplace_back(name.substr(1, name.size() - 2), std::move(member));
                skipSpace();
                if (at_ < text_.size() && text_[at_] == ',') {
                    ++at_;
                    continue;
                }
                return at_ < text_.size() && text_[at_++] == '}';
            }
        }
        if (c == '[') {
            value->kind = Value::Array;
            ++at_;
            skipSpace();
            if (at_ < text_.size() && text_[at_] == ']') {
                ++at_;
                return true;
            }
            for (;;) {
                Value item;
                if (!parseValue(&item)) {
                    return false;
                }
                value->items.push_back(std::move(item));
                skipSpace();
                if (at_ < text_.size() && text_[at_] == ',') {
                    ++at_;
                    continue;
                }
                return at_ < text_.size() && text_[at_++] == ']';
            }
        }
        value->kind = Value::Scalar;
        if (c == '"') {
            return parseString(&value->text);
        }
        size_t start = at_;
        while (at_ < text_.size() &&
               std::string_view(",]} \t\r\n").find(text_[at_]) == std::string_view::npos) {
            ++at_;
        }
        value->text = text_.substr(start, at_ - start);
        return !value->text.empty();
    }

    const std::string& text_;
    size_t at_ = 0;
};

std::string show(const Value& value) {
    switch (value.kind) {
        case Value::Scalar:
            return value.text;
        case Value::Array: {
            std::string out = "[";
            for (size_t i = 0; i < value.items.size(); ++i) {
                if (i != 0) {
                    out += ',';
                }
                out += show(value.items[i]);
            }
            return out + "]";
        }
        case Value::Object: {
            std::string out = "{";
            for (size_t i = 0; i < value.members.size(); ++i) {
                out += (i == 0 ? "\"" : ",\"") + value.members[i].first +
                       "\":" + show(value.members[i].second);
            }
            return out + "}";
        }
    }
    return "";
}

bool allScalars(const Value& array) {
    for (const Value& item : array.items) {
        if (item.kind != Value::Scalar) {
            return false;
        }
    }
    return true;
}

const Value* memberOf(const Value& object, const std::string& name) {
    for (const auto& [memberName, member] : object.members) {
        if (memberName == name) {
            return &member;
        }
    }
    return nullptr;
}

// The first difference, as "path: expected X, got Y", or "" when the two are equal.
std::string firstDifference(const Value& expected, const Value& actual, const std::string& path) {
    std::string where = path.empty() ? "the line" : path;
    if (expected.kind != actual.kind ||
        (expected.kind == Value::Array && allScalars(expected) && show(expected) != show(actual))) {
        return where + ": expected " + show(expected) + ", got " + show(actual);
    }
    if (expected.kind == Value::Scalar) {
        return expected.text == actual.text
                   ? ""
                   : where + ": expected " + expected.text + ", got " + actual.text;
    }
    if (expected.kind == Value::Array) {
        size_t common = std::min(expected.items.size(), actual.items.size());
        for (size_t i = 0; i < common; ++i) {
            std::string difference = firstDifference(expected.items[i], actual.items[i],
                                                     path + "[" + std::to_string(i) + "]");
            if (!difference.empty()) {
                return difference;
            }
        }
        if (expected.items.size() > common) {
            return path + "[" + std::to_string(common) + "]: expected " +
                   show(expected.items[common]) + ", got no entry";
        }
        if (actual.items.size() > common) {
            return path + "[" + std::to_string(common) + "]: expected no entry, got " +
                   show(actual.items[common]);
        }
        return "";
    }
    std::string prefix = path.empty() ? "" : path + ".";
    for (const auto& [name, member] : expected.members) {
        const Value* other = memberOf(actual, name);
        if (other == nullptr) {
            return prefix + name + ": expected " + show(member) + ", got no such member";
        }
        std::string difference = firstDifference(member, *other, prefix + name);
        if (!difference.empty()) {
            return difference;
        }
    }
    for (const auto& [name, member] : actual.members) {
        if (memberOf(expected, name) == nullptr) {
            return prefix + name + ": expected no such member, got " + show(member);
        }
    }
    return "";
}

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

bool parseLine(const std::string& line, const char* file, size_t number, Value* value) {
    if (Parser(line).parse(value) && value->kind == Value::Object) {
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
        if (expected[i] == actual[i]) {
            continue;
        }
        Value want;
        Value got;
        if (!parseLine(expected[i], argv[1], i + 1, &want) ||
            !parseLine(actual[i], argv[2], i + 1, &got)) {
            return 2;
        }
        std::string difference = firstDifference(want, got, "");
        if (difference.empty()) {
            continue;  // the same values, written differently
        }
        const Value* frame = memberOf(want, "frame");
        std::cout << "first difference at frame "
                  << (frame != nullptr ? frame->text : std::to_string(i + 1)) << " (line " << i + 1
                  << "): " << difference << "\n"
                  << "  expected: " << expected[i] << "\n"
                  << "  actual:   " << actual[i] << "\n";
        return 1;
    }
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
