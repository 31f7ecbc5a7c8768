#pragma once
#include "platform/DatabaseKind.h"
#include "platform/Outcome.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <functional>
#include <memory>

class ConnectionInterrupter;
class QSqlError;
class RecordSet;
class RowCursor;
struct ConnectionHandle;

// The driver's own text of a failure (its database text, else its general text).
QString driverErrorText(const QSqlError &error);

// Where one connection goes, in structured form. The connection recipe fills
// it; this layer never parses a URL back, so a database name holding ";" or
// "?" cannot add options.
struct ConnectionTarget {
    DatabaseKind kind = DatabaseKind::Unknown;
    QString host;
    QString port;
    QString database;       // empty: the server's default (MySQL) or none
    QString userName;
    QString password;
    QString file;           // SQLite: the database file's path
    bool requestEncryption = false; // SQL Server / MySQL: use TLS when the server offers it
    int loginTimeoutSeconds = 0;    // 0: the driver's own default; bounds the connect, never a statement
    // How long a statement may wait for a lock another session holds before
    // it fails; 0: the server's own setting (PostgreSQL and MariaDB: no
    // bound). PostgreSQL gets it as the session starts, so that it covers
    // every statement of the session. SQLite ignores it: its
    // lock waits always end (see ConnectionInterrupter::BusyTimeoutMilliseconds).
    int lockWaitSeconds = 0;
};

// One database connection, made and dropped within one operation. Connect()
// opens it; SelectSQL() runs a statement and answers a record set that keeps
// the connection open for as long as the record set is held, even after this
// object is gone. A connection belongs to the thread that opened it.
// Connect() keeps its outcome on the connection; a statement's outcome is
// its record set's or cursor's own.
class DatabaseConnection {
public:
    // classPath and driverClass are kept as given; the native drivers need neither.
    explicit DatabaseConnection(const QString &classPath = QString(), const QString &driverClass = QString());
    explicit DatabaseConnection(const ConnectionTarget &target);
    ~DatabaseConnection();
    DatabaseConnection(const DatabaseConnection &) = delete;
    DatabaseConnection &operator=(const DatabaseConnection &) = delete;

    QString ClassPath;
    QString DriverClass;
    QString Host;           // the connection's URL text, as the recipe wrote it
    QString UserName;
    QString Password;
    int FetchDirection = 0; // 1: forward only (every record set here reads forward)

    void setTarget(const ConnectionTarget &target);
    const ConnectionTarget &target() const { return m_target; }

    // Opens the connection. On any failure it answers ResultNotConnected
    // with the driver's own text (where it gives none, a sentence that
    // names what failed), and outcome() keeps it; a later address that
    // connects makes it done, whatever failed before. SQLite files open
    // read-only and are never created.
    // A server's host name is looked up first, and its addresses are tried
    // in turn: one that refuses, or says nothing within its share of the
    // time left, moves on to the next; whatever a server answered (a login
    // refused, a connection closed) is the answer, however late it came.
    // The login timeout bounds the lookup, every address and the session's
    // first statements together; only a login it ends fails with a text
    // that says it timed out, and a Stop ends any part of it at once. A
    // name that is not resolved in time fails with a text that says so;
    // the texts name the server as it was typed. PostgreSQL's and
    // MariaDB's logins are the program's own (see OwnLogin.h); SQL
    // Server's is Qt's ODBC driver's, bounded from outside (see
    // ConnectionInterrupter::boundLogin()).
    // A server port that is not empty and not a whole number from 1 to 65535
    // fails here, with a text naming it, before any driver sees it.
    // PostgreSQL sessions get standard_conforming_strings on, and MariaDB
    // sessions a sql_mode without NO_BACKSLASH_ESCAPES, whatever the
    // server's setting, so that the literals the program writes mean what
    // they say. The target's lock wait is set here too.
    Outcome Connect();
    bool isConnected() const;
    // The last Connect()'s.
    const Outcome &outcome() const { return m_outcome; }

    // Ends what this connection runs, from any thread (see
    // ConnectionInterrupter). Never null; taken before Connect(), it also
    // reaches a connection that is still being made.
    std::shared_ptr<ConnectionInterrupter> interrupter() const;
    // Before Connect(): this connection is ended through interrupter
    // instead of its own, one that several connections of one operation may
    // share. One that has been interrupted already makes Connect() fail at
    // once.
    void shareInterrupter(std::shared_ptr<ConnectionInterrupter> interrupter);

    // Called with true before, and false after, a connect or a statement
    // that the application's main thread waits for (the window shows that it
    // is busy); empty by default. Calls may nest. Work on other threads does
    // not call it. See DatabaseWaitScope.
    static std::function<void(bool waiting)> connectWait;

    // Runs a statement with optional bound values. Answers its record set,
    // never null: when the statement failed (or the connection is not open)
    // the record set has no rows, and its outcome() says why.
    std::shared_ptr<RecordSet> SelectSQL(const QString &sql, const QVariantList &bindValues = QVariantList());
    // Runs a statement and reads its rows the fast way of the database's
    // kind (see DatabaseClient). Never null: a statement that failed answers
    // a cursor with no rows whose outcome() has the driver's text. The
    // cursor is released before this connection.
    std::unique_ptr<RowCursor> openRows(const QString &statement);
    // Runs a statement that returns no rows. For test fixtures and the settings file only.
    Outcome Execute(const QString &sql, const QVariantList &bindValues = QVariantList());

    // The underlying Qt connection, for layers that need more than selects.
    QSqlDatabase database() const;

    // The least time a connection is given after its host name's lookup
    // (libpq's least), and the lookup's bound with no login timeout.
    static constexpr int MinimumConnectSeconds = 2;
    static constexpr int DefaultLookupMilliseconds = 8000;

    // The ODBC connection string for SQL Server, asking for its kind's ODBC driver.
    static QString odbcConnectionString(const ConnectionTarget &target);

private:
    ConnectionTarget m_target;
    std::shared_ptr<ConnectionInterrupter> m_interrupter;
    std::shared_ptr<ConnectionHandle> m_handle;
    Outcome m_outcome;
};

// Tells DatabaseConnection::connectWait that the application's main thread
// waits on a database, for as long as it lives; does nothing on other threads.
class DatabaseWaitScope {
public:
    DatabaseWaitScope();
    ~DatabaseWaitScope();
    DatabaseWaitScope(const DatabaseWaitScope &) = delete;
    DatabaseWaitScope &operator=(const DatabaseWaitScope &) = delete;

private:
    bool m_active = false;
};

// A forward-only result. Columns count from 1, as the rest of the program expects.
class RecordSet {
public:
    ~RecordSet();
    // Moves to the next row; the first call moves to the first row. False at the end.
    bool NextRecord();
    int ColumnCount() const { return m_columnNames.size(); }
    // 1-based.
    QString ColumnName(int column) const;
    QString getString(int column) const;
    QString getString(const QString &columnName) const;
    int getInt(int column) const;
    int getInt(const QString &columnName) const;
    QVariant value(int column) const;
    bool isNull(int column) const;
    // 1-based index of a column by name (case-insensitive), 0 when there is none.
    int columnIndex(const QString &columnName) const;
    // ResultStatementFailed with the driver's text when the statement or the reading
    // of its rows failed.
    const Outcome &outcome() const { return m_outcome; }

    // Text form of a value as the result list shows it: NULL as "", dates as
    // ISO text, date-times with a space and no "T".
    static QString textOf(const QVariant &v);

private:
    friend class DatabaseConnection;
    RecordSet() = default;
    struct Impl;
    std::shared_ptr<ConnectionHandle> m_handle; // declared first: released last
    std::unique_ptr<Impl> m_impl;
    QStringList m_columnNames;
    Outcome m_outcome;
};
