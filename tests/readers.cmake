palomir_add_core_test(test_readers results results/tst_readers.cpp)
# The client libraries with their failure texts emptied: preloaded into a
# child of test_readers.
add_library(test_without_error_texts MODULE results/WithoutErrorTexts.cpp)
add_dependencies(test_readers test_without_error_texts)
target_compile_definitions(test_readers PRIVATE
  PALOMIR_WITHOUT_ERROR_TEXTS="$<TARGET_FILE:test_without_error_texts>")
