palomir_add_core_test(test_stop stop stop/tst_stop.cpp stop/StopFixtures.h)
palomir_add_test(test_stop_window stop stop/tst_stop_window.cpp stop/StopFixtures.h)
palomir_add_core_test(test_lockwaits stop stop/tst_lockwaits.cpp)
palomir_add_core_test(test_interrupter stop stop/tst_interrupter.cpp)
# A program that ends while workers it let go still connect: linked to the
# core alone, it fails itself from the exit routine it checks.
add_executable(test_exit_order stop/exit_order.cpp)
target_link_libraries(test_exit_order PRIVATE palomir_core)
add_test(NAME test_exit_order COMMAND test_exit_order)
# Passes only when the checking routine ran: an exit cut short skips it.
set_tests_properties(test_exit_order PROPERTIES LABELS stop TIMEOUT 60
  PASS_REGULAR_EXPRESSION "PASS: no background thread")
palomir_add_core_test(test_thread_registry stop stop/tst_thread_registry.cpp)
palomir_add_core_test(test_exit_last_resort stop stop/tst_exit_last_resort.cpp)
palomir_add_core_test(test_cancelrequests stop stop/tst_cancelrequests.cpp)
palomir_add_core_test(test_exit_after_stop stop stop/tst_exit_after_stop.cpp)
palomir_add_test(test_waits_window stop stop/tst_waits_window.cpp)
palomir_add_test(test_quit_during_login stop stop/tst_quit_during_login.cpp)
