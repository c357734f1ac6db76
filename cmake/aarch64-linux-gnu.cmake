# aarch64-linux-gnu.cmake -- cross-building the arm64 version on Debian (amd64) with Debian's
# aarch64 toolchain (g++-aarch64-linux-gnu) and the arm64 libraries installed beside the
# machine's own through multiarch (libsdl2-dev:arm64, libgtest-dev:arm64 in
# /usr/lib/aarch64-linux-gnu). The programs it makes run on a Raspberry Pi 4/5 or any arm64
# Debian; here the tests run them under qemu-aarch64 (qemu-user), which finds the arm64
# loader and libraries at their multiarch paths.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(triplet aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${triplet}-gcc)
set(CMAKE_CXX_COMPILER ${triplet}-g++)
set(CMAKE_STRIP ${triplet}-strip CACHE FILEPATH "")
# Where Debian keeps a foreign architecture's libraries and CMake packages.
set(CMAKE_LIBRARY_ARCHITECTURE ${triplet})
set(PKG_CONFIG_EXECUTABLE ${triplet}-pkg-config CACHE FILEPATH "")

# Headers without an architecture (stb, nlohmann-json) are the machine's own, in /usr/include;
# libraries only the arm64 ones.
set(CMAKE_FIND_ROOT_PATH /usr/${triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
set(CMAKE_IGNORE_PATH /usr/lib/x86_64-linux-gnu /lib/x86_64-linux-gnu
                      /usr/lib/x86_64-linux-gnu/cmake)

# The tests and test discovery run the arm64 programs under qemu.
find_program(TALVORIN_QEMU_AARCH64 qemu-aarch64)
if(TALVORIN_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TALVORIN_QEMU_AARCH64})
endif()

# The .deb's architecture, for dpkg-shlibdeps and the file name.
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
