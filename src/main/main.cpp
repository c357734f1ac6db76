// main.cpp -- program entry. The command line is not read.
#include "main/frame_loop.h"

int main() {
    return runGame();
}
