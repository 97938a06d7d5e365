# Run by CPack on the staged files before they are packed: the manual pages
# compressed, and the changelog and copyright in the package's doc folder,
# as Debian expects them.
file(GLOB_RECURSE _found ${CPACK_TEMPORARY_INSTALL_DIRECTORY}/wavemoor)
list(FILTER _found INCLUDE REGEX "/bin/wavemoor$")
set(_player ${_found})
list(LENGTH _player _count)
if(NOT _count EQUAL 1)
  message(FATAL_ERROR "no single staged bin/wavemoor under ${CPACK_TEMPORARY_INSTALL_DIRECTORY}: ${_player}")
endif()
get_filename_component(_bin ${_player} DIRECTORY)
get_filename_component(_prefix ${_bin} DIRECTORY)

file(GLOB _pages ${_prefix}/share/man/man*/*.[1-9])
foreach(page IN LISTS _pages)
  execute_process(COMMAND gzip -9nf ${page} RESULT_VARIABLE _status)
  if(NOT _status EQUAL 0)
    message(FATAL_ERROR "gzip failed on ${page}")
  endif()
endforeach()

set(_doc ${_prefix}/share/doc/wavemoor)
file(MAKE_DIRECTORY ${_doc})
file(COPY ${CPACK_WAVEMOOR_DEBIAN_DIR}/copyright DESTINATION ${_doc}
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
execute_process(COMMAND gzip -9nc ${CPACK_WAVEMOOR_DEBIAN_DIR}/changelog
  OUTPUT_FILE ${_doc}/changelog.gz RESULT_VARIABLE _status)
if(NOT _status EQUAL 0)
  message(FATAL_ERROR "gzip failed on the changelog")
endif()
