palomir_add_test(test_database db db/tst_database.cpp)
