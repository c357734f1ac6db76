// frame_list.h -- the frame lists of talvorin-replay's --at option, like "1,5,10-20".
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace replay {

// A list like "1,5,10-20": frame numbers from 1 and inclusive ranges.
struct FrameRange {
    int64_t first;
    int64_t last;
};

class FrameList {
public:
    // Every frame when no ranges are given.
    FrameList() = default;
    explicit FrameList(std::vector<FrameRange> ranges) : ranges_(std::move(ranges)), all_(false) {}

    bool contains(int64_t frame) const;
    bool all() const { return all_; }
    // The highest frame named, or 0 for "every frame".
    int64_t highest() const;

private:
    std::vector<FrameRange> ranges_;
    bool all_ = true;
};

// Returns false with a message saying what is wrong with the list.
bool parseFrameList(const std::string& text, FrameList* list, std::string* error);

}  // namespace replay
