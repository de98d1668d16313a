# Every test executable is one subsystem folder of tests/; its folder name is its CTest label.
include(GoogleTest)

# rizi_add_test_folder(<label> SOURCES ... LIBS ... [VIEWS])
function(rizi_add_test_folder label)
  cmake_parse_arguments(ARG "VIEWS" "" "SOURCES;LIBS" ${ARGN})
  if(ARG_VIEWS)
    set(target rizi_${label}_views_tests)
  else()
    set(target rizi_${label}_tests)
  endif()
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest rizi_warnings)
  # Pictures a test keeps for review go to the build tree, wherever the test is started from.
  target_compile_definitions(${target} PRIVATE RIZI_TEST_PICTURES_DIR="${CMAKE_BINARY_DIR}/test-pictures")
  set(labels ${label})
  set(env "")
  if(ARG_VIEWS)
    list(APPEND labels views)
    set(env "QT_QPA_PLATFORM=offscreen")
  endif()
  gtest_discover_tests(${target}
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "${labels}" ENVIRONMENT "${env}" TIMEOUT 300)
endfunction()
