#include "AppTestMain.h"

#include "app/App.h"
#include "app/modCommon.h"
#include "connections/StoreFunctions.h"
#include "connections/wdwConnect.h"
#include "mainwindow/wdwLoading.h"
#include "mainwindow/wdwMain.h"
#include "ui/Controls.h"
#include "ui/DialogBehaviour.h"
#include "platform/EncryptedSettingsFile.h"
#include "platform/ProgramSettings.h"
#include "ui/Seams.h"
#include "ui/WindowInstance.h"
#include "testsupport/TestSupport.h"
#include "testsupport/WaitProbes.h"
#include "ui/WaitState.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSqlDatabase>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QTreeWidget>
#include <QtTest>
#include <memory>

using namespace TestSupport;

namespace {

// The controls of one connect dialog, found by name as the program finds them.
struct Dialog {
    // A QPointer, so a test can see the dialog has been deleted: it reads null once the deferred
    // deletes run after a close.
    QPointer<wdwConnect> window;
    // Plain pointers into the dialog, looked up once; they are only usable while window is not
    // null.
    QComboBox *saved, *types;
    QLineEdit *host, *port, *username, *password, *name;
    QCheckBox *save, *windowsAuthentication;
    QPushButton *connect;

    // Built from the instance openDialog has just shown, so every control named here already
    // exists when the lookup runs.
    explicit Dialog(wdwConnect *w)
        : window(w), saved(control<QComboBox>(w, "popSavedConnections")),
          types(control<QComboBox>(w, "popDatabaseTypes")), host(control<QLineEdit>(w, "txtHost")),
          port(control<QLineEdit>(w, "txtPort")), username(control<QLineEdit>(w, "txtUsername")),
          password(control<QLineEdit>(w, "txtPassword")), name(control<QLineEdit>(w, "txtConnectionName")),
          save(control<QCheckBox>(w, "cbxSaveConnection")),
          windowsAuthentication(control<QCheckBox>(w, "cbxWindowsAuthentication")),
          connect(control<QPushButton>(w, "cmdConnect"))
    {
    }
    // findText gives -1 for a type the list lacks, and setCurrentIndex(-1) leaves no type chosen.
    void chooseType(const QString &type) { types->setCurrentIndex(types->findText(type)); }
    // setText emits textChanged, so the dialog reacts to these writes as it does to edits.
    // pickingSavedConnection relies on this: writing the host moves the saved popup back to its
    // empty row.
    void fill(const QString &h, const QString &p, const QString &u, const QString &pw)
    {
        host->setText(h);
        port->setText(p);
        username->setText(u);
        password->setText(pw);
    }
    // Ticks the save option as the user does, then types the name.
    void saveAs(const QString &connectionName)
    {
        // Uses click rather than setChecked so the dialog's own tick handler runs. Clicking an
        // already ticked box would untick it, hence the check first.
        if (!save->isChecked())
            save->click();
        // Overwrites the "connection name" placeholder that ticking put into the field.
        name->setText(connectionName);
    }
    // Includes the leading empty row, so a store with nothing saved gives a list holding one empty
    // string.
    QStringList savedRows() const
    {
        QStringList rows;
        for (int i = 0; i < saved->count(); ++i)
            rows << saved->itemText(i);
        return rows;
    }
};

// Runs pending deleteLater deletions now, without an event loop, so a closed dialog is gone before
// the next check.
void settleDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Reads the saved names through the program's own popup filler, sorted by name. A failed read
// returns one marker row carrying the store's text, so a QCOMPARE shows the cause instead of a
// bare mismatch.
QStringList storedNames()
{
    QComboBox popup;
    if (const Outcome read =
            modCommon::PopulatePopupMenu(QStringLiteral("select * from connection order by connection_name"), &popup);
        !read)
        return {QStringLiteral("<store failed: %1>").arg(read.text)};
    QStringList names;
    // Starts at 1 to skip the empty first row the filler puts in, as savedRows shows.
    for (int i = 1; i < popup.count(); ++i)
        names << popup.itemText(i);
    return names;
}

QWidget *mainControl(const char *name)
{
    return findControl(wdwMain::instance(), QLatin1String(name));
}

// A SQLite file with one table, at path.
QString sqliteFixture(const QString &path)
{
    // Returns the path so a test can set m_fileAnswer in the same line.
    writeSqliteFile(path, {QStringLiteral("create table t (x)")});
    return path;
}

} // namespace

// Each private slot is one test. QtTest runs init before and cleanup after each of them, and a
// slot ending in _data feeds rows to the slot of the same name.
class TestConnectDialog : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void freshDialog();
    void typeChangesLayoutAndDefaultPort();
    void saveOptionFollowsTick();
    void pickingSavedConnection();
    void pickThatFailsShowsMessage();
    void returnConnectsEscapeDoesNot();
    void inputChecksInOrder_data();
    void inputChecksInOrder();
    void wrongCredentialsKeepEverything();
    void provenConnectionSavedAndHandedOver_data();
    void provenConnectionSavedAndHandedOver();
    void saveFailsStillHandsOver();
    void sqliteFile();
    void lockedFileWaitsUnderStatusWindow_data();
    void lockedFileWaitsUnderStatusWindow();
    void laterConnectionsRearrangeLists();

private:
    Dialog openDialog();
    void closeDialog();
    // Proves and hands over a server connection of the test server; false when skipped.
    void connectServer(const QString &type);

    // Replaced in init, which deletes the previous QTemporaryDir and with it that test's folder
    // and settings file.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<MessageRecorder> m_messages;
    // One entry per file-picker call: the object name of the parent widget, or an empty string for
    // a null parent.
    QStringList m_openFileCalls;
    // What the picker returns. It is left empty by init, which the tests treat as a cancelled file
    // dialog.
    QString m_fileAnswer;
};

void TestConnectDialog::initTestCase()
{
    // Until the main window's form exists, stand-ins for the controls the hand-over sets.
    wdwMain *main = wdwMain::instance();
    const struct {
        const char *name;
        QRect geometry;
    } lists[] = {{"lstDatabaseNames", {0, 0, 185, 101}},
                 {"lstSchemaNames", {0, 100, 185, 101}},
                 {"lstTableViewNames", {0, 200, 185, 400}}};
    for (const auto &l : lists) {
        if (findControl(main, QLatin1String(l.name)))
            continue;
        auto *list = new QTreeWidget(main);
        nameControl(list, QLatin1String(l.name));
        list->setGeometry(l.geometry);
    }
    if (!findControl(main, QStringLiteral("lblConnection"))) {
        auto *label = new QLabel(main);
        nameControl(label, QStringLiteral("lblConnection"));
        label->setGeometry(200, 560, 600, 30);
    }
}

void TestConnectDialog::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    // The Palomir subfolder does not exist yet, so each test starts with no settings file.
    // freshDialog shows that opening the dialog creates it.
    App::instance()->SupportFilesPath = m_dir->filePath(QStringLiteral("Palomir"));
    m_messages = std::make_unique<MessageRecorder>();
    m_openFileCalls.clear();
    m_fileAnswer.clear();
    // Captures this for the log. It records the parent's name, so sqliteFile can check that the
    // connect dialog itself asked.
    Seams::openFile = [this](QWidget *parent, const QString &, const QString &) {
        m_openFileCalls << (parent ? parent->objectName() : QString());
        return m_fileAnswer;
    };
}

void TestConnectDialog::cleanup()
{
    // The dialog is closed and deleted while the recorder still exists, before the recorder is
    // dropped.
    closeDialog();
    m_messages.reset();
    Seams::restoreDefaults();
    // Set after restoreDefaults, so a quit the program asks for between tests does nothing.
    Seams::quit = [] {};
}

Dialog TestConnectDialog::openDialog()
{
    // Closes and deletes any earlier dialog, so instance() gives one in its opening state.
    closeDialog();
    wdwConnect *w = wdwConnect::instance();
    w->show();
    return Dialog(w);
}

void TestConnectDialog::closeDialog()
{
    // existing() gives the current instance without creating one, so a test that never opened the
    // dialog closes nothing.
    if (wdwConnect *w = WindowInstance<wdwConnect>::existing())
        w->close();
    settleDeletes();
}

void TestConnectDialog::freshDialog()
{
    Dialog d = openDialog();
    QCOMPARE(d.window->windowTitle(), QStringLiteral("Palomir"));
    // Content is 430 by 235 with Connect at y 200. SQLite later shrinks the content to 145 and
    // moves Connect to 110.
    QCOMPARE(dialogContent(d.window)->size(), QSize(430, 235));
    QCOMPARE(d.window->minimumSize(), d.window->maximumSize()); // not resizable
    QCOMPARE(d.types->currentText(), QStringLiteral("SQL Server"));
    QCOMPARE(d.types->count(), 4);
    QCOMPARE(d.port->text(), QStringLiteral("1433"));
    QVERIFY(d.host->text().isEmpty() && d.username->text().isEmpty() && d.password->text().isEmpty());
    QCOMPARE(d.password->echoMode(), QLineEdit::Password);
    // The saved-connection row shows even with nothing saved.
    QCOMPARE(d.savedRows(), QStringList{QString()});
    QCOMPARE(d.saved->currentIndex(), 0);
    QVERIFY(!d.saved->isHidden());
    QVERIFY(!control<QWidget>(d.window, "sprSavedConnections")->isHidden());
    QVERIFY(!control<QWidget>(d.window, "lblSavedConnections")->isHidden());
    QVERIFY(!d.save->isHidden() && !d.save->isChecked());
    QVERIFY(d.name->isHidden());
    QVERIFY(!d.connect->isHidden());
    QVERIFY(d.connect->isDefault());
    QCOMPARE(d.connect->y(), 200);
    // Hidden and disabled for every server type tested here, not only for SQL Server.
    QVERIFY(d.windowsAuthentication->isHidden() && !d.windowsAuthentication->isEnabled());
    QCOMPARE(d.window->DatabaseType, QStringLiteral("SQL Server"));
    // Opening the dialog created the settings file.
    QVERIFY(QFile::exists(modCommon::SettingsDatabasePath()));
    QVERIFY(m_messages->messages.isEmpty());
}

void TestConnectDialog::typeChangesLayoutAndDefaultPort()
{
    Dialog d = openDialog();
    const struct {
        const char *type;
        const char *port;
    } servers[] = {{"MySQL", "3306"}, {"PostgreSQL", "5432"}, {"SQL Server", "1433"}};
    for (const auto &s : servers) {
        // Junk values go in before each switch, to prove a type change clears the fields and puts
        // in that type's port. For example, port 9999 becomes 3306 for MySQL.
        d.fill("host", "9999", "user", "pw");
        d.chooseType(QLatin1String(s.type));
        QCOMPARE(d.port->text(), QLatin1String(s.port));
        QVERIFY(d.host->text().isEmpty() && d.username->text().isEmpty() && d.password->text().isEmpty());
        QCOMPARE(dialogContent(d.window)->height(), 235);
        QVERIFY(!d.host->isHidden() && !d.password->isHidden() && !d.save->isHidden());
        QVERIFY(d.windowsAuthentication->isHidden() && !d.windowsAuthentication->isEnabled());
    }

    d.chooseType(QStringLiteral("SQLite"));
    // 235 − 145 = 90, the same 90 pixels that Connect moves, from 200 to 110.
    QCOMPARE(dialogContent(d.window)->height(), 145);
    QVERIFY(d.port->text().isEmpty());
    for (const char *name : {"lblHost", "txtHost", "lblPort", "txtPort", "lblUsername", "txtUsername", "lblPassword",
                             "txtPassword", "cbxSaveConnection", "cbxWindowsAuthentication"})
        QVERIFY2(control<QWidget>(d.window, name)->isHidden(), name);
    QVERIFY(!d.connect->isHidden());
    QCOMPARE(d.connect->y(), 110);
    QVERIFY(!d.saved->isHidden() && !d.types->isHidden());
}

void TestConnectDialog::saveOptionFollowsTick()
{
    Dialog d = openDialog();
    // Ticking adds a colon to the label, shows the name field with its placeholder selected and
    // focuses it, so the first key typed replaces the placeholder.
    d.save->click();
    QCOMPARE(d.save->text(), QStringLiteral("Save connection:"));
    QVERIFY(!d.name->isHidden());
    QCOMPARE(d.name->text(), QStringLiteral("connection name"));
    QCOMPARE(d.name->selectedText(), QStringLiteral("connection name"));
    QCOMPARE(d.window->focusWidget(), d.name);

    d.save->click();
    QCOMPARE(d.save->text(), QStringLiteral("Save connection"));
    QVERIFY(d.name->isHidden());
    // Unticking empties the name, so ticking again starts from the placeholder.
    QVERIFY(d.name->text().isEmpty());

    // SQLite hides the box but keeps its tick and the name field.
    d.save->click();
    d.name->setText(QStringLiteral("mine"));
    d.chooseType(QStringLiteral("SQLite"));
    QVERIFY(d.save->isHidden() && d.save->isChecked());
    QVERIFY(!d.name->isHidden());
    QCOMPARE(d.name->text(), QStringLiteral("mine"));
    // The name field takes Connect's height in each layout: 110 under SQLite and 200 under MySQL.
    QCOMPARE(d.name->y(), 110);
    d.chooseType(QStringLiteral("MySQL"));
    QVERIFY(!d.save->isHidden() && d.save->isChecked());
    QCOMPARE(d.name->y(), 200);
}

void TestConnectDialog::pickingSavedConnection()
{
    QCOMPARE(modCommon::AddConnection("pg prod", "PostgreSQL", "db.example", "6543", "alice").code, ResultOk);
    QCOMPARE(modCommon::AddConnection("my test", "MySQL", "my.example", "3307", "bob").code, ResultOk);
    Dialog d = openDialog();
    // Sorted by name after the empty row, so index 2 is "pg prod", which is of type PostgreSQL
    // while the dialog shows SQL Server.
    QCOMPARE(d.savedRows(), (QStringList{"", "my test", "pg prod"}));

    // A typed password and a tick are set first to show that loading a saved connection discards
    // both.
    d.password->setText(QStringLiteral("typed"));
    d.save->click();
    d.saved->setCurrentIndex(2); // a saved connection of another type
    QCOMPARE(d.types->currentText(), QStringLiteral("PostgreSQL"));
    QCOMPARE(d.host->text(), QStringLiteral("db.example"));
    QCOMPARE(d.port->text(), QStringLiteral("6543")); // the stored port, not the type's default
    QCOMPARE(d.username->text(), QStringLiteral("alice"));
    QVERIFY(d.password->text().isEmpty());
    QCOMPARE(d.window->focusWidget(), d.password);
    QCOMPARE(d.saved->currentIndex(), 2); // the popup shows the loaded connection
    QCOMPARE(d.window->SavedConnectionListIndex, 2);
    QVERIFY(!d.save->isChecked() && d.name->isHidden());
    QVERIFY(m_messages->messages.isEmpty());

    // A password does not move the popup; an edited server does.
    QTest::keyClicks(d.password, QStringLiteral("pw"));
    QCOMPARE(d.saved->currentIndex(), 2);
    d.save->click();
    d.host->setText(QStringLiteral("db2.example"));
    // Editing the server detaches the entries from the saved row and clears the tick again.
    QCOMPARE(d.saved->currentIndex(), 0);
    QVERIFY(!d.save->isChecked() && d.name->isHidden());

    // Picking the empty row keeps the fields and resets the save option.
    d.saved->setCurrentIndex(1);
    QCOMPARE(d.types->currentText(), QStringLiteral("MySQL"));
    QCOMPARE(d.port->text(), QStringLiteral("3307"));
    d.save->click();
    // The empty row loads nothing, so the "my test" values from row 1 stay in the fields.
    d.saved->setCurrentIndex(0);
    QCOMPARE(d.host->text(), QStringLiteral("my.example"));
    QCOMPARE(d.port->text(), QStringLiteral("3307"));
    QVERIFY(!d.save->isChecked());
}

void TestConnectDialog::pickThatFailsShowsMessage()
{
    QCOMPARE(modCommon::AddConnection("pg prod", "PostgreSQL", "db.example", "6543", "alice").code, ResultOk);
    Dialog d = openDialog();
    // The file becomes unreadable while the dialog is open.
    QFile f(modCommon::SettingsDatabasePath());
    // Truncating and writing plain bytes makes the settings file unreadable after the dialog has
    // already filled its popup.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("damaged");
    f.close();

    d.saved->setCurrentIndex(1);
    QCOMPARE(m_messages->messages.size(), 1);
    const RecordedMessage m = m_messages->messages.first();
    QCOMPARE(m.message, QStringLiteral("An error occurred trying to display connection details."));
    QCOMPARE(m.icon, modCommon::IconCaution);
    QCOMPARE(m.title, QStringLiteral("Error"));
    QCOMPARE(m.parent, d.window.data());
    // A failed pick goes back to the empty row and leaves the type at the opening SQL Server.
    QCOMPARE(d.saved->currentIndex(), 0);
    QCOMPARE(d.window->SavedConnectionListIndex, 0);
    QCOMPARE(d.types->currentText(), QStringLiteral("SQL Server"));
}

void TestConnectDialog::returnConnectsEscapeDoesNot()
{
    Dialog d = openDialog();
    // Escape leaves the dialog open.
    QTest::keyClick(d.window, Qt::Key_Escape);
    QVERIFY(d.window && d.window->isVisible());
    // Return in a field presses the default button Connect. With every field empty, the first
    // check, on the server, answers.
    QTest::keyClick(d.host, Qt::Key_Return);
    QCOMPARE(m_messages->messages.size(), 1);
    QCOMPARE(m_messages->messages.first().message, QStringLiteral("Please specify a Server."));
}

// Each row fails at exactly one check, and the checks run in order. For example, "port blank" also
// has a blank user name and password, yet only the port message shows, so the port is checked
// before them.
void TestConnectDialog::inputChecksInOrder_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QStringList>("fields"); // server, port, user name, password
    // A null QString means the option stays off; "   " is a ticked option with a blank name.
    QTest::addColumn<QString>("saveName");   // null: save option off
    QTest::addColumn<QString>("message");    // empty: no message
    QTest::addColumn<QString>("title");

    const QString duplicate =
        QStringLiteral("A saved connection with the name 'Prod' already exists. Please enter a different name.");
    const QString nameNeeded = QStringLiteral("A name must be entered to save this connection.");
    // Values that pass every check. No row with these values gets past the name checks, so none
    // reaches a login.
    const QStringList good{"no-such-host.invalid", "1", "u", "p"};
    QTest::newRow("no type") << "" << good << QString() << "Please select a Database Type." << "Connect";
    QTest::newRow("all blank") << "SQL Server" << QStringList{"", "", "", ""} << QString()
                               << "Please specify a Server." << "Connect";
    QTest::newRow("server of spaces") << "MySQL" << QStringList{"   ", "1", "u", "p"} << QString()
                                      << "Please specify a Server." << "Connect";
    QTest::newRow("port blank") << "PostgreSQL" << QStringList{"h", " ", "", ""} << QString()
                                << "Please specify a Port." << "Connect";
    QTest::newRow("user name blank") << "SQL Server" << QStringList{"h", "1", "\t", "p"} << QString()
                                     << "Please specify a Username." << "Connect";
    QTest::newRow("password of spaces") << "MySQL" << QStringList{"h", "1", "u", "   "} << QString()
                                        << "Please specify a Password." << "Connect";
    // The name is trimmed before it is compared: "  connection name " counts as the placeholder,
    // and " Prod " counts as the saved "Prod".
    QTest::newRow("placeholder left as name") << "PostgreSQL" << good << "  connection name " << nameNeeded
                                              << "Connect";
    QTest::newRow("blank name") << "PostgreSQL" << good << "   " << nameNeeded << "Connect";
    QTest::newRow("name already saved") << "PostgreSQL" << good << " Prod " << duplicate << "Connect";
    // With SQLite the blank server fields raise nothing, but the duplicate name is still refused.
    QTest::newRow("SQLite name already saved") << "SQLite" << QStringList{"", "", "", ""} << "Prod" << duplicate
                                               << "Connect";
    // The only row that passes every check. The picker is then asked, returns the empty
    // m_fileAnswer, and nothing further happens.
    QTest::newRow("SQLite needs no server fields") << "SQLite" << QStringList{"", "", "", ""} << QString() << ""
                                                   << "";
}

void TestConnectDialog::inputChecksInOrder()
{
    QFETCH(QString, type);
    QFETCH(QStringList, fields);
    QFETCH(QString, saveName);
    QFETCH(QString, message);
    QFETCH(QString, title);
    // Saved before each row, so the duplicate rows have a name to collide with.
    QCOMPARE(modCommon::AddConnection("Prod", "PostgreSQL", "db", "5432", "u").code, ResultOk);
    // A marker host, so any hand-over would show as a changed Host().
    wdwMain::instance()->setConnection({.host = QStringLiteral("untouched")});

    Dialog d = openDialog();
    // Ticked before the type is chosen: SQLite hides the box but keeps the tick.
    if (!saveName.isNull())
        d.saveAs(saveName);
    // An empty type means no type chosen, which hides Connect.
    if (type.isEmpty())
        d.types->setCurrentIndex(-1);
    else
        d.chooseType(type);
    d.fill(fields[0], fields[1], fields[2], fields[3]);
    // Only what Connect raises is counted, not anything raised while the fields were filled.
    m_messages->clear();

    // With no type chosen Connect is hidden, and so takes no press; its
    // handler checks the type all the same.
    if (d.connect->isHidden())
        d.window->cmdConnect_Action();
    else
        d.connect->click();
    // Waits for any work the click started before the outcome is judged.
    QVERIFY(TestSupport::waitsEnd());

    if (message.isEmpty()) {
        QVERIFY(m_messages->messages.isEmpty());
    } else {
        QCOMPARE(m_messages->messages.size(), 1);
        const RecordedMessage m = m_messages->messages.first();
        QCOMPARE(m.message, message);
        QCOMPARE(m.icon, modCommon::IconCaution);
        QCOMPARE(m.title, title);
        QCOMPARE(m.parent, d.window.data());
    }
    // A stop leaves the dialog open with the entries, touches no connection state
    // and saves nothing; a placeholder name is emptied.
    settleDeletes();
    QVERIFY(d.window && d.window->isVisible());
    QCOMPARE(d.host->text(), fields[0]);
    QCOMPARE(d.password->text(), fields[3]);
    // A placeholder name is emptied; any other name is kept exactly as typed; a null saveName
    // checks nothing.
    if (saveName.trimmed() == QLatin1String("connection name"))
        QVERIFY(d.name->text().isEmpty());
    else if (!saveName.isNull())
        QCOMPARE(d.name->text(), saveName);
    QCOMPARE(wdwMain::instance()->DatabaseType(), DatabaseKind::Unknown);
    QCOMPARE(wdwMain::instance()->Host(), QStringLiteral("untouched"));
    QCOMPARE(storedNames(), QStringList{"Prod"});
    // SQLite asks for its file only after the checks.
    QCOMPARE(m_openFileCalls.size(), type == QLatin1String("SQLite") && message.isEmpty() ? 1 : 0);
}

void TestConnectDialog::wrongCredentialsKeepEverything()
{
    REQUIRE_SERVER("PostgreSQL");
    const ConnectionTarget s = serverTarget("PostgreSQL");
    QCOMPARE(modCommon::AddConnection("Prod", "PostgreSQL", "db", "5432", "u").code, ResultOk);
    wdwMain::instance()->setConnection({.host = QStringLiteral("untouched")});
    Dialog d = openDialog();
    d.chooseType(QStringLiteral("PostgreSQL"));
    // Differs from "Prod" only in case and holds a quote: not a duplicate.
    d.saveAs(QStringLiteral("prod's"));
    // The real password with an "x" appended, so the server refuses the login.
    d.fill(s.host, s.port, s.userName, s.password + QStringLiteral("x"));
    d.connect->click();
    QVERIFY(TestSupport::waitsEnd());

    QCOMPARE(m_messages->messages.size(), 1);
    const RecordedMessage m = m_messages->messages.first();
    // The server's own refusal text reaches the message.
    QVERIFY2(m.message.contains(QStringLiteral("password authentication failed for user")), qPrintable(m.message));
    QCOMPARE(m.title, QStringLiteral("Error"));
    QCOMPARE(m.icon, modCommon::IconCaution);
    settleDeletes();
    QVERIFY(d.window);
    QCOMPARE(d.password->text(), s.password + QStringLiteral("x"));
    QCOMPARE(d.name->text(), QStringLiteral("prod's"));
    QCOMPARE(storedNames(), QStringList{"Prod"});
    QCOMPARE(wdwMain::instance()->DatabaseType(), DatabaseKind::Unknown);
    QCOMPARE(wdwMain::instance()->Host(), QStringLiteral("untouched"));
}

void TestConnectDialog::provenConnectionSavedAndHandedOver_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("tableTop");
    QTest::addColumn<int>("tableHeight");
    QTest::addColumn<bool>("schemasShown");
    QTest::newRow("PostgreSQL") << "PostgreSQL" << 200 << 400 << true;
    QTest::newRow("MySQL") << "MySQL" << 100 << 500 << false;
}

void TestConnectDialog::provenConnectionSavedAndHandedOver()
{
    QFETCH(QString, type);
    QFETCH(int, tableTop);
    QFETCH(int, tableHeight);
    QFETCH(bool, schemasShown);
    REQUIRE_SERVER(type);
    const ConnectionTarget s = serverTarget(type);

    wdwMain *main = wdwMain::instance();
    // An old schema and sorting on the lists are set so the test can see the hand-over clears
    // both.
    main->setSchemaName(QStringLiteral("old schema"));
    // The system's own login is kept: only a SQL Server hand-over writes it.
    main->setConnection({.databaseFile = QStringLiteral("/old/file"), .windowsAuthentication = true});
    for (const char *name : {"lstDatabaseNames", "lstSchemaNames", "lstTableViewNames"})
        qobject_cast<QTreeView *>(mainControl(name))->setSortingEnabled(true);

    Dialog d = openDialog();
    d.chooseType(type);
    d.saveAs(QStringLiteral(" my server "));
    // Every field is padded with spaces or a tab. Both the saved row and the main window must get
    // the trimmed values, the password included.
    d.fill(QStringLiteral(" ") + s.host + QStringLiteral(" "), QStringLiteral("  ") + s.port,
           s.userName + QStringLiteral("\t"), QStringLiteral(" ") + s.password + QStringLiteral(" "));
    // The dialog closes with the hand-over, once the login has answered.
    const QWidget *dialog = d.window.data();
    d.connect->click();
    QVERIFY(TestSupport::waitsEnd());

    QVERIFY(!m_messages->messages.isEmpty());
    const RecordedMessage m = m_messages->messages.first();
    QCOMPARE(m.message, QStringLiteral("Connection saved successfully."));
    QCOMPARE(m.icon, modCommon::IconNote);
    QCOMPARE(m.title, QStringLiteral("Connect"));
    QVERIFY(m.parent == dialog);

    // The saved row: trimmed name and fields, and no password anywhere.
    EncryptedSettingsFile file(modCommon::SettingsDatabasePath());
    // Opened with the program's key, read directly rather than through the dialog.
    QVERIFY(file.open(ProgramSettings::settingsKey()));
    const EncryptedSettingsFile::Rows rows = file.select(QStringLiteral("select * from connection"));
    QVERIFY(rows.outcome);
    QCOMPARE(rows.rows.size(), 1);
    // Five columns: name, type, host, port and user name.
    QCOMPARE(rows.rows.first(), (QVariantList{"my server", type, s.host, s.port, s.userName}));

    QCOMPARE(main->DatabaseType(), databaseKindOf(type));
    QCOMPARE(main->Host(), s.host);
    QCOMPARE(main->Port(), s.port);
    QCOMPARE(main->Username(), s.userName);
    QCOMPARE(main->Password(), s.password);
    QVERIFY(main->DatabaseFile().isEmpty());
    QVERIFY(main->SchemaName().isEmpty());
    // Still true: this PostgreSQL or MySQL hand-over left the earlier value in place.
    QVERIFY(main->WindowsAuthentication());
    QVERIFY(main->isVisible());
    QCOMPARE(qobject_cast<QLabel *>(mainControl("lblConnection"))->text(),
             type + QStringLiteral(" host: ") + s.host + QStringLiteral(", port: ") + s.port
                 + QStringLiteral(", username: ") + s.userName + QStringLiteral("."));
    QWidget *databases = mainControl("lstDatabaseNames");
    QWidget *schemas = mainControl("lstSchemaNames");
    QWidget *tables = mainControl("lstTableViewNames");
    QVERIFY(!databases->isHidden());
    QCOMPARE(schemas->isHidden(), !schemasShown);
    QCOMPARE(tables->y(), tableTop);
    QCOMPARE(tables->height(), tableHeight);
    // Sorting is switched off again on both lists.
    QVERIFY(!qobject_cast<QTreeView *>(databases)->isSortingEnabled());
    QVERIFY(!qobject_cast<QTreeView *>(tables)->isSortingEnabled());

    settleDeletes();
    QVERIFY(d.window.isNull()); // the dialog closed
}

void TestConnectDialog::saveFailsStillHandsOver()
{
    REQUIRE_SERVER("PostgreSQL");
    const ConnectionTarget s = serverTarget("PostgreSQL");
    Dialog d = openDialog();
    // No settings file (so no duplicate check), and none can be made now.
    QFile blocker(m_dir->filePath(QStringLiteral("blocker")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    App::instance()->SupportFilesPath = blocker.fileName() + QStringLiteral("/Palomir");

    d.chooseType(QStringLiteral("PostgreSQL"));
    d.saveAs(QStringLiteral("never saved"));
    d.fill(s.host, s.port, s.userName, s.password);
    // Cleared, so a PostgreSql kind afterwards can only come from this hand-over.
    wdwMain::instance()->setConnection({});
    d.connect->click();
    QVERIFY(TestSupport::waitsEnd());

    QVERIFY(!m_messages->messages.isEmpty());
    const RecordedMessage m = m_messages->messages.first();
    // The sentence, then the store's cause on a line of its own.
    const QStringList lines = m.message.split(QLatin1Char('\n'));
    // Exactly two lines: the sentence, then the cause.
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[0], QStringLiteral("An error occurred trying to save connection."));
    QVERIFY2(lines[1].contains(QStringLiteral("is a file, not a folder")), qPrintable(lines[1]));
    QCOMPARE(m.icon, modCommon::IconCaution);
    QCOMPARE(m.title, QStringLiteral("Error"));
    // A failed save still hands the connection over and closes the dialog.
    QCOMPARE(wdwMain::instance()->DatabaseType(), DatabaseKind::PostgreSql);
    settleDeletes();
    QVERIFY(d.window.isNull());
}

void TestConnectDialog::sqliteFile()
{
    wdwMain *main = wdwMain::instance();
    main->setConnection(
        {.kind = DatabaseKind::MySql, .host = QStringLiteral("h"), .password = QStringLiteral("secret")});
    main->setSchemaName(QStringLiteral("old schema"));

    Dialog d = openDialog();
    d.chooseType(QStringLiteral("SQLite"));

    // Cancelled file dialog: nothing happens.
    d.connect->click();
    QVERIFY(TestSupport::waitsEnd());
    // The picker was asked once, with the connect dialog as its parent.
    QCOMPARE(m_openFileCalls, QStringList{"wdwConnect"});
    QVERIFY(m_messages->messages.isEmpty());
    settleDeletes();
    QVERIFY(d.window);
    QCOMPARE(main->DatabaseType(), DatabaseKind::MySql);

    // A file that is not a database: SQLite's own text, nothing written.
    m_fileAnswer = m_dir->filePath(QStringLiteral("notes.txt"));
    QFile notes(m_fileAnswer);
    QVERIFY(notes.open(QIODevice::WriteOnly));
    // Non-empty bytes that are not a SQLite header. SQLite would open an empty file as a new,
    // empty database.
    notes.write(QByteArray(4096, 'x'));
    notes.close();
    d.connect->click();
    QVERIFY(TestSupport::waitsEnd());
    QCOMPARE(m_messages->messages.size(), 1);
    QVERIFY2(m_messages->messages.first().message.contains(QStringLiteral("not a database")),
             qPrintable(m_messages->messages.first().message));
    QCOMPARE(m_messages->messages.first().title, QStringLiteral("Error"));
    QCOMPARE(m_messages->messages.first().icon, modCommon::IconCaution);
    settleDeletes();
    QVERIFY(d.window);
    QCOMPARE(main->DatabaseType(), DatabaseKind::MySql);

    // A real file, with the hidden save option still ticked: handed over, never saved.
    m_messages->clear();
    // Ticked under MySQL, where the box shows, then carried into SQLite, where the box is hidden
    // but the tick stays.
    d.chooseType(QStringLiteral("MySQL"));
    d.saveAs(QStringLiteral("a file"));
    d.chooseType(QStringLiteral("SQLite"));
    m_fileAnswer = sqliteFixture(m_dir->filePath(QStringLiteral("shop.sqlite")));
    d.connect->click();
    QVERIFY(TestSupport::waitsEnd());
    QVERIFY(m_messages->messages.isEmpty());
    QCOMPARE(main->DatabaseType(), DatabaseKind::Sqlite);
    QVERIFY(main->Host().isEmpty() && main->Port().isEmpty() && main->Username().isEmpty()
            && main->Password().isEmpty());
    // Stored as an absolute path.
    QCOMPARE(main->DatabaseFile(), QFileInfo(m_fileAnswer).absoluteFilePath());
    QVERIFY(main->SchemaName().isEmpty());
    QCOMPARE(qobject_cast<QLabel *>(mainControl("lblConnection"))->text(),
             QStringLiteral("SQLite database: ") + main->DatabaseFile() + QStringLiteral("."));
    QVERIFY(mainControl("lstDatabaseNames")->isHidden());
    QVERIFY(mainControl("lstSchemaNames")->isHidden());
    // With both upper lists hidden, the tables take the whole 0 to 600 span.
    QCOMPARE(mainControl("lstTableViewNames")->geometry().top(), 0);
    QCOMPARE(mainControl("lstTableViewNames")->height(), 600);
    QVERIFY(storedNames().isEmpty());
    settleDeletes();
    QVERIFY(d.window.isNull());
}

// A failed check returns from this helper only; QtTest still records the failure against the
// running test.
void TestConnectDialog::connectServer(const QString &type)
{
    const ConnectionTarget s = serverTarget(type);
    Dialog d = openDialog();
    d.chooseType(type);
    d.fill(s.host, s.port, s.userName, s.password);
    d.connect->click();
    QVERIFY(TestSupport::waitsEnd());
    QCOMPARE(wdwMain::instance()->DatabaseType(), databaseKindOf(type));
    settleDeletes();
}

// Either the user presses Stop, or the wait for the lock runs out by itself.
void TestConnectDialog::lockedFileWaitsUnderStatusWindow_data()
{
    QTest::addColumn<bool>("stop");
    QTest::newRow("Stop pressed") << true;
    QTest::newRow("the lock outlasts the wait") << false;
}

void TestConnectDialog::lockedFileWaitsUnderStatusWindow()
{
    // Another program holds the file write-locked: its opening waits for the
    // lock off the window's thread, under the status window with Stop. A Stop
    // ends it at once with nothing shown; else the lock's wait gives up and
    // says so. Either way the dialog stays, and nothing is handed over.
    QFETCH(bool, stop);
    wdwMain *main = wdwMain::instance();
    main->setConnection({.kind = DatabaseKind::MySql, .host = QStringLiteral("untouched")});
    m_fileAnswer = sqliteFixture(m_dir->filePath(QStringLiteral("locked.sqlite")));
    const QString locker = QStringLiteral("connectdialog-locker");
    {
        // Its own connection name, so the test's lock is kept apart from the program's
        // connections. "begin exclusive" holds the write lock until the guard below closes this
        // connection.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), locker);
        db.setDatabaseName(m_fileAnswer);
        QVERIFY(db.open() && QSqlQuery(db).exec(QStringLiteral("begin exclusive")));
    }
    // Runs even when a check returns early, so the lock never outlives the test.
    const auto unlock = qScopeGuard([&locker] {
        QSqlDatabase::database(locker, false).close();
        QSqlDatabase::removeDatabase(locker);
    });

    Dialog d = openDialog();
    d.chooseType(QStringLiteral("SQLite"));
    // Measures the longest stall of the event loop; gaps under 500 ms show the wait runs off the
    // window's thread.
    Heartbeat heartbeat;
    d.connect->click();
    QVERIFY2(heartbeat.longestGap() < 500, qPrintable(QString::number(heartbeat.longestGap())));
    wdwLoading *status = wdwLoading::existing();
    QVERIFY(WaitState::running() && status && status->isVisible());
    QCOMPARE(status->txtStatus->text(), QStringLiteral("Connecting."));
    QVERIFY(!status->cmdStop->isHidden());
    QElapsedTimer sinceStop;
    if (stop) {
        // Waits 300 ms so the lock wait is truly under way before Stop is pressed. The stop must
        // then end it within 500 ms.
        QTest::qWait(300);
        sinceStop.start();
        status->cmdStop->click();
    }
    QVERIFY(TestSupport::waitsEnd());
    if (stop)
        QVERIFY2(sinceStop.elapsed() < 500, qPrintable(QString::number(sinceStop.elapsed())));
    QVERIFY2(heartbeat.longestGap() < 500, qPrintable(QString::number(heartbeat.longestGap())));
    if (stop) {
        QVERIFY2(m_messages->messages.isEmpty(), qPrintable(m_messages->messages.value(0).message));
    } else {
        QCOMPARE(m_messages->messages.size(), 1);
        QVERIFY2(m_messages->messages.first().message.contains(QStringLiteral("locked")),
                 qPrintable(m_messages->messages.first().message));
        QCOMPARE(m_messages->messages.first().title, QStringLiteral("Error"));
    }
    settleDeletes();
    QVERIFY(d.window && d.window->isVisible());
    // Neither a stop nor a failed wait hands anything over.
    QCOMPARE(main->DatabaseType(), DatabaseKind::MySql);
    QCOMPARE(main->Host(), QStringLiteral("untouched"));
}

void TestConnectDialog::laterConnectionsRearrangeLists()
{
    REQUIRE_SERVER("PostgreSQL");
    REQUIRE_SERVER("MySQL");
    QWidget *databases = mainControl("lstDatabaseNames");
    QWidget *schemas = mainControl("lstSchemaNames");
    QWidget *tables = mainControl("lstTableViewNames");
    auto shown = [](QWidget *w) { return w->isHidden() ? QStringLiteral("hidden") : QStringLiteral("shown"); };
    // Written as "databases schemas schemaY,tableY tableHeight", so one comparison checks the
    // whole placement.
    auto placement = [&] {
        return shown(databases) + QLatin1Char(' ') + shown(schemas) + QLatin1Char(' ')
            + QString::number(schemas->y()) + QLatin1Char(',') + QString::number(tables->y()) + QLatin1Char(' ')
            + QString::number(tables->height());
    };

    connectServer(QStringLiteral("PostgreSQL"));
    QCOMPARE(placement(), QStringLiteral("shown shown 100,200 400"));
    connectServer(QStringLiteral("MySQL"));
    QCOMPARE(placement(), QStringLiteral("shown hidden 100,100 500"));
    // Each hand-over sets the placement from scratch: the same type always gives the same string,
    // whatever came before.
    connectServer(QStringLiteral("PostgreSQL"));
    QCOMPARE(placement(), QStringLiteral("shown shown 100,200 400"));

    Dialog d = openDialog();
    d.chooseType(QStringLiteral("SQLite"));
    m_fileAnswer = sqliteFixture(m_dir->filePath(QStringLiteral("x.sqlite")));
    d.connect->click();
    QVERIFY(TestSupport::waitsEnd());
    // The schema list keeps y 100 even while hidden; only the tables move up to 0.
    QCOMPARE(placement(), QStringLiteral("hidden hidden 100,0 600"));
    settleDeletes();

    // After SQLite, MySQL still shows databases again and gets its own 100/500 placement.
    connectServer(QStringLiteral("MySQL"));
    QCOMPARE(placement(), QStringLiteral("shown hidden 100,100 500"));
    connectServer(QStringLiteral("PostgreSQL"));
    QCOMPARE(placement(), QStringLiteral("shown shown 100,200 400"));
}

// Builds the test's main function through the application-object macro, since the store and the
// dialog both read the application's paths.
CONNECTIONS_TEST_MAIN(TestConnectDialog)
#include "tst_connectdialog.moc"
