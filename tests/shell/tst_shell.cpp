/*
 * Runs Qt Test checks on the application shell: the settings made when the program opens, the
 * version text, the two menu bar definitions and their Edit commands, and which windows carry the
 * dialogs' bar. It also covers the menu handlers, the About and startup windows, the message box
 * and the shared pictures. main points the data-home variable at a temporary directory, builds the
 * App and sends it its open event before QTest::qExec runs the slots, so every slot sees one
 * already-opened application. init replaces the quit and URL-opening seams with recorders, so no
 * slot ends the process or launches a browser, and cleanup closes every visible top-level window
 * after each slot. EditWindow and the helpers in the anonymous namespace build small test windows
 * and read menu bars by object name.
 */
#include "app/App.h"
#include "app/MenuBars.h"
#include "app/modCommon.h"
#include "app/wdwAboutPLR.h"
#include "shell/wdwCheckSoftwareUpdate.h"
#include "shell/wdwStartup.h"
#include "connections/wdwConnect.h"
#include "connections/wdwConnections.h"
#include "datefield/wdwCalendar.h"
#include "mainwindow/wdwLoading.h"
#include "mainwindow/wdwMain.h"
#include "results/wdwDetail.h"
#include "results/wdwExportResults.h"
#include "results/wdwShowValues.h"
#include "shell/wdwSoftwareUpdate.h"
#include "ui/DialogBehaviour.h"
#include "ui/Controls.h"
#include "ui/Seams.h"
#include "ui/WindowInstance.h"
#include "testsupport/TestSupport.h"

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QStackedWidget>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// The six Edit command names in menu order; enabledEditCommands and dialogsShowTheSheetBar list
// enabled items in this order, so every expected list in the data tables must follow it too.
const char *const kEditCommands[] = {"EditUndo", "EditCut", "EditCopy", "EditPaste", "EditClear", "EditSelectAll"};

// The Edit commands of bar that are enabled now.
QStringList enabledEditCommands(const MenuBarDefinition *bar)
{
    // Walks kEditCommands rather than the bar so the result keeps menu order; item() is
    // dereferenced without a check, so bar must define all six names, as both mnuMain and mnuSheet
    // do in menuBarsHoldTheirItemsInOrder.
    QStringList out;
    for (const char *name : kEditCommands)
        if (bar->item(QString::fromLatin1(name))->isEnabled())
            out << QString::fromLatin1(name);
    return out;
}

// A dialog-like window that shows the dialogs' bar, with one control in front.
struct EditWindow : QWidget {
    // The single control the window holds, picked by kind in the constructor and added to the
    // window's layout.
    QWidget *control = nullptr;
    // Picks the control by substring: a kind containing "line", or exactly "password", gives a
    // QLineEdit; one containing "plain" gives a QPlainTextEdit; "list" gives a three-row tree;
    // anything else, such as "button", gives a push button. A "read-only" prefix sets the text
    // controls read-only, so "read-only line" is a line edit with setReadOnly(true).
    explicit EditWindow(const QString &kind)
    {
        auto *layout = new QVBoxLayout(this);
        if (kind.contains(QLatin1String("line")) || kind == QLatin1String("password")) {
            auto *e = new QLineEdit(this);
            e->setReadOnly(kind.startsWith(QLatin1String("read-only")));
            if (kind == QLatin1String("password"))
                e->setEchoMode(QLineEdit::Password);
            control = e;
        } else if (kind.contains(QLatin1String("plain"))) {
            auto *p = new QPlainTextEdit(this);
            p->setReadOnly(kind.startsWith(QLatin1String("read-only")));
            control = p;
        } else if (kind == QLatin1String("list")) {
            auto *t = new QTreeWidget(this);
            // Extended selection is what lets Ctrl+A select all three rows, which
            // editShortcutsLeaveOtherControlsTheirKeys counts.
            t->setSelectionMode(QAbstractItemView::ExtendedSelection);
            for (const char *row : {"a", "b", "c"})
                new QTreeWidgetItem(t, {QString::fromLatin1(row)});
            control = t;
        } else {
            control = new QPushButton(QStringLiteral("OK"), this);
        }
        layout->addWidget(control);
        // Attaches the dialogs' bar definition to this window, so the Edit items are checked
        // against a window set up like the real dialogs.
        mnuSheet::instance()->attachTo(this);
    }
    // Returns true only when the window became active and the control then holds the application
    // focus; waiting for activation before setFocus is what lets QApplication::focusWidget report
    // the control.
    bool focus()
    {
        show();
        activateWindow();
        if (!QTest::qWaitForWindowActive(this))
            return false;
        control->setFocus();
        return QApplication::focusWidget() == control;
    }
    // Only the two text kinds take text; for a list or button this does nothing, and text() then
    // returns an empty string.
    void setText(const QString &text)
    {
        if (auto *e = qobject_cast<QLineEdit *>(control))
            e->setText(text);
        else if (auto *p = qobject_cast<QPlainTextEdit *>(control))
            p->setPlainText(text);
    }
    QString text() const
    {
        if (auto *e = qobject_cast<QLineEdit *>(control))
            return e->text();
        if (auto *p = qobject_cast<QPlainTextEdit *>(control))
            return p->toPlainText();
        return QString();
    }
    // For a line edit a zero length only places the caret at start. For plain text the cursor
    // moves to start and is extended by length with KeepAnchor, so length 0 also leaves just a
    // caret. Example: select(1, 2) on "abcdef" selects "bc" in either control.
    void select(int start, int length)
    {
        if (auto *e = qobject_cast<QLineEdit *>(control)) {
            if (length > 0)
                e->setSelection(start, length);
            else
                e->setCursorPosition(start);
        } else if (auto *p = qobject_cast<QPlainTextEdit *>(control)) {
            QTextCursor c = p->textCursor();
            c.setPosition(start);
            c.setPosition(start + length, QTextCursor::KeepAnchor);
            p->setTextCursor(c);
        }
    }
};

// The windows of each kind, made (and listed) through their instance.
QWidget *windowNamed(const QString &name)
{
    // Built once per run because it is static. Each entry calls that window's instance();
    // wdwDetail and wdwShowValues are given an empty argument. An unknown name yields an empty
    // std::function, and calling it throws std::bad_function_call.
    static const QHash<QString, std::function<QWidget *()>> make{
        {"wdwConnect", [] { return wdwConnect::instance(); }},
        {"wdwConnections", [] { return wdwConnections::instance(); }},
        {"wdwDetail", [] { return wdwDetail::instance(nullptr); }},
        {"wdwExportResults", [] { return wdwExportResults::instance(); }},
        {"wdwStartup", [] { return wdwStartup::instance(); }},
        {"wdwAboutPLR", [] { return wdwAboutPLR::instance(); }},
        {"wdwSoftwareUpdate", [] { return wdwSoftwareUpdate::instance(); }},
        {"wdwLoading", [] { return wdwLoading::instance(); }},
        {"wdwCalendar", [] { return wdwCalendar::instance(); }},
        {"wdwShowValues", [] { return wdwShowValues::instance({}); }},
    };
    return make.value(name)();
}

// A window's own bar, each menu's name followed by its items' names.
QStringList barNames(const QMenuBar *bar)
{
    // Lists the bar in the same layout as MenuBarDefinition::itemNames, with each menu name
    // followed by its items, so dialogsShowTheSheetBar can compare the two lists directly.
    // Separators appear by their object names like any other item.
    QStringList names;
    for (QAction *menuAction : bar->actions()) {
        names << menuAction->menu()->objectName();
        for (QAction *item : menuAction->menu()->actions())
            names << item->objectName();
    }
    return names;
}

// The item (or menu) of that name in a window's own bar.
QAction *barItem(const QMenuBar *bar, const QString &name)
{
    // Checks each menu's own action before its items, so a name that matches a menu returns the
    // menu action. The first match in bar order wins, and nullptr means the bar lacks the name.
    for (QAction *menuAction : bar->actions()) {
        if (menuAction->menu()->objectName() == name)
            return menuAction;
        for (QAction *item : menuAction->menu()->actions())
            if (item->objectName() == name)
                return item;
    }
    return nullptr;
}

} // namespace

class TestShell : public QObject {
    Q_OBJECT
public:
    // Removed when the test object is destroyed; main exports its path as the data home before the
    // App is built, so the support folder is expected beneath it.
    QTemporaryDir dataHome;
    // Counts calls to the quit seam since the last init; closingStartWindowEndsProgram expects
    // exactly one, and skipUpdatesLeavesOnlyConnectDialog expects none.
    int quits = 0;
    // URLs handed to the openUrl seam since the last init, in call order.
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
    void editItemsFollowTheFocusedControl_data();
    void editItemsFollowTheFocusedControl();
    void editCommandsActOnTheFocusedControl_data();
    void editCommandsActOnTheFocusedControl();
    void editShortcutsLeaveOtherControlsTheirKeys();
    void dialogsShowTheSheetBar_data();
    void dialogsShowTheSheetBar();
    void otherWindowsShowNoBar_data();
    void otherWindowsShowNoBar();
    void everyHandlerAnswersFalse();
    void queryItemsRunOnTheMainWindow();
    void supportOpensSupportPage();
    void aboutComesBackAsOneWindow();
    void aboutEscapePressesDoneReturnNothing();
    void aboutCentresOnTheFrontWindowsScreen();
    void skipUpdatesLeavesOnlyConnectDialog();
    void checkForUpdatesKeepsProgramRunning();
    void closingStartWindowEndsProgram();
    void messageBoxShowsPlainTextAndWaits();
    void picturesAreLoadedOnce();

private:
    // Two rounds of event processing, so events posted while the first round is handled, such as a
    // close set off by a click, are delivered as well.
    void settle()
    {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    // topLevelWidgets returns a list by value, so closing windows inside the loop does not disturb
    // the iteration; only visible windows are closed, then settle lets their close handling
    // finish.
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
    // Resets the recorders and swaps both seams before each slot. The lambdas capture this, which
    // stays valid because the test object lives for the whole of main.
    quits = 0;
    opened.clear();
    Seams::quit = [this] { ++quits; };
    Seams::openUrl = [this](const QUrl &u) { opened << u; return true; };
}

void TestShell::cleanup()
{
    // Windows are closed before quits is zeroed, because closing the start window can itself call
    // the quit seam.
    closeAll();
    quits = 0;
}

void TestShell::openEventSetsSettingsAndCreatesNothing()
{
    // Runs after main's Event_Open has already happened. The support path is the data home plus
    // one subfolder, with no trailing slash, and that folder must not exist yet, so opening the
    // program creates nothing on disk.
    App *app = App::instance();
    QCOMPARE(app->SupportFilesPath, dataHome.path() + QStringLiteral("/Palomir"));
    QVERIFY(!app->SupportFilesPath.endsWith('/'));
    QVERIFY(!QDir(app->SupportFilesPath).exists());
    // ConnectorPaths is one colon-separated string holding three driver jar paths, in this order.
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
    // Each part is printed as a plain decimal with no zero padding: minor 10 stays "10" and a zero
    // stays "0", giving "Version 1.10.0".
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
    // itemNames lists each menu's object name followed by its items with separators included, so
    // these rows also pin where each separator sits.
    QTest::newRow("mnuMain") << "mnuMain"
                             << QStringList{"FileMenu", "FileAboutPLR", "AppleMenuSeparator1", "FileCheckUpdates",
                                            "FileSeparator1", "FileConnect", "FileManageConnections", "FileSeparator2",
                                            "FileExportResults", "FileSeparator3", "FileQuit", "EditMenu", "EditUndo",
                                            "EditSeparator1", "EditCut", "EditCopy", "EditPaste", "EditClear",
                                            "EditSeparator2", "EditSelectAll", "QueryMenu", "QueryEstimate",
                                            "UntitledSeparator0", "QueryExplain", "HelpMenu", "HelpSupport"};
    // The dialogs' bar keeps only File and Edit; its separators carry the Untitled names as they
    // stand.
    QTest::newRow("mnuSheet") << "mnuSheet"
                              << QStringList{"FileMenu", "FileAboutPLR", "UntitledSeparator", "FileQuit", "EditMenu",
                                             "EditUndo", "UntitledMenu1", "EditCut", "EditCopy", "EditPaste",
                                             "EditClear", "UntitledMenu0", "EditSelectAll"};
}

void TestShell::menuBarsHoldTheirItemsInOrder()
{
    QFETCH(QString, bar);
    QFETCH(QStringList, names);
    // The static_cast gives both branches of the conditional the same pointer type.
    const MenuBarDefinition *def = bar == QLatin1String("mnuMain") ? static_cast<MenuBarDefinition *>(mnuMain::instance())
                                                                   : mnuSheet::instance();
    QCOMPARE(def->itemNames(), names);

    // Shortcuts: the editing commands and Quit carry the primary modifier; Delete and separators none.
    const QHash<QString, QString> shortcuts{{"FileQuit", "Ctrl+Q"}, {"EditUndo", "Ctrl+Z"}, {"EditCut", "Ctrl+X"},
                                            {"EditCopy", "Ctrl+C"}, {"EditPaste", "Ctrl+V"}, {"EditSelectAll", "Ctrl+A"}};
    // Every listed name must resolve through item(). The shortcut must equal the table entry, and
    // for a name absent from the table QHash::value returns an empty string, meaning no shortcut:
    // EditClear is absent, so its shortcut text must be empty. Only items outside kEditCommands
    // must be enabled here, because the Edit six depend on the focused control.
    for (const QString &name : names) {
        QAction *a = def->item(name);
        QVERIFY2(a, qPrintable(name));
        QCOMPARE(a->shortcut().toString(), shortcuts.value(name));
        // A separator shows its line only.
        if (a->isSeparator())
            QVERIFY2(a->text().isEmpty(), qPrintable(name));
        // The Edit commands follow the focused control (tested below).
        if (!std::any_of(std::begin(kEditCommands), std::end(kEditCommands),
                         [&name](const char *c) { return name == QLatin1String(c); }))
            QVERIFY2(a->isEnabled(), qPrintable(name));
    }
    // The Clear command's caption is Delete, with D as its mnemonic.
    QCOMPARE(def->item(QStringLiteral("EditClear"))->text(), QStringLiteral("&Delete"));

    // A window's bar shows the menus with the items in order.
    QWidget w;
    // createMenuBar builds a real QMenuBar for w; walking its menus and items must reproduce
    // itemNames exactly.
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
    // item() returns null for a name the bar does not define, which the first loop relies on; the
    // second loop checks that the shared commands are still present.
    for (const char *name : {"FileConnect", "FileManageConnections", "FileExportResults", "QueryEstimate",
                             "QueryExplain", "FileCheckUpdates", "HelpSupport"})
        QVERIFY2(!mnuSheet::instance()->item(QString::fromLatin1(name)), name);
    for (const char *name : {"FileAboutPLR", "FileQuit", "EditUndo", "EditCut", "EditCopy", "EditPaste", "EditClear",
                             "EditSelectAll"})
        QVERIFY2(mnuSheet::instance()->item(QString::fromLatin1(name)), name);
}

void TestShell::editItemsFollowTheFocusedControl_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("typed"); // one character typed after the text was set
    QTest::addColumn<int>("selStart");
    QTest::addColumn<int>("selLength");
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QStringList>("enabled");

    // Expected lists follow kEditCommands order. A caret alone in "abc" enables only Select All,
    // Paste needs clipboard text, and Undo needs a typed edit.
    QTest::newRow("line, caret only") << "line" << "abc" << false << 1 << 0 << ""
                                      << QStringList{"EditSelectAll"};
    QTest::newRow("line, selection") << "line" << "abc" << false << 0 << 2 << ""
                                     << QStringList{"EditCut", "EditCopy", "EditClear", "EditSelectAll"};
    QTest::newRow("line, typed, clipboard text")
        << "line" << "abc" << true << 1 << 0 << "x" << QStringList{"EditUndo", "EditPaste", "EditSelectAll"};
    // An empty line has nothing to select, so Select All is off even though Paste is on.
    QTest::newRow("empty line, clipboard text") << "line" << "" << false << 0 << 0 << "x"
                                                << QStringList{"EditPaste"};
    // A read-only control with a selection allows only Copy and Select All.
    QTest::newRow("read-only line, selection, clipboard")
        << "read-only line" << "abc" << false << 0 << 2 << "x" << QStringList{"EditCopy", "EditSelectAll"};
    // A password field with a selection never enables Cut or Copy, yet Paste and Delete stay on.
    QTest::newRow("password, selection, clipboard")
        << "password" << "secret" << false << 0 << 3 << "x"
        << QStringList{"EditPaste", "EditClear", "EditSelectAll"};
    QTest::newRow("plain text, typed, selection, clipboard")
        << "plain" << "one\ntwo" << true << 0 << 3 << "x"
        << QStringList{"EditUndo", "EditCut", "EditCopy", "EditPaste", "EditClear", "EditSelectAll"};
    QTest::newRow("read-only plain text, selection, clipboard")
        << "read-only plain" << "one" << false << 0 << 3 << "x" << QStringList{"EditCopy", "EditSelectAll"};
    QTest::newRow("read-only plain text, nothing selected")
        << "read-only plain" << "one" << false << 0 << 0 << "x" << QStringList{"EditSelectAll"};
    // A button is not a text control, so all six commands are off even with clipboard text.
    QTest::newRow("button") << "button" << "" << false << 0 << 0 << "x" << QStringList();
}

void TestShell::editItemsFollowTheFocusedControl()
{
    QFETCH(QString, control);
    QFETCH(QString, text);
    QFETCH(bool, typed);
    QFETCH(int, selStart);
    QFETCH(int, selLength);
    QFETCH(QString, clipboard);
    QFETCH(QStringList, enabled);

    // The clipboard is set before the window exists, so Paste's state reflects it from the start;
    // an empty string leaves Paste off.
    QApplication::clipboard()->setText(clipboard);
    EditWindow w(control);
    w.setText(text);
    QVERIFY(w.focus());
    // Moves the caret to the end and types "z", giving the control an undo step. "abc" becomes
    // "abcz", and the following select still uses offsets from the row.
    if (typed) {
        w.select(int(text.size()), 0);
        QTest::keyClicks(w.control, QStringLiteral("z"));
    }
    w.select(selStart, selLength);

    // Kept up to date as the control changes, so the shortcuts are right too,
    // and the same when a menu is about to open; both bars alike.
    for (const MenuBarDefinition *bar : {static_cast<MenuBarDefinition *>(mnuSheet::instance()),
                                         static_cast<MenuBarDefinition *>(mnuMain::instance())}) {
        QCOMPARE(enabledEditCommands(bar), enabled);
        QMenuBar *mb = bar->createMenuBar(nullptr);
        QMenu *edit = mb->findChild<QMenu *>(QStringLiteral("EditMenu"));
        emit edit->aboutToShow();
        QCOMPARE(enabledEditCommands(bar), enabled);
        delete mb;
    }
}

void TestShell::editCommandsActOnTheFocusedControl_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("selStart");
    QTest::addColumn<int>("selLength");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("text");      // afterwards; it starts as "abcdef"
    QTest::addColumn<QString>("clipboard"); // afterwards; it starts as "Q"

    // Offsets index "abcdef", so start 1 with length 2 selects "bc". Delete with only a caret
    // removes nothing.
    QTest::newRow("delete, nothing selected") << "line" << 2 << 0 << "EditClear" << "abcdef" << "Q";
    QTest::newRow("delete, selection") << "line" << 1 << 2 << "EditClear" << "adef" << "Q";
    QTest::newRow("delete, plain text selection") << "plain" << 1 << 2 << "EditClear" << "adef" << "Q";
    QTest::newRow("delete, read-only plain text") << "read-only plain" << 1 << 2 << "EditClear" << "abcdef" << "Q";
    // Cut removes "bc" and puts it on the clipboard; a read-only line and a password field leave
    // both the text and the clipboard untouched.
    QTest::newRow("cut, selection") << "line" << 1 << 2 << "EditCut" << "adef" << "bc";
    QTest::newRow("cut, read-only line") << "read-only line" << 1 << 2 << "EditCut" << "abcdef" << "Q";
    QTest::newRow("cut, password") << "password" << 1 << 2 << "EditCut" << "abcdef" << "Q";
    QTest::newRow("copy, read-only plain text") << "read-only plain" << 1 << 2 << "EditCopy" << "abcdef" << "bc";
    // Paste replaces "bc" with the clipboard's "Q", giving "aQdef".
    QTest::newRow("paste over selection") << "line" << 1 << 2 << "EditPaste" << "aQdef" << "Q";
    QTest::newRow("paste, read-only line") << "read-only line" << 1 << 0 << "EditPaste" << "abcdef" << "Q";
}

void TestShell::editCommandsActOnTheFocusedControl()
{
    QFETCH(QString, control);
    QFETCH(int, selStart);
    QFETCH(int, selLength);
    QFETCH(QString, command);
    QFETCH(QString, text);
    QFETCH(QString, clipboard);

    QApplication::clipboard()->setText(QStringLiteral("Q"));
    EditWindow w(control);
    w.setText(QStringLiteral("abcdef"));
    QVERIFY(w.focus());
    w.select(selStart, selLength);
    // Triggered from the dialogs' bar definition rather than by key; the command acts on whichever
    // control holds the focus.
    mnuSheet::instance()->item(command)->trigger();
    QCOMPARE(w.text(), text);
    QCOMPARE(QApplication::clipboard()->text(), clipboard);
}

void TestShell::editShortcutsLeaveOtherControlsTheirKeys()
{
    // With no text control in front the Edit shortcuts are not taken from the
    // control that has the focus: Select All selects the list's rows.
    EditWindow w(QStringLiteral("list"));
    QVERIFY(w.focus());
    auto *list = static_cast<QTreeWidget *>(w.control);
    // All three rows selected shows that Ctrl+A reached the tree rather than being taken by Select
    // All.
    QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(list->selectedItems().size(), 3);

    // A text control takes them as its own.
    EditWindow e(QStringLiteral("line"));
    e.setText(QStringLiteral("abc"));
    QVERIFY(e.focus());
    QTest::keyClick(e.control, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(static_cast<QLineEdit *>(e.control)->selectedText(), QStringLiteral("abc"));

    // A state change the control does not announce is seen when the menu opens.
    static_cast<QLineEdit *>(e.control)->setReadOnly(true);
    // This bar only provides an Edit menu to emit aboutToShow on. Afterwards the definition's
    // items must show a read-only line with "abc" still selected: Copy and Select All only.
    QMenuBar *mb = mnuSheet::instance()->createMenuBar(nullptr);
    emit mb->findChild<QMenu *>(QStringLiteral("EditMenu"))->aboutToShow();
    QCOMPARE(enabledEditCommands(mnuSheet::instance()), QStringList({"EditCopy", "EditSelectAll"}));
    delete mb;
}

void TestShell::dialogsShowTheSheetBar_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QSize>("contentSize");
    QTest::addColumn<QString>("control");     // given the focus with its text "abc" all selected
    QTest::addColumn<QStringList>("enabled"); // the Edit commands then enabled

    // A line edit with all of "abc" selected and "x" on the clipboard enables every command but
    // Undo; the detail window's txtValue allows only Copy and Select All, and popFormats leaves
    // all six off.
    const QStringList editable{"EditCut", "EditCopy", "EditPaste", "EditClear", "EditSelectAll"};
    QTest::newRow("wdwConnect") << "wdwConnect" << QSize(430, 235) << "txtHost" << editable;
    QTest::newRow("wdwConnections") << "wdwConnections" << QSize(430, 180) << "txtHost" << editable;
    QTest::newRow("wdwDetail") << "wdwDetail" << QSize(360, 270) << "txtValue"
                               << QStringList{"EditCopy", "EditSelectAll"};
    QTest::newRow("wdwExportResults") << "wdwExportResults" << QSize(360, 125) << "popFormats" << QStringList();
}

void TestShell::dialogsShowTheSheetBar()
{
    QFETCH(QString, window);
    QFETCH(QSize, contentSize);
    QFETCH(QString, control);
    QFETCH(QStringList, enabled);

    // Clipboard text "x" is what keeps Paste in the expected lists.
    QApplication::clipboard()->setText(QStringLiteral("x"));
    QWidget *w = windowNamed(window);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));

    // The dialogs' bar, shown in the window itself, with the main window's
    // captions and shortcuts for the same commands.
    auto *bar = w->findChild<QMenuBar *>(QString(), Qt::FindDirectChildrenOnly);
    // Only direct children are searched, so a bar nested inside the content would not count; it
    // must also be visible and have height.
    QVERIFY(bar && bar->isVisible() && bar->height() > 0);
    QCOMPARE(barNames(bar), mnuSheet::instance()->itemNames());
    // Shared commands must read alike in both bars, so each name mnuMain also defines is compared
    // for caption and shortcut; names only the dialogs' bar has are skipped.
    for (const QString &name : barNames(bar)) {
        if (const QAction *same = mnuMain::instance()->item(name)) {
            QCOMPARE(barItem(bar, name)->text(), same->text());
            QCOMPARE(barItem(bar, name)->shortcut(), same->shortcut());
        }
    }

    // The controls keep their coordinates below the bar; the window is
    // taller by the bar's height.
    const DialogContent *content = dialogContent(w);
    // The content keeps its size and starts just below the bar. Example: a 430 by 235 content
    // under a 22 pixel bar sits at 0,22 in a 430 by 257 window.
    QCOMPARE(content->size(), contentSize);
    QCOMPARE(content->pos(), QPoint(0, bar->height()));
    QCOMPARE(w->size(), contentSize + QSize(0, bar->height()));

    // The Edit commands follow the control that has the focus in the dialog.
    if (window == QLatin1String("wdwConnections"))
        findControlAs<QStackedWidget>(w, QStringLiteral("pnlConnections"))->setCurrentIndex(1);
    // The page switch above brings wdwConnections to the page holding txtHost before the control
    // is looked up and focused.
    QWidget *focus = findControl(w, control);
    if (auto *e = qobject_cast<QLineEdit *>(focus))
        e->setText(QStringLiteral("abc"));
    else if (auto *p = qobject_cast<QPlainTextEdit *>(focus))
        p->setPlainText(QStringLiteral("abc"));
    // Text is set before activation, the focus is given once the window is active, and the
    // selection is made last, so the bar sees a focused control with all of "abc" selected.
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w));
    focus->setFocus();
    QCOMPARE(QApplication::focusWidget(), focus);
    if (auto *e = qobject_cast<QLineEdit *>(focus))
        e->selectAll();
    else if (auto *p = qobject_cast<QPlainTextEdit *>(focus))
        p->selectAll();
    QStringList shown;
    // Reads the window's own bar items, not the definition, so the window's copies must follow the
    // same state.
    for (const char *name : kEditCommands)
        if (barItem(bar, QString::fromLatin1(name))->isEnabled())
            shown << QString::fromLatin1(name);
    QCOMPARE(shown, enabled);

    // About in the dialog's bar reaches the application's handler.
    QVERIFY(!WindowInstance<wdwAboutPLR>::existing());
    barItem(bar, QStringLiteral("FileAboutPLR"))->trigger();
    QVERIFY(WindowInstance<wdwAboutPLR>::existing() && WindowInstance<wdwAboutPLR>::existing()->isVisible());
}

void TestShell::otherWindowsShowNoBar_data()
{
    QTest::addColumn<QString>("window");
    for (const char *name :
         {"wdwStartup", "wdwAboutPLR", "wdwSoftwareUpdate", "wdwLoading", "wdwCalendar", "wdwShowValues"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void TestShell::otherWindowsShowNoBar()
{
    QFETCH(QString, window);
    TestSupport::MessageRecorder messages; // Show Values lists nothing without a connection
    QWidget *w = windowNamed(window);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    // findChild searches recursively here, so no menu bar may exist anywhere inside the window.
    QVERIFY(!w->findChild<QMenuBar *>());
}

void TestShell::everyHandlerAnswersFalse()
{
    TestSupport::MessageRecorder messages; // Estimate reports through a message box
    App *app = App::instance();
    // Each of these items must have a handler, and HandleMenuItem must return false for each;
    // closeAll after each item keeps one item's window from affecting the next.
    for (const char *name : {"FileManageConnections", "FileAboutPLR", "QueryEstimate", "QueryExplain", "FileConnect",
                             "FileExportResults", "HelpSupport", "FileCheckUpdates"}) {
        QVERIFY2(app->HasMenuHandler(QString::fromLatin1(name)), name);
        QVERIFY2(!app->HandleMenuItem(QString::fromLatin1(name)), name);
        closeAll();
    }
    // Quit is the platform's own action, with no handler of ours.
    QVERIFY(!app->HasMenuHandler(QStringLiteral("FileQuit")));
}

void TestShell::queryItemsRunOnTheMainWindow()
{
    TestSupport::MessageRecorder messages;
    App *app = App::instance();
    // QPointer becomes null when the main window is deleted, so main.data() can still be compared
    // after that.
    QPointer<wdwMain> main = wdwMain::instance();

    // Explain describes the (empty) form in the detail sheet on the window;
    // Estimate, with no connection, reports within the window.
    app->HandleMenuItem(QStringLiteral("QueryExplain"));
    wdwDetail *detail = wdwDetail::existing();
    QVERIFY(detail && !detail->isHidden());
    QCOMPARE(detail->windowTitle(), QStringLiteral("Explain Query"));
    QCOMPARE(detail->parentWidget(), main.data());
    app->HandleMenuItem(QStringLiteral("QueryEstimate"));
    // Waits through TestSupport::waitsEnd before the recorded messages are counted.
    QVERIFY(TestSupport::waitsEnd());
    QCOMPARE(messages.messages.size(), 1);
    QCOMPARE(messages.messages[0].title, QStringLiteral("Error"));
    QCOMPARE(messages.messages[0].parent, main.data());

    // A window that is gone is reached no more.
    delete main;
    // After the delete both query items return false, add no message to the one recorded before,
    // and leave no detail window.
    QVERIFY(!app->HandleMenuItem(QStringLiteral("QueryExplain")));
    QVERIFY(!app->HandleMenuItem(QStringLiteral("QueryEstimate")));
    QCOMPARE(messages.messages.size(), 1);
    QVERIFY(!wdwDetail::existing());
}

void TestShell::supportOpensSupportPage()
{
    // The openUrl seam records the URL instead of opening it; only its scheme and path are
    // checked.
    App::instance()->HandleMenuItem(QStringLiteral("HelpSupport"));
    QCOMPARE(opened.size(), 1);
    QCOMPARE(opened.first().path(), QStringLiteral("/support.php"));
    QCOMPARE(opened.first().scheme(), QStringLiteral("http"));
}

void TestShell::aboutComesBackAsOneWindow()
{
    // A second About request returns the same window, so existing() still gives the first pointer.
    App::instance()->HandleMenuItem(QStringLiteral("FileAboutPLR"));
    wdwAboutPLR *first = WindowInstance<wdwAboutPLR>::existing();
    QVERIFY(first && first->isVisible());
    App::instance()->HandleMenuItem(QStringLiteral("FileAboutPLR"));
    QCOMPARE(WindowInstance<wdwAboutPLR>::existing(), first);
    auto *version = findControlAs<QLabel>(first, QStringLiteral("txtVersion"));
    QCOMPARE(version->text(), App::VersionText(App::VersionMajor(), App::VersionMinor(), App::VersionRevision()));

    // Done closes the box, and once events settle no instance remains, so the next request builds
    // a new box.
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
    // Return must leave the box open, while Escape closes it; each is checked after settle.
    QTest::keyClick(about, Qt::Key_Return);
    settle();
    QVERIFY(WindowInstance<wdwAboutPLR>::existing());
    QTest::keyClick(about, Qt::Key_Escape);
    settle();
    QVERIFY(!WindowInstance<wdwAboutPLR>::existing());
}

void TestShell::aboutCentresOnTheFrontWindowsScreen()
{
    // The window in front sits in the screen's top-left corner: the box
    // centres on the screen, not on that window.
    QWidget front;
    // availableGeometry leaves out screen areas reserved by the desktop; the front window sits 10
    // pixels in from that area's top-left corner.
    const QRect avail = front.screen()->availableGeometry();
    front.setGeometry(avail.left() + 10, avail.top() + 10, 200, 100);
    front.show();
    front.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&front));
    App::instance()->HandleMenuItem(QStringLiteral("FileAboutPLR"));
    wdwAboutPLR *about = WindowInstance<wdwAboutPLR>::existing();
    QVERIFY(about && about->isVisible());
    // Allows two pixels either way for rounding. Example: a box centred at 641,401 on an area
    // centred at 640,400 gives an offset of 1,1, within the limit.
    const QPoint off = about->geometry().center() - avail.center();
    QVERIFY2(qAbs(off.x()) <= 2 && qAbs(off.y()) <= 2, qPrintable(QStringLiteral("%1,%2").arg(off.x()).arg(off.y())));
}

void TestShell::skipUpdatesLeavesOnlyConnectDialog()
{
    // The startup window must already be visible from main's open event.
    wdwStartup *start = wdwStartup::instance();
    QVERIFY(start->isVisible());
    QCOMPARE(findControlAs<QLabel>(start, QStringLiteral("txtVersion"))->text(),
             App::VersionText(App::VersionMajor(), App::VersionMinor(), App::VersionRevision()));
    QTest::keyClick(start, Qt::Key_Escape); // presses nothing
    settle();
    QVERIFY(WindowInstance<wdwStartup>::existing());

    // Skipping updates must leave exactly one window, the connect dialog, without calling quit.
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
    // Port 0 lets the system pick a free port; nothing here ever replies on the connections it
    // accepts.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
    qputenv("PALOMIR_UPDATE_SERVER", QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort()).toUtf8());
    // The scope guard unsets the variable when the slot returns, whether it passed or failed.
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
    // Closing the start window with nothing else open must leave no windows and call the quit seam
    // exactly once.
    wdwStartup::instance()->close();
    settle();
    QCOMPARE(App::WindowCount(), 0);
    QCOMPARE(quits, 1);
}

void TestShell::messageBoxShowsPlainTextAndWaits()
{
    // Seams go back to their defaults so ShowMessage opens a real QMessageBox; quit is set back to
    // the counter right away, while openUrl keeps its default for this slot.
    Seams::restoreDefaults();
    Seams::quit = [this] { ++quits; };
    QWidget parent;
    parent.show();
    QString seenText;
    // Starts as RichText, so a box that never appeared fails the PlainText comparison.
    Qt::TextFormat seenFormat = Qt::RichText;
    QString seenTitle;
    // Fires after 50 ms inside the box's modal wait: it copies the visible box's text, format and
    // title, then accepts it so ShowMessage can return.
    QTimer::singleShot(50, [&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *box = qobject_cast<QMessageBox *>(w); box && box->isVisible()) {
                seenText = box->text();
                seenFormat = box->textFormat();
                seenTitle = box->windowTitle();
                box->accept();
            }
    });
    // Markup and a newline in the text check that plain-text display keeps them literally.
    const QString driverText = QStringLiteral("FATAL: <b>password</b> failed\nsecond line");
    modCommon::ShowMessage(driverText, modCommon::IconCaution, QStringLiteral("Error"), &parent);
    // Returned only after the box was dismissed, with the text as given.
    QCOMPARE(seenText, driverText);
    QCOMPARE(seenFormat, Qt::PlainText);
    QCOMPARE(seenTitle, QStringLiteral("Error"));
}

void TestShell::picturesAreLoadedOnce()
{
    // A fresh About box shows the very title picture the first one showed, not one drawn again.
    auto titleOfAbout = [this] {
        App::instance()->HandleMenuItem(QStringLiteral("FileAboutPLR"));
        wdwAboutPLR *about = WindowInstance<wdwAboutPLR>::existing();
        const QPixmap title = findControlAs<QLabel>(about, QStringLiteral("cnvAppTitle"))->pixmap();
        findControlAs<QPushButton>(about, QStringLiteral("cmdDone"))->click();
        settle();
        return title;
    };
    const QPixmap first = titleOfAbout();
    QVERIFY(!WindowInstance<wdwAboutPLR>::existing());
    const QPixmap second = titleOfAbout();
    QCOMPARE(first.size(), QSize(148, 18));
    // Equal cache keys mean the second box shows the same pixmap data rather than a fresh drawing.
    QCOMPARE(second.cacheKey(), first.cacheKey());

    // The row icons let the row behind them show through their blank corners.
    for (const QPixmap *icon : {&Pictures::database(), &Pictures::table()}) {
        QVERIFY(!icon->isNull());
        // Pixel 0,0 is a corner, and alpha 0 there means that corner is fully transparent.
        QCOMPARE(qAlpha(icon->toImage().pixel(0, 0)), 0);
    }
}

int main(int argc, char **argv)
{
    // The test object is made first because dataHome must exist before its path is exported.
    TestShell test;
    // Set before the App is constructed, so SupportFilesPath lands inside the temporary directory.
    qputenv("PALOMIR_DATA_HOME", test.dataHome.path().toUtf8());
    App app(argc, argv);
    // The open event runs once, before any slot; openEventSetsSettingsAndCreatesNothing checks
    // what it set.
    app.Event_Open();
    const int failures = QTest::qExec(&test, argc, argv);
    // The failure count becomes both the application's exit code and main's return value, so zero
    // means every test passed.
    app.setExitCode(failures);
    return failures;
}

#include "tst_shell.moc"
