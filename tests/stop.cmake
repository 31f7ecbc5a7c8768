palomir_add_core_test(test_stop stop stop/tst_stop.cpp stop/StopFixtures.h)
palomir_add_test(test_stop_window stop stop/tst_stop_window.cpp stop/StopFixtures.h)
palomir_add_core_test(test_lockwaits stop stop/tst_lockwaits.cpp)
palomir_add_core_test(test_interrupter stop stop/tst_interrupter.cpp)
