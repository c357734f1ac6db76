// test_system.h -- the two things the test support asks of the operating system: the
// running test program's own path, and a fresh temporary folder.
#pragma once

#include <filesystem>
#include <string>

namespace testing_support {

std::filesystem::path runningProgram();

// A new, empty folder under `parent` whose name starts with `prefix`.
std::filesystem::path makeTemporaryFolder(const std::filesystem::path& parent,
                                          const std::string& prefix);

}  // namespace testing_support
