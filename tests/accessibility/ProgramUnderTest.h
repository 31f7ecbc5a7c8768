#pragma once
#include "accessibility/AtSpiClient.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

// The program as a user starts it, run as a child of the test (this test
// program again, with childOption first) on the test's desktop, its
// accessible tree on the accessibility bus: the connect dialog is filled and
// its Connect pressed, which proves the connection, hands it to the main
// window and makes the first listing (a server's databases, a file's tables
// and views), each under the status window, as they run for a user. From
// there the test drives it over AT-SPI alone.
//
// Each message box is written to the child's output ("message: <title>:
// <text>"); it is dismissed at once, unless the target asks for the real box,
// which waits for its button. A file to open is the target's file; a file to
// save is cancelled, or, when the target names one, that file: the program
// then stops (after saying "save file asked") until resumed, so that the
// test can have its calls come while the program writes it.
class ProgramUnderTest {
public:
    static constexpr const char *childOption = "--program-under-test";
    // The child's main: argv is this program, childOption, the database
    // type, then the file, or the host, port, user name and password.
    static int childMain(int argc, char **argv);

    struct Target {
        QString type = {}; // as the connect dialog lists it: "SQLite", "PostgreSQL", ...
        QString file = {};
        QString host = {}, port = {}, userName = {}, password = {};
        bool realBoxes = false;
        QString saveTo = {};
        QString updateServer = {}; // none: a check for updates is refused at once
    };

    explicit ProgramUnderTest(const AtSpi::Client &client);
    ~ProgramUnderTest();
    ProgramUnderTest(const ProgramUnderTest &) = delete;
    ProgramUnderTest &operator=(const ProgramUnderTest &) = delete;

    // Starts the program and connects to target: true once its main window
    // is on the bus, the connect dialog and the status window gone; false,
    // with error() set, when it is not so within the limit.
    bool start(const Target &target);
    QString error() const { return m_error; }

    AtSpi::Node application() const { return m_application; }
    AtSpi::Node mainWindow() const { return m_mainWindow; }

    // Everything the program has written to its output so far.
    QByteArray output();
    bool running() const;
    // Lets the program go on once it has stopped itself; false when it did
    // not stop.
    bool resume();

private:
    bool fail(const QString &why);

    const AtSpi::Client &m_client;
    QTemporaryDir m_dataHome;
    std::unique_ptr<QProcess> m_process;
    QByteArray m_output;
    AtSpi::Node m_application;
    AtSpi::Node m_mainWindow;
    QString m_error;
};
