palomir_add_core_test(test_export_writers results export/tst_export_writers.cpp export/ExportFixtures.h)
palomir_add_test(test_export results export/tst_export.cpp export/ExportFixtures.h)
