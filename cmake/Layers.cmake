# Each library shows its users its own folder's headers and nothing else of
# the source tree: its include path is a folder of the build tree holding one
# link, named like the folder, to the folder. A library sees the headers of
# the libraries it links, so an include against the direction of the layers
# (cmake/check_layers.sh holds the table) does not build.
function(wavemoor_own_headers target)
  get_filename_component(folder "${CMAKE_CURRENT_SOURCE_DIR}" NAME)
  set(root "${PROJECT_BINARY_DIR}/include/${folder}")
  file(MAKE_DIRECTORY "${root}")
  file(REMOVE "${root}/${folder}")
  file(CREATE_LINK "${CMAKE_CURRENT_SOURCE_DIR}" "${root}/${folder}" SYMBOLIC)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE "${root}")
  else()
    target_include_directories(${target} PUBLIC "${root}")
  endif()
endfunction()
