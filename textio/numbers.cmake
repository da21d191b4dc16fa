# Number conversions: free format, numeric prefix parsing, fixed fields,
# checked arithmetic, over the 64-bit-significand reals of extended.cpp.
add_library(cv_numbers STATIC extended.cpp freeformat.cpp numparse.cpp fixedfield.cpp realmath.cpp)
target_link_libraries(cv_numbers PUBLIC cv_text)

corvelan_test(extended_test extended_test.cpp LIBS cv_numbers)
corvelan_test(freeformat_test freeformat_test.cpp LIBS cv_numbers)
corvelan_test(numparse_test numparse_test.cpp LIBS cv_numbers)
corvelan_test(fixedfield_test fixedfield_test.cpp LIBS cv_numbers)
corvelan_test(realmath_test realmath_test.cpp LIBS cv_numbers)
corvelan_benchmark(numbers_bench numbers_bench.cpp LIBS cv_numbers)
