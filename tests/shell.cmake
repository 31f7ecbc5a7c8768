palomir_add_test(test_shell shell shell/tst_shell.cpp)
