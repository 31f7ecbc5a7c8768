# The software update check against a small HTTP server of the
# test's own on 127.0.0.1.
palomir_add_test(test_update shell update/tst_update.cpp update/CannedHttpServer.cpp)
