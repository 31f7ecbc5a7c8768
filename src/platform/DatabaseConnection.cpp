#include "DatabaseConnection.h"

#include "platform/ConnectionInterrupter.h"
#include "platform/DatabaseClient.h"
#include "platform/DatabaseKindDescription.h"
#include "platform/HostLookup.h"
#include "platform/NativeSession.h"
#include "platform/OwnLogin.h"
#include "platform/RowCursor.h"

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QDateTime>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringDecoder>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <utility>

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

// Owns one named Qt connection; removing it when the last holder lets go
// (the connection object or a record set it made) closes the connection.
struct ConnectionHandle {
    QString name;
    std::shared_ptr<ConnectionInterrupter> interrupter;
    // Its kind's client; the driver's handles may call into it until the close.
    std::shared_ptr<DatabaseClient> client;
    ~ConnectionHandle()
    {
        if (interrupter)
            interrupter->connectionClosing();
        // A driver call still uses it: left open and registered for good (a
        // deliberate leak); Qt closes it at the exit, once nothing runs.
        if (client && client->givenUp())
            return;
        {
            QSqlDatabase db = QSqlDatabase::database(name, false);
            if (db.isValid())
                db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
};

namespace {


QString braced(const QString &value)
{
    QString v = value;
    v.replace(QLatin1Char('}'), QLatin1String("}}"));
    return QLatin1Char('{') + v + QLatin1Char('}');
}

// A connect that failed.
Outcome notConnected(const QString &text)
{
    return Outcome::failed(ResultNotConnected, text);
}

// A connect that failed with the driver's text, or, where the client
// library and the driver give none, a sentence that names what failed.
Outcome notConnectedWith(const QString &text, const DatabaseKindDescription &kind)
{
    if (!text.trimmed().isEmpty())
        return notConnected(text);
    return notConnected(kind.access == DatabaseKindDescription::Access::File
                            ? QStringLiteral("The database file could not be opened.")
                            : QStringLiteral("The connection to the server could not be made."));
}

// A connect that a Stop ended.
Outcome stoppedConnect()
{
    return notConnected(QStringLiteral("The connection was stopped."));
}

// A login that its bound ended; the library's own text would say only that
// the connection was lost.
Outcome loginTimedOut(const QString &host, int seconds)
{
    return notConnected(
        QStringLiteral("The login to the server '%1' timed out after %2 seconds.").arg(host).arg(seconds));
}

// A statement on a connection that did not open fails like any statement.
Outcome notOpen()
{
    return Outcome::failed(ResultStatementFailed, QStringLiteral("Not connected."));
}

struct PortNumber {
    int number = 0; // 0: none given
    Outcome outcome;
};

// A server port as typed: empty (the driver's default), or a whole number
// from 1 to 65535. Anything else fails with the text that refuses it;
// drivers read such ports leniently ("5432abc" as 5432, 70000 wrapped to
// 4464) or drop them for their default port, and so could reach another
// server.
PortNumber portNumber(const QString &port)
{
    if (port.isEmpty())
        return {};
    bool ok = false;
    const qlonglong value = port.toLongLong(&ok, 10);
    if (!ok)
        return {0, notConnected(QStringLiteral("The port \"%1\" is not a number.").arg(port))};
    if (value < 1 || value > 65535)
        return {0, notConnected(QStringLiteral("The port \"%1\" is not between 1 and 65535.").arg(port))};
    return {static_cast<int>(value), Outcome::done()};
}

// A server's host as typed, and the addresses its name stands for.
struct HostAddresses {
    QString name;          // the host, without a SQL Server instance
    QString instance;      // "\instance", or empty
    QStringList addresses; // none: the host is handed to the library as it stands
    Outcome outcome;
};

// The addresses of host, looked up within lookupDeadline, unless it is an
// address or a local socket already, or its lookup failed with an answer
// that the library's own lookup gives as quickly (in its own words). Failed
// with the reason when the name was not resolved in time, was answered as
// unknown only after a while, or stopped() said so.
HostAddresses addressesOf(const DatabaseKindDescription &kind, const QString &host, QDeadlineTimer lookupDeadline,
                          const std::function<bool()> &stopped)
{
    HostAddresses out;
    // A named instance of SQL Server ("host\instance") is reached at host.
    out.name = host.section(QLatin1Char('\\'), 0, 0);
    out.instance = host.mid(out.name.size());
    out.outcome = Outcome::done();
    if (kind.access != DatabaseKindDescription::Access::Server || out.name.isEmpty()
        || (kind.localSocketHost && kind.localSocketHost(host)) || HostLookup::isAddress(out.name))
        return out;
    const HostLookup::Result found = HostLookup::resolve(out.name, lookupDeadline, stopped);
    switch (found.answer) {
    case HostLookup::Answer::Failed:
        break;
    case HostLookup::Answer::TimedOut:
        out.outcome =
            notConnected(QStringLiteral("The server name '%1' could not be resolved in time.").arg(out.name));
        break;
    case HostLookup::Answer::NotFound:
        out.outcome = notConnected(
            QStringLiteral("The server name '%1' could not be resolved: %2.").arg(out.name, found.reason));
        break;
    case HostLookup::Answer::Stopped:
        out.outcome = stoppedConnect();
        break;
    case HostLookup::Answer::Found:
        out.addresses = found.addresses;
        break;
    }
    return out;
}

// How much before the login's bound a library's own timeout, counted in
// whole seconds, down, may end a connect.
constexpr qint64 LibraryTimeoutEarlyMs = 2000;

// How a TCP connection to one address went.
enum class Reach { Accepted, Failed, Stopped };

// Tries a TCP connection to address at port until deadline, and closes it.
Reach tryReach(const QString &address, int port, const QDeadlineTimer &deadline, const std::function<bool()> &stopped)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV; // never asks a name server
    addrinfo *found = nullptr;
    if (::getaddrinfo(address.toLatin1().constData(), QByteArray::number(port).constData(), &hints, &found) != 0)
        return Reach::Failed;
    const int fd = ::socket(found->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    Reach reach = Reach::Failed;
    if (fd >= 0) {
        if (::connect(fd, found->ai_addr, found->ai_addrlen) == 0) {
            reach = Reach::Accepted;
        } else if (errno == EINPROGRESS) {
            for (;;) {
                if (stopped()) {
                    reach = Reach::Stopped;
                    break;
                }
                if (deadline.hasExpired())
                    break;
                pollfd p{fd, POLLOUT, 0};
                const int ready = ::poll(&p, 1, int(std::min<qint64>(deadline.remainingTime(), 50)));
                if (ready < 0 && errno != EINTR)
                    break;
                if (ready > 0) {
                    int error = 0;
                    socklen_t size = sizeof error;
                    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0)
                        reach = Reach::Accepted;
                    break;
                }
            }
        }
        ::close(fd);
    }
    ::freeaddrinfo(found);
    return reach;
}

// For a library that takes one address and does not tell one it could not
// reach from a login the server refused: the first of addresses that takes
// a TCP connection, each tried with its share of the login's time left,
// else the last (untried: the library's own failure says why). Empty when
// stopped.
QString firstReachable(const QStringList &addresses, int port, const QDeadlineTimer &login,
                       const std::function<bool()> &stopped)
{
    for (qsizetype i = 0; i + 1 < addresses.size(); ++i) {
        // The library's own connect to the last address keeps a share too.
        const qint64 share =
            login.isForever() ? DatabaseConnection::MinimumConnectSeconds * 1000
                              : login.remainingTime() / (addresses.size() - i);
        switch (tryReach(addresses.at(i), port, QDeadlineTimer(share), stopped)) {
        case Reach::Accepted:
            return addresses.at(i);
        case Reach::Stopped:
            return QString();
        case Reach::Failed:
            break;
        }
    }
    return addresses.last();
}

QString uniqueConnectionName()
{
    static QAtomicInteger<quint64> counter;
    return QStringLiteral("palomir-%1").arg(counter.fetchAndAddRelaxed(1) + 1);
}

// What either way of opening a connection is given.
struct Opening {
    const DatabaseKindDescription &kind;
    const ConnectionTarget &target;
    const HostAddresses &host;
    int port = 0; // 0: the kind's default
    QDeadlineTimer login;
    int timeoutSeconds = 0;
    const std::shared_ptr<ConnectionInterrupter> &interrupter;
    ConnectionHandle &handle;
};

// Before anything runs on the open connection db: its kind's client, reached
// by the interrupter from then on.
void attach(const Opening &o, const ConnectionTarget &reached, const QSqlDatabase &db)
{
    o.handle.client = DatabaseClient::create(o.kind.kind);
    o.interrupter->attach(o.handle.client, reached, db.driver()->handle());
    o.handle.interrupter = o.interrupter;
}

// A kind whose login the program drives itself (PostgreSQL, MariaDB): the
// session it made becomes the handle's connection, through a Qt driver of
// the program's own. The login ends by its bound, and tells why it failed.
Outcome logInItself(const Opening &o)
{
    LoginAnswer answer = o.kind.logIn(
        {o.target, o.host.name, o.host.addresses, o.port, o.kind.sessionSetup(o.target), o.login, *o.interrupter});
    switch (answer.end) {
    case LoginAnswer::End::LoggedIn:
        break;
    case LoginAnswer::End::Failed:
        return notConnectedWith(answer.failure, o.kind);
    case LoginAnswer::End::TimedOut:
        return loginTimedOut(o.host.name, o.timeoutSeconds);
    case LoginAnswer::End::Stopped:
        return stoppedConnect();
    }
    // Stopped while a test left the login to its end: nothing runs on it.
    if (o.interrupter->isInterrupted())
        return stoppedConnect();
    attach(o, o.target, QSqlDatabase::addDatabase(adoptSession(std::move(answer.session)), o.handle.name));
    return Outcome::done();
}

// A kind whose Qt driver opens the connection: a SQLite file, or SQL Server
// through ODBC at one address. The server's login, the session's first
// statements included, is bounded by the interrupter's watch.
Outcome openThroughQt(const Opening &o)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QString::fromLatin1(o.kind.qtDriver), o.handle.name);
    const bool server = o.kind.access == DatabaseKindDescription::Access::Server;
    const auto stopped = [&] { return o.interrupter->isInterrupted(); };
    ConnectionTarget reached = o.target;
    if (!server) {
        db.setDatabaseName(o.target.file);
        // Never create or change a user's file.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    } else {
        QString address = o.host.addresses.value(0);
        if (o.kind.findsReachableAddress && o.host.addresses.size() > 1 && o.host.instance.isEmpty()) {
            const int port = o.port > 0 ? o.port : QString::fromLatin1(o.kind.defaultPort).toInt();
            address = firstReachable(o.host.addresses, port, o.login, stopped);
            if (address.isEmpty())
                return stoppedConnect();
        }
        reached.host = (address.isEmpty() ? o.host.name : address) + o.host.instance;
        ConnectionTarget odbc = reached;
        // The checked number, so that the ODBC driver reads no text of its own.
        odbc.port = o.port > 0 ? QString::number(o.port) : o.target.port.trimmed();
        db.setDatabaseName(DatabaseConnection::odbcConnectionString(odbc));
        const qint64 secondsLeft = std::max<qint64>(1, o.login.remainingTime() / 1000);
        db.setConnectOptions(QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=%1;SQL_ATTR_CONNECTION_TIMEOUT=%2")
                                 .arg(secondsLeft)
                                 .arg(o.timeoutSeconds));
        o.interrupter->connecting();
        // The whole login, the session's first statements included, ends with the login's time.
        o.interrupter->boundLogin(o.login);
        o.interrupter->connectingTo({address.isEmpty() ? reached.host : address},
                                    o.port > 0 ? QString::number(o.port) : QString());
    }
    bool ok = db.open();
    if (server)
        o.interrupter->connectReturned();
    Outcome outcome = ok ? Outcome::done() : notConnectedWith(driverErrorText(db.lastError()), o.kind);
    if (ok && stopped()) {
        // Stopped while the library connected: nothing runs on it.
        ok = false;
        outcome = stoppedConnect();
    }
    if (ok) {
        // Before the session's statements: SQLite's probe may wait for a
        // lock that another session holds.
        attach(o, reached, db);
        QSqlQuery set(db);
        for (const QString &statement : o.kind.sessionSetup(o.target)) {
            if (!set.exec(statement)) {
                outcome = notConnectedWith(driverErrorText(set.lastError()), o.kind);
                ok = false;
                break;
            }
        }
    }
    if (server) {
        // Ran out: the login was cut, wherever it was (a driver that ignores
        // a failure of its own statements at open answers true), or the
        // library's own timeout ended it first.
        const bool cut = o.interrupter->loginEnded();
        if (!stopped() && (cut || (!ok && o.login.remainingTime() < LibraryTimeoutEarlyMs)))
            outcome = loginTimedOut(o.host.name, o.timeoutSeconds);
    }
    return outcome;
}

} // namespace

std::function<void(bool waiting)> DatabaseConnection::connectWait;

DatabaseWaitScope::DatabaseWaitScope()
{
    const QCoreApplication *app = QCoreApplication::instance();
    m_active = app && QThread::currentThread() == app->thread() && DatabaseConnection::connectWait;
    if (m_active)
        DatabaseConnection::connectWait(true);
}

DatabaseWaitScope::~DatabaseWaitScope()
{
    if (m_active && DatabaseConnection::connectWait)
        DatabaseConnection::connectWait(false);
}

DatabaseConnection::DatabaseConnection(const QString &classPath, const QString &driverClass)
    : ClassPath(classPath), DriverClass(driverClass), m_interrupter(ConnectionInterrupter::create())
{
}

DatabaseConnection::DatabaseConnection(const ConnectionTarget &target)
    : m_interrupter(ConnectionInterrupter::create())
{
    setTarget(target);
}

DatabaseConnection::~DatabaseConnection() = default;

void DatabaseConnection::setTarget(const ConnectionTarget &target)
{
    m_target = target;
    UserName = target.userName;
    Password = target.password;
}

QString driverErrorText(const QSqlError &e)
{
    const QString db = e.databaseText().trimmed();
    return db.isEmpty() ? e.text().trimmed() : db;
}

QString DatabaseConnection::odbcConnectionString(const ConnectionTarget &t)
{
    // Qt's ODBC driver would append UID and PWD unquoted, so they go in here,
    // every value braced with "}" doubled.
    QStringList parts;
    parts << QStringLiteral("DRIVER=") + braced(QString::fromLatin1(describeKind(t.kind).odbcDriver))
          << QStringLiteral("SERVER=") + braced(t.host)
          << QStringLiteral("PORT=") + braced(t.port);
    if (!t.database.isEmpty())
        parts << QStringLiteral("DATABASE=") + braced(t.database);
    parts << QStringLiteral("UID=") + braced(t.userName)
          << QStringLiteral("PWD=") + braced(t.password)
          << QStringLiteral("TDS_Version=7.4")
          << QStringLiteral("ClientCharset=UTF-8");
    if (t.requestEncryption)
        parts << QStringLiteral("Encryption=request");
    return parts.join(QLatin1Char(';'));
}

Outcome DatabaseConnection::Connect()
{
    m_outcome = Outcome::done();
    m_handle.reset();
    const DatabaseKindDescription &kind = describeKind(m_target.kind);
    if (kind.access == DatabaseKindDescription::Access::None)
        return m_outcome = notConnected(QStringLiteral("Unknown database type."));
    int port = 0;
    if (kind.access == DatabaseKindDescription::Access::Server) {
        const PortNumber checked = portNumber(m_target.port.trimmed());
        if (!checked.outcome)
            return m_outcome = checked.outcome;
        port = checked.number;
    }
    if (m_interrupter->isInterrupted())
        return m_outcome = stoppedConnect();
    if (!kind.logIn && !QSqlDatabase::isDriverAvailable(QString::fromLatin1(kind.qtDriver)))
        return m_outcome = notConnected(
                   QStringLiteral("The %1 database driver is not installed.").arg(databaseTypeText(m_target.kind)));

    int timeout = m_target.loginTimeoutSeconds;
    // Without a login timeout a silent server keeps an ODBC open() waiting for minutes.
    if (kind.odbcDriver && timeout <= 0)
        timeout = 10;
    // The login timeout bounds the host name's lookup and the connection
    // together; the connection keeps at least its least share.
    const QDeadlineTimer login =
        timeout > 0 ? QDeadlineTimer(timeout * 1000, Qt::PreciseTimer) : QDeadlineTimer(QDeadlineTimer::Forever);
    const QDeadlineTimer lookupDeadline(timeout > 0 ? std::max((timeout - MinimumConnectSeconds) * 1000, timeout * 500)
                                                    : DefaultLookupMilliseconds);
    auto handle = std::make_shared<ConnectionHandle>();
    handle->name = uniqueConnectionName();
    {
        const DatabaseWaitScope busy;
        const HostAddresses host =
            addressesOf(kind, m_target.host, lookupDeadline, [this] { return m_interrupter->isInterrupted(); });
        m_outcome = host.outcome;
        if (m_outcome) {
            const Opening opening{kind, m_target, host, port, login, timeout, m_interrupter, *handle};
            m_outcome = kind.logIn ? logInItself(opening) : openThroughQt(opening);
        }
    }
    if (m_outcome)
        m_handle = handle;
    // Failed: the handle goes away here and removes the connection.
    return m_outcome;
}

bool DatabaseConnection::isConnected() const
{
    return m_handle != nullptr;
}

std::shared_ptr<ConnectionInterrupter> DatabaseConnection::interrupter() const
{
    return m_interrupter;
}

void DatabaseConnection::shareInterrupter(std::shared_ptr<ConnectionInterrupter> interrupter)
{
    if (interrupter)
        m_interrupter = std::move(interrupter);
}

std::unique_ptr<RowCursor> DatabaseConnection::openRows(const QString &statement)
{
    if (!m_handle)
        return RowCursor::failed(notOpen());
    return m_handle->client->openRows(database(), statement, m_interrupter);
}

QSqlDatabase DatabaseConnection::database() const
{
    return m_handle ? QSqlDatabase::database(m_handle->name, false) : QSqlDatabase();
}

struct RecordSet::Impl {
    QSqlQuery query;
    explicit Impl(const QSqlDatabase &db) : query(db) {}
};

namespace {
bool prepareAndRun(QSqlQuery &q, const QString &sql, const QVariantList &bindValues)
{
    q.setForwardOnly(true);
    // Decimals as the database writes them ("1234.50", 20-digit numerics), not as doubles.
    q.setNumericalPrecisionPolicy(QSql::HighPrecision);
    if (bindValues.isEmpty())
        return q.exec(sql);
    if (!q.prepare(sql))
        return false;
    for (const QVariant &v : bindValues)
        q.addBindValue(v);
    return q.exec();
}
} // namespace

std::shared_ptr<RecordSet> DatabaseConnection::SelectSQL(const QString &sql, const QVariantList &bindValues)
{
    std::shared_ptr<RecordSet> rs(new RecordSet);
    if (!m_handle) {
        rs->m_outcome = notOpen();
        return rs;
    }
    rs->m_handle = m_handle;
    rs->m_impl = std::make_unique<RecordSet::Impl>(database());
    if (!prepareAndRun(rs->m_impl->query, sql, bindValues)) {
        rs->m_outcome = Outcome::failed(ResultStatementFailed, driverErrorText(rs->m_impl->query.lastError()));
        // A failed statement holds nothing: its query goes, then its hold on the connection.
        rs->m_impl.reset();
        rs->m_handle.reset();
        return rs;
    }
    const QSqlRecord rec = rs->m_impl->query.record();
    for (int i = 0; i < rec.count(); ++i)
        rs->m_columnNames << rec.fieldName(i);
    return rs;
}

Outcome DatabaseConnection::Execute(const QString &sql, const QVariantList &bindValues)
{
    if (!m_handle)
        return notOpen();
    QSqlQuery q(database());
    if (!prepareAndRun(q, sql, bindValues))
        return Outcome::failed(ResultStatementFailed, driverErrorText(q.lastError()));
    return Outcome::done();
}

RecordSet::~RecordSet()
{
    m_impl.reset(); // the query goes before its connection
}

bool RecordSet::NextRecord()
{
    if (!m_impl)
        return false;
    if (m_impl->query.next())
        return true;
    const QSqlError e = m_impl->query.lastError();
    if (e.isValid())
        m_outcome = Outcome::failed(ResultStatementFailed, driverErrorText(e));
    return false;
}

QString RecordSet::ColumnName(int column) const
{
    return column >= 1 && column <= m_columnNames.size() ? m_columnNames.at(column - 1) : QString();
}

int RecordSet::columnIndex(const QString &columnName) const
{
    for (int i = 0; i < m_columnNames.size(); ++i)
        if (m_columnNames.at(i).compare(columnName, Qt::CaseInsensitive) == 0)
            return i + 1;
    return 0;
}

QVariant RecordSet::value(int column) const
{
    if (!m_impl || column < 1 || column > m_columnNames.size())
        return QVariant();
    return m_impl->query.value(column - 1);
}

bool RecordSet::isNull(int column) const
{
    return !m_impl || column < 1 || column > m_columnNames.size() || m_impl->query.isNull(column - 1);
}

namespace {

void twoDigits(int n, char *out)
{
    out[0] = char('0' + n / 10);
    out[1] = char('0' + n % 10);
}

// "yyyy-MM-dd" into out; 0 for a date outside the years 0 to 9999. Written
// by hand: the general date formatting costs more than reading the value.
int isoDate(QDate d, char *out)
{
    int y = 0, m = 0, day = 0;
    d.getDate(&y, &m, &day);
    if (!d.isValid() || y < 0 || y > 9999)
        return 0;
    twoDigits(y / 100, out);
    twoDigits(y % 100, out + 2);
    out[4] = '-';
    twoDigits(m, out + 5);
    out[7] = '-';
    twoDigits(day, out + 8);
    return 10;
}

// "HH:mm:ss", and ".zzz" when asked for and the milliseconds are not 0.
int isoTime(QTime t, bool withMilliseconds, char *out)
{
    twoDigits(t.hour(), out);
    out[2] = ':';
    twoDigits(t.minute(), out + 3);
    out[5] = ':';
    twoDigits(t.second(), out + 6);
    if (!withMilliseconds || t.msec() == 0)
        return 8;
    out[8] = '.';
    out[9] = char('0' + t.msec() / 100);
    twoDigits(t.msec() % 100, out + 10);
    return 12;
}


} // namespace

QString RecordSet::textOf(const QVariant &v)
{
    if (v.isNull())
        return QString();
    char text[32];
    switch (v.typeId()) {
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        int n = dt.isValid() ? isoDate(dt.date(), text) : 0;
        if (n == 0)
            return dt.time().msec() ? dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"))
                                    : dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        text[n++] = ' ';
        n += isoTime(dt.time(), true, text + n);
        return QString::fromLatin1(text, n);
    }
    case QMetaType::QDate: {
        const QDate d = v.toDate();
        if (const int n = isoDate(d, text))
            return QString::fromLatin1(text, n);
        return d.toString(QStringLiteral("yyyy-MM-dd"));
    }
    case QMetaType::QTime: {
        const QTime t = v.toTime();
        return t.isValid() ? QString::fromLatin1(text, isoTime(t, false, text)) : QString();
    }
    case QMetaType::QByteArray: {
        // A leading U+FEFF is the cell's text, not a byte-order mark.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
        return utf8(v.toByteArray());
    }
    default:
        return v.toString();
    }
}

QString RecordSet::getString(int column) const
{
    return textOf(value(column));
}

QString RecordSet::getString(const QString &columnName) const
{
    return getString(columnIndex(columnName));
}

int RecordSet::getInt(int column) const
{
    const QVariant v = value(column);
    bool ok = false;
    const int i = v.toInt(&ok);
    if (ok)
        return i;
    return static_cast<int>(v.toString().trimmed().toDouble());
}

int RecordSet::getInt(const QString &columnName) const
{
    return getInt(columnIndex(columnName));
}
