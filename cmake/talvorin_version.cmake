# talvorin_version.cmake -- TALVORIN_VERSION and TALVORIN_RELEASE_DATE from the newest
# release in the AppStream metadata, the one place the version is written.
set(metainfo ${PROJECT_SOURCE_DIR}/packaging/io.github.talvorin.Talvorin.metainfo.xml)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${metainfo})
file(STRINGS ${metainfo} newest_release REGEX "<release " LIMIT_COUNT 1)
if(NOT newest_release MATCHES "version=\"([^\"]+)\" date=\"([^\"]+)\"")
  message(FATAL_ERROR "${metainfo}: no <release version=\"...\" date=\"...\"> found")
endif()
set(TALVORIN_VERSION ${CMAKE_MATCH_1})
set(TALVORIN_RELEASE_DATE ${CMAKE_MATCH_2})
