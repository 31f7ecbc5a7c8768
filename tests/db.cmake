palomir_add_core_test(test_database db db/tst_database.cpp)
