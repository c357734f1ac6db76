# run_replay.cmake -- one regression replay: run SCRIPT and compare its trace with EXPECTED.
# cmake -DREPLAY=... -DCOMPARE=... -DSCRIPT=... -DEXPECTED=... -DACTUAL=... [-DEMULATOR=...]
#       -P run_replay.cmake
# Runs in the repository root so that the game reads the committed img/. In a cross-build
# EMULATOR (qemu-aarch64) runs both programs. The trace must also be the expected file byte
# for byte: the expected traces are amd64's, and every architecture must give the same.
set(rerecord "If the change is intended, re-record with: cmake --build <build dir> --target rerecord-replays")
if(NOT EXISTS "${EXPECTED}")
  message(FATAL_ERROR "no expected trace ${EXPECTED} for ${SCRIPT}.\n${rerecord}")
endif()
get_filename_component(actual_dir "${ACTUAL}" DIRECTORY)
file(MAKE_DIRECTORY "${actual_dir}")
execute_process(COMMAND ${EMULATOR} "${REPLAY}" "${SCRIPT}"
                OUTPUT_FILE "${ACTUAL}" ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "talvorin-replay ${SCRIPT} failed (${status}):\n${errors}")
endif()
if(errors)
  message(WARNING "talvorin-replay wrote on stderr:\n${errors}")
endif()
execute_process(COMMAND ${EMULATOR} "${COMPARE}" "${EXPECTED}" "${ACTUAL}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${SCRIPT}: the trace differs from ${EXPECTED} (actual kept in ${ACTUAL}).\n${rerecord}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${EXPECTED}" "${ACTUAL}"
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${SCRIPT}: the trace has the expected content but other bytes than "
                      "${EXPECTED} (actual kept in ${ACTUAL}): a number printed differently?")
endif()
