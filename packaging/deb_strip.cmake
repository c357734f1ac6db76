# deb_strip.cmake -- run by cpack before it packs the .deb: strips the programs in it the
# way Debian's dh_strip does (no symbols or debug information, no .comment or .note
# section), with the strip of the build's own toolchain, so an arm64 program too.
file(GLOB_RECURSE files LIST_DIRECTORIES false ${CPACK_TEMPORARY_DIRECTORY}/*)
foreach(file IN LISTS files)
  if(IS_SYMLINK ${file})
    continue()
  endif()
  file(READ ${file} magic LIMIT 4 HEX)
  if(NOT magic STREQUAL "7f454c46")  # ELF
    continue()
  endif()
  execute_process(COMMAND ${CPACK_TALVORIN_STRIP} --remove-section=.comment
                          --remove-section=.note --strip-unneeded ${file}
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${CPACK_TALVORIN_STRIP} could not strip ${file}")
  endif()
endforeach()
