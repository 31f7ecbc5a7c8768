# The windows under real window managers: each test program starts its own X
# server (Xvfb) and window manager, runs the windows on it and uses the mouse
# and keyboard with xdotool. One run per window manager: each times its
# focus and stacks its windows its own way.
#   focus: keys typed after the status window has come and gone reach the form;
#     the status window has only its own title bar, which moves it, and one
#     the window manager minimises leaves the keys in reach;
#   connect: a login that waits leaves the windows answering, its status
#     window stands over the window it waits for, and its Stop is clicked;
#     it comes up centred at every show;
#   typeahead: a table name typed into the table list sets up that table;
#     a key released late types once (the sessions repeat no key).
add_executable(test_desktop_focus
  desktop/tst_desktop_focus.cpp desktop/DesktopSession.cpp desktop/DesktopSession.h
  desktop/XWatch.cpp desktop/XWatch.h)
target_link_libraries(test_desktop_focus PRIVATE palomir_testsupport PkgConfig::XCB)
add_executable(test_desktop_connect
  desktop/tst_desktop_connect.cpp desktop/DesktopSession.cpp desktop/DesktopSession.h desktop/DesktopInput.h
  desktop/XWatch.cpp desktop/XWatch.h)
target_link_libraries(test_desktop_connect PRIVATE palomir_testsupport PkgConfig::XCB)
add_executable(test_desktop_typeahead
  desktop/tst_desktop_typeahead.cpp desktop/DesktopSession.cpp desktop/DesktopSession.h desktop/DesktopInput.h)
target_link_libraries(test_desktop_typeahead PRIVATE palomir_testsupport)
foreach(program focus connect typeahead)
  foreach(wm openbox fluxbox metacity icewm)
    add_test(NAME test_desktop_${program}_${wm} COMMAND test_desktop_${program})
    set_tests_properties(test_desktop_${program}_${wm} PROPERTIES LABELS desktop TIMEOUT 1200 ENVIRONMENT
      "PALOMIR_TEST_SOURCE=${CMAKE_CURRENT_SOURCE_DIR};QT_QPA_PLATFORM=xcb;PALOMIR_TEST_WINDOW_MANAGER=${wm}")
  endforeach()
endforeach()
