// The program driven over AT-SPI on D-Bus, as a screen reader or voice
// control drives it: the program runs as a child of this test on a desktop
// of the test's own (Xvfb, a window manager, a session bus and the
// accessibility bus), and everything the test does to it goes through its
// accessible objects on the bus.
//   - Its accessible tree is there: the application, its main window, the
//     buttons, the browse lists as tables, the menu items.
//   - During a wait (a search that fills, the search form's set-up on a
//     server that has stopped answering), the commands that conflict with it
//     read as unavailable (no "enabled", no "sensitive"), and asking for them
//     does nothing: no window, no box, no new search, no new choice.
//   - Choosing a table row starts the set-up, and the call is answered at
//     once, not when the set-up's wait ends: a screen reader that chooses a
//     row is not held for the wait. A choice made during the wait leaves the
//     chosen row chosen.
//   - The chosen database, schema and table read as selected.
//   - A window closed from under the box it shows (its Cancel pressed while
//     the box's loop runs) leaves the program running.
//   - An export holds the conflicting commands off as a wait does, and
//     writes the whole list.
//   - The commands of a hidden search form read as unavailable.
#include "accessibility/AccessibilityBus.h"
#include "accessibility/AtSpiClient.h"
#include "accessibility/ProgramUnderTest.h"
#include "accessibility/SilencingProxy.h"
#include "app/App.h"
#include "core/update/SoftwareUpdate.h"
#include "desktop/DesktopSession.h"
#include "testsupport/CoreTestSupport.h"
#include "update/CannedHttpServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QtTest>

#include <cstdio>
#include <cstring>
#include <optional>

using AtSpi::Node;
using AtSpi::State;
namespace Role = AtSpi::Role;

namespace {

// A call a screen reader makes during a wait is answered within this.
constexpr qint64 AnswersWithinMs = 1000;
// A command that runs shows it within this (a window mapped, a box, a new
// search or set-up); nothing shown by then, it did not run.
constexpr int EffectShowsWithinMs = 1500;
// A call that may run a command which never returns on its own (a modal
// dialog) is given up after this.
constexpr int GivenUpAfterMs = 3000;
// A listing or set-up on a real server, or a search's first rows, on a
// loaded machine.
constexpr int ListsWithinMs = 60000;
// The longest a wait on a silent server lasts: its login timeout (10 s),
// twice over on a loaded machine.
constexpr int SilentWaitEndsWithinMs = 30000;

const QString SearchStatus = QStringLiteral("Displaying search results.");
// The rows of the table an export writes: the row cap, of enough columns
// that writing them takes the export several of its pauses.
constexpr int WideRows = 200000;
constexpr int WideColumns = 40;
const QString SetUpStatus = QStringLiteral("Setting up search form.");

// The wide table's columns after its first, each as pattern says (%1 its number).
QString wideColumns(const QString &pattern)
{
    QString out;
    for (int c = 2; c <= WideColumns; ++c)
        out += pattern.arg(c);
    return out;
}

// The commands that conflict with a wait: they start another wait, or
// change or read what the running one fills.
enum class Control { MenuItem, Button, BrowseList };
struct Command {
    const char *what;
    Control control;
    const char *name; // the item's or button's name, or the list's heading
};
const Command ConflictingCommands[] = {
    {"File > Export Results...", Control::MenuItem, "Export Results..."},
    {"File > Manage Connections...", Control::MenuItem, "Manage Connections..."},
    {"File > Connect...", Control::MenuItem, "Connect..."},
    {"Query > Estimate...", Control::MenuItem, "Estimate..."},
    {"Query > Explain...", Control::MenuItem, "Explain..."},
    {"the Search button", Control::Button, "Search"},
    {"Show Values", Control::Button, "Show Values"},
    {"a choice in the table list", Control::BrowseList, "Tables/Views"},
};

} // namespace

class TestAccessibility : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void treeIsReachable();
    void commandsRefusedDuringSearch();
    void tableChoiceAnsweredDuringSetUp();
    void chosenRowsReadAsSelected();
    void windowClosedUnderItsBox_data();
    void windowClosedUnderItsBox();
    void exportHoldsSearchOff();
    void hiddenFormCommandsUnavailable();

private:
    // The browse list under that heading ("Databases", "Schemas", "Tables/Views").
    Node browseList(const ProgramUnderTest &program, const QString &heading) const;
    Node menuItem(const ProgramUnderTest &program, const QString &name) const;
    Node commandNode(const ProgramUnderTest &program, const Command &command) const;
    QStringList shownWindows(const ProgramUnderTest &program) const;
    // True while the status window shows with that text.
    bool statusShows(const ProgramUnderTest &program, const QString &text) const;
    // The record count under the results list, and the rows it says the
    // list holds (-1 when it says none).
    Node recordCount(const ProgramUnderTest &program) const;
    int rowsShown(const Node &recordCount) const;
    // Whether the row of that name in the list reads as selected.
    bool rowSelected(const ProgramUnderTest &program, const QString &heading, const QString &name) const;
    // Chooses a row as a screen reader does and waits for the listing or
    // set-up it starts to end; what went wrong, or empty.
    QString choose(const ProgramUnderTest &program, const QString &heading, const QString &name) const;
    // What is wrong with command during a wait, or empty: that it reads as
    // available; or what asking for it did (a reply held back, a window or
    // box opened, the search started again, the wait that shows waitStatus
    // ended or replaced).
    QString availableDuringWait(const ProgramUnderTest &program, const Command &command) const;
    QString actDuringWait(ProgramUnderTest &program, const Command &command, const QString &waitStatus,
                          const Node &recordCount) const;
    // Starts the program on the PostgreSQL test server (through a proxy
    // when given) and chooses the test database and this run's schema;
    // what went wrong, or empty.
    QString startOnServer(ProgramUnderTest &program, const SilencingProxy *proxy) const;

    AccessibilityBus m_bus;
    std::optional<AtSpi::Client> m_client;
    QTemporaryDir m_dir;
    QString m_file;
    QString m_schema;
    bool m_schemaMade = false;
};

void TestAccessibility::initTestCase()
{
    QVERIFY2(m_bus.start(), qPrintable(m_bus.error()));
    m_client.emplace(m_bus.connection());

    // A view whose every row takes SQLite a while to compute: a search of
    // it fills for minutes, longer than any test here runs.
    m_file = m_dir.filePath(QStringLiteral("searches.sqlite"));
    QVERIFY(TestSupport::writeSqliteFile(
        m_file, {QStringLiteral("create table pets (name text, born date)"),
                 QStringLiteral("insert into pets values ('Rex', '2020-04-01'), ('Tom', '2018-09-12')"),
                 QStringLiteral("create table numbers (id integer, pad text)"),
                 QStringLiteral("insert into numbers with recursive s(x) as (select 1 union all select x + 1 from s "
                                "where x < 3000) select x, 'pad ' || x from s"),
                 QStringLiteral("create view slow_numbers as select id, pad from numbers where (with recursive "
                                "c(n) as (select 1 union all select n + 1 from c where n < 300000 + numbers.id * 0) "
                                "select count(*) from c) > 0"),
                 QStringLiteral("create table wide (id integer%1)").arg(wideColumns(QStringLiteral(", c%1 text"))),
                 QStringLiteral("insert into wide with recursive s(x) as (select 1 union all select x + 1 from s "
                                "where x < %1) select x%2 from s")
                     .arg(WideRows)
                     .arg(wideColumns(QStringLiteral(", 'text %1'")))}));

    // The schema the server tests choose, with two tables; made once.
    if (TestSupport::serverConfigured(QStringLiteral("PostgreSQL"))) {
        m_schema = TestSupport::uniqueName(QStringLiteral("atspi"));
        DatabaseConnection admin;
        QVERIFY(TestSupport::openServer(admin, QStringLiteral("PostgreSQL")));
        QVERIFY(TestSupport::execAll(admin, {QStringLiteral("create schema %1").arg(m_schema),
                                             QStringLiteral("create table %1.first_table (id integer, name text)").arg(m_schema),
                                             QStringLiteral("create table %1.second_table (name text)").arg(m_schema)}));
        m_schemaMade = true;
    }
}

void TestAccessibility::cleanupTestCase()
{
    if (m_schemaMade) {
        DatabaseConnection admin;
        if (TestSupport::openServer(admin, QStringLiteral("PostgreSQL")))
            TestSupport::execAll(admin, {QStringLiteral("drop schema if exists %1 cascade").arg(m_schema)});
    }
}

Node TestAccessibility::browseList(const ProgramUnderTest &program, const QString &heading) const
{
    const AtSpi::Client &c = *m_client;
    // Its first child is its column's heading.
    return c.find(program.mainWindow(), [&](const Node &node) {
        return c.role(node) == Role::Tree && c.name(c.children(node).value(0)) == heading;
    });
}

Node TestAccessibility::menuItem(const ProgramUnderTest &program, const QString &name) const
{
    const AtSpi::Client &c = *m_client;
    // Looked up each time: the bridge makes a menu's items afresh.
    const Node bar = c.find(program.mainWindow(), [&](const Node &node) { return c.role(node) == Role::MenuBar; });
    return bar.isNull() ? Node() : c.find(bar, Role::MenuItem, name);
}

Node TestAccessibility::commandNode(const ProgramUnderTest &program, const Command &command) const
{
    switch (command.control) {
    case Control::MenuItem:
        return menuItem(program, QString::fromUtf8(command.name));
    case Control::Button:
        return m_client->find(program.mainWindow(), Role::PushButton, QString::fromUtf8(command.name));
    case Control::BrowseList:
        return browseList(program, QString::fromUtf8(command.name));
    }
    return {};
}

QStringList TestAccessibility::shownWindows(const ProgramUnderTest &program) const
{
    QStringList out;
    for (const Node &window : m_client->children(program.application()))
        if (m_client->has(window, State::Showing))
            out << m_client->name(window);
    return out;
}

bool TestAccessibility::statusShows(const ProgramUnderTest &program, const QString &text) const
{
    const Node status = m_client->window(program.application(), QStringLiteral("Status"));
    return !status.isNull() && m_client->has(status, State::Showing)
           && !m_client->find(status, Role::Label, text).isNull();
}

namespace {
const QRegularExpression RecordCount(QStringLiteral("^Displaying (\\d+) row\\(s\\)\\.$"));
}

Node TestAccessibility::recordCount(const ProgramUnderTest &program) const
{
    const AtSpi::Client &c = *m_client;
    return c.find(program.mainWindow(), [&](const Node &node) {
        return c.role(node) == Role::Label && RecordCount.match(c.name(node)).hasMatch();
    });
}

int TestAccessibility::rowsShown(const Node &recordCount) const
{
    if (recordCount.isNull())
        return -1;
    const QRegularExpressionMatch count = RecordCount.match(m_client->name(recordCount));
    return count.hasMatch() ? count.captured(1).toInt() : -1;
}

bool TestAccessibility::rowSelected(const ProgramUnderTest &program, const QString &heading,
                                    const QString &name) const
{
    const Node list = browseList(program, heading);
    const int row = m_client->rowNamed(list, name);
    return row >= 0 && m_client->has(m_client->cellAt(list, row, 0), State::Selected);
}

QString TestAccessibility::choose(const ProgramUnderTest &program, const QString &heading,
                                  const QString &name) const
{
    const Node list = browseList(program, heading);
    const int row = m_client->rowNamed(list, name);
    if (row < 0)
        return QStringLiteral("no row \"%1\" in the list \"%2\"").arg(name, heading);
    const AtSpi::CallInBackground call([&] { return m_client->addRowSelection(list, row, ListsWithinMs); });
    static_cast<void>(QTest::qWaitFor([&] { return call.finished(); }, ListsWithinMs + 1000));
    if (!call.finished())
        return QStringLiteral("choosing \"%1\" was not answered").arg(name);
    if (!call.reply().answered())
        return QStringLiteral("choosing \"%1\": %2").arg(name, call.reply().error());
    if (!QTest::qWaitFor([&] { return !shownWindows(program).contains(QStringLiteral("Status")); }, ListsWithinMs))
        return QStringLiteral("the wait after choosing \"%1\" did not end").arg(name);
    return QString();
}

QString TestAccessibility::availableDuringWait(const ProgramUnderTest &program, const Command &command) const
{
    const Node node = commandNode(program, command);
    if (node.isNull())
        return QStringLiteral("%1: not found").arg(QLatin1String(command.what));
    if (m_client->has(node, State::Enabled) || m_client->has(node, State::Sensitive))
        return QStringLiteral("%1 reads as available (%2)")
            .arg(QLatin1String(command.what), m_client->stateNames(node));
    return QString();
}

QString TestAccessibility::actDuringWait(ProgramUnderTest &program, const Command &command,
                                         const QString &waitStatus, const Node &recordCount) const
{
    const QString what = QLatin1String(command.what);
    const Node node = commandNode(program, command);
    if (node.isNull())
        return what + QStringLiteral(": not found");
    const QStringList windowsBefore = shownWindows(program);
    const qsizetype outputBefore = program.output().size();
    const int rowsBefore = rowsShown(recordCount);

    QStringList faults;
    if (command.control == Control::BrowseList) {
        // Another row than the chosen one (the search's view).
        const AtSpi::Reply reply =
            m_client->addRowSelection(node, m_client->rowNamed(node, QStringLiteral("pets")), GivenUpAfterMs);
        if (!reply.answered())
            faults << QStringLiteral("no reply within %1 ms (%2)").arg(GivenUpAfterMs).arg(reply.error());
        else if (reply.milliseconds > AnswersWithinMs)
            faults << QStringLiteral("replied after %1 ms").arg(reply.milliseconds);
    } else {
        // A control that offers no press (Qt's disabled buttons offer none)
        // cannot be asked for.
        if (!m_client->actionNames(node).contains(QStringLiteral("Press"), Qt::CaseInsensitive))
            return QString();
        const AtSpi::Reply reply = m_client->doAction(node, QStringLiteral("Press"), GivenUpAfterMs);
        if (!reply.answered())
            faults << QStringLiteral("no reply within %1 ms (%2)").arg(GivenUpAfterMs).arg(reply.error());
        else if (reply.milliseconds > AnswersWithinMs)
            faults << QStringLiteral("replied after %1 ms").arg(reply.milliseconds);
    }

    // What a command that ran shows: a window, a box or a file dialog, a
    // new search (fewer rows), another wait in place of this one.
    QString shown;
    // Nothing shown within the time is the answer wanted.
    static_cast<void>(QTest::qWaitFor([&] {
        QStringList added = shownWindows(program);
        for (const QString &before : windowsBefore)
            added.removeOne(before);
        if (!added.isEmpty())
            shown = QStringLiteral("opened \"%1\"").arg(added.join(QStringLiteral("\", \"")));
        else if (program.output().size() > outputBefore)
            shown = QStringLiteral("said \"%1\"").arg(QString::fromUtf8(program.output().mid(outputBefore)).trimmed());
        else if (!statusShows(program, waitStatus))
            shown = QStringLiteral("ended or replaced the wait");
        else if (rowsBefore >= 0 && rowsShown(recordCount) < rowsBefore)
            shown = QStringLiteral("started the search again");
        return !shown.isEmpty();
    }, EffectShowsWithinMs));
    if (!shown.isEmpty())
        faults << shown;
    return faults.isEmpty() ? QString() : what + QStringLiteral(" during the wait: ") + faults.join(QStringLiteral("; "));
}

QString TestAccessibility::startOnServer(ProgramUnderTest &program, const SilencingProxy *proxy) const
{
    const ConnectionTarget server = TestSupport::serverTarget(QStringLiteral("PostgreSQL"));
    if (!program.start({.type = QStringLiteral("PostgreSQL"),
                        .host = proxy ? QStringLiteral("127.0.0.1") : server.host,
                        .port = proxy ? proxy->port() : server.port,
                        .userName = server.userName,
                        .password = server.password}))
        return program.error();
    for (const auto &[heading, name] : {std::pair{QStringLiteral("Databases"), server.database},
                                        std::pair{QStringLiteral("Schemas"), m_schema}}) {
        if (const QString failed = choose(program, heading, name); !failed.isEmpty())
            return failed + QStringLiteral("; output: ") + QString::fromUtf8(program.output());
    }
    const Node tables = browseList(program, QStringLiteral("Tables/Views"));
    if (m_client->rowNamed(tables, QStringLiteral("second_table")) < 0)
        return QStringLiteral("the schema's tables are not listed");
    return QString();
}

void TestAccessibility::treeIsReachable()
{
    ProgramUnderTest program(*m_client);
    QVERIFY2(program.start({.type = QStringLiteral("SQLite"), .file = m_file}), qPrintable(program.error()));
    const AtSpi::Client &c = *m_client;
    QCOMPARE(c.role(program.application()), Role::Application);
    QCOMPARE(c.role(program.mainWindow()), Role::Frame);

    // Nothing chosen yet: Search is there and reads as unavailable.
    const Node search = c.find(program.mainWindow(), Role::PushButton, QStringLiteral("Search"));
    QVERIFY(!search.isNull());
    QVERIFY2(!c.has(search, State::Enabled), qPrintable(c.stateNames(search)));

    for (const QString &heading : {QStringLiteral("Databases"), QStringLiteral("Schemas")})
        QVERIFY2(!browseList(program, heading).isNull(), qPrintable(heading));
    const Node tables = browseList(program, QStringLiteral("Tables/Views"));
    QVERIFY(!tables.isNull());
    QVERIFY(c.rowCount(tables) >= 3);
    QVERIFY(c.rowNamed(tables, QStringLiteral("pets")) >= 0);
    QVERIFY(c.actionNames(c.cellAt(tables, 0, 0)).contains(QStringLiteral("Toggle")));

    for (const char *name : {"Connect...", "Manage Connections...", "Export Results...", "Estimate...", "Explain..."}) {
        const Node item = menuItem(program, QString::fromLatin1(name));
        QVERIFY2(!item.isNull(), name);
        QVERIFY2(c.actionNames(item).contains(QStringLiteral("Press")), name);
    }
}

void TestAccessibility::commandsRefusedDuringSearch()
{
    ProgramUnderTest program(*m_client);
    QVERIFY2(program.start({.type = QStringLiteral("SQLite"), .file = m_file}), qPrintable(program.error()));
    const AtSpi::Client &c = *m_client;
    const QString chosen = choose(program, QStringLiteral("Tables/Views"), QStringLiteral("slow_numbers"));
    QVERIFY2(chosen.isEmpty(), qPrintable(chosen));
    const Node search = c.find(program.mainWindow(), Role::PushButton, QStringLiteral("Search"));
    QVERIFY(QTest::qWaitFor([&] { return c.has(search, State::Enabled); }, ListsWithinMs));

    const AtSpi::Reply pressed = c.doAction(search, QStringLiteral("Press"));
    QVERIFY2(pressed.answered(), qPrintable(pressed.error()));
    // The count reads "Displaying ..." once the search has opened.
    Node count;
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     if (count.isNull())
                         count = recordCount(program);
                     return statusShows(program, SearchStatus) && rowsShown(count) > 0;
                 },
                 ListsWithinMs),
             qPrintable(QStringLiteral("no search filling; windows: %1; output: %2")
                            .arg(shownWindows(program).join(QStringLiteral(", ")), program.output())));

    QStringList faults;
    for (const Command &command : ConflictingCommands)
        if (const QString fault = availableDuringWait(program, command); !fault.isEmpty())
            faults << fault;
    for (const Command &command : ConflictingCommands) {
        if (!statusShows(program, SearchStatus)) {
            faults << QStringLiteral("the search ended before %1 was asked for").arg(QLatin1String(command.what));
            break;
        }
        if (const QString fault = actDuringWait(program, command, SearchStatus, count); !fault.isEmpty())
            faults << fault;
    }
    QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("\n  ") + faults.join(QStringLiteral("\n  "))));
}

void TestAccessibility::tableChoiceAnsweredDuringSetUp()
{
    REQUIRE_SERVER(QStringLiteral("PostgreSQL"));
    const ConnectionTarget server = TestSupport::serverTarget(QStringLiteral("PostgreSQL"));
    SilencingProxy proxy(server.host, server.port.toUShort());
    ProgramUnderTest program(*m_client);
    const QString started = startOnServer(program, &proxy);
    QVERIFY2(started.isEmpty(), qPrintable(started));
    const AtSpi::Client &c = *m_client;
    const Node tables = browseList(program, QStringLiteral("Tables/Views"));
    const int first = c.rowNamed(tables, QStringLiteral("first_table"));
    const int second = c.rowNamed(tables, QStringLiteral("second_table"));
    QVERIFY(first >= 0 && second >= 0);

    // The server stops answering: the set-up's login waits for its timeout.
    proxy.silence();
    const AtSpi::CallInBackground choice([&] { return c.addRowSelection(tables, first, SilentWaitEndsWithinMs); });
    const bool waits = QTest::qWaitFor([&] { return statusShows(program, SetUpStatus); }, SilentWaitEndsWithinMs);
    QVERIFY2(waits && proxy.silentConnections() > 0,
             qPrintable(QStringLiteral("the set-up did not wait on the silent server; output: ") + program.output()));

    QStringList faults;
    // Another row, toggled during the wait as a screen reader toggles one:
    // answered at once, and the chosen table stays chosen.
    // (A row that offers no toggle cannot be asked for.)
    const Node other = c.cellAt(tables, second, 0);
    if (c.actionNames(other).contains(QStringLiteral("Toggle"), Qt::CaseInsensitive)) {
        const AtSpi::Reply toggled = c.doAction(other, QStringLiteral("Toggle"), GivenUpAfterMs);
        if (!toggled.answered() || toggled.milliseconds > AnswersWithinMs)
            faults << QStringLiteral("a toggle of another row was answered after %1 ms %2")
                          .arg(toggled.milliseconds)
                          .arg(toggled.error());
    }
    if (!statusShows(program, SetUpStatus)) {
        faults << QStringLiteral("the set-up's wait ended within a toggle");
    } else {
        if (!rowSelected(program, QStringLiteral("Tables/Views"), QStringLiteral("first_table")))
            faults << QStringLiteral("after a toggle of another row, the chosen table no longer reads as selected");
        if (rowSelected(program, QStringLiteral("Tables/Views"), QStringLiteral("second_table")))
            faults << QStringLiteral("the row toggled during the wait reads as selected");
        // A read once the login's timeout has ended the wait (each read is
        // slow on a loaded machine) says nothing of the wait.
        for (const Command &command : ConflictingCommands)
            if (const QString fault = availableDuringWait(program, command);
                !fault.isEmpty() && statusShows(program, SetUpStatus))
                faults << fault;
    }

    static_cast<void>(QTest::qWaitFor([&] { return choice.finished(); }, SilentWaitEndsWithinMs + 1000));
    if (!choice.finished() || !choice.reply().answered())
        faults << QStringLiteral("choosing the table was not answered within %1 ms").arg(SilentWaitEndsWithinMs);
    else if (choice.reply().milliseconds > AnswersWithinMs)
        faults << QStringLiteral("choosing the table was answered after %1 ms").arg(choice.reply().milliseconds);
    QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("\n  ") + faults.join(QStringLiteral("\n  "))));
}

void TestAccessibility::chosenRowsReadAsSelected()
{
    REQUIRE_SERVER(QStringLiteral("PostgreSQL"));
    ProgramUnderTest program(*m_client);
    const QString started = startOnServer(program, nullptr);
    QVERIFY2(started.isEmpty(), qPrintable(started));
    const QString chosen = choose(program, QStringLiteral("Tables/Views"), QStringLiteral("first_table"));
    QVERIFY2(chosen.isEmpty(), qPrintable(chosen));

    // The chosen row of each list reads as selected, and no other does.
    const AtSpi::Client &c = *m_client;
    const QString database = TestSupport::serverTarget(QStringLiteral("PostgreSQL")).database;
    QStringList faults;
    for (const auto &[heading, name] : {std::pair{QStringLiteral("Databases"), database},
                                        std::pair{QStringLiteral("Schemas"), m_schema},
                                        std::pair{QStringLiteral("Tables/Views"), QStringLiteral("first_table")}}) {
        const Node list = browseList(program, heading);
        QStringList selected;
        for (int row = 0; row < c.rowCount(list); ++row) {
            const Node cell = c.cellAt(list, row, 0);
            if (c.has(cell, State::Selected))
                selected << c.name(cell);
        }
        if (selected != QStringList{name})
            faults << QStringLiteral("%1: \"%2\" chosen, selected: \"%3\"")
                          .arg(heading, name, selected.join(QStringLiteral("\", \"")));
    }
    QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("\n  ") + faults.join(QStringLiteral("\n  "))));
}

void TestAccessibility::windowClosedUnderItsBox_data()
{
    QTest::addColumn<QString>("versionPage"); // none: no server answers
    QTest::addColumn<QString>("box");         // how the box's text starts
    const QString installed =
        SoftwareUpdate::installedVersion(App::VersionMajor(), App::VersionMinor(), App::VersionRevision());
    QTest::newRow("server not reached") << QString() << "The update server could not be contacted.";
    QTest::newRow("current version") << installed + QStringLiteral("|0.0.0") << "This version (";
    QTest::newRow("reply not understood") << QStringLiteral("no version here") << "The update server's reply";
}

// The update check's answer is a box over the check's window, which deletes
// itself once closed. Its Cancel, pressed through accessibility (which a
// box's hold on the mouse and keys does not stop), closes the window while
// the box's loop runs.
void TestAccessibility::windowClosedUnderItsBox()
{
    QFETCH(QString, versionPage);
    QFETCH(QString, box);
    CannedHttpServer server;
    QVERIFY(server.start());
    server.setReply(QString::fromLatin1(SoftwareUpdate::VersionPagePath), {.body = versionPage.toUtf8()});
    ProgramUnderTest program(*m_client);
    QVERIFY2(program.start({.type = QStringLiteral("SQLite"),
                            .file = m_file,
                            .realBoxes = true,
                            .updateServer = versionPage.isNull() ? QString() : server.baseUrl()}),
             qPrintable(program.error()));
    const AtSpi::Client &c = *m_client;
    const AtSpi::Reply check = c.doAction(menuItem(program, QStringLiteral("Check for Updates...")),
                                          QStringLiteral("Press"), GivenUpAfterMs);
    QVERIFY2(check.answered(), qPrintable(check.error()));

    // Both titled "Software Update": the check's window with its Cancel,
    // and the box with its OK.
    Node cancel, ok;
    const auto buttonOfShownWindow = [&](const QString &button) {
        for (const Node &window : c.children(program.application()))
            if (c.has(window, State::Showing) && c.name(window) == QLatin1String("Software Update"))
                if (const Node found = c.find(window, Role::PushButton, button); !found.isNull())
                    return found;
        return Node();
    };
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     cancel = buttonOfShownWindow(QStringLiteral("Cancel"));
                     ok = buttonOfShownWindow(QStringLiteral("OK"));
                     return !cancel.isNull() && !ok.isNull();
                 },
                 ListsWithinMs),
             qPrintable(QStringLiteral("no box over the check's window; windows: %1; output: %2")
                            .arg(shownWindows(program).join(QStringLiteral(", ")), program.output())));
    QVERIFY2(QTest::qWaitFor([&] { return program.output().contains("message: Software Update: " + box.toUtf8()); },
                             EffectShowsWithinMs),
             program.output().constData());

    const AtSpi::Reply cancelled = c.doAction(cancel, QStringLiteral("Press"), GivenUpAfterMs);
    QTest::qWait(EffectShowsWithinMs);
    QVERIFY2(program.running(), qPrintable(QStringLiteral("the program ended; its output: ") + program.output()));
    QVERIFY2(cancelled.answered(), qPrintable(cancelled.error()));
    const AtSpi::Reply dismissed = c.doAction(ok, QStringLiteral("Press"), GivenUpAfterMs);
    QVERIFY2(dismissed.answered(), qPrintable(dismissed.error()));
    QVERIFY2(QTest::qWaitFor([&] { return !shownWindows(program).contains(QStringLiteral("Software Update")); },
                             ListsWithinMs),
             qPrintable(shownWindows(program).join(QStringLiteral(", "))));
    QTest::qWait(EffectShowsWithinMs);
    QVERIFY2(program.running(), qPrintable(QStringLiteral("the program ended; its output: ") + program.output()));
    QCOMPARE(shownWindows(program), QStringList{QStringLiteral("Palomir")});
}

// An export runs on the window's thread and pauses now and then to keep the
// windows painted; a Search pressed meanwhile would empty the list it writes.
void TestAccessibility::exportHoldsSearchOff()
{
    const QString saveTo = m_dir.filePath(QStringLiteral("export.txt"));
    ProgramUnderTest program(*m_client);
    QVERIFY2(program.start({.type = QStringLiteral("SQLite"), .file = m_file, .saveTo = saveTo}),
             qPrintable(program.error()));
    const AtSpi::Client &c = *m_client;
    const QString chosen = choose(program, QStringLiteral("Tables/Views"), QStringLiteral("wide"));
    QVERIFY2(chosen.isEmpty(), qPrintable(chosen));
    const Node search = c.find(program.mainWindow(), Role::PushButton, QStringLiteral("Search"));
    QVERIFY(QTest::qWaitFor([&] { return c.has(search, State::Enabled); }, ListsWithinMs));
    QVERIFY(c.doAction(search, QStringLiteral("Press")).answered());
    Node count;
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     if (count.isNull())
                         count = recordCount(program);
                     return rowsShown(count) == WideRows && !shownWindows(program).contains(QStringLiteral("Status"));
                 },
                 ListsWithinMs),
             qPrintable(QStringLiteral("the search did not fill; output: ") + program.output()));

    // Back on the Criteria page Search can be pressed, and the results can
    // still be exported.
    const Node criteria = c.find(program.mainWindow(), Role::PageTab, QStringLiteral("Criteria"));
    QVERIFY(c.doAction(criteria, QStringLiteral("Press")).answered());
    QVERIFY(QTest::qWaitFor([&] { return c.has(search, State::Enabled); }, ListsWithinMs));
    const std::optional<AtSpi::Call> pressSearch = c.actionCall(search, QStringLiteral("Press"));
    QVERIFY(pressSearch);
    QVERIFY(c.doAction(menuItem(program, QStringLiteral("Export Results...")), QStringLiteral("Press")).answered());
    Node sheet;
    QVERIFY(QTest::qWaitFor(
        [&] {
            sheet = c.window(program.application(), QStringLiteral("Export Results"));
            return !sheet.isNull() && c.has(sheet, State::Showing);
        },
        ListsWithinMs));
    // The program stops as it has been told the file, and goes on once
    // Search's state and a press on it are on their way: they reach it
    // while it writes.
    const qsizetype outputBefore = program.output().size();
    QVERIFY(c.doAction(c.find(sheet, Role::PushButton, QStringLiteral("Export")), QStringLiteral("Press")).answered());
    QVERIFY(QTest::qWaitFor([&] { return program.output().mid(outputBefore).contains("save file asked"); },
                            ListsWithinMs));
    bool resumed = false;
    const QList<AtSpi::Reply> replies = c.inOrder({AtSpi::Client::stateCall(search), *pressSearch}, ListsWithinMs,
                                                  [&] { resumed = program.resume(); });
    QVERIFY(resumed);
    // (Qt's bridge refuses a press on a disabled button with an error.)
    QVERIFY2(replies.at(0).answered(), qPrintable(replies.at(0).error()));
    QStringList faults;
    const QList<uint> searchDuringExport = AtSpi::Client::states(replies.at(0));
    if (searchDuringExport.contains(uint(State::Enabled)) || searchDuringExport.contains(uint(State::Sensitive)))
        faults << QStringLiteral("Search read as available during the export");
    QVERIFY(QTest::qWaitFor([&] { return program.output().mid(outputBefore).contains("message: "); }, ListsWithinMs));
    QTest::qWait(EffectShowsWithinMs);
    if (statusShows(program, SearchStatus) || rowsShown(count) != WideRows)
        faults << QStringLiteral("the press on Search started a search");
    QFile file(saveTo);
    const qsizetype lines = file.open(QIODevice::ReadOnly) ? file.readAll().count('\n') : 0;
    if (lines != WideRows)
        faults << QStringLiteral("the file holds %1 of %2 rows").arg(lines).arg(WideRows);
    const QString said = QString::fromUtf8(program.output().mid(outputBefore));
    if (!said.contains(QStringLiteral("message: Export Results: Results exported successfully.")))
        faults << QStringLiteral("the export said: ") + said;
    QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("\n  ") + faults.join(QStringLiteral("\n  "))));
}

// A table chosen, then the database again: the table list is listed afresh
// and the search form hidden, its buttons and popups with it.
void TestAccessibility::hiddenFormCommandsUnavailable()
{
    REQUIRE_SERVER(QStringLiteral("PostgreSQL"));
    ProgramUnderTest program(*m_client);
    const QString started = startOnServer(program, nullptr);
    QVERIFY2(started.isEmpty(), qPrintable(started));
    const AtSpi::Client &c = *m_client;
    QVERIFY(choose(program, QStringLiteral("Tables/Views"), QStringLiteral("first_table")).isEmpty());
    // Every criteria row has one; the table's one row shows its own.
    const auto showValuesButtons = [&] {
        return c.findAll(program.mainWindow(), [&](const Node &node) {
            return c.role(node) == Role::PushButton && c.name(node) == QLatin1String("Show Values");
        });
    };
    const auto shown = [&](const Node &node) { return c.has(node, State::Showing); };
    QList<Node> buttons;
    QVERIFY(QTest::qWaitFor(
        [&] {
            buttons = showValuesButtons();
            return std::any_of(buttons.begin(), buttons.end(), shown);
        },
        ListsWithinMs));
    const auto firstRow = std::find_if(buttons.begin(), buttons.end(), shown);
    QVERIFY2(c.has(*firstRow, State::Enabled), qPrintable(c.stateNames(*firstRow)));

    const QString database = TestSupport::serverTarget(QStringLiteral("PostgreSQL")).database;
    QVERIFY(choose(program, QStringLiteral("Databases"), database).isEmpty());
    buttons = showValuesButtons();
    QVERIFY(!buttons.isEmpty() && std::none_of(buttons.begin(), buttons.end(), shown));
    const qsizetype outputBefore = program.output().size();
    QStringList faults;
    // Every button and popup out of sight (but the tab bar's own scroll
    // arrows, which Qt shows and hides).
    const QList<Node> hidden = c.findAll(program.mainWindow(), [&](const Node &node) {
        const uint role = c.role(node);
        return (role == Role::PushButton || role == Role::ComboBox) && !shown(node)
               && !c.name(node).startsWith(QLatin1String("Scroll "));
    });
    for (const Node &node : hidden)
        if (c.has(node, State::Enabled) || c.has(node, State::Sensitive))
            faults << QStringLiteral("the hidden \"%1\" reads as available (%2)").arg(c.name(node), c.stateNames(node));
    for (const Node &button : std::as_const(buttons))
        if (const std::optional<AtSpi::Call> press = c.actionCall(button, QStringLiteral("Press"))) {
            c.inOrder({*press}, GivenUpAfterMs);
            QTest::qWait(EffectShowsWithinMs);
            break;
        }
    if (program.output().size() > outputBefore)
        faults << QStringLiteral("a press on it said: ")
                      + QString::fromUtf8(program.output().mid(outputBefore)).trimmed();
    if (shownWindows(program) != QStringList{QStringLiteral("Palomir")})
        faults << QStringLiteral("windows shown: ") + shownWindows(program).join(QStringLiteral(", "));
    QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("\n  ") + faults.join(QStringLiteral("\n  "))));
}

int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], ProgramUnderTest::childOption) == 0)
        return ProgramUnderTest::childMain(argc, argv);
    // The desktop comes first: the bus launcher and the program connect to its display.
    DesktopSession desktop;
    if (!desktop.start()) {
        std::fprintf(stderr, "FAIL: no desktop to test on: %s\n", qPrintable(desktop.error()));
        return 1;
    }
    QCoreApplication app(argc, argv);
    TestAccessibility tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_accessibility.moc"
