# run_fuzz.cmake -- one bounded fuzzing run from the seeds; a crash, a sanitizer report, a
# leak, a hang (over 10 s), a single allocation over 256 MB or 1 GB in all is a finding.
# cmake -DFUZZER=... -DSEEDS=... -DWORK=... -DSECONDS=... -P run_fuzz.cmake
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/corpus" "${WORK}/findings")
file(GLOB seeds "${SEEDS}/*")
file(COPY ${seeds} DESTINATION "${WORK}/corpus")
execute_process(
  COMMAND "${FUZZER}" -max_total_time=${SECONDS} -max_len=65536 -timeout=10
          -rss_limit_mb=1024 -malloc_limit_mb=256 -close_fd_mask=2 -print_final_stats=1
          -artifact_prefix=${WORK}/findings/ "${WORK}/corpus"
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(GLOB findings "${WORK}/findings/*")
  message(FATAL_ERROR "the picture fuzzer found a fault (exit ${status}); the input is kept in: ${findings}\n"
                      "Reproduce with: ${FUZZER} <that file>")
endif()
