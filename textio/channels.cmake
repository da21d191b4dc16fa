# Channels, print layout and the two endings of a run.
add_library(cv_textio STATIC channels.cpp print.cpp ending.cpp)
target_link_libraries(cv_textio PUBLIC cv_dos cv_numbers cv_text)

# Test support: the host file system with injected refusals, and a
# temporary drive C:.
add_library(cv_testfs STATIC fake_filesystem.cpp temp_drive.cpp)
target_link_libraries(cv_testfs PUBLIC cv_dos)

corvelan_test(fake_filesystem_test fake_filesystem_test.cpp LIBS cv_testfs)
corvelan_test(channels_test channels_test.cpp LIBS cv_textio cv_testfs)
corvelan_test(print_test print_test.cpp LIBS cv_textio cv_testfs)
corvelan_test(ending_test ending_test.cpp LIBS cv_textio cv_testfs util)
corvelan_benchmark(channels_bench channels_bench.cpp LIBS cv_textio cv_testfs)
