# The program itself started in a Wayland-only session: a headless weston of
# the test's own, no X display.
palomir_test_program(test_wayland_start desktop palomir_core_testsupport "PALOMIR_PROGRAM=$<TARGET_FILE:palomir>"
  wayland/tst_wayland_start.cpp)
# A wait in a Wayland session: weston on an X server of the test's own (its
# X11 back end gives the session a keyboard and a pointer, driven with
# xdotool); the space bar stops a search, the main window's close box is held
# and the status window has no buttons; a key released late types once.
add_executable(test_wayland_wait
  wayland/tst_wayland_wait.cpp desktop/DesktopSession.cpp desktop/DesktopSession.h desktop/DesktopInput.h)
target_link_libraries(test_wayland_wait PRIVATE palomir_testsupport)
add_test(NAME test_wayland_wait COMMAND test_wayland_wait)
set_tests_properties(test_wayland_wait PROPERTIES LABELS desktop TIMEOUT 600 ENVIRONMENT
  "PALOMIR_TEST_SOURCE=${CMAKE_CURRENT_SOURCE_DIR}")
