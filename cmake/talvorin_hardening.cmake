# talvorin_hardening.cmake -- the compiler and linker hardening a Debian package gets, for
# every program this build makes (the game, the replay tool, the tests that run them), so a
# plain `cmake` build is as hardened as the .deb. The game reads picture files from disk
# with a decoder of its own in front of stb_image: the code these flags are there for.
#
# Linux: Debian's own flags, from dpkg-buildflags (DEB_BUILD_MAINT_OPTIONS=hardening=+all)
# where it is installed, so that a newer dpkg's choices (and a packager's DEB_*_APPEND) come
# through; to those the set written below is added, flag by flag, where dpkg-buildflags
# names none of that kind (Debian 12's dpkg gives no stack clash and no control-flow flag,
# trixie's does). Without dpkg-buildflags the written set alone.
# Windows (mingw-w64): the stack protector and fortified string functions, both from
# libssp; ASLR (high-entropy) and DEP are binutils' defaults, asked for here as well.
# The flags chosen are printed when the build is configured.
option(TALVORIN_HARDEN "Build with Debian's hardening flags (stack protector, fortify, ...)"
       ON)
if(NOT TALVORIN_HARDEN OR TALVORIN_SANITIZE OR EMSCRIPTEN)
  # The sanitizers bring checks of their own, which the fortified functions would hide.
  return()
endif()

# _FORTIFY_SOURCE needs the optimiser (glibc warns without it): not in a Debug build.
set(fortify $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)

if(WIN32)
  add_compile_options(-fstack-protector-strong ${fortify})
  # libssp holds __stack_chk_fail and the __*_chk functions; linked statically like the rest.
  add_link_options(-fstack-protector-strong -Wl,--dynamicbase -Wl,--high-entropy-va
                   -Wl,--nxcompat)
  message(STATUS "Hardening: -fstack-protector-strong -D_FORTIFY_SOURCE=2"
                 " -Wl,--dynamicbase,--high-entropy-va,--nxcompat")
  return()
endif()

# The written set: what dpkg-buildflags gives with hardening=+all on Debian 13.
set(compile_flags -fstack-protector-strong -fstack-clash-protection)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  list(APPEND compile_flags -fcf-protection)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
  list(APPEND compile_flags -mbranch-protection=standard)
endif()
set(link_flags -Wl,-z,relro -Wl,-z,now)
set(fortify_level 2)

find_program(TALVORIN_DPKG_BUILDFLAGS dpkg-buildflags)
if(TALVORIN_DPKG_BUILDFLAGS)
  # The flags for the architecture being built for (a cross build's, too).
  set(deb_arch ${CMAKE_SYSTEM_PROCESSOR})
  if(deb_arch STREQUAL "x86_64")
    set(deb_arch amd64)
  elseif(deb_arch STREQUAL "aarch64")
    set(deb_arch arm64)
  endif()
  set(from_dpkg)
  foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(COMMAND env DEB_BUILD_MAINT_OPTIONS=hardening=+all DEB_HOST_ARCH=${deb_arch}
                            ${TALVORIN_DPKG_BUILDFLAGS} --get ${kind}
                    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET
                    RESULT_VARIABLE status)
    if(status EQUAL 0)
      separate_arguments(flags UNIX_COMMAND "${flags}")
      list(APPEND from_dpkg ${flags})
    endif()
  endforeach()
  # Only the hardening: the optimisation, debug information and paths are the build type's.
  foreach(flag IN LISTS from_dpkg)
    if(flag MATCHES "^-D_FORTIFY_SOURCE=([0-9]+)$")
      set(fortify_level ${CMAKE_MATCH_1})
    elseif(flag MATCHES "^-f(stack-protector|stack-clash|cf-protection)|^-mbranch-protection")
      # One flag of each kind: dpkg's where it names one.
      string(REGEX REPLACE "^(-f[a-z]+-[a-z]+|-mbranch-protection).*" "\\1" kind "${flag}")
      list(FILTER compile_flags EXCLUDE REGEX "^${kind}")
      list(APPEND compile_flags ${flag})
    elseif(flag MATCHES "^-Wl,")
      list(APPEND link_flags ${flag})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES link_flags)
endif()
set(fortify $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=${fortify_level}>)

# Format strings checked as Debian does; the rest on every target, tests included.
add_compile_options(${compile_flags} ${fortify} -Wformat -Werror=format-security)
add_link_options(${link_flags})
string(JOIN " " chosen ${compile_flags} -D_FORTIFY_SOURCE=${fortify_level} ${link_flags})
message(STATUS "Hardening: ${chosen}")
