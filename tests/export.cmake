palomir_add_test(test_export results export/tst_export.cpp)
