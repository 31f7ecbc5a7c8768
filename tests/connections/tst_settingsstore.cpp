/*
 * Tests the encrypted connection store through its store functions and checks each result against
 * what EncryptedSettingsFile reads back from disk. Each test gets a fresh temporary folder as the
 * support path, and neither that folder nor its parent exists yet, so the first store call has to
 * create them. Damage cases rewrite the file's bytes by hand, then check that every store call
 * reports not connected and leaves those bytes alone. The same executable also runs as a helper
 * program: main sends --save and --hold-lock runs to helperMain, which the concurrency and lock
 * tests start as a second process on the same settings.
 */
#include "AppTestMain.h"

#include "app/App.h"
#include "connections/StoreFunctions.h"
#include "platform/EncryptedSettingsFile.h"
#include "platform/ProgramSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QtTest>
#include <memory>

using namespace modCommon;

namespace {

// Listing query given to PopulatePopupMenu. savedNames and several comparisons rely on its order
// by name, which the tests expect to put capitals before small letters.
const QString kListStatement = QStringLiteral("select * from connection order by connection_name");

// Returns an empty array when the file cannot be opened, so a missing file compares as empty bytes
// instead of failing inside the helper.
QByteArray readBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A failed check here returns only from this helper; QTest records the failure, but the calling
// test keeps running past this call.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// Reads every row in order, including the blank first row that the listing leaves at the top.
QStringList popupTexts(const QComboBox &popup)
{
    QStringList texts;
    for (int i = 0; i < popup.count(); ++i)
        texts << popup.itemText(i);
    return texts;
}

// Lists the stored names the way the program does and drops the first popup row, which the tests
// show is blank. A failed listing becomes a single marker entry, so a comparison prints the
// failure instead of looking like an empty store.
QStringList savedNames()
{
    QComboBox popup;
    if (!PopulatePopupMenu(kListStatement, &popup))
        return {QStringLiteral("<store failed>")};
    return popupTexts(popup).mid(1);
}

// A change that cannot get the change lock gives up after this long. What
// waits for the lock takes at least this; what does not, far less.
constexpr qint64 kLockWaitMs = 5000;

// Every group and other permission bit. Masking a file's permissions with this and getting no bits
// means only the owner has any access.
constexpr QFileDevice::Permissions kGroupOther = QFileDevice::ReadGroup | QFileDevice::WriteGroup
    | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;

// The fields that ShowConnectionDetails fills, with a type popup whose change
// handler writes a default port the way the dialogs do.
struct DetailFields {
    // Given to ShowConnectionDetails as the parent window.
    QWidget window;
    QComboBox types;
    QLineEdit host, port, username, password;
    QCheckBox windowsAuthentication;
    // Each index change writes the type's default port into the port field. A stored port
    // therefore survives only if ShowConnectionDetails writes it after selecting the type, so the
    // tests can see the order of those two steps. The connection uses the popup as its context and
    // ends when the popup is destroyed.
    explicit DetailFields(const QStringList &typeRows)
    {
        types.addItems(typeRows);
        QObject::connect(&types, &QComboBox::currentIndexChanged, &types,
                         [this] { port.setText(ProgramSettings::defaultPort(databaseKindOf(types.currentText()))); });
    }
    // Passes every field to ShowConnectionDetails, including the password and
    // Windows-authentication fields, so tests can check that loading leaves those two untouched.
    Outcome load(const QString &name)
    {
        return ShowConnectionDetails(name, &types, &host, &port, &username, &password, &windowsAuthentication, &window);
    }
};

} // namespace

// QTest runs each private slot in declaration order and wraps every one in init and cleanup; the
// _data slots feed rows to the test of the same name.
class TestSettingsStore : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void firstUseCreatesEncryptedFileWithEmptyTables();
    void namesAreStoredExactly();
    void detailsSelectTypeFirstThenFields();
    void updateAndDeleteEdgeCases();
    void fileThatDoesNotOpenLosesNothing_data();
    void fileThatDoesNotOpenLosesNothing();
    void unwritableLocation();
    void fileWithoutTablesGetsThem_data();
    void fileWithoutTablesGetsThem();
    void failedWriteIsReported();
    void concurrentSavesAreAllKept();
    void heldLockRefusesChangesNotReads();

private:
    // Owns the per-test temporary folder; resetting it in cleanup deletes the folder and
    // everything the test wrote there.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Reads the global App support path, which init points into m_dir and some tests repoint
    // elsewhere.
    QString supportFolder() const { return App::instance()->SupportFilesPath; }
    // Built from the current support path on each call, so it follows a test that repoints App's
    // path.
    QString settingsPath() const { return supportFolder() + QStringLiteral("/settings.db"); }
};

void TestSettingsStore::init()
{
    // A fresh folder per test keeps files from an earlier test, damaged or not, from leaking into
    // the next one.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // The per-user data folder and its parent do not exist yet, as on a new account.
    App::instance()->SupportFilesPath = m_dir->filePath(QStringLiteral("home/share/Palomir"));
}

void TestSettingsStore::cleanup()
{
    // Clears the key override set by some data rows, so the next test opens files with the
    // program's own key again.
    qunsetenv("PALOMIR_SETTINGS_KEY");
    m_dir.reset();
}

void TestSettingsStore::firstUseCreatesEncryptedFileWithEmptyTables()
{
    // Rows already present show that the listing clears the popup before it fills it.
    QComboBox popup;
    popup.addItems({QStringLiteral("stale"), QStringLiteral("rows")});
    // The spy shows that filling the popup fires no index change, which would otherwise run a
    // change handler.
    QSignalSpy changes(&popup, &QComboBox::currentIndexChanged);
    QCOMPARE(PopulatePopupMenu(kListStatement, &popup).code, ResultOk);
    QCOMPARE(popupTexts(popup), QStringList{QString()});
    QCOMPARE(popup.currentIndex(), -1);
    QCOMPARE(changes.count(), 0);

    // That first listing created the missing folders and the file; neither the folder nor the file
    // grants any group or other permission.
    QVERIFY(QFileInfo(settingsPath()).isFile());
    QCOMPARE(QFileInfo(supportFolder()).permissions() & kGroupOther, QFileDevice::Permissions());
    QCOMPARE(QFileInfo(settingsPath()).permissions() & kGroupOther, QFileDevice::Permissions());

    // The raw bytes hold no SQLite header and no schema text, so the database is stored encrypted
    // as a whole, not table by table.
    const QByteArray raw = readBytes(settingsPath());
    QVERIFY(!raw.contains("SQLite format 3"));
    QVERIFY(!raw.contains("create table"));
    QVERIFY(!raw.contains("connection_name"));

    // Opened directly with the program's key, the file holds exactly these two tables in creation
    // order, with these columns.
    EncryptedSettingsFile file(settingsPath());
    QVERIFY2(file.open(ProgramSettings::settingsKey()), qPrintable(file.outcome().text));
    const EncryptedSettingsFile::Rows tables = file.select(
        QStringLiteral("select name, sql from sqlite_master where name in ('connection','favorite') order by rowid"));
    QVERIFY(tables.outcome);
    QCOMPARE(tables.rows.size(), 2);
    // SQLite keeps each statement as given, bar its leading keywords in capitals.
    QCOMPARE(tables.rows[0][1].toString(),
             QStringLiteral("CREATE TABLE connection (connection_name varchar,database_type varchar,server "
                            "varchar,port varchar,username varchar)"));
    QCOMPARE(tables.rows[1][1].toString(),
             QStringLiteral("CREATE TABLE favorite (favorite_id integer primary key autoincrement,favorite_name "
                            "varchar,database_type varchar,host varchar,port varchar,database_file varchar)"));
    // Both tables start empty: the sum of their row counts is 0.
    const EncryptedSettingsFile::Rows count =
        file.select(QStringLiteral("select (select count(*) from connection) + (select count(*) from favorite)"));
    QVERIFY(count.outcome);
    QCOMPARE(count.rows[0][0].toInt(), 0);

    // The same file does not open with a different key.
    EncryptedSettingsFile other(settingsPath());
    QVERIFY(!other.open(QStringLiteral("AAAAAAAAAAAAAAA")));

    // Every write is sealed with a fresh nonce: the same content never gives the same bytes.
    QCOMPARE(DeleteConnection(QStringLiteral("nobody")).code, ResultOk);
    // Deleting an absent name still rewrites the file: the size stays equal because the content is
    // the same, and the bytes differ.
    const QByteArray rewritten = readBytes(settingsPath());
    QCOMPARE(rewritten.size(), raw.size());
    QVERIFY(rewritten != raw);
    QCOMPARE(savedNames(), QStringList());
}

void TestSettingsStore::namesAreStoredExactly()
{
    const QString quoted = QStringLiteral("O'Brien's db");
    const QString unicode = QStringLiteral("café ☕ Ωmega");
    // Each add succeeds even with quotes and non-ASCII text in every field, so the values reach
    // the database without being pasted into statement text.
    QCOMPARE(AddConnection(quoted, "PostgreSQL", "pg'host", "5433", "o'brien").code, ResultOk);
    QCOMPARE(AddConnection(unicode, "MySQL", "mý.example", "3307", "ünï").code, ResultOk);
    QCOMPARE(AddConnection("alpha", "SQL Server", "sql", "1433", "sa").code, ResultOk);
    QCOMPARE(AddConnection("Beta", "MySQL", "b", "3306", "b").code, ResultOk);
    QCOMPARE(AddConnection(quoted, "MySQL", "second", "3306", "x").code, ResultOk); // no unique constraint

    // None of the saved strings appears as plain UTF-8 in the file.
    const QByteArray raw = readBytes(settingsPath());
    for (const QString &secret : {quoted, unicode, QStringLiteral("alpha"), QStringLiteral("pg'host")})
        QVERIFY2(!raw.contains(secret.toUtf8()), qPrintable(secret));

    // SQLite's binary order: capitals before small letters.
    QCOMPARE(savedNames(), (QStringList{"Beta", quoted, quoted, "alpha", unicode}));

    // Popup rows as in a dialog that offers SQLite, so every stored type has a matching row here.
    DetailFields f({"SQL Server", "MySQL", "PostgreSQL", "SQLite"});
    QCOMPARE(f.load(quoted).code, ResultOk); // the first stored row of that name
    QCOMPARE(f.types.currentText(), QStringLiteral("PostgreSQL"));
    QCOMPARE(f.host.text(), QStringLiteral("pg'host"));
    QCOMPARE(f.username.text(), QStringLiteral("o'brien"));
    // Loading a second name overwrites host and user name, so values from the first load do not
    // linger.
    QCOMPARE(f.load(unicode).code, ResultOk);
    QCOMPARE(f.host.text(), QStringLiteral("mý.example"));
    QCOMPARE(f.username.text(), QStringLiteral("ünï"));

    // Every row with that name is updated, so both duplicate rows end with the same five values.
    QCOMPARE(UpdateConnection(quoted, "SQL Server", "new host", "1", "u").code, ResultOk);
    EncryptedSettingsFile file(settingsPath());
    QVERIFY(file.open(ProgramSettings::settingsKey()));
    // Reads with a bound parameter, so the quote in the name needs no escaping in the test's own
    // query.
    const EncryptedSettingsFile::Rows rows =
        file.select(QStringLiteral("select * from connection where connection_name = ?"), {quoted});
    QVERIFY(rows.outcome);
    // Column order of select * matches the table's definition.
    QCOMPARE(rows.columns, (QStringList{"connection_name", "database_type", "server", "port", "username"}));
    QCOMPARE(rows.rows.size(), 2);
    for (const QVariantList &row : rows.rows)
        QCOMPARE(row, (QVariantList{quoted, "SQL Server", "new host", "1", "u"}));

    // DeleteConnection removes every row with the name, both duplicates at once.
    QCOMPARE(DeleteConnection(quoted).code, ResultOk);
    QCOMPARE(savedNames(), (QStringList{"Beta", "alpha", unicode}));
    QCOMPARE(DeleteConnection(QStringLiteral("beta")).code, ResultOk); // names compare case-sensitively
    QCOMPARE(savedNames(), (QStringList{"Beta", "alpha", unicode}));
}

void TestSettingsStore::detailsSelectTypeFirstThenFields()
{
    // The SQLite row has no matching popup row in this window's popup, so it tests a load whose
    // type cannot be selected.
    QCOMPARE(AddConnection("pg", "PostgreSQL", "db.example", "6543", "alice").code, ResultOk);
    QCOMPARE(AddConnection("file", "SQLite", "h", "p", "u").code, ResultOk);

    // The manager's popup has no "SQLite" row.
    DetailFields f({"SQL Server", "MySQL", "PostgreSQL"});
    // Values that ShowConnectionDetails must leave as they are: it fills type, host, port and user
    // name only.
    f.password.setText(QStringLiteral("typed"));
    f.windowsAuthentication.setChecked(true);
    // Selecting PostgreSQL fires the handler, which writes PostgreSQL's default port before the
    // stored port replaces it.
    QCOMPARE(f.load("pg").code, ResultOk);
    QCOMPARE(f.types.currentText(), QStringLiteral("PostgreSQL"));
    QCOMPARE(f.port.text(), QStringLiteral("6543")); // the stored port replaces the default the type wrote
    QCOMPARE(f.host.text(), QStringLiteral("db.example"));
    QCOMPARE(f.username.text(), QStringLiteral("alice"));
    QCOMPARE(f.password.text(), QStringLiteral("typed"));
    QVERIFY(f.windowsAuthentication.isChecked());

    // With no popup row for SQLite, the load still succeeds and still fills host and port.
    QCOMPARE(f.load("file").code, ResultOk);
    QCOMPARE(f.types.currentText(), QStringLiteral("PostgreSQL")); // no matching row: selection stays
    QCOMPARE(f.host.text(), QStringLiteral("h"));
    QCOMPARE(f.port.text(), QStringLiteral("p"));

    // An unknown name succeeds and changes nothing: host and type keep what the previous load set.
    QCOMPARE(f.load("no such name").code, ResultOk);
    QCOMPARE(f.host.text(), QStringLiteral("h"));
    QCOMPARE(f.types.currentText(), QStringLiteral("PostgreSQL"));
}

void TestSettingsStore::updateAndDeleteEdgeCases()
{
    // With no settings file, an update creates it and adds the row.
    QVERIFY(!QFile::exists(settingsPath()));
    // Like the other store calls, an update creates the missing folder and file first.
    QCOMPARE(UpdateConnection("x", "MySQL", "h", "3306", "u").code, ResultOk);
    QCOMPARE(savedNames(), QStringList{"x"});

    // An update of a name that is not stored changes and adds nothing.
    QCOMPARE(UpdateConnection("y", "MySQL", "other", "1", "v").code, ResultOk);
    QCOMPARE(savedNames(), QStringList{"x"});
    // The stored row keeps its host, so the update of y did not touch x.
    DetailFields f({"SQL Server", "MySQL", "PostgreSQL", "SQLite"});
    QCOMPARE(f.load("x").code, ResultOk);
    QCOMPARE(f.host.text(), QStringLiteral("h"));
}

void TestSettingsStore::fileThatDoesNotOpenLosesNothing_data()
{
    // The kind of damage to apply, and a fragment of the error text the direct open must report.
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("expectedError");
    // Key, body and salt damage all give the decryption message; damage to the magic, truncation
    // and a plain database give the format message.
    const QString undecryptable = QStringLiteral("the key is wrong or the file is damaged");
    const QString notOurs = QStringLiteral("is not a settings file");
    QTest::newRow("another key") << "key" << undecryptable;
    QTest::newRow("flipped byte in the body") << "body" << undecryptable;
    QTest::newRow("flipped byte in the salt") << "salt" << undecryptable;
    QTest::newRow("flipped byte in the magic") << "magic" << notOurs;
    QTest::newRow("truncated") << "truncate" << notOurs;
    QTest::newRow("plain database") << "plain" << notOurs;
}

// Each row damages a real encrypted file, then checks that no store call can read it or overwrite
// it.
void TestSettingsStore::fileThatDoesNotOpenLosesNothing()
{
    QFETCH(QString, damage);
    QFETCH(QString, expectedError);
    // One saved row gives an encrypted file to damage and, at the end, a name to find again.
    QCOMPARE(AddConnection("kept", "PostgreSQL", "h", "5432", "u").code, ResultOk);
    const QByteArray original = readBytes(settingsPath());

    QByteArray damaged = original;
    // Each branch damages the part named by its data row. The key branch leaves the bytes as they
    // are and sets the key override variable, so the key the store reads no longer matches.
    if (damage == QLatin1String("key"))
        qputenv("PALOMIR_SETTINGS_KEY", "ZZZZZZZZZZZZZZZ");
    else if (damage == QLatin1String("body"))
        damaged[damaged.size() - 40] = char(damaged[damaged.size() - 40] ^ 0x01);
    else if (damage == QLatin1String("salt"))
        damaged[10] = char(damaged[10] ^ 0x80);
    else if (damage == QLatin1String("magic"))
        damaged[0] = char(damaged[0] ^ 0x01);
    else if (damage == QLatin1String("truncate"))
        damaged.truncate(30);
    else if (damage == QLatin1String("plain"))
        damaged = QByteArray("SQLite format 3") + QByteArray(4081, '\0');
    // The plain case is a 15-byte header text plus 4081 zero bytes, 4096 bytes in all.
    writeBytes(settingsPath(), damaged);

    // Opened directly, the file fails with the text for its kind of damage.
    EncryptedSettingsFile file(settingsPath());
    QVERIFY(!file.open(ProgramSettings::settingsKey()));
    QVERIFY2(file.outcome().text.contains(expectedError), qPrintable(file.outcome().text));

    // Every store call now reports not connected. The popup keeps only its blank row, and none of
    // add, update or delete replaces the unreadable file.
    QComboBox popup;
    QCOMPARE(PopulatePopupMenu(kListStatement, &popup).code, ResultNotConnected);
    QCOMPARE(popupTexts(popup), QStringList{QString()});
    DetailFields f({"SQL Server", "MySQL", "PostgreSQL", "SQLite"});
    QCOMPARE(f.load("kept").code, ResultNotConnected);
    QCOMPARE(AddConnection("new", "MySQL", "h", "3306", "u").code, ResultNotConnected);
    QCOMPARE(UpdateConnection("kept", "MySQL", "h", "3306", "u").code, ResultNotConnected);
    QCOMPARE(DeleteConnection("kept").code, ResultNotConnected);
    QCOMPARE(readBytes(settingsPath()), damaged); // never replaced

    // Putting back the program's key and the original bytes shows the row was never lost.
    qunsetenv("PALOMIR_SETTINGS_KEY");
    writeBytes(settingsPath(), original);
    QCOMPARE(savedNames(), QStringList{"kept"});
}

void TestSettingsStore::unwritableLocation()
{
    // The support folder's parent is a file, so no folder can be made there.
    const QString blocker = m_dir->filePath(QStringLiteral("blocker"));
    // A plain file where a folder is needed, so neither the support folder nor the settings file
    // can be made.
    writeBytes(blocker, "not a folder");
    App::instance()->SupportFilesPath = blocker + QStringLiteral("/Palomir");

    // Creating the database reports not connected, while the calls that go on to use it report a
    // general error.
    QCOMPARE(CreateSettingsDatabase().code, ResultNotConnected);
    QCOMPARE(AddConnection("n", "MySQL", "h", "3306", "u").code, ResultError);
    QCOMPARE(UpdateConnection("n", "MySQL", "h", "3306", "u").code, ResultError);
    QComboBox popup;
    QCOMPARE(PopulatePopupMenu(kListStatement, &popup).code, ResultError);
    QCOMPARE(popupTexts(popup), QStringList{QString()});
    // The blocking file keeps its content: nothing was written over it.
    QCOMPARE(readBytes(blocker), QByteArray("not a folder"));
}

void TestSettingsStore::fileWithoutTablesGetsThem_data()
{
    // What the file holds before the first call, and which store call touches it first.
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("firstUse");
    // A file that opens but lacks its tables holds nothing to lose; whatever
    // touches it first gives it the tables.
    for (const char *use : {"list", "details", "add", "update", "delete"})
        QTest::newRow(qPrintable(QStringLiteral("no tables, then %1").arg(use))) << "no tables" << use;
    // A file that lost only its connection table is completed by a listing too, and the favorite
    // table stays.
    QTest::newRow("connection table dropped, then list") << "connection dropped" << "list";
}

// Whichever store call touches a file without its tables first, both tables exist afterwards and
// later saves work.
void TestSettingsStore::fileWithoutTablesGetsThem()
{
    QFETCH(QString, fixture);
    QFETCH(QString, firstUse);
    if (fixture == QLatin1String("no tables")) {
        // What an interrupted first save used to leave behind.
        QVERIFY(QDir().mkpath(supportFolder()));
        EncryptedSettingsFile file(settingsPath());
        QVERIFY2(file.create(ProgramSettings::settingsKey()), qPrintable(file.outcome().text));
    } else {
        // Saves one row through the store, then drops its table through the raw file.
        QCOMPARE(AddConnection("gone", "MySQL", "h", "3306", "u").code, ResultOk);
        EncryptedSettingsFile file(settingsPath());
        QVERIFY(file.open(ProgramSettings::settingsKey()));
        QVERIFY(file.execute(QStringLiteral("drop table connection")));
    }

    // Names the file should list at the end: the add branch contributes one, and every branch gets
    // the later save.
    QStringList expected;
    if (firstUse == QLatin1String("list")) {
        QComboBox popup;
        QCOMPARE(PopulatePopupMenu(kListStatement, &popup).code, ResultOk);
        QCOMPARE(popupTexts(popup), QStringList{QString()});
    } else if (firstUse == QLatin1String("details")) {
        DetailFields f({"SQL Server", "MySQL", "PostgreSQL", "SQLite"});
        // A typed host survives, because loading a name from an empty table changes nothing.
        f.host.setText(QStringLiteral("typed"));
        QCOMPARE(f.load("n").code, ResultOk);
        QCOMPARE(f.host.text(), QStringLiteral("typed"));
    } else if (firstUse == QLatin1String("add")) {
        QCOMPARE(AddConnection("n", "MySQL", "h", "3306", "u").code, ResultOk);
        expected << QStringLiteral("n");
    } else if (firstUse == QLatin1String("update")) {
        // An update of an absent name adds nothing, even to freshly made tables.
        QCOMPARE(UpdateConnection("n", "MySQL", "h", "3306", "u").code, ResultOk);
    } else {
        QCOMPARE(DeleteConnection("n").code, ResultOk);
    }

    // Whichever call came first, both tables now exist.
    EncryptedSettingsFile file(settingsPath());
    QVERIFY(file.open(ProgramSettings::settingsKey()));
    const EncryptedSettingsFile::Rows tables = file.select(QStringLiteral(
        "select name from sqlite_master where type = 'table' and name in ('connection','favorite') order by name"));
    QVERIFY(tables.outcome);
    QCOMPARE(tables.rows.size(), 2);

    // A later save works normally. The row in the dropped table is not brought back, so only the
    // expected names are listed.
    QCOMPARE(AddConnection("later", "PostgreSQL", "h", "5432", "u").code, ResultOk);
    expected << QStringLiteral("later");
    expected.sort();
    QCOMPARE(savedNames(), expected);
}

void TestSettingsStore::failedWriteIsReported()
{
    QCOMPARE(AddConnection("kept", "MySQL", "h", "3306", "u").code, ResultOk);
    // The file is opened before its folder moves, so the failing step is the write that seals the
    // change, not the open.
    EncryptedSettingsFile file(settingsPath());
    QVERIFY(file.open(ProgramSettings::settingsKey()));

    // The folder goes away and a file takes its place: nothing can be written there.
    const QString moved = supportFolder() + QStringLiteral(".moved");
    QVERIFY(QDir().rename(supportFolder(), moved));
    writeBytes(supportFolder(), "blocker");
    // The insert fails, and its outcome reports that the file could not be written.
    QVERIFY(!file.execute(QStringLiteral("insert into connection (connection_name) values (?)"), {"lost"}));
    QVERIFY2(file.outcome().text.contains(QStringLiteral("could not be written")), qPrintable(file.outcome().text));

    // Putting the folder back shows that the failed insert left no trace in the stored file.
    QVERIFY(QFile::remove(supportFolder()));
    QVERIFY(QDir().rename(moved, supportFolder()));
    QCOMPARE(savedNames(), QStringList{"kept"});
}

namespace {

// This program run again as another program using the same settings (see
// main); ended when the test is, also when it fails half-way.
struct Helper : QProcess {
    // Checks the state first, so a helper that already finished is left alone; the wait collects a
    // killed one before QProcess is destroyed.
    ~Helper() override
    {
        if (state() != NotRunning) {
            kill();
            waitForFinished(10000);
        }
    }
};

// Runs this same executable with the given arguments. Error output is forwarded to the test's own,
// and standard output stays readable for results. A helper that fails to start shows up later as a
// failed wait.
std::unique_ptr<Helper> startHelper(const QStringList &arguments)
{
    auto process = std::make_unique<Helper>();
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start(QCoreApplication::applicationFilePath(), arguments);
    return process;
}

} // namespace

void TestSettingsStore::concurrentSavesAreAllKept()
{
    // Two programs save at the same time, from the very first save on: each
    // save reads, changes and writes the file, and one that answered "saved"
    // must be in the file at the end.
    constexpr int kSaves = 40;
    // Both writers start at once against a support folder that does not exist yet, so they also
    // race to create the folder and the file.
    std::unique_ptr<Helper> writers[] = {
        startHelper({"--save", supportFolder(), "a", QString::number(kSaves)}),
        startHelper({"--save", supportFolder(), "b", QString::number(kSaves)}),
    };
    QStringList answeredSaved;
    for (auto &writer : writers) {
        // Up to two minutes per writer; a crash or a nonzero exit fails the test.
        QVERIFY(writer->waitForFinished(120000));
        QCOMPARE(writer->exitStatus(), QProcess::NormalExit);
        QCOMPARE(writer->exitCode(), 0);
        int saved = 0;
        // Each output line is a name and its result code. An empty line after the last newline
        // splits into one part and is skipped.
        const QList<QByteArray> lines = writer->readAllStandardOutput().split('\n');
        for (const QByteArray &line : lines) {
            const QList<QByteArray> parts = line.split(' ');
            if (parts.size() != 2)
                continue;
            // Only success or an honest error.
            QVERIFY2(parts[1] == "0" || parts[1] == "1", line.constData());
            // Code 0 is counted as an answered save; its name must then be in the file.
            if (parts[1] == "0") {
                answeredSaved << QString::fromUtf8(parts[0]);
                ++saved;
            }
        }
        // More than half, here over 20 of 40, must succeed, so lock waits cannot pass off most
        // saves as errors.
        QVERIFY2(saved > kSaves / 2, qPrintable(QStringLiteral("only %1 saves succeeded").arg(saved)));
    }

    // Sorted, the stored names must equal the names answered as saved, exactly: a save lost to a
    // concurrent write and a stored row answered as an error both fail the test.
    QStringList stored = savedNames();
    stored.sort();
    answeredSaved.sort();
    QCOMPARE(stored, answeredSaved);
}

void TestSettingsStore::heldLockRefusesChangesNotReads()
{
    QCOMPARE(AddConnection("kept", "MySQL", "h", "3306", "u").code, ResultOk);
    // Kept to show the refused changes below leave the file byte for byte as it was.
    const QByteArray before = readBytes(settingsPath());

    // The helper prints a line once it holds the lock; up to 30 seconds are allowed for it to
    // start and take the lock.
    auto holder = startHelper({"--hold-lock", supportFolder()});
    QVERIFY(holder->waitForReadyRead(30000));
    QCOMPARE(holder->readLine().trimmed(), QByteArray("locked"));

    // Reads go on: the file is only ever replaced whole.
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(savedNames(), QStringList{"kept"});
    // Listing does not wait for the change lock: it comes back well under the lock timeout.
    QVERIFY2(timer.elapsed() < kLockWaitMs, qPrintable(QString::number(timer.elapsed())));

    // A change that cannot get the lock answers an error after a few seconds, never success.
    timer.restart();
    // Each of the three changes fails with a general error, not not-connected, because the file
    // itself is readable.
    QCOMPARE(AddConnection("new", "MySQL", "h", "3306", "u").code, ResultError);
    QCOMPARE(UpdateConnection("kept", "PostgreSQL", "x", "1", "v").code, ResultError);
    QCOMPARE(DeleteConnection("kept").code, ResultError);
    // Each refusal must take at least 2000 ms and less than twice kLockWaitMs. For three calls
    // that means between 6000 and 30000 ms in all.
    QVERIFY2(timer.elapsed() >= 3 * 2000 && timer.elapsed() < 3 * 2 * kLockWaitMs, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(readBytes(settingsPath()), before);

    // The holder dies without letting go: its lock is taken over at once.
    holder->kill();
    // Killed without unlocking, the holder leaves its lock behind on exit.
    QVERIFY(holder->waitForFinished(10000));
    timer.restart();
    // That lock is taken over at once, without waiting out the lock timeout.
    QCOMPARE(AddConnection("new", "MySQL", "h", "3306", "u").code, ResultOk);
    QVERIFY2(timer.elapsed() < kLockWaitMs, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(savedNames(), (QStringList{"kept", "new"}));
}

// Run again by the tests above as another program using the same settings:
//   --save <support folder> <name prefix> <count>: saves count connections,
//       printing each name with its result code;
//   --hold-lock <support folder>: takes the settings file's change lock,
//       says "locked" and keeps it until killed.
static int helperMain(int argc, char **argv)
{
    // Argument 2 is the support folder shared with the parent test; setting it on this App makes
    // every store call here use the same file.
    App app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    app.SupportFilesPath = args.value(2);
    QTextStream out(stdout);
    if (args.value(1) == QLatin1String("--hold-lock")) {
        // Gives up after 10 seconds and exits with 1, which the parent sees as no "locked" line.
        SettingsFileLock lock(modCommon::SettingsDatabasePath());
        if (!lock.lock(10000))
            return 1;
        // Qt::endl flushes, so the parent's waitForReadyRead sees the line at once.
        out << "locked" << Qt::endl;
        // Holds the lock for 600 seconds; the test kills the helper before then, and Helper's
        // destructor kills it if the test ends early.
        QThread::sleep(600);
        return 0;
    }
    // Names are the prefix followed by 0 up to count minus 1, for example a0 to a39, each printed
    // with its numeric result code.
    const int count = args.value(4).toInt();
    for (int i = 0; i < count; ++i) {
        const QString name = args.value(3) + QString::number(i);
        out << name << ' ' << AddConnection(name, "MySQL", "h", "3306", "u").code << Qt::endl;
    }
    return 0;
}

int main(int argc, char **argv)
{
    // Helper runs are recognised by their first argument and need at least the support folder
    // after it; any other start runs the tests.
    if (argc >= 3 && (qstrcmp(argv[1], "--save") == 0 || qstrcmp(argv[1], "--hold-lock") == 0))
        return helperMain(argc, argv);
    // As CONNECTIONS_TEST_MAIN does.
    QTemporaryDir dataHome;
    // A throwaway data home for the whole run, set before App is built.
    qputenv("PALOMIR_DATA_HOME", dataHome.path().toUtf8());
    App app(argc, argv);
    app.Event_Open();
    // Replaced with a no-op, so a quit request from code under test cannot end the run halfway.
    Seams::quit = [] {};
    TestSettingsStore tc;
    QTEST_SET_MAIN_SOURCE_PATH
    const int failures = QTest::qExec(&tc, argc, argv);
    // The number of failed checks becomes the exit code.
    app.setExitCode(failures);
    return failures;
}
#include "tst_settingsstore.moc"
