# WAVEMOOR_SANITIZE: empty, "address,undefined" or "thread". ./dev selects it per build folder.
set(WAVEMOOR_SANITIZE "" CACHE STRING "Sanitizers to build with (address,undefined | thread)")
if(WAVEMOOR_SANITIZE)
  add_compile_options(-fsanitize=${WAVEMOOR_SANITIZE} -fno-omit-frame-pointer -g)
  add_link_options(-fsanitize=${WAVEMOOR_SANITIZE})
  if(WAVEMOOR_SANITIZE MATCHES "undefined")
    add_compile_options(-fno-sanitize-recover=undefined)
  endif()
endif()
