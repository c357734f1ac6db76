// backend_check.cpp -- a program of one backend and the shared library alone
// (talvorin_backend_check, CMakeLists.txt beside this file). It names every function that
// backend.h asks of every backend, so it links only when the backend defines them all, even
// one the game happens not to call. A desktop window's own calls (windowSystem) are named by
// desktop_window.cpp, which is part of each desktop backend. It is built, never run.
#include "platform/backend.h"

namespace {

// Reading the address back through a volatile keeps every compiler from dropping it.
template <typename Function>
bool isDefined(Function* function) {
    Function* volatile kept = function;
    return kept != nullptr;
}

}  // namespace

int main() {
    using namespace platform;
    const bool defined[] = {
        isDefined(&useWindowedMode),
        isDefined(&setWindowTitle),
        isDefined(&startUp),
        isDefined(&shutDown),
        isDefined(&setScreenMode),
        isDefined(&checkMessages),
        isDefined(&present),
        isDefined(&isKeyHeld),
        isDefined(&detail::showDamage),
        isDefined(&detail::waitForNextFrame),
        isDefined(&detail::beforePictureLoad),
    };
    for (bool each : defined) {
        if (!each) {
            return 1;
        }
    }
    return 0;
}
