# One INTERFACE target carries the warning flags; every target links it.
add_library(wavemoor_warnings INTERFACE)
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  target_compile_options(wavemoor_warnings INTERFACE
    -Wall              # the common set of likely mistakes
    -Wextra            # unused parameters, signed/unsigned comparisons and more
    -Wshadow           # a local hiding a register or state variable of the engine is a real bug here
    -Wnon-virtual-dtor # Qt classes and row interfaces are used through base pointers
    -Wcast-align       # the engine casts byte buffers; misaligned access must be visible
    -Woverloaded-virtual # a slot that hides a base overload silently never runs
    -Wnull-dereference # the engine indexes raw arrays
    -Wformat=2         # printf-style formats in the renderer's messages
    -Wimplicit-fallthrough # the decoders switch on opcode bits
  )
elseif(MSVC)
  target_compile_options(wavemoor_warnings INTERFACE /W4 /permissive-)
endif()
