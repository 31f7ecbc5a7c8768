# The program itself started in a Wayland-only session: a headless weston of
# the test's own, no X display.
palomir_test_program(test_wayland_start desktop palomir_core_testsupport "PALOMIR_PROGRAM=$<TARGET_FILE:palomir>"
  wayland/tst_wayland_start.cpp)
