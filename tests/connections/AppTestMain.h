#pragma once
#include "app/App.h"
#include "platform/Seams.h"

#include <QTemporaryDir>
#include <QtTest>

// These tests need the application object: the store reads its support
// folder, the dialog its connector path. The per-user data folder points at
// a fresh temporary folder, and quitting is switched off so that closing the
// last window does not end the test run.
#define CONNECTIONS_TEST_MAIN(TestClass)                                           \
    int main(int argc, char **argv)                                                \
    {                                                                              \
        QTemporaryDir dataHome;                                                    \
        qputenv("PALOMIR_DATA_HOME", dataHome.path().toUtf8());                    \
        App app(argc, argv);                                                       \
        app.Event_Open();                                                          \
        Seams::quit = [] {};                                                       \
        TestClass tc;                                                              \
        QTEST_SET_MAIN_SOURCE_PATH                                                 \
        return QTest::qExec(&tc, argc, argv);                                      \
    }
