// replay_trace.cpp -- writes the per-frame JSON lines of talvorin-replay.
#include "replay_trace.h"

#include <charconv>
#include <cmath>

#include "main/game_state.h"
#include "platform/keys/key_script.h"

namespace replay {
namespace {

// Builds one line of JSON per frame by appending straight to the caller's string. appendTraceLine
// opens an ObjectWriter for the line and further ones for the player, the enemy and each active
// shot, all writing to that same string. Text therefore lands in the order of the calls, and an
// inner object or array has to be closed before the outer one gets its next member. The name
// functions turn states and image handles into text, with nullptr ending up as a JSON null.
void appendString(std::string& out, const char* text) {
    if (text == nullptr) {
        out += "null";
        return;
    }
    // Every name written here is a plain identifier: nothing to escape.
    out += '"';
    out += text;
    out += '"';
}

// Builds one JSON object member by member, commas included.
class ObjectWriter {
public:
    explicit ObjectWriter(std::string& out) : out_(out) { out_ += '{'; }
    void end() { out_ += '}'; }

    void number(const char* name, float value) { key(name) += formatNumber(value); }
    void integer(const char* name, int64_t value) { key(name) += std::to_string(value); }
    void boolean(const char* name, bool value) { key(name) += value ? "true" : "false"; }
    void string(const char* name, const char* value) { appendString(key(name), value); }
    // Writes the comma, if one is due, and the quoted name, then returns the output string so that
    // the caller can add the value. Exactly one value must follow before the next key: the first
    // call gives "frame": and the second ,"state": with its leading comma.
    std::string& key(const char* name) {
        out_ += first_ ? "\"" : ",\"";
        first_ = false;
        out_ += name;
        out_ += "\":";
        return out_;
    }

private:
    std::string& out_;
    bool first_ = true;
};

}  // namespace

std::string formatNumber(float value) {
    if (!std::isfinite(value)) {
        return "null";
    }
    char text[64];
    // Without a precision argument to_chars gives the shortest text that restores the float, so
    // 0.1f becomes 0.1, with a point in every locale. It adds no terminating zero, so the string's
    // end comes from result.ptr.
    std::to_chars_result result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

const char* stateName(int32_t state) {
    switch (state) {
        case Setup:
            return "Setup";
        case Title:
            return "Title";
        case Play:
            return "Play";
        case GameOver:
            return "GameOver";
        case GameClear:
            return "GameClear";
        default:
            // The trace shows such a state as null, so an unexpected number does not stop the run.
            return nullptr;
    }
}

const char* playerGraphName(const Player& player) {
    // Filled on each call because the handles are values held by the player, not constants. The
    // order of the entries decides which name is given when two fields hold the same handle.
    const struct {
        ImageHandle handle;
        const char* name;
    } images[] = {{player.rightLife3, "rightLife3"}, {player.leftLife3, "leftLife3"},
                  {player.rightLife2, "rightLife2"}, {player.leftLife2, "leftLife2"},
                  {player.rightLife1, "rightLife1"}, {player.leftLife1, "leftLife1"}};
    for (const auto& image : images) {
        if (player.graph == image.handle) {
            return image.name;
        }
    }
    return nullptr;
}

const char* enemyGraphName(const Enemy& enemy) {
    if (enemy.graph == enemy.life3Graph) {
        return "life3Graph";
    }
    if (enemy.graph == enemy.life2Graph) {
        return "life2Graph";
    }
    if (enemy.graph == enemy.life1Graph) {
        return "life1Graph";
    }
    return nullptr;
}

void appendTraceLine(std::string& out, const FrameInfo& frame, const Player& player,
                     const Enemy& enemy, const Shot (&shots)[kShotCount]) {
    ObjectWriter line(out);
    line.integer("frame", frame.number);
    line.string("state", stateName(frame.state));
    line.string("next", stateName(frame.next));

    // This is the whole output string, not a separate one, so the array is written in place. With
    // no keys held it comes out as [].
    std::string& keys = line.key("keys");
    keys += '[';
    bool firstKey = true;
    for (const std::string& name : keyscript::keyNames(frame.keys)) {
        keys += firstKey ? "" : ",";
        firstKey = false;
        appendString(keys, name.c_str());
    }
    keys += ']';

    // Starts the nested object right after its key. It keeps its own comma state, so "x" gets no
    // comma although the outer line already has members.
    ObjectWriter p(line.key("player"));
    p.number("x", player.x);
    p.number("y", player.y);
    p.integer("width", player.width);
    p.integer("height", player.height);
    p.integer("life", player.life);
    p.integer("shotCooldown", player.shotCooldown);
    p.integer("prevY", player.prevY);
    p.integer("stepY", player.stepY);
    p.boolean("jumping", player.jumping);
    p.string("graph", playerGraphName(player));
    p.end();

    ObjectWriter e(line.key("enemy"));
    e.number("x", enemy.x);
    e.number("y", enemy.y);
    e.integer("width", enemy.width);
    e.integer("height", enemy.height);
    e.integer("life", enemy.life);
    e.integer("moveRight", enemy.moveRight);
    e.integer("moveDown", enemy.moveDown);
    e.string("graph", enemyGraphName(enemy));
    e.end();

    std::string& list = line.key("shots");
    list += '[';
    bool firstShot = true;
    for (int32_t slot = 0; slot < kShotCount; ++slot) {
        // Inactive slots are left out, so the position in the array is not the slot number. With
        // slots 0 and 3 active the array has two objects, whose "slot" members are 0 and 3.
        if (!shots[slot].active) {
            continue;
        }
        // The comma depends on what has been written, not on the slot, since the first active shot
        // may be in any slot.
        list += firstShot ? "" : ",";
        firstShot = false;
        ObjectWriter s(list);
        s.integer("slot", slot);
        s.number("x", shots[slot].x);
        s.number("y", shots[slot].y);
        s.integer("moveRight", shots[slot].moveRight);
        s.integer("moveDown", shots[slot].moveDown);
        s.end();
    }
    list += ']';
    line.end();
    out += '\n';
}

}  // namespace replay
