palomir_add_core_test(test_results results results/tst_results.cpp)
palomir_add_test(test_search results results/tst_search.cpp)
