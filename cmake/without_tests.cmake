# Configures the tree with CMake's BUILD_TESTING=OFF and without GoogleTest
# or Google Benchmark to be found: the programs' build needs neither, and
# BUILD_TESTING=OFF turns the tests and the benchmarks off.
#   cmake -DSOURCE_DIR=... -DWORK=... -P without_tests.cmake
file(REMOVE_RECURSE "${WORK}")
execute_process(
  COMMAND "${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${WORK}" -DBUILD_TESTING=OFF
          -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the build without tests does not configure:\n${output}")
endif()
file(STRINGS "${WORK}/CMakeCache.txt" options REGEX "^CORVELAN_(TESTS|BENCHMARKS):BOOL=")
foreach(option IN LISTS options)
  if(NOT option MATCHES "=OFF$")
    message(FATAL_ERROR "BUILD_TESTING=OFF left ${option}")
  endif()
endforeach()
list(LENGTH options count)
if(NOT count EQUAL 2)
  message(FATAL_ERROR "CORVELAN_TESTS and CORVELAN_BENCHMARKS not both in the cache: ${options}")
endif()
file(REMOVE_RECURSE "${WORK}")
