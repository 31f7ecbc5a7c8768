# Focus under a real window manager: the program starts its own X server
# (Xvfb) and openbox, runs the windows on them and types with xdotool.
palomir_test_program(test_desktop_focus desktop palomir_testsupport "QT_QPA_PLATFORM=xcb"
  desktop/tst_desktop_focus.cpp desktop/DesktopSession.cpp desktop/DesktopSession.h desktop/DesktopInput.h)
# A login that waits leaves the windows answering, and its Stop is clicked
# for real.
palomir_test_program(test_desktop_connect desktop palomir_testsupport "QT_QPA_PLATFORM=xcb"
  desktop/tst_desktop_connect.cpp desktop/DesktopSession.cpp desktop/DesktopSession.h desktop/DesktopInput.h)
