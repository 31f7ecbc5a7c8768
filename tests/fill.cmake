palomir_add_core_test(test_fill results results/tst_fill.cpp)
