# Warnings every target of ours builds with.
add_library(rizi_warnings INTERFACE)
target_compile_options(rizi_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow=local -Wnon-virtual-dtor -Woverloaded-virtual
  -Wno-missing-field-initializers)
