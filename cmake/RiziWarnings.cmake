# Warnings every target of ours builds with. Clang (the fuzz build) knows no "local" kind of
# shadowing.
add_library(rizi_warnings INTERFACE)
target_compile_options(rizi_warnings INTERFACE
  -Wall -Wextra -Wpedantic $<$<CXX_COMPILER_ID:GNU>:-Wshadow=local> -Wnon-virtual-dtor -Woverloaded-virtual
  -Wno-missing-field-initializers)
