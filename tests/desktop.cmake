# Focus under real window managers: the program starts its own X server
# (Xvfb) and window manager, runs the windows on it and types with xdotool.
# One run per window manager: each times its focus its own way.
add_executable(test_desktop_focus
  desktop/tst_desktop_focus.cpp desktop/DesktopSession.cpp desktop/DesktopSession.h
  desktop/XWatch.cpp desktop/XWatch.h)
target_link_libraries(test_desktop_focus PRIVATE palomir_testsupport PkgConfig::XCB)
foreach(wm openbox fluxbox metacity)
  add_test(NAME test_desktop_focus_${wm} COMMAND test_desktop_focus)
  set_tests_properties(test_desktop_focus_${wm} PROPERTIES LABELS desktop TIMEOUT 1200 ENVIRONMENT
    "PALOMIR_TEST_SOURCE=${CMAKE_CURRENT_SOURCE_DIR};QT_QPA_PLATFORM=xcb;PALOMIR_TEST_WINDOW_MANAGER=${wm}")
endforeach()
# A login that waits leaves the windows answering, and its Stop is clicked
# for real.
palomir_test_program(test_desktop_connect desktop palomir_testsupport "QT_QPA_PLATFORM=xcb"
  desktop/tst_desktop_connect.cpp desktop/DesktopSession.cpp desktop/DesktopSession.h desktop/DesktopInput.h)
