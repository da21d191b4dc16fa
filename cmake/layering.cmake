# The layering check: every #include "folder/..." of the sources goes to a
# folder below the including one (or to the same folder). Run by ctest as
#   cmake -DSOURCE_DIR=<tree> -P cmake/layering.cmake
#
# The layers, top first; folders on one line stand side by side and may
# not include each other:
#   run                       the entry point: options, the run, the dry run
#   sequence  diagnostics     the six stages and command execution | the sysop's diagnostics
#   safeguards                the station's lock, the guards of the hand-off, leftovers, root runs
#   stats  report             the stages' own work
#   stage                     what the stages share
#   textio  shell  logreport  channels and print layout | the interpreter | LOG.T from the BBS's logs
#   numbers  dos              number texts | the DOS layer, the one road to the host
#   base                      texts, failures, notices
# testsupport stands beside stage and is for tests only: tests, benchmarks
# and the fuzz harnesses (tests/, bench/, fuzz/ and *_test.cpp anywhere)
# may include it and every layer. Benchmarks live in bench/, so that a
# layer's folder holds nothing but its tests that may include testsupport.
set(rank_base 0)
set(rank_numbers 1)
set(rank_dos 1)
set(rank_textio 2)
set(rank_shell 2)
set(rank_logreport 2)
set(rank_stage 3)
set(rank_testsupport 3)
set(rank_stats 4)
set(rank_report 4)
set(rank_safeguards 5)
set(rank_sequence 6)
set(rank_diagnostics 6)
set(rank_run 7)
set(rank_tests 8)
set(rank_bench 8)
set(rank_fuzz 8)

set(bad "")
foreach(folder base numbers dos textio shell logreport stage testsupport stats report safeguards sequence diagnostics run)
  file(GLOB sources "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.cpp")
  foreach(source ${sources})
    get_filename_component(name ${source} NAME)
    set(test_only OFF)
    if(name MATCHES "_test\\.cpp$" OR folder STREQUAL "testsupport")
      set(test_only ON)
    endif()
    file(STRINGS ${source} lines REGEX "^#include \"[a-z]+/")
    foreach(line ${lines})
      string(REGEX REPLACE "^#include \"([a-z]+)/.*" "\\1" target "${line}")
      if(target STREQUAL folder)
        continue()
      endif()
      if(NOT DEFINED rank_${target})
        continue()
      endif()
      if(target STREQUAL "testsupport" OR rank_${target} GREATER_EQUAL 8)
        if(NOT test_only)
          list(APPEND bad "${folder}/${name}: ${line} (test helpers are for tests only)")
        endif()
        continue()
      endif()
      if(test_only)
        # A test may use any layer below its own folder's top, and its
        # neighbours' helpers where it builds their input (a record file).
        if(rank_${target} GREATER rank_${folder})
          list(APPEND bad "${folder}/${name}: ${line} (a test includes a layer above its own)")
        endif()
      elseif(NOT rank_${target} LESS rank_${folder})
        list(APPEND bad "${folder}/${name}: ${line} (${target}/ is not below ${folder}/)")
      endif()
    endforeach()
  endforeach()
endforeach()

if(bad)
  list(JOIN bad "\n  " text)
  message(FATAL_ERROR "includes that run against the layers:\n  ${text}")
endif()
message(STATUS "layering: every include goes downward")
