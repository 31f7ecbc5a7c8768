# The program driven over AT-SPI on D-Bus, as screen readers and voice
# control drive it: the test starts an X server and window manager, a session
# bus and the accessibility bus of its own, runs the program as its child with
# Qt's AT-SPI bridge on, and calls the program's accessible objects on the bus
# (states, actions, table rows) while the program waits for its work.
find_package(Qt6 REQUIRED COMPONENTS DBus)
add_executable(test_accessibility
  accessibility/tst_accessibility.cpp
  accessibility/AccessibilityBus.cpp accessibility/AccessibilityBus.h
  accessibility/AtSpiClient.cpp accessibility/AtSpiClient.h
  accessibility/ProgramUnderTest.cpp accessibility/ProgramUnderTest.h
  accessibility/SilencingProxy.h
  update/CannedHttpServer.cpp update/CannedHttpServer.h
  desktop/DesktopSession.cpp desktop/DesktopSession.h)
target_link_libraries(test_accessibility PRIVATE palomir_testsupport Qt6::DBus)
add_test(NAME test_accessibility COMMAND test_accessibility)
set_tests_properties(test_accessibility PROPERTIES LABELS "desktop;accessibility" TIMEOUT 600 ENVIRONMENT
  "PALOMIR_TEST_SOURCE=${CMAKE_CURRENT_SOURCE_DIR};QT_QPA_PLATFORM=xcb")
