# cpack_project.cmake -- read by cpack before it packs. cpack stamps every member of the .deb,
# and every file and folder in it, with SOURCE_DATE_EPOCH: the commit's time unless that is
# set already (tools/source_date_epoch.sh), so the same commit packs to the same bytes.
execute_process(COMMAND sh ${CPACK_TALVORIN_SOURCE_DIR}/tools/source_date_epoch.sh
                OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "tools/source_date_epoch.sh gave no time")
endif()
set(ENV{SOURCE_DATE_EPOCH} ${epoch})
