#pragma once
#include "app/App.h"
#include "ui/Seams.h"
#include "testsupport/TestSupport.h"

#include <QTemporaryDir>
#include <QtTest>

// These tests need the application object: the store reads its support
// folder, the dialog its connector path.
#define CONNECTIONS_TEST_MAIN(TestClass) PALOMIR_APP_TEST_MAIN(TestClass)
