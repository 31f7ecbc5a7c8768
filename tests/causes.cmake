# Failures that reach the user with their cause; runs in a mount namespace of its own (as root).
palomir_add_test(test_failure_causes connections causes/tst_causes.cpp export/ExportFixtures.h)
# A failed search and a failed set-up of the search form name their cause.
palomir_add_test(test_window_causes results causes/tst_window_causes.cpp)
