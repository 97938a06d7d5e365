# One INTERFACE target carries the warning flags; every target links it.
# WAVEMOOR_WERROR (./dev sets it under CI=true) makes every warning an error.
option(WAVEMOOR_WERROR "Treat warnings as errors" OFF)
add_library(wavemoor_warnings INTERFACE)
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  target_compile_options(wavemoor_warnings INTERFACE
    -Wall              # the common set of likely mistakes
    -Wextra            # unused parameters, signed/unsigned comparisons and more
    -Wshadow           # a local hiding a register or state variable of the engine is a real bug here
    -Wnon-virtual-dtor # Qt classes and row interfaces are used through base pointers
    # The engine casts byte buffers: misaligned access must be visible. GCC's
    # plain -Wcast-align checks only for strict-alignment processors, its
    # =strict form for every one; clang's plain form checks everywhere.
    $<IF:$<CXX_COMPILER_ID:GNU>,-Wcast-align=strict,-Wcast-align>
    -Wconversion       # sample, register and address widths: a narrowing must be written out
    $<$<CXX_COMPILER_ID:Clang>:-Wno-sign-conversion> # clang's -Wconversion also takes in what GCC's leaves out
    -Woverloaded-virtual # a slot that hides a base overload silently never runs
    -Wnull-dereference # the engine indexes raw arrays
    -Wformat=2         # printf-style formats in the renderer's messages
    -Wimplicit-fallthrough # the decoders switch on opcode bits
  )
  if(WAVEMOOR_WERROR)
    target_compile_options(wavemoor_warnings INTERFACE -Werror)
  endif()
elseif(MSVC)
  target_compile_options(wavemoor_warnings INTERFACE /W4 /permissive-)
  if(WAVEMOOR_WERROR)
    target_compile_options(wavemoor_warnings INTERFACE /WX)
  endif()
endif()
