# WAVEMOOR_SANITIZE: empty, "address,undefined" or "thread". ./dev selects it per build folder.
set(WAVEMOOR_SANITIZE "" CACHE STRING "Sanitizers to build with (address,undefined | thread)")
if(WAVEMOOR_SANITIZE)
  # The sanitizer builds also check assertions: the engine's assert, Q_ASSERT
  # and the standard library's own. Qt turns Q_ASSERT off (QT_NO_DEBUG) in
  # every configuration but Debug, so these are Debug builds, without NDEBUG,
  # optimised as far as the tests' run time asks.
  if(NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
    message(STATUS "Sanitizer build: CMAKE_BUILD_TYPE set to Debug (assertions on)")
    set(CMAKE_BUILD_TYPE Debug CACHE STRING "Build type" FORCE)
  endif()
  add_compile_options(-O2 -fsanitize=${WAVEMOOR_SANITIZE} -fno-omit-frame-pointer -g)
  add_compile_definitions(_GLIBCXX_ASSERTIONS)
  add_link_options(-fsanitize=${WAVEMOOR_SANITIZE})
  if(WAVEMOOR_SANITIZE MATCHES "undefined")
    add_compile_options(-fno-sanitize-recover=undefined)
  endif()
endif()
