# One switch per build tree: the sanitizer builds live in build/asan, build/tsan and build/fuzz.
if(RIZI_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(RIZI_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(RIZI_SANITIZE STREQUAL "fuzzer")
  # Clang only: everything carries libFuzzer's coverage hooks, and only the fuzz targets link
  # libFuzzer's main (tests/fuzz). Clang 14 cannot assemble the function-type check's prologue
  # data of a split coroutine ("cannot represent a difference across sections"), so that one
  # check is off.
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "RIZI_SANITIZE=fuzzer needs clang (the fuzz preset sets clang++-14)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined -fno-sanitize=function)
  add_link_options(-fsanitize=address,undefined)
elseif(NOT RIZI_SANITIZE STREQUAL "")
  message(FATAL_ERROR "RIZI_SANITIZE must be empty, address, thread or fuzzer")
endif()
