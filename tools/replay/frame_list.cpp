// frame_list.cpp -- parsing and asking the frame lists of --at.
#include "frame_list.h"

#include <algorithm>

#include "platform/keys/key_script.h"

namespace replay {

// Turns the text of a frame list into inclusive ranges and answers whether a frame is among them.
// parseFrameList replaces the caller's list only after the last entry passes, so a bad list leaves
// it untouched. Ranges stay in the order given and may overlap, which is why contains and highest
// walk through them without relying on sorting.
bool FrameList::contains(int64_t frame) const {
    if (all_) {
        return true;
    }
    for (const FrameRange& range : ranges_) {
        if (frame >= range.first && frame <= range.last) {
            return true;
        }
    }
    return false;
}

int64_t FrameList::highest() const {
    int64_t highest = 0;
    for (const FrameRange& range : ranges_) {
        highest = std::max(highest, range.last);
    }
    return highest;
}

bool parseFrameList(const std::string& text, FrameList* list, std::string* error) {
    std::vector<FrameRange> ranges;
    size_t start = 0;
    for (;;) {
        size_t comma = text.find(',', start);
        std::string item = text.substr(start, comma == std::string::npos ? comma : comma - start);
        // Catches empty text, doubled commas and a trailing one: for "5," start reaches the text's
        // length, where substr still yields an empty string.
        if (item.empty()) {
            *error = "empty entry in frame list '" + text + "'";
            return false;
        }
        size_t dash = item.find('-');
        std::string firstText = item.substr(0, dash);
        // "10-20" splits into "10" and "20"; a lone "7" becomes the range 7 to 7, so the checks
        // below serve both forms.
        std::string lastText = dash == std::string::npos ? firstText : item.substr(dash + 1);
        FrameRange range{0, 0};
        if (!keyscript::readNumber(firstText, &range.first) ||
            !keyscript::readNumber(lastText, &range.last)) {
            *error = "'" + item + "' is not a frame number or a range like 10-20";
            return false;
        }
        if (range.first < 1) {
            *error = "frames count from 1, not " + item;
            return false;
        }
        if (range.last < range.first) {
            *error = "range " + item + " runs backwards";
            return false;
        }
        ranges.push_back(range);
        if (comma == std::string::npos) {
            break;
        }
        start = comma + 1;
    }
    *list = FrameList(std::move(ranges));
    return true;
}

}  // namespace replay
