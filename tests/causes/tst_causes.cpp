// A failure that reaches the user names its cause: the settings file's
// failures say what stood in the way (no permission, a missing folder, a file
// in the folder's place, a full disk, a damaged file, a wrong key), and the
// windows that save, update, delete and export show it under their own
// sentence. A file-size limit smaller than the settings file is met as a
// full disk is, in a child started under it, before anything else has run.
//
// The program runs in a mount namespace of its own (the test runs as root, as
// CI does), where it mounts small file systems to fill. A folder the user may
// not write to is met as another user would meet it: the file operations of
// the test's thread run under that user's id (setfsuid), since the superuser
// may write anywhere.
#include "app/App.h"
#include "app/modCommon.h"
#include "connections/StoreFunctions.h"
#include "connections/wdwConnect.h"
#include "connections/wdwConnections.h"
#include "export/ExportFixtures.h"
#include "mainwindow/wdwMain.h"
#include "platform/EncryptedSettingsFile.h"
#include "platform/ProgramSettings.h"
#include "results/wdwExportResults.h"
#include "testsupport/TestSupport.h"
#include "ui/Controls.h"
#include "ui/Seams.h"
#include "ui/WindowInstance.h"

#include <QCheckBox>
#include <QProcess>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <memory>
#include <sched.h>
#include <sys/fsuid.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace TestSupport;
using namespace ExportFixtures;

namespace {

// The other user: nobody.
constexpr uid_t kUser = 65534;
constexpr gid_t kGroup = 65534;

bool g_privateMounts = false;
QString g_mountsRefused;

QString systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The test thread's file operations run as the other user while it lives.
class AsOtherUser {
public:
    AsOtherUser()
    {
        setfsgid(kGroup);
        setfsuid(kUser);
    }
    ~AsOtherUser()
    {
        setfsuid(0);
        setfsgid(0);
    }
    AsOtherUser(const AsOtherUser &) = delete;
    AsOtherUser &operator=(const AsOtherUser &) = delete;
};

bool giveToOtherUser(const QString &path)
{
    return ::chown(QFile::encodeName(path).constData(), kUser, kGroup) == 0;
}

bool setMode(const QString &path, mode_t mode)
{
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

// A small file system of its own at folder, gone with the object.
class SmallDisk {
public:
    explicit SmallDisk(const QString &folder) : m_folder(folder)
    {
        QDir().mkpath(folder);
        m_mounted = ::mount("palomir-test", QFile::encodeName(folder).constData(), "tmpfs", 0, "size=512k") == 0;
        if (!m_mounted)
            m_error = systemText(errno);
    }
    ~SmallDisk()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    bool mounted() const { return m_mounted; }
    QString error() const { return m_error; }

    // Fills the disk, all but room for the settings file's lock (made
    // before anything is written) and a page more: a file written then
    // gets only part of its bytes onto the disk.
    bool fill()
    {
        QFile spare(m_folder + QStringLiteral("/spare"));
        if (!spare.open(QIODevice::WriteOnly) || spare.write(QByteArray(2 * 4096, 's')) != 2 * 4096 || !spare.flush())
            return false;
        spare.close();
        QFile filler(m_folder + QStringLiteral("/filler"));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return false;
        const QByteArray block(4096, 'f');
        while (filler.write(block) == block.size()) {
        }
        filler.close();
        return spare.remove();
    }

private:
    QString m_folder;
    bool m_mounted = false;
    QString m_error;
};

void settleDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

const char FileSizeLimitOption[] = "--file-size-limit";

// Types the test server's PostgreSQL login into the connect dialog, to be
// saved as "new", and presses Connect.
void connectAndSave()
{
    const ConnectionTarget server = serverTarget("PostgreSQL");
    wdwConnect *w = wdwConnect::instance();
    w->show();
    auto *types = control<QComboBox>(w, "popDatabaseTypes");
    types->setCurrentIndex(types->findText(QStringLiteral("PostgreSQL")));
    control<QCheckBox>(w, "cbxSaveConnection")->click();
    control<QLineEdit>(w, "txtConnectionName")->setText(QStringLiteral("new"));
    control<QLineEdit>(w, "txtHost")->setText(server.host);
    control<QLineEdit>(w, "txtPort")->setText(server.port);
    control<QLineEdit>(w, "txtUsername")->setText(server.userName);
    control<QLineEdit>(w, "txtPassword")->setText(server.password);
    control<QPushButton>(w, "cmdConnect")->click();
    QVERIFY(TestSupport::waitsEnd());
}

// Saves the connection "kept".
bool keep()
{
    return bool(modCommon::SettingsStoreOf().addConnection({"kept", "MySQL", "h", "3306", "u"}));
}

} // namespace

class TestCauses : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void settingsFileFailuresNameTheirCause_data();
    void settingsFileFailuresNameTheirCause();
    void connectDialogSaveShowsTheCause_data();
    void connectDialogSaveShowsTheCause();
    void managerSaveAndDeleteShowTheCause_data();
    void managerSaveAndDeleteShowTheCause();
    void exportShowsTheCause();
    void fileSizeLimitIsACause();

private:
    // Sets up the support folder for a case; answers the text its failures
    // must name, or a null text when the setup failed (the test has failed).
    QString prepare(const QString &setup);
    // Gives the case its damage once the store holds "kept" (the disk is
    // filled, the file damaged, the key changed, the folder made read-only).
    bool damage(const QString &setup);
    // The other user's, for the setups that need one.
    std::unique_ptr<AsOtherUser> userFor(const QString &setup) const;
    QString supportFolder() const { return App::instance()->SupportFilesPath; }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<SmallDisk> m_disk;
    std::unique_ptr<MessageRecorder> m_messages;
};

void TestCauses::init()
{
    if (!g_privateMounts)
        QFAIL(qPrintable(QStringLiteral("no mount namespace of its own (the test must run as root): ") + g_mountsRefused));
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // The other user reaches the folders below it.
    QVERIFY(setMode(m_dir->path(), 0755));
    App::instance()->SupportFilesPath = m_dir->filePath(QStringLiteral("Palomir"));
    m_messages = std::make_unique<MessageRecorder>();
}

void TestCauses::cleanup()
{
    for (QWidget *w : {static_cast<QWidget *>(WindowInstance<wdwConnect>::existing()),
                       static_cast<QWidget *>(WindowInstance<wdwConnections>::existing())})
        if (w)
            w->close();
    settleDeletes();
    m_messages.reset();
    Seams::restoreDefaults();
    Seams::quit = [] {};
    qunsetenv("PALOMIR_SETTINGS_KEY");
    m_disk.reset();
    m_dir.reset();
}

QString TestCauses::prepare(const QString &setup)
{
    if (setup == QLatin1String("read-only folder")) {
        // The user's own folder, which the user may not write to.
        if (!keep()
            || !giveToOtherUser(supportFolder()) || !giveToOtherUser(modCommon::SettingsDatabasePath())
            || !setMode(supportFolder(), 0555))
            return QString();
        return systemText(EACCES);
    }
    if (setup == QLatin1String("folder that cannot be made")) {
        const QString parent = m_dir->filePath(QStringLiteral("home"));
        if (!QDir().mkpath(parent) || !giveToOtherUser(parent) || !setMode(parent, 0555))
            return QString();
        App::instance()->SupportFilesPath = parent + QStringLiteral("/Palomir");
        return systemText(EACCES);
    }
    if (setup == QLatin1String("file in the folder's place")) {
        QFile file(supportFolder());
        if (!file.open(QIODevice::WriteOnly))
            return QString();
        return QStringLiteral("is a file, not a folder");
    }
    if (setup == QLatin1String("full disk")) {
        m_disk = std::make_unique<SmallDisk>(m_dir->filePath(QStringLiteral("disk")));
        if (!m_disk->mounted()) {
            qWarning("tmpfs: %s", qPrintable(m_disk->error()));
            return QString();
        }
        App::instance()->SupportFilesPath = m_dir->filePath(QStringLiteral("disk/Palomir"));
        if (!keep())
            return QString();
        return systemText(ENOSPC);
    }
    if (setup == QLatin1String("damaged file") || setup == QLatin1String("wrong key")) {
        if (!keep())
            return QString();
        return setup == QLatin1String("damaged file") ? QStringLiteral("the file is damaged")
                                                      : QStringLiteral("the key is wrong");
    }
    return QString();
}

bool TestCauses::damage(const QString &setup)
{
    if (setup == QLatin1String("full disk"))
        return m_disk->fill();
    if (setup == QLatin1String("damaged file")) {
        QFile f(modCommon::SettingsDatabasePath());
        if (!f.open(QIODevice::ReadWrite) || !f.seek(f.size() - 20))
            return false;
        return f.write(QByteArray(8, 'x')) == 8;
    }
    if (setup == QLatin1String("wrong key"))
        return qputenv("PALOMIR_SETTINGS_KEY", "ZZZZZZZZZZZZZZZ");
    return true;
}

std::unique_ptr<AsOtherUser> TestCauses::userFor(const QString &setup) const
{
    if (setup == QLatin1String("read-only folder") || setup == QLatin1String("folder that cannot be made"))
        return std::make_unique<AsOtherUser>();
    return nullptr;
}

void TestCauses::settingsFileFailuresNameTheirCause_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("operation");
    // Every change takes the file's lock, and a first use makes the folder:
    // each of them fails on the way with the reason.
    const QStringList changes{"create", "add", "update", "delete"};
    for (const QString &op : changes)
        QTest::addRow("read-only folder, %s", qPrintable(op)) << "read-only folder" << op;
    for (const QString &op : changes + QStringList{"list"}) {
        QTest::addRow("folder that cannot be made, %s", qPrintable(op)) << "folder that cannot be made" << op;
        QTest::addRow("file in the folder's place, %s", qPrintable(op)) << "file in the folder's place" << op;
    }
    for (const char *op : {"add", "update", "delete"})
        QTest::addRow("full disk, %s", op) << "full disk" << QString::fromLatin1(op);
}

void TestCauses::settingsFileFailuresNameTheirCause()
{
    QFETCH(QString, setup);
    QFETCH(QString, operation);
    QString cause = prepare(setup);
    QVERIFY2(!cause.isNull(), "the case could not be set up");
    QVERIFY(damage(setup));
    // Without a folder there is nothing to delete from: that it is missing is the cause.
    if (setup == QLatin1String("folder that cannot be made") && operation == QLatin1String("delete"))
        cause = QStringLiteral("does not exist");

    SettingsStore store = modCommon::SettingsStoreOf();
    Outcome outcome;
    {
        const auto user = userFor(setup);
        if (operation == QLatin1String("create"))
            outcome = store.create();
        else if (operation == QLatin1String("add"))
            outcome = store.addConnection({"new", "MySQL", "h", "3306", "u"});
        else if (operation == QLatin1String("update"))
            outcome = store.updateConnection({"kept", "PostgreSQL", "h2", "5432", "u2"});
        else if (operation == QLatin1String("delete"))
            outcome = store.deleteConnection("kept");
        else
            outcome = store.firstColumn(QStringLiteral("select * from connection")).outcome;
    }
    QVERIFY(!outcome);
    QVERIFY2(outcome.text.contains(cause), qPrintable(outcome.text));
}

void TestCauses::connectDialogSaveShowsTheCause_data()
{
    QTest::addColumn<QString>("setup");
    // The file opens, or is not there yet: the name check passes and the save fails.
    for (const char *setup : {"read-only folder", "folder that cannot be made", "file in the folder's place", "full disk"})
        QTest::newRow(setup) << setup;
}

void TestCauses::connectDialogSaveShowsTheCause()
{
    QFETCH(QString, setup);
    REQUIRE_SERVER("PostgreSQL");
    const QString cause = prepare(setup);
    QVERIFY2(!cause.isNull(), "the case could not be set up");
    QVERIFY(damage(setup));

    const auto user = userFor(setup);
    connectAndSave();

    QVERIFY(!m_messages->messages.isEmpty());
    const RecordedMessage &shown = m_messages->messages.first();
    const QStringList lines = shown.message.split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[0], QStringLiteral("An error occurred trying to save connection."));
    QVERIFY2(lines[1].contains(cause), qPrintable(lines[1]));
    QCOMPARE(shown.title, QStringLiteral("Error"));
    QCOMPARE(shown.icon, modCommon::IconCaution);
}

void TestCauses::managerSaveAndDeleteShowTheCause_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("button");
    for (const char *setup : {"read-only folder", "full disk", "damaged file", "wrong key"}) {
        QTest::addRow("%s, Save", setup) << setup << "cmdSave";
        QTest::addRow("%s, Delete", setup) << setup << "cmdDeleteConnection";
    }
}

void TestCauses::managerSaveAndDeleteShowTheCause()
{
    QFETCH(QString, setup);
    QFETCH(QString, button);
    const QString cause = prepare(setup);
    QVERIFY2(!cause.isNull(), "the case could not be set up");

    auto *m = WindowInstance<wdwConnections>::get();
    m->show();
    auto *list = control<QTreeWidget>(m, "lstConnections");
    QCOMPARE(list->topLevelItemCount(), 1);
    list->setCurrentItem(list->topLevelItem(0));
    const bool save = button == QLatin1String("cmdSave");
    if (save)
        control<QPushButton>(m, "cmdEditConnection")->click();
    QVERIFY(damage(setup));
    {
        const auto user = userFor(setup);
        control<QPushButton>(m, button.toLatin1().constData())->click();
    }

    QVERIFY(!m_messages->messages.isEmpty());
    const RecordedMessage &shown = m_messages->messages.first();
    const QStringList lines = shown.message.split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[0], save ? QStringLiteral("An error occurred trying to save connection.")
                            : QStringLiteral("An error occurred trying to delete connection."));
    QVERIFY2(lines[1].contains(cause), qPrintable(lines[1]));
    QCOMPARE(shown.title, QStringLiteral("Error"));
}

void TestCauses::exportShowsTheCause()
{
    m_disk = std::make_unique<SmallDisk>(m_dir->filePath(QStringLiteral("disk")));
    QVERIFY2(m_disk->mounted(), qPrintable(m_disk->error()));
    QVERIFY(m_disk->fill());
    // Rows enough for many a page.
    CountingModel model(2000);
    wdwMain *main = wdwMain::instance();
    main->lstResults->setModel(&model);
    main->lstResults->show();
    const QString file = m_dir->filePath(QStringLiteral("disk/results.txt"));
    Seams::saveFile = [&](QWidget *, const QString &, const QString &, const QString &) { return file; };
    wdwExportResults *d = wdwExportResults::instance();
    for (int format = 0; format < d->popFormats->count(); ++format) {
        m_messages->clear();
        d->show();
        d->popFormats->setCurrentIndex(format);
        d->cmdExport->click();
        QCOMPARE(m_messages->messages.size(), 1);
        QCOMPARE(m_messages->messages[0].message,
                 QStringLiteral("An error occurred trying to export results.\n") + systemText(ENOSPC));
        QCOMPARE(m_messages->messages[0].title, QStringLiteral("Error"));
        QVERIFY(!QFileInfo::exists(file));
    }
    d->popFormats->setCurrentIndex(0);
    main->lstResults->setModel(nullptr);
}

// The child's cases run as the program starts: no export (which handles
// the file-size signal for itself) has run before them.
void TestCauses::fileSizeLimitIsACause()
{
    REQUIRE_SERVER("PostgreSQL");
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(FileSizeLimitOption)});
    QVERIFY2(child.waitForStarted(), qPrintable(child.errorString()));
    const bool ended = child.waitForFinished(120000);
    if (!ended)
        child.kill();
    child.waitForFinished();
    const QByteArray out = child.readAll();
    QVERIFY2(ended && child.exitStatus() == QProcess::NormalExit, ("ended by a signal\n" + out).constData());
    QVERIFY2(child.exitCode() == 0, out.constData());
}

// In a child: a save under a file-size limit smaller than the settings file.
class TestFileSizeLimit : public QObject {
    Q_OBJECT
private slots:
    void saveShowsTheCause_data();
    void saveShowsTheCause();
};

void TestFileSizeLimit::saveShowsTheCause_data()
{
    QTest::addColumn<QString>("window");
    QTest::newRow("connect dialog") << "connect dialog";
    QTest::newRow("manager") << "manager";
}

void TestFileSizeLimit::saveShowsTheCause()
{
    QFETCH(QString, window);
    QTemporaryDir dir;
    App::instance()->SupportFilesPath = dir.filePath(QStringLiteral("Palomir"));
    QVERIFY(keep());
    const qint64 size = QFileInfo(modCommon::SettingsDatabasePath()).size();
    constexpr rlim_t limit = 4096;
    QVERIFY2(size > qint64(limit), qPrintable(QStringLiteral("the settings file has %1 bytes").arg(size)));
    rlimit before{};
    QVERIFY(::getrlimit(RLIMIT_FSIZE, &before) == 0);
    const rlimit small{limit, before.rlim_max};
    QVERIFY(::setrlimit(RLIMIT_FSIZE, &small) == 0);
    MessageRecorder messages;
    {
        const auto restore = qScopeGuard([&] { ::setrlimit(RLIMIT_FSIZE, &before); });
        if (window == QLatin1String("connect dialog")) {
            connectAndSave();
        } else {
            auto *m = WindowInstance<wdwConnections>::get();
            m->show();
            auto *list = control<QTreeWidget>(m, "lstConnections");
            QCOMPARE(list->topLevelItemCount(), 1);
            list->setCurrentItem(list->topLevelItem(0));
            control<QPushButton>(m, "cmdEditConnection")->click();
            control<QPushButton>(m, "cmdSave")->click();
        }
    }
    for (QWidget *w : {static_cast<QWidget *>(WindowInstance<wdwConnect>::existing()),
                       static_cast<QWidget *>(WindowInstance<wdwConnections>::existing())})
        if (w)
            w->close();
    settleDeletes();

    QVERIFY(!messages.messages.isEmpty());
    const RecordedMessage &shown = messages.messages.first();
    // As a full disk is shown: the sentence, then the cause.
    const QStringList lines = shown.message.split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[0], QStringLiteral("An error occurred trying to save connection."));
    QVERIFY2(lines[1].endsWith(systemText(EFBIG)), qPrintable(lines[1]));
    QCOMPARE(shown.title, QStringLiteral("Error"));
    // The file stays whole, and its lock went with the save.
    QCOMPARE(QFileInfo(modCommon::SettingsDatabasePath()).size(), size);
    QVERIFY(modCommon::SettingsStoreOf().nameExists(QStringLiteral("kept")).exists);
    QVERIFY(!QFileInfo::exists(modCommon::SettingsDatabasePath() + QStringLiteral(".lock")));
}

int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], FileSizeLimitOption) == 0) {
        QTemporaryDir dataHome;
        qputenv("PALOMIR_DATA_HOME", dataHome.path().toUtf8());
        App app(argc, argv);
        app.Event_Open();
        Seams::quit = [] {};
        TestFileSizeLimit test;
        const int failures = QTest::qExec(&test, QStringList{QString::fromLocal8Bit(argv[0])});
        app.setExitCode(failures);
        return failures;
    }
    // Before any thread is made, as a mount namespace of its own must be:
    // what the test mounts is its own, and gone when it ends.
    if (::unshare(CLONE_NEWNS) != 0)
        g_mountsRefused = systemText(errno);
    else if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        g_mountsRefused = systemText(errno);
    else
        g_privateMounts = true;
    QTemporaryDir dataHome;
    qputenv("PALOMIR_DATA_HOME", dataHome.path().toUtf8());
    App app(argc, argv);
    app.Event_Open();
    Seams::quit = [] {};
    TestCauses tc;
    QTEST_SET_MAIN_SOURCE_PATH
    const int failures = QTest::qExec(&tc, argc, argv);
    app.setExitCode(failures);
    return failures;
}

#include "tst_causes.moc"
