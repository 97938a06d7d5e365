# cmake -DSEED_DIR=<folder> "-DSOURCES=<glob>|<glob>|..." -P collect_seeds.cmake
# Copies every file the globs match into SEED_DIR (made afresh).
file(REMOVE_RECURSE ${SEED_DIR})
file(MAKE_DIRECTORY ${SEED_DIR})
string(REPLACE "|" ";" patterns "${SOURCES}")
foreach(pattern IN LISTS patterns)
  file(GLOB matches LIST_DIRECTORIES false ${pattern})
  foreach(f IN LISTS matches)
    file(COPY ${f} DESTINATION ${SEED_DIR})
  endforeach()
endforeach()
