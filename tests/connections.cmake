palomir_add_test(test_settingsstore connections connections/tst_settingsstore.cpp)
palomir_add_core_test(test_connectionrecipe connections connections/tst_connectionrecipe.cpp)
palomir_add_test(test_connectdialog connections connections/tst_connectdialog.cpp)
palomir_add_core_test(test_connectionwork connections connections/tst_connectionwork.cpp)
palomir_add_core_test(test_namelookup connections connections/tst_namelookup.cpp)
palomir_add_core_test(test_loginbound connections connections/tst_loginbound.cpp testsupport/LateProxy.h)
# SQL Server's logins reach the MySQL test server through the MariaDB ODBC
# driver, standing in for FreeTDS (empty: not installed).
find_file(PALOMIR_MARIADB_ODBC libmaodbc.so PATHS /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/odbc /usr/lib/odbc
  NO_DEFAULT_PATH)
set(mariadb_odbc "${PALOMIR_MARIADB_ODBC}")
if(NOT PALOMIR_MARIADB_ODBC)
  set(mariadb_odbc "")
endif()
target_compile_definitions(test_namelookup PRIVATE PALOMIR_MARIADB_ODBC="${mariadb_odbc}")
# Logins through the windows: a name of two addresses, in a mount namespace
# of its own (as root); failures without a text, with the client libraries'
# texts emptied in a child.
palomir_add_test(test_loginwindows connections connections/tst_loginwindows.cpp testsupport/LateProxy.h)
add_dependencies(test_loginwindows test_without_error_texts)
target_compile_definitions(test_loginwindows PRIVATE
  PALOMIR_WITHOUT_ERROR_TEXTS="$<TARGET_FILE:test_without_error_texts>")
