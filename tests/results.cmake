palomir_add_test(test_results results results/tst_results.cpp)
