#pragma once
#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

// The buses a desktop session gives its programs for accessibility, of the
// test's own: a session bus, and on it the accessibility bus launcher, which
// starts the accessibility bus (its registry comes up on first use). A
// program started after start() inherits the session bus's address and
// registers its accessible tree on the accessibility bus; the test reaches
// that tree through connection(), as a screen reader does.
//
// Both run in a runtime folder of their own, not the user's: the launcher
// puts the bus's socket at a fixed place in it, which two test runs side by
// side would share. They end with this object, and with the test program
// should it die.
class AccessibilityBus {
public:
    AccessibilityBus();
    ~AccessibilityBus();
    AccessibilityBus(const AccessibilityBus &) = delete;
    AccessibilityBus &operator=(const AccessibilityBus &) = delete;

    // Needs the application object and, for the launcher, DISPLAY. Points
    // DBUS_SESSION_BUS_ADDRESS (and AT_SPI_BUS_ADDRESS) of this process at
    // the buses; false, with error() set, when either does not come up.
    bool start();
    QString error() const { return m_error; }

    // The test's own connection to the accessibility bus.
    QDBusConnection connection() const;
    QString address() const { return m_address; }

private:
    bool fail(const QString &why);

    QTemporaryDir m_runtime;
    std::unique_ptr<QProcess> m_sessionBus;
    std::unique_ptr<QProcess> m_launcher;
    QString m_sessionAddress;
    QString m_address;
    QString m_connectionName;
    QString m_error;
};
