/*
 * Drives the connections manager window as a user would, through its controls found by name, and
 * checks its list page, its details page and its messages against the stored rows read back from
 * the encrypted file. openManager opens the window through App's menu action and wraps it in
 * Manager. closeManager closes any open instance and flushes deferred deletes, so each opening
 * starts from a newly built window. Messages go to a MessageRecorder made in init. Some tests
 * change the settings key environment variable partway through, to make a later store call fail.
 */
#include "connections/AppTestMain.h"

#include "app/App.h"
#include "app/modCommon.h"
#include "connections/StoreFunctions.h"
#include "connections/wdwConnections.h"
#include "ui/Controls.h"
#include "ui/DialogBehaviour.h"
#include "ui/Seams.h"
#include "platform/EncryptedSettingsFile.h"
#include "platform/ProgramSettings.h"
#include "ui/WindowInstance.h"
#include "testsupport/TestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QtTest>
#include <memory>

using namespace TestSupport;

namespace {

// A key other than the program's own; setting it in the environment makes opens of the settings
// file fail.
const QString kOtherKey = QStringLiteral("ZZZZZZZZZZZZZZZ");

// The manager's controls, found by name as the program finds them.
struct Manager {
    // QPointer becomes null once the window is deleted, which the Done and Escape tests check.
    QPointer<wdwConnections> window;
    QStackedWidget *pages;
    QTreeWidget *list;
    QPushButton *edit, *del, *done, *test, *cancel, *save;
    QComboBox *types;
    QLineEdit *host, *port, *username, *password;
    QCheckBox *windowsAuthentication;

    // Every control is looked up once, here, so these pointers belong to the window opened at that
    // moment; after a reopening, a new Manager is needed.
    explicit Manager(wdwConnections *w)
        : window(w), pages(control<QStackedWidget>(w, "pnlConnections")),
          list(control<QTreeWidget>(w, "lstConnections")), edit(control<QPushButton>(w, "cmdEditConnection")),
          del(control<QPushButton>(w, "cmdDeleteConnection")), done(control<QPushButton>(w, "cmdDone")),
          test(control<QPushButton>(w, "cmdTestConnection")), cancel(control<QPushButton>(w, "cmdCancel")),
          save(control<QPushButton>(w, "cmdSave")), types(control<QComboBox>(w, "popDatabaseTypes")),
          host(control<QLineEdit>(w, "txtHost")), port(control<QLineEdit>(w, "txtPort")),
          username(control<QLineEdit>(w, "txtUsername")), password(control<QLineEdit>(w, "txtPassword")),
          windowsAuthentication(control<QCheckBox>(w, "cbxWindowsAuthentication"))
    {
    }
    // Each row as "name|type".
    QStringList rows() const
    {
        // Joins the name and type columns of each row so a single comparison checks both.
        QStringList r;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            r << list->topLevelItem(i)->text(0) + QLatin1Char('|') + list->topLevelItem(i)->text(1);
        return r;
    }
    QStringList names() const
    {
        QStringList r;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            r << list->topLevelItem(i)->text(0);
        return r;
    }
    // First exact match in the name column, or null, in which case select clears the current item.
    QTreeWidgetItem *item(const QString &name) const
    {
        const auto found = list->findItems(name, Qt::MatchExactly, 0);
        return found.isEmpty() ? nullptr : found.first();
    }
    void select(const QString &name) { list->setCurrentItem(item(name)); }
    QString selectedName() const
    {
        // Null when nothing is selected, which tests distinguish from a selected row with an empty
        // name.
        const auto selected = list->selectedItems();
        return selected.isEmpty() ? QString() : selected.first()->text(0);
    }
    // Follows the user's path: select the row, then press Edit.
    void openDetails(const QString &name)
    {
        select(name);
        edit->click();
    }
    void fill(const QString &h, const QString &p, const QString &u, const QString &pw)
    {
        host->setText(h);
        port->setText(p);
        username->setText(u);
        password->setText(pw);
    }
    // Index 1 of the stacked widget is the details page; any other index counts as the list page.
    bool onDetails() const { return pages->currentIndex() == 1; }
    QStringList typeRows() const
    {
        QStringList r;
        for (int i = 0; i < types->count(); ++i)
            r << types->itemText(i);
        return r;
    }
};

// Runs pending deleteLater calls now, so a closed window is really gone before the next check or
// opening.
void settleDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void save(const QString &name, const QString &type, const QString &server = QStringLiteral("srv"),
          const QString &port = QStringLiteral("1"), const QString &user = QStringLiteral("usr"))
{
    // Adds a row straight to the store, bypassing the window. The defaults give server srv, port 1
    // and user usr, which is why those values appear in the expected rows.
    QCOMPARE(modCommon::AddConnection(name, type, server, port, user).code, ResultOk);
}

// The stored rows, each as its five columns joined by "|", in name order.
QStringList storedRows()
{
    // Opens with whatever key is set now, so while a test has changed the key it fails the same
    // way the window does.
    EncryptedSettingsFile file(modCommon::SettingsDatabasePath());
    // Distinct marker entries keep a failed open or a missing table visible in a comparison,
    // instead of looking like an empty store.
    if (!file.open(ProgramSettings::settingsKey()))
        return {QStringLiteral("<does not open>")};
    const EncryptedSettingsFile::Rows rows =
        file.select(QStringLiteral("select * from connection order by connection_name"));
    if (!rows.outcome)
        return {QStringLiteral("<no table>")};
    QStringList out;
    for (const QVariantList &row : std::as_const(rows.rows)) {
        QStringList cells;
        for (const QVariant &v : row)
            cells << v.toString();
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

// The settings file's own text for an open that fails (with the key now set).
QString failedOpenText()
{
    // Read with the current key, so the returned text matches the store's cause that the window
    // appends to its own message.
    EncryptedSettingsFile file(modCommon::SettingsDatabasePath());
    if (file.open(ProgramSettings::settingsKey()))
        return QStringLiteral("<opens>");
    return file.outcome().text;
}

// The events of a real double-click: QTest's mouseDClick alone sends only the second press.
void doubleClick(QWidget *widget, const QPoint &pos)
{
    // The single click selects what lies under the pointer before the double-click arrives, as in
    // a real double-click.
    QTest::mouseClick(widget, Qt::LeftButton, {}, pos);
    QTest::mouseDClick(widget, Qt::LeftButton, {}, pos);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, pos);
}

QColor rowBackground(QTreeWidget *list, int row)
{
    // Grabs the viewport as drawn and samples one pixel near the row's right edge, halfway down
    // the row.
    const QImage image = list->viewport()->grab().toImage();
    const QRect rect = list->visualItemRect(list->topLevelItem(row));
    // The far right of the last column lies beyond its short text.
    return image.pixelColor(rect.right() - 3, rect.center().y());
}

} // namespace

class TestConnectionsManager : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void freshWindow();
    void listsSavedRowsInNameOrder();
    void sorting_data();
    void sorting();
    void headerClicksKeepSelectionAndRowColours();
    void settingsFileThatDoesNotOpen_data();
    void settingsFileThatDoesNotOpen();
    void deleteRemovesAtOnce();
    void doneClosesAndNextOpeningIsFresh();

    void editFillsDetails_data();
    void editFillsDetails();
    void editNeedsASelectedRow();
    void editThatCannotReadShowsMessage();
    void testButtonFollowsFields_data();
    void testButtonFollowsFields();
    void saveChecksInOrder_data();
    void saveChecksInOrder();
    void saveUpdatesRowAndReturns();
    void cancelAndKeys();
    void saveThatFailsStillReturns();
    void unknownStoredTypeIsKept();
    void testConnectionAgainstServers_data();
    void testConnectionAgainstServers();
    void testConnectionSqlServerFailure();

private:
    Manager openManager();
    void closeManager();

    std::unique_ptr<QTemporaryDir> m_dir;
    // Records every message instead of showing it; rebuilt for each test, so counts start at zero.
    std::unique_ptr<MessageRecorder> m_messages;
};

void TestConnectionsManager::init()
{
    // Cleared first, so a key left over from a failed test cannot spoil this one; the support
    // folder does not exist yet.
    qunsetenv("PALOMIR_SETTINGS_KEY");
    m_dir = std::make_unique<QTemporaryDir>();
    App::instance()->SupportFilesPath = m_dir->filePath(QStringLiteral("Palomir"));
    m_messages = std::make_unique<MessageRecorder>();
}

void TestConnectionsManager::cleanup()
{
    // Closes the window while the recorder still exists, then drops the recorder and the key
    // override.
    closeManager();
    m_messages.reset();
    qunsetenv("PALOMIR_SETTINGS_KEY");
}

// Opens the window through App's menu action. If no manager instance appears, the whole run ends,
// since every later check needs one.
Manager TestConnectionsManager::openManager()
{
    closeManager();
    App::instance()->FileManageConnections();
    wdwConnections *w = WindowInstance<wdwConnections>::existing();
    if (!w)
        qFatal("File > Manage Connections... opened no manager");
    return Manager(w);
}

void TestConnectionsManager::closeManager()
{
    // Closes any manager still open, and deferred deletes run at once, so no old window is found
    // by the next opening.
    if (wdwConnections *w = WindowInstance<wdwConnections>::existing())
        w->close();
    settleDeletes();
}

void TestConnectionsManager::freshWindow()
{
    QVERIFY(!QFile::exists(modCommon::SettingsDatabasePath()));
    Manager m = openManager();
    // Opening made the settings file, quietly.
    QVERIFY(QFile::exists(modCommon::SettingsDatabasePath()));
    QCOMPARE(storedRows(), QStringList());
    // No message either: a missing file is created silently.
    QVERIFY(m_messages->messages.isEmpty());

    QCOMPARE(m.window->windowTitle(), QStringLiteral("Connections"));
    // The content is 430 by 180, and minimum equals maximum, so the window cannot be resized.
    QCOMPARE(dialogContent(m.window)->size(), QSize(430, 180));
    QCOMPARE(m.window->minimumSize(), m.window->maximumSize());
    QVERIFY(!m.onDetails());
    QCOMPARE(m.list->topLevelItemCount(), 0);
    QCOMPARE(m.list->headerItem()->text(0), QStringLiteral("Connection Name"));
    QCOMPARE(m.list->headerItem()->text(1), QStringLiteral("Database Type"));
    // Single selection: Edit and Delete each act on exactly one row.
    QCOMPARE(m.list->selectionMode(), QAbstractItemView::SingleSelection);

    // Positions as the window's opening leaves them.
    const struct {
        const char *name;
        QRect geometry;
    } placed[] = {{"pnlConnections", {0, 0, 430, 210}},      {"lstConnections", {0, 0, 430, 140}},
                  {"cmdDeleteConnection", {10, 150, 60, 20}}, {"cmdEditConnection", {80, 150, 60, 20}},
                  {"cmdDone", {360, 150, 60, 20}},            {"popDatabaseTypes", {155, 15, 260, 20}},
                  {"txtHost", {155, 45, 140, 22}},            {"txtPort", {350, 45, 65, 22}},
                  {"txtUsername", {155, 75, 260, 22}},        {"txtPassword", {155, 105, 260, 22}},
                  {"cmdTestConnection", {15, 145, 130, 20}},  {"cmdCancel", {265, 145, 70, 20}},
                  {"cmdSave", {345, 145, 70, 20}}};
    // Each geometry is relative to the control's parent, so the details controls are placed within
    // the stacked page, not the window.
    for (const auto &p : placed)
        QCOMPARE(control<QWidget>(m.window, p.name)->geometry(), p.geometry);

    // The details page as created.
    QVERIFY(!m.types->isEnabled());
    QCOMPARE(m.types->count(), 0);
    QCOMPARE(m.port->text(), QStringLiteral("3306"));
    QCOMPARE(m.password->echoMode(), QLineEdit::Password);
    // Windows authentication stays hidden and disabled, Test is off until its fields are filled,
    // and Save is the default button, so Return presses it.
    QVERIFY(m.windowsAuthentication->isHidden() && !m.windowsAuthentication->isEnabled());
    QVERIFY(!m.test->isEnabled());
    QVERIFY(m.save->isDefault());
}

void TestConnectionsManager::listsSavedRowsInNameOrder()
{
    save("b", "MySQL");
    save("A", "PostgreSQL");
    save("it's", "SQL Server");
    save("a", "SQL Server");
    Manager m = openManager();
    // Rows come in the store's name order, with A before a, and each row shows its type in column
    // 1. Nothing is selected, and no column shows a sort indicator.
    QCOMPARE(m.rows(), (QStringList{"A|PostgreSQL", "a|SQL Server", "b|MySQL", "it's|SQL Server"}));
    QVERIFY(m.list->selectedItems().isEmpty());
    QCOMPARE(m.list->header()->sortIndicatorSection(), -1);
    QVERIFY(m_messages->messages.isEmpty());
}

void TestConnectionsManager::sorting_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("types"); // empty: every row "MySQL"
    QTest::addColumn<int>("column");
    QTest::addColumn<Qt::SortOrder>("order");
    QTest::addColumn<QStringList>("expected"); // empty: any order of the same rows

    // Names that read as numbers sort by value ahead of text, so 9 comes before 10 and x comes
    // last.
    QTest::newRow("numbers by value, texts by text") << QStringList{"10", "9", "x"} << QStringList() << 0
                                                     << Qt::AscendingOrder << QStringList{"9", "10", "x"};
    // Descending reverses the whole order: text first, then 10, then 9.
    QTest::newRow("descending") << QStringList{"10", "9", "x"} << QStringList() << 0 << Qt::DescendingOrder
                                << QStringList{"x", "10", "9"};
    // Listed "-1", "10", "1e1", "2.5"; 10 and 1e1 are the same number and keep their places.
    QTest::newRow("equal numbers stay, ascending") << QStringList{"-1", "2.5", "10", "1e1"} << QStringList() << 0
                                                   << Qt::AscendingOrder << QStringList{"-1", "2.5", "10", "1e1"};
    // Descending moves the equal pair together, still in listed order.
    QTest::newRow("equal numbers stay, descending") << QStringList{"-1", "2.5", "10", "1e1"} << QStringList() << 0
                                                    << Qt::DescendingOrder << QStringList{"10", "1e1", "2.5", "-1"};
    // The type column sorts as plain text: MySQL, PostgreSQL, SQL Server.
    QTest::newRow("type column") << QStringList{"n1", "n2", "n3"} << QStringList{"SQL Server", "MySQL", "PostgreSQL"}
                                 << 1 << Qt::AscendingOrder << QStringList{"n2", "n3", "n1"};
    // 9 < 10 by number, but "10" < "1a" < "9" by text: no order satisfies all
    // three; the sort must still finish with every row once.
    QTest::newRow("numbers and number-like texts") << QStringList{"10", "9", "1a"} << QStringList() << 0
                                                   << Qt::AscendingOrder << QStringList();
}

void TestConnectionsManager::sorting()
{
    QFETCH(QStringList, names);
    QFETCH(QStringList, types);
    QFETCH(int, column);
    QFETCH(Qt::SortOrder, order);
    QFETCH(QStringList, expected);
    for (int i = 0; i < names.size(); ++i)
        save(names[i], types.isEmpty() ? QStringLiteral("MySQL") : types[i]);
    Manager m = openManager();

    // Calls the sort directly with a column and an order; headerClicksKeepSelectionAndRowColours
    // covers the header click.
    m.window->sortConnections(column, order);
    // When no order fits every comparison, only the set of names is checked: each row must appear
    // exactly once.
    if (expected.isEmpty()) {
        QStringList got = m.names();
        got.sort();
        names.sort();
        QCOMPARE(got, names);
    } else {
        QCOMPARE(m.names(), expected);
    }
    // The header's indicator shows the column and direction sorted by.
    QCOMPARE(m.list->header()->sortIndicatorSection(), column);
    QCOMPARE(m.list->header()->sortIndicatorOrder(), order);
}

void TestConnectionsManager::headerClicksKeepSelectionAndRowColours()
{
    // Only 10 gets its own host, so the details page later shows which row Edit opened.
    save("10", "MySQL", "host of ten");
    save("9", "MySQL");
    save("x", "MySQL");
    save("y", "MySQL");
    Manager m = openManager();
    m.window->show();
    // The window must be on screen before its viewport can be grabbed and clicked.
    QVERIFY(QTest::qWaitForWindowExposed(m.window));

    // Rows alternate from the top: even rows white, odd rows the light blue 237, 243, 254.
    const QColor white(255, 255, 255), blue(237, 243, 254);
    for (int row = 0; row < 4; ++row)
        QCOMPARE(rowBackground(m.list, row), row % 2 == 0 ? white : blue);

    // Two equal numbers compare as -1 both ways; a text is not compared by the handler.
    save("09", "MySQL");
    // Refilling the list picks up the new 09 row.
    m.window->PopulateConnectionsListBox();
    const int nine = m.names().indexOf("9"), zeroNine = m.names().indexOf("09"), x = m.names().indexOf("x");
    int result = 0;
    // True means the handler compared both names as numbers; 9 and 09 are equal, so result is -1
    // in both directions.
    QVERIFY(m.window->lstConnections_CompareRows(nine, zeroNine, 0, result));
    QCOMPARE(result, -1);
    QVERIFY(m.window->lstConnections_CompareRows(zeroNine, nine, 0, result));
    QCOMPARE(result, -1);
    // The value 7 shows that a false return leaves result as it was.
    result = 7;
    QVERIFY(!m.window->lstConnections_CompareRows(x, nine, 0, result));
    QVERIFY(!m.window->lstConnections_CompareRows(nine, x, 0, result));
    QCOMPARE(result, 7);

    m.select("10");
    QHeaderView *header = m.list->header();
    // A point 10 pixels into the name column's heading, halfway down the header.
    const QPoint nameHeading(header->sectionViewportPosition(0) + 10, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, nameHeading);
    // The first click sorts ascending. Equal 09 and 9 keep their listed order, and the selection
    // follows 10 to its new row.
    QCOMPARE(m.names(), (QStringList{"09", "9", "10", "x", "y"}));
    QCOMPARE(m.selectedName(), QStringLiteral("10"));
    // The second click reverses, with the equal pair still in listed order.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, nameHeading);
    QCOMPARE(m.names(), (QStringList{"y", "x", "10", "09", "9"}));
    QCOMPARE(m.selectedName(), QStringLiteral("10"));

    // Edit opens the connection that is selected, wherever the sort put it.
    m.edit->click();
    QVERIFY(m.onDetails());
    QCOMPARE(m.host->text(), QStringLiteral("host of ten"));
    // Cancel returns to the list page before the colours are checked.
    m.cancel->click();

    // Colours follow the row's place, not its content.
    m.list->clearSelection();
    // With the selection cleared, no highlight covers a row's background; after resorting, colours
    // still go by row position.
    for (int row = 0; row < 5; ++row)
        QCOMPARE(rowBackground(m.list, row), row % 2 == 0 ? white : blue);
}

void TestConnectionsManager::settingsFileThatDoesNotOpen_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("wrong key") << "wrong key";
    QTest::newRow("damaged file") << "damaged file";
    QTest::newRow("no connection table") << "no connection table";
    QTest::newRow("support folder cannot be made") << "no folder";
}

void TestConnectionsManager::settingsFileThatDoesNotOpen()
{
    QFETCH(QString, kind);
    const QString path = modCommon::SettingsDatabasePath();
    // The generic listing text is expected when the folder cannot be made; the key and damage
    // cases replace it with the store's own text.
    QString expected = QStringLiteral("An error occurred trying to display list of connections.");
    if (kind == QLatin1String("wrong key") || kind == QLatin1String("damaged file")) {
        save("kept", "MySQL");
        if (kind == QLatin1String("wrong key")) {
            qputenv("PALOMIR_SETTINGS_KEY", kOtherKey.toUtf8());
        } else {
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadWrite));
            // Overwrites 8 bytes, starting 20 bytes from the end, with the letter x.
            f.seek(f.size() - 20);
            f.write(QByteArray(8, 'x'));
        }
        // The database layer's own text for the failed open.
        EncryptedSettingsFile probe(path);
        QVERIFY(!probe.open(ProgramSettings::settingsKey()));
        expected = probe.outcome().text;
        QVERIFY(!expected.isEmpty());
    } else if (kind == QLatin1String("no connection table")) {
        // Builds an encrypted file with no tables by hand, so only the tables are missing.
        QVERIFY(QDir().mkpath(App::instance()->SupportFilesPath));
        EncryptedSettingsFile file(path);
        QVERIFY(file.create(ProgramSettings::settingsKey()));
    } else {
        // A plain file where the support folder's parent should be, so the folder cannot be made.
        QFile blocker(m_dir->filePath(QStringLiteral("file")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        App::instance()->SupportFilesPath = blocker.fileName() + QStringLiteral("/Palomir");
    }

    // The message shows within the manager: its window is on screen by then.
    auto parentShown = std::make_shared<QList<bool>>();
    // Replaces the message hook, recording as the recorder does and also noting whether the parent
    // window was visible when the message came.
    Seams::message = [this, parentShown](const QString &message, int icon, const QString &title, QWidget *parent) {
        *parentShown << (parent && parent->isVisible());
        m_messages->messages.append({message, icon, title, parent});
    };
    Manager m = openManager();
    QCOMPARE(m.list->topLevelItemCount(), 0);
    // Flushes posted events before counting, so a message delivered through the event queue is
    // counted too.
    QCoreApplication::sendPostedEvents();
    if (kind == QLatin1String("no connection table")) {
        // Such a file holds nothing to lose: it is given its tables and lists empty.
        QVERIFY(m_messages->messages.isEmpty());
        return;
    }
    // Exactly one Caution message titled Error, over the manager while it was visible, and the
    // window stays on the list page.
    QCOMPARE(m_messages->messages.size(), 1);
    const RecordedMessage &shown = m_messages->messages.first();
    QCOMPARE(shown.message, expected);
    QCOMPARE(shown.icon, modCommon::IconCaution);
    QCOMPARE(shown.title, QStringLiteral("Error"));
    QCOMPARE(shown.parent, m.window.data());
    QCOMPARE(*parentShown, QList<bool>{true});
    QVERIFY(!m.onDetails());
}

void TestConnectionsManager::deleteRemovesAtOnce()
{
    save("a", "MySQL");
    save("b", "PostgreSQL");
    save("c", "SQL Server");
    Manager m = openManager();

    m.del->click(); // nothing selected
    QCOMPARE(m.names(), (QStringList{"a", "b", "c"}));

    m.select("b");
    // The row leaves both the list and the store at once, with no confirmation message and nothing
    // left selected.
    m.del->click();
    QCOMPARE(m.names(), (QStringList{"a", "c"}));
    QVERIFY(m.list->selectedItems().isEmpty());
    QCOMPARE(storedRows(), (QStringList{"a|MySQL|srv|1|usr", "c|SQL Server|srv|1|usr"}));
    QVERIFY(m_messages->messages.isEmpty());

    // A store that cannot delete: its message with the store's cause, then the refill's own.
    m.select("a");
    qputenv("PALOMIR_SETTINGS_KEY", kOtherKey.toUtf8());
    m.del->click();
    QCOMPARE(m_messages->messages.size(), 2);
    // The first message is the delete error, followed on a new line by failedOpenText, which reads
    // the file with the same wrong key to get the store's text.
    QCOMPARE(m_messages->messages[0].message,
             QStringLiteral("An error occurred trying to delete connection.\n") + failedOpenText());
    QCOMPARE(m_messages->messages[0].title, QStringLiteral("Error"));
    QCOMPARE(m_messages->messages[0].icon, modCommon::IconCaution);
    // The refill fails too, and leaves the list empty.
    QCOMPARE(m.list->topLevelItemCount(), 0);
}

void TestConnectionsManager::doneClosesAndNextOpeningIsFresh()
{
    save("first", "MySQL");
    Manager m = openManager();
    m.window->show();
    // Done closes the window; once deferred deletes have run, the QPointer is null.
    m.done->click();
    settleDeletes();
    QVERIFY(!m.window);

    // Saved while the window is closed, so the next window must list it, which shows nothing is
    // carried over from the old one.
    save("second", "PostgreSQL");
    // Assigning a new Manager rebinds every control pointer to the new window.
    m = openManager();
    m.window->show();
    QCOMPARE(m.names(), (QStringList{"first", "second"}));
    // Escape on the list page is Done.
    QTest::keyClick(m.window, Qt::Key_Escape);
    settleDeletes();
    QVERIFY(!m.window);
}

void TestConnectionsManager::editFillsDetails_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("port");
    // The stored port wins over the default the type writes first, even an empty one.
    QTest::newRow("SQL Server") << "SQL Server" << "1444";
    QTest::newRow("MySQL, empty port") << "MySQL" << "";
    QTest::newRow("PostgreSQL") << "PostgreSQL" << "5432";
}

void TestConnectionsManager::editFillsDetails()
{
    QFETCH(QString, type);
    QFETCH(QString, port);
    save("other", "MySQL");
    save("mine", type, "db.example", port, "me");
    Manager m = openManager();
    m.window->show();
    m.password->setText("left over"); // a password never survives into a new opening
    // Returns to the list page directly, with a typed password still in its field.
    m.window->HideConnectionDetails();

    m.openDetails("mine");
    QVERIFY(m.onDetails());
    // Only the three server types are offered, and the popup is disabled while a stored connection
    // is shown.
    QCOMPARE(m.typeRows(), (QStringList{"SQL Server", "MySQL", "PostgreSQL"}));
    QVERIFY(!m.types->isEnabled());
    QCOMPARE(m.types->currentText(), type);
    QCOMPARE(m.host->text(), QStringLiteral("db.example"));
    QCOMPARE(m.port->text(), port);
    QCOMPARE(m.username->text(), QStringLiteral("me"));
    // The password comes up empty, so Test stays off, and Windows authentication stays hidden.
    QVERIFY(m.password->text().isEmpty());
    QVERIFY(!m.test->isEnabled());
    QVERIFY(m.windowsAuthentication->isHidden());
    QVERIFY(m_messages->messages.isEmpty());

    // Opening again refills the popup instead of adding to it.
    m.cancel->click();
    m.openDetails("other");
    // Still three rows after a second opening, and the type, port 1 and host now come from the
    // other row.
    QCOMPARE(m.typeRows(), (QStringList{"SQL Server", "MySQL", "PostgreSQL"}));
    QCOMPARE(m.types->currentText(), QStringLiteral("MySQL"));
    QCOMPARE(m.port->text(), QStringLiteral("1"));
}

void TestConnectionsManager::editNeedsASelectedRow()
{
    save("only", "PostgreSQL", "pg.example");
    Manager m = openManager();
    m.window->show();
    // The window must be exposed so the mouse events land on the list's real geometry.
    QVERIFY(QTest::qWaitForWindowExposed(m.window));

    // Edit with nothing selected stays on the list page and raises no message.
    m.edit->click();
    QVERIFY(!m.onDetails());
    // A double-click below the rows, with nothing selected, does nothing either.
    doubleClick(m.list->viewport(), QPoint(50, m.list->viewport()->height() - 5));
    QVERIFY(!m.onDetails());
    QVERIFY(m_messages->messages.isEmpty());

    // A double-click on a row selects it and opens it as Edit does.
    const QRect row = m.list->visualItemRect(m.item("only"));
    // The centre of the row's rectangle, in viewport coordinates, where doubleClick sends its
    // events.
    doubleClick(m.list->viewport(), row.center());
    QVERIFY(m.onDetails());
    QCOMPARE(m.host->text(), QStringLiteral("pg.example"));
    QCOMPARE(m.port->text(), QStringLiteral("1"));
}

void TestConnectionsManager::editThatCannotReadShowsMessage()
{
    save("mine", "MySQL");
    Manager m = openManager();
    m.select("mine");
    // The key changes after the list was read, so only reading the details fails. Unlike delete
    // and save, the message is the fixed text without the store's cause.
    qputenv("PALOMIR_SETTINGS_KEY", kOtherKey.toUtf8());
    m.edit->click();
    QVERIFY(!m.onDetails());
    QCOMPARE(m_messages->messages.size(), 1);
    QCOMPARE(m_messages->messages[0].message, QStringLiteral("An error occurred trying to display connection details."));
    QCOMPARE(m_messages->messages[0].title, QStringLiteral("Error"));
    QCOMPARE(m_messages->messages[0].icon, modCommon::IconCaution);
}

void TestConnectionsManager::testButtonFollowsFields_data()
{
    // The four fields to type, in the order fill takes them.
    QTest::addColumn<QStringList>("fields"); // server, port, user name, password
    QTest::addColumn<bool>("enabled");
    QTest::newRow("all given") << QStringList{"h", "1", "u", "p"} << true;
    // A field of only spaces counts as empty, the password included.
    QTest::newRow("password of spaces") << QStringList{"h", "1", "u", "   "} << false;
    QTest::newRow("server empty") << QStringList{"", "1", "u", "p"} << false;
    QTest::newRow("port of spaces") << QStringList{"h", " ", "u", "p"} << false;
    QTest::newRow("user name empty") << QStringList{"h", "1", "", "p"} << false;
}

void TestConnectionsManager::testButtonFollowsFields()
{
    QFETCH(QStringList, fields);
    QFETCH(bool, enabled);
    save("mine", "MySQL");
    Manager m = openManager();
    m.openDetails("mine");
    // Starts from a state where Test is on, so each row shows whether its one change turns it off.
    m.fill("h", "1", "u", "p");
    QVERIFY(m.test->isEnabled());
    m.fill(fields[0], fields[1], fields[2], fields[3]);
    QCOMPARE(m.test->isEnabled(), enabled);
}

void TestConnectionsManager::saveChecksInOrder_data()
{
    QTest::addColumn<QStringList>("fields"); // server, port, user name
    QTest::addColumn<QString>("message");
    // Checks run in the order server, port, user name, and only the first failing one is reported:
    // with all three blank, the message asks for a server.
    QTest::newRow("all blank") << QStringList{"", "", ""} << "Please specify a Server.";
    QTest::newRow("server of spaces") << QStringList{"  ", "1", "u"} << "Please specify a Server.";
    QTest::newRow("port blank") << QStringList{"h", " ", ""} << "Please specify a Port.";
    // A tab counts as blank too.
    QTest::newRow("user name blank") << QStringList{"h", "1", "\t"} << "Please specify a Username.";
}

void TestConnectionsManager::saveChecksInOrder()
{
    QFETCH(QStringList, fields);
    QFETCH(QString, message);
    save("mine", "SQL Server", "srv", "1433", "sa");
    Manager m = openManager();
    m.openDetails("mine");
    m.fill(fields[0], fields[1], fields[2], "pw");

    // One Caution message titled Connection, over the manager. The page stays open, the fields
    // keep exactly what was typed, spaces included, and the store is unchanged.
    m.save->click();
    QCOMPARE(m_messages->messages.size(), 1);
    QCOMPARE(m_messages->messages[0].message, message);
    QCOMPARE(m_messages->messages[0].title, QStringLiteral("Connection"));
    QCOMPARE(m_messages->messages[0].icon, modCommon::IconCaution);
    QCOMPARE(m_messages->messages[0].parent, m.window.data());
    QVERIFY(m.onDetails());
    QCOMPARE((QStringList{m.host->text(), m.port->text(), m.username->text(), m.password->text()}),
             (QStringList{fields[0], fields[1], fields[2], "pw"}));
    QCOMPARE(storedRows(), QStringList{"mine|SQL Server|srv|1433|sa"});
}

void TestConnectionsManager::saveUpdatesRowAndReturns()
{
    save("mine", "PostgreSQL", "old", "5432", "olduser");
    save("other", "MySQL");
    Manager m = openManager();
    m.openDetails("mine");
    // Values padded with spaces, and an empty password, which saving does not require.
    m.fill(" new host ", " 6000 ", " newuser ", "");
    // A row added behind the window's back; the refill after saving must show it.
    save("added meanwhile", "MySQL");

    m.save->click();
    // Success is a single Note titled Connect.
    QCOMPARE(m_messages->messages.size(), 1);
    QCOMPARE(m_messages->messages[0].message, QStringLiteral("Connection saved successfully."));
    QCOMPARE(m_messages->messages[0].title, QStringLiteral("Connect"));
    QCOMPARE(m_messages->messages[0].icon, modCommon::IconNote);
    // Name and type stay; the values are stored trimmed; no password anywhere.
    QCOMPARE(storedRows(), (QStringList{"added meanwhile|MySQL|srv|1|usr", "mine|PostgreSQL|new host|6000|newuser",
                                        "other|MySQL|srv|1|usr"}));
    // Back on the list, refilled from the store with nothing selected, every detail field emptied
    // and Test off.
    QVERIFY(!m.onDetails());
    QCOMPARE(m.names(), (QStringList{"added meanwhile", "mine", "other"}));
    QVERIFY(m.list->selectedItems().isEmpty());
    QVERIFY(m.host->text().isEmpty() && m.port->text().isEmpty() && m.username->text().isEmpty()
            && m.password->text().isEmpty());
    QVERIFY(!m.test->isEnabled());
}

void TestConnectionsManager::cancelAndKeys()
{
    save("mine", "MySQL", "srv", "3306", "me");
    Manager m = openManager();
    m.window->show();
    m.openDetails("mine");
    m.fill("changed", "1", "u", "pw");
    save("added meanwhile", "MySQL");

    // Escape on the details page is Cancel: back to the list, not refilled, fields emptied.
    QTest::keyClick(m.window, Qt::Key_Escape);
    QVERIFY(m.window);
    QVERIFY(!m.onDetails());
    QCOMPARE(m.names(), QStringList{"mine"});
    QVERIFY(m.host->text().isEmpty() && m.port->text().isEmpty() && m.username->text().isEmpty()
            && m.password->text().isEmpty());
    // The store still holds the original values: cancelling wrote nothing.
    QCOMPARE(storedRows(), (QStringList{"added meanwhile|MySQL|srv|1|usr", "mine|MySQL|srv|3306|me"}));
    QVERIFY(m_messages->messages.isEmpty());

    // Return on the list page presses nothing; on the details page it is Save.
    m.select("mine");
    // Return on the list page does not press Edit, even with a row selected.
    QTest::keyClick(m.window, Qt::Key_Return);
    QVERIFY(!m.onDetails());
    m.edit->click();
    m.host->setText("by return");
    // Return in the host field presses the default Save, which stores the new host and refills the
    // list, now with the row added earlier.
    QTest::keyClick(m.host, Qt::Key_Return);
    QVERIFY(!m.onDetails());
    QCOMPARE(m.names(), (QStringList{"added meanwhile", "mine"}));
    // mine sorts after "added meanwhile", so it is the last stored row.
    QCOMPARE(storedRows().last(), QStringLiteral("mine|MySQL|by return|3306|me"));
}

void TestConnectionsManager::saveThatFailsStillReturns()
{
    save("mine", "MySQL");
    Manager m = openManager();
    m.openDetails("mine");
    m.fill("h", "1", "u", "");
    // The key changes after the details were read, so only the save fails.
    qputenv("PALOMIR_SETTINGS_KEY", kOtherKey.toUtf8());
    m.save->click();
    // At least one message, with the save error first; any later messages are not checked.
    QVERIFY(m_messages->messages.size() >= 1);
    QCOMPARE(m_messages->messages[0].message,
             QStringLiteral("An error occurred trying to save connection.\n") + failedOpenText());
    QCOMPARE(m_messages->messages[0].title, QStringLiteral("Error"));
    QCOMPARE(m_messages->messages[0].icon, modCommon::IconCaution);
    // Even a failed save returns to the list with emptied fields.
    QVERIFY(!m.onDetails());
    QVERIFY(m.host->text().isEmpty());
    // With the key restored, the stored row is unchanged.
    qunsetenv("PALOMIR_SETTINGS_KEY");
    QCOMPARE(storedRows(), QStringList{"mine|MySQL|srv|1|usr"});
}

void TestConnectionsManager::unknownStoredTypeIsKept()
{
    // A type that has none of the popup's rows.
    save("odd", "Oracle", "h", "1521", "u");
    Manager m = openManager();
    m.openDetails("odd");
    QVERIFY(m.onDetails());
    // The popup has no current row, and the stored port shows as saved.
    QCOMPARE(m.types->currentIndex(), -1);
    QCOMPARE(m.port->text(), QStringLiteral("1521"));

    // No type to test with: nothing happens.
    m.password->setText("pw");
    QVERIFY(m.test->isEnabled());
    m.test->click();
    QVERIFY(TestSupport::waitsEnd());
    QVERIFY(m_messages->messages.isEmpty());

    // No field checks, and the stored type is not blanked.
    m.fill("", "1522", "", "");
    m.save->click();
    QCOMPARE(m_messages->messages.size(), 1);
    QCOMPARE(m_messages->messages[0].message, QStringLiteral("Connection saved successfully."));
    // Server and user name are stored empty, as typed, beside the new port and the kept type.
    QCOMPARE(storedRows(), QStringList{"odd|Oracle||1522|"});
}

void TestConnectionsManager::testConnectionAgainstServers_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("rightPassword");
    QTest::addColumn<QString>("failureText");
    // Each server type is tried with the right password, and with one character appended to it.
    // Failure rows match a fragment of the server's error text.
    QTest::newRow("PostgreSQL") << "PostgreSQL" << true << QString();
    QTest::newRow("PostgreSQL, wrong password") << "PostgreSQL" << false << "password authentication failed";
    QTest::newRow("MariaDB") << "MySQL" << true << QString();
    QTest::newRow("MariaDB, wrong password") << "MySQL" << false << "Access denied";
}

void TestConnectionsManager::testConnectionAgainstServers()
{
    QFETCH(QString, type);
    QFETCH(bool, rightPassword);
    QFETCH(QString, failureText);
    REQUIRE_SERVER(type);
    const ConnectionTarget server = serverTarget(type);
    save("test server", type, server.host, server.port, server.userName);
    // Snapshot of the stored rows, compared at the end to show that a test connection stores
    // nothing.
    const QStringList stored = storedRows();
    Manager m = openManager();
    m.openDetails("test server");
    // The stored server port replaces the default the type wrote.
    QCOMPARE(m.port->text(), server.port);

    // Typed with spaces around it: the test sends it trimmed.
    const QString typed = QStringLiteral("  ") + server.password + (rightPassword ? QString() : QStringLiteral("x"))
        + QStringLiteral(" ");
    m.password->setText(typed);
    QVERIFY(m.test->isEnabled());
    m.test->click();
    QVERIFY(TestSupport::waitsEnd());

    // Exactly one message, over the manager: a Note titled Connection on success, a Caution titled
    // Error on failure.
    QCOMPARE(m_messages->messages.size(), 1);
    const RecordedMessage &shown = m_messages->messages.first();
    if (rightPassword) {
        QCOMPARE(shown.message, QStringLiteral("Test successful."));
        QCOMPARE(shown.title, QStringLiteral("Connection"));
        QCOMPARE(shown.icon, modCommon::IconNote);
    } else {
        QVERIFY2(shown.message.contains(failureText), qPrintable(shown.message));
        QCOMPARE(shown.title, QStringLiteral("Error"));
        QCOMPARE(shown.icon, modCommon::IconCaution);
    }
    QCOMPARE(shown.parent, m.window.data());
    // The page stays as typed, and nothing is stored.
    QVERIFY(m.onDetails());
    // The password field keeps the spaces typed around it.
    QCOMPARE(m.password->text(), typed);
    QCOMPARE(m.host->text(), server.host);
    QCOMPARE(storedRows(), stored);
}

void TestConnectionsManager::testConnectionSqlServerFailure()
{
    // Port 1 on the loopback address, where the test expects the connection to fail.
    save("sql", "SQL Server", "127.0.0.1", "1", "sa");
    Manager m = openManager();
    m.openDetails("sql");
    m.password->setText("pw");
    QElapsedTimer timer;
    timer.start();
    m.test->click();
    QVERIFY(TestSupport::waitsEnd());
    // The failure must come back within TestSupport's connect time limit.
    QVERIFY2(timer.elapsed() < TestSupport::kConnectGivesUpWithinMs, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(m_messages->messages.size(), 1);
    QVERIFY2(m_messages->messages[0].message.contains(QStringLiteral("FreeTDS")),
             qPrintable(m_messages->messages[0].message));
    QCOMPARE(m_messages->messages[0].title, QStringLiteral("Error"));
    QCOMPARE(m_messages->messages[0].icon, modCommon::IconCaution);
    // A failed test leaves the details page open.
    QVERIFY(m.onDetails());
}

// The shared main that tst_settingsstore's own main follows by hand.
CONNECTIONS_TEST_MAIN(TestConnectionsManager)
#include "tst_connectionsmanager.moc"
