palomir_add_core_test(test_readers results results/tst_readers.cpp)
