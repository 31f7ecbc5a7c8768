#include "app/App.h"
#include "app/MenuBars.h"
#include "app/modCommon.h"
#include "app/wdwAboutPLR.h"
#include "app/wdwCheckSoftwareUpdate.h"
#include "app/wdwStartup.h"
#include "connections/wdwConnect.h"
#include "platform/Controls.h"
#include "platform/Seams.h"
#include "platform/WindowInstance.h"
#include "testsupport/TestSupport.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

class TestShell : public QObject {
    Q_OBJECT
public:
    QTemporaryDir dataHome;
    int quits = 0;
    QList<QUrl> opened;

private slots:
    void init();
    void cleanup();
    void openEventSetsSettingsAndCreatesNothing();
    void versionTextHasNoPadding_data();
    void versionTextHasNoPadding();
    void menuBarsHoldTheirItemsInOrder_data();
    void menuBarsHoldTheirItemsInOrder();
    void sheetBarLacksMainWindowCommands();
    void everyHandlerAnswersFalse();
    void supportOpensSupportPage();
    void aboutComesBackAsOneWindow();
    void aboutEscapePressesDoneReturnNothing();
    void skipUpdatesLeavesOnlyConnectDialog();
    void checkForUpdatesKeepsProgramRunning();
    void closingStartWindowEndsProgram();
    void messageBoxShowsPlainTextAndWaits();
    void picturesAreLoadedOnce();

private:
    void settle()
    {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    void closeAll()
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible())
                w->close();
        settle();
    }
};

void TestShell::init()
{
    quits = 0;
    opened.clear();
    Seams::quit = [this] { ++quits; };
    Seams::openUrl = [this](const QUrl &u) { opened << u; return true; };
}

void TestShell::cleanup()
{
    closeAll();
    quits = 0;
}

void TestShell::openEventSetsSettingsAndCreatesNothing()
{
    App *app = App::instance();
    QCOMPARE(app->SupportFilesPath, dataHome.path() + QStringLiteral("/Palomir"));
    QVERIFY(!app->SupportFilesPath.endsWith('/'));
    QVERIFY(!QDir(app->SupportFilesPath).exists());
    QCOMPARE(app->ConnectorPaths,
             QStringLiteral("/Library/Application Support/Palomir/Connectors/mysql-connector-java-5.0.8-bin.jar:"
                            "/Library/Application Support/Palomir/Connectors/postgresql-8.3-603.jdbc3.jar:"
                            "/Library/Application Support/Palomir/Connectors/jtds-1.2.2.jar"));
    QCOMPARE(app->QueryLimit, 200000);
    QVERIFY(app->AutoQuit);
}

void TestShell::versionTextHasNoPadding_data()
{
    QTest::addColumn<int>("major");
    QTest::addColumn<int>("minor");
    QTest::addColumn<int>("revision");
    QTest::addColumn<QString>("text");
    QTest::newRow("2.0.5") << 2 << 0 << 5 << "Version 2.0.5";
    QTest::newRow("1.10.0") << 1 << 10 << 0 << "Version 1.10.0";
}

void TestShell::versionTextHasNoPadding()
{
    QFETCH(int, major);
    QFETCH(int, minor);
    QFETCH(int, revision);
    QFETCH(QString, text);
    QCOMPARE(App::VersionText(major, minor, revision), text);
}

void TestShell::menuBarsHoldTheirItemsInOrder_data()
{
    QTest::addColumn<QString>("bar");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("mnuMain") << "mnuMain"
                             << QStringList{"FileMenu", "FileAboutPLR", "AppleMenuSeparator1", "FileCheckUpdates",
                                            "FileSeparator1", "FileConnect", "FileManageConnections", "FileSeparator2",
                                            "FileExportResults", "FileSeparator3", "FileQuit", "EditMenu", "EditUndo",
                                            "EditSeparator1", "EditCut", "EditCopy", "EditPaste", "EditClear",
                                            "EditSeparator2", "EditSelectAll", "QueryMenu", "QueryEstimate",
                                            "UntitledSeparator0", "QueryExplain", "HelpMenu", "HelpSupport"};
    QTest::newRow("mnuSheet") << "mnuSheet"
                              << QStringList{"FileMenu", "FileAboutPLR", "UntitledSeparator", "FileQuit", "EditMenu",
                                             "EditUndo", "UntitledMenu1", "EditCut", "EditCopy", "EditPaste",
                                             "EditClear", "UntitledMenu0", "EditSelectAll"};
}

void TestShell::menuBarsHoldTheirItemsInOrder()
{
    QFETCH(QString, bar);
    QFETCH(QStringList, names);
    const MenuBarDefinition *def = bar == QLatin1String("mnuMain") ? static_cast<MenuBarDefinition *>(mnuMain::instance())
                                                                   : mnuSheet::instance();
    QCOMPARE(def->itemNames(), names);

    // Shortcuts: the editing commands and Quit carry the primary modifier; Delete and separators none.
    const QHash<QString, QString> shortcuts{{"FileQuit", "Ctrl+Q"}, {"EditUndo", "Ctrl+Z"}, {"EditCut", "Ctrl+X"},
                                            {"EditCopy", "Ctrl+C"}, {"EditPaste", "Ctrl+V"}, {"EditSelectAll", "Ctrl+A"}};
    for (const QString &name : names) {
        QAction *a = def->item(name);
        QVERIFY2(a, qPrintable(name));
        QCOMPARE(a->shortcut().toString(), shortcuts.value(name));
        QVERIFY(a->isEnabled());
    }
    QCOMPARE(def->item(QStringLiteral("EditClear"))->text(), QStringLiteral("&Delete"));

    // A window's bar shows the menus with the items in order.
    QWidget w;
    QMenuBar *mb = def->createMenuBar(&w);
    QStringList shown;
    for (QAction *menuAction : mb->actions()) {
        shown << menuAction->menu()->objectName();
        for (QAction *item : menuAction->menu()->actions())
            shown << item->objectName();
    }
    QCOMPARE(shown, names);
}

void TestShell::sheetBarLacksMainWindowCommands()
{
    for (const char *name : {"FileConnect", "FileManageConnections", "FileExportResults", "QueryEstimate",
                             "QueryExplain", "FileCheckUpdates", "HelpSupport"})
        QVERIFY2(!mnuSheet::instance()->item(QString::fromLatin1(name)), name);
    for (const char *name : {"FileAboutPLR", "FileQuit", "EditUndo", "EditCut", "EditCopy", "EditPaste", "EditClear",
                             "EditSelectAll"})
        QVERIFY2(mnuSheet::instance()->item(QString::fromLatin1(name)), name);
}

void TestShell::everyHandlerAnswersFalse()
{
    TestSupport::MessageRecorder messages; // Estimate reports through a message box
    App *app = App::instance();
    for (const char *name : {"FileManageConnections", "FileAboutPLR", "QueryEstimate", "QueryExplain", "FileConnect",
                             "FileExportResults", "HelpSupport", "FileCheckUpdates"}) {
        QVERIFY2(app->HasMenuHandler(QString::fromLatin1(name)), name);
        QVERIFY2(!app->HandleMenuItem(QString::fromLatin1(name)), name);
        closeAll();
    }
    // Quit is the platform's own action, with no handler of ours.
    QVERIFY(!app->HasMenuHandler(QStringLiteral("FileQuit")));
}

void TestShell::supportOpensSupportPage()
{
    App::instance()->HandleMenuItem(QStringLiteral("HelpSupport"));
    QCOMPARE(opened.size(), 1);
    QCOMPARE(opened.first().path(), QStringLiteral("/support.php"));
    QCOMPARE(opened.first().scheme(), QStringLiteral("http"));
}

void TestShell::aboutComesBackAsOneWindow()
{
    App::instance()->HandleMenuItem(QStringLiteral("FileAboutPLR"));
    wdwAboutPLR *first = WindowInstance<wdwAboutPLR>::existing();
    QVERIFY(first && first->isVisible());
    App::instance()->HandleMenuItem(QStringLiteral("FileAboutPLR"));
    QCOMPARE(WindowInstance<wdwAboutPLR>::existing(), first);
    auto *version = findControlAs<QLabel>(first, QStringLiteral("txtVersion"));
    QCOMPARE(version->text(), App::VersionText(App::VersionMajor(), App::VersionMinor(), App::VersionRevision()));

    findControlAs<QPushButton>(first, QStringLiteral("cmdDone"))->click();
    settle();
    QVERIFY(!WindowInstance<wdwAboutPLR>::existing());
    // A fresh box, with the same content.
    App::instance()->HandleMenuItem(QStringLiteral("FileAboutPLR"));
    QCOMPARE(findControlAs<QLabel>(WindowInstance<wdwAboutPLR>::existing(), QStringLiteral("txtVersion"))->text(),
             App::VersionText(App::VersionMajor(), App::VersionMinor(), App::VersionRevision()));
}

void TestShell::aboutEscapePressesDoneReturnNothing()
{
    wdwAboutPLR *about = wdwAboutPLR::instance();
    about->show();
    QTest::keyClick(about, Qt::Key_Return);
    settle();
    QVERIFY(WindowInstance<wdwAboutPLR>::existing());
    QTest::keyClick(about, Qt::Key_Escape);
    settle();
    QVERIFY(!WindowInstance<wdwAboutPLR>::existing());
}

void TestShell::skipUpdatesLeavesOnlyConnectDialog()
{
    wdwStartup *start = wdwStartup::instance();
    QVERIFY(start->isVisible());
    QCOMPARE(findControlAs<QLabel>(start, QStringLiteral("txtVersion"))->text(),
             App::VersionText(App::VersionMajor(), App::VersionMinor(), App::VersionRevision()));
    QTest::keyClick(start, Qt::Key_Escape); // presses nothing
    settle();
    QVERIFY(WindowInstance<wdwStartup>::existing());

    findControlAs<QPushButton>(start, QStringLiteral("cmdSkipUpdates"))->click();
    settle();
    QVERIFY(!WindowInstance<wdwStartup>::existing());
    QCOMPARE(App::WindowCount(), 1);
    QVERIFY(WindowInstance<wdwConnect>::existing() && WindowInstance<wdwConnect>::existing()->isVisible());
    QCOMPARE(quits, 0);
}

void TestShell::checkForUpdatesKeepsProgramRunning()
{
    // The check asks the update server at once. Point it at a local server
    // that never answers, so that the check is still running when looked at
    // and no real message box opens (tests/update covers the check itself).
    TestSupport::MessageRecorder messages;
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
    qputenv("PALOMIR_UPDATE_SERVER", QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort()).toUtf8());
    const auto restoreServer = qScopeGuard([] { qunsetenv("PALOMIR_UPDATE_SERVER"); });
    wdwStartup *start = wdwStartup::instance();
    findControlAs<QPushButton>(start, QStringLiteral("cmdCheckForUpdates"))->click();
    settle();
    QVERIFY(!WindowInstance<wdwStartup>::existing());
    QCOMPARE(App::WindowCount(), 1);
    QVERIFY(WindowInstance<wdwCheckSoftwareUpdate>::existing()->isVisible());
    QCOMPARE(quits, 0);
}

void TestShell::closingStartWindowEndsProgram()
{
    wdwStartup::instance()->close();
    settle();
    QCOMPARE(App::WindowCount(), 0);
    QCOMPARE(quits, 1);
}

void TestShell::messageBoxShowsPlainTextAndWaits()
{
    Seams::restoreDefaults();
    Seams::quit = [this] { ++quits; };
    QWidget parent;
    parent.show();
    QString seenText;
    Qt::TextFormat seenFormat = Qt::RichText;
    QString seenTitle;
    QTimer::singleShot(50, [&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *box = qobject_cast<QMessageBox *>(w); box && box->isVisible()) {
                seenText = box->text();
                seenFormat = box->textFormat();
                seenTitle = box->windowTitle();
                box->accept();
            }
    });
    const QString driverText = QStringLiteral("FATAL: <b>password</b> failed\nsecond line");
    modCommon::ShowMessage(driverText, modCommon::IconCaution, QStringLiteral("Error"), &parent);
    // Returned only after the box was dismissed, with the text as given.
    QCOMPARE(seenText, driverText);
    QCOMPARE(seenFormat, Qt::PlainText);
    QCOMPARE(seenTitle, QStringLiteral("Error"));
}

void TestShell::picturesAreLoadedOnce()
{
    QCOMPARE(&Pictures::database(), &Pictures::database());
    QCOMPARE(Pictures::app_title().size(), QSize(148, 18));
    QVERIFY(!Pictures::table().isNull());
}

int main(int argc, char **argv)
{
    TestShell test;
    qputenv("PALOMIR_DATA_HOME", test.dataHome.path().toUtf8());
    App app(argc, argv);
    app.Event_Open();
    return QTest::qExec(&test, argc, argv);
}

#include "tst_shell.moc"
