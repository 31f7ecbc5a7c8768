/*
 * Builds menu bars from tables of rows and keeps the Edit commands enabled only while the control
 * they would act on can take them. appendMenu turns each row into a QAction owned by the
 * definition: Quit rows close all windows and quit, rows named "Edit…" go to runEditCommand, and
 * every other row goes to App::HandleMenuItem by its name. followFocus remembers the focused
 * control, passing over popups, and listens to its change signals so that updateEditItems can
 * re-read its EditAbilities. Clipboard text is cached, and the cache is refreshed when the
 * clipboard changes and when the Edit menu opens. createMenuBar gives each window a bar of its own
 * over the same shared actions, so a change of enabled state shows in every bar at once.
 */
#include "MenuBars.h"

#include "app/App.h"
#include "ui/WaitState.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QVBoxLayout>

#include <type_traits>

using Kind = MenuBarDefinition::Kind;

namespace {

// The commands updateEditItems walks; each name must match a case in EditAbilities::can and in
// runEditCommand.
const char *const kEditCommands[] = {"EditUndo", "EditCut", "EditCopy", "EditPaste", "EditClear", "EditSelectAll"};

// What each Edit command can do in one control. Read-only controls only give
// text away; password fields never do.
struct EditAbilities {
    // All flags start false, so a control of no known kind disables every Edit item, and its
    // shortcut then reaches the control itself.
    bool undo = false, cut = false, copy = false, paste = false, clear = false, selectAll = false;

    // Maps a command name to its flag; any other name answers false.
    bool can(const QString &command) const
    {
        if (command == QLatin1String("EditUndo")) return undo;
        if (command == QLatin1String("EditCut")) return cut;
        if (command == QLatin1String("EditCopy")) return copy;
        if (command == QLatin1String("EditPaste")) return paste;
        if (command == QLatin1String("EditClear")) return clear;
        if (command == QLatin1String("EditSelectAll")) return selectAll;
        return false;
    }
};

// Only non-empty text counts: an image or an empty string on the clipboard leaves Paste disabled.
bool clipboardHasText()
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    return data && data->hasText() && !data->text().isEmpty();
}

// Serves both QTextEdit and QPlainTextEdit, which share these member names; they have no password
// mode, so Copy depends on the selection alone.
template <class TextEdit>
EditAbilities textEditAbilities(const TextEdit *t, bool clipboardText)
{
    EditAbilities a;
    const bool editable = !t->isReadOnly();
    const bool selection = t->textCursor().hasSelection();
    a.undo = editable && t->document()->isUndoAvailable();
    a.cut = editable && selection;
    a.copy = selection;
    a.paste = editable && clipboardText;
    a.clear = editable && selection;
    a.selectAll = !t->document()->isEmpty();
    return a;
}

// Picks the rules by the widget's class; a null widget fails every cast and gets all-false
// abilities.
EditAbilities editAbilities(const QWidget *w, bool clipboardText)
{
    EditAbilities a;
    if (const auto *e = qobject_cast<const QLineEdit *>(w)) {
        const bool editable = !e->isReadOnly();
        const bool selection = e->hasSelectedText();
        // Password and no-echo modes fail this test, so Cut and Copy stay off while Delete can
        // still remove a selection.
        const bool shown = e->echoMode() == QLineEdit::Normal;
        a.undo = editable && e->isUndoAvailable();
        a.cut = editable && selection && shown;
        a.copy = selection && shown;
        a.paste = editable && clipboardText;
        a.clear = editable && selection;
        a.selectAll = !e->text().isEmpty();
    } else if (const auto *t = qobject_cast<const QTextEdit *>(w)) {
        a = textEditAbilities(t, clipboardText);
    } else if (const auto *p = qobject_cast<const QPlainTextEdit *>(w)) {
        a = textEditAbilities(p, clipboardText);
    }
    return a;
}

// A name with no match does nothing; Clear goes through the text cursor, since only QLineEdit is
// given a del() here.
template <class TextEdit>
void runTextEditCommand(TextEdit *t, const QString &command)
{
    if (command == QLatin1String("EditUndo")) t->undo();
    else if (command == QLatin1String("EditCut")) t->cut();
    else if (command == QLatin1String("EditCopy")) t->copy();
    else if (command == QLatin1String("EditPaste")) t->paste();
    else if (command == QLatin1String("EditClear")) t->textCursor().removeSelectedText();
    else if (command == QLatin1String("EditSelectAll")) t->selectAll();
}

// The focus sits in a popup while a menu or list is open over a control.
bool inPopup(const QWidget *w)
{
    return w && w->window()->windowType() == Qt::Popup;
}

} // namespace

// Only "Cmd+" is rewritten, so "Cmd+Z" becomes "Ctrl+Z", which Qt maps to the Command key on
// macOS.
QString platformShortcut(const QString &shortcut)
{
    QString s = shortcut;
    s.replace(QLatin1String("Cmd+"), QLatin1String("Ctrl+"));
    return s;
}

MenuBarDefinition::MenuBarDefinition()
{
    // The Edit commands are enabled only while something answers them. They
    // follow the focused control as it changes, so that a shortcut with
    // nothing to act on reaches the control itself (Select All in a list).
    if (qApp) {
        // Without an application object there is no focus or clipboard to watch, and the clipboard
        // flag keeps its initial value.
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) { followFocus(now); });
        connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, [this] { refreshClipboard(); });
        m_clipboardHasText = clipboardHasText();
    }
    // Picks up a control that already has the focus when the definition is made.
    followFocus(QApplication::focusWidget());
}

// Every item, menu titles and separators included, gets an object name and is kept by that name,
// in creation order.
QAction *MenuBarDefinition::createItem(const char *name, const char *caption)
{
    const QString itemName = QString::fromLatin1(name);
    auto *action = new QAction(QString::fromUtf8(caption), this);
    action->setObjectName(itemName);
    m_items.insert(itemName, action);
    m_order << itemName;
    return action;
}

void MenuBarDefinition::appendMenu(const char *name, const char *caption, const QList<Row> &items)
{
    // The menu's title is an action too, so item("EditMenu") finds it.
    MenuEntry entry{createItem(name, caption), {}};
    for (const Row &row : items) {
        QAction *action = createItem(row.name, row.caption);
        entry.items << action;
        if (row.kind == Kind::Separator) {
            // The caption "-" only marks the kind: styles draw a separator's
            // text beside its line.
            action->setText(QString());
            action->setSeparator(true);
            continue;
        }
        // A null or empty shortcut means the item has none.
        if (row.shortcut && *row.shortcut)
            action->setShortcut(QKeySequence(platformShortcut(QString::fromLatin1(row.shortcut))));
        const QString command = action->objectName();
        // Quit never goes through App::HandleMenuItem; QuitRole lets macOS place it in the
        // application menu.
        if (row.kind == Kind::Quit) {
            action->setMenuRole(QAction::QuitRole);
            connect(action, &QAction::triggered, this, [] {
                QApplication::closeAllWindows();
                QApplication::quit();
            });
        } else if (command.startsWith(QLatin1String("Edit"))) {
            connect(action, &QAction::triggered, this, [this, command] { runEditCommand(command); });
        } else {
            // Only an ApplicationMenu About row takes AboutRole, so mnuSheet's Ordinary About
            // stays in File; Check for Updates gets no role.
            if (row.kind == Kind::ApplicationMenu && command == QLatin1String("FileAboutPLR"))
                action->setMenuRole(QAction::AboutRole);
            // Dispatched by name; App::HandleMenuItem returns false for a name with no handler, so
            // such an item does nothing.
            connect(action, &QAction::triggered, this, [command] {
                if (App *app = App::instance())
                    app->HandleMenuItem(command);
            });
        }
    }
    m_menus.append(entry);
    // Run after each menu, so Edit items start in the state of the current focus as soon as they
    // exist.
    updateEditItems();
}

void MenuBarDefinition::appendEditMenu(const char *separatorAfterUndo, const char *separatorBeforeSelectAll)
{
    appendMenu("EditMenu", "&Edit",
               {
                   {"EditUndo", Kind::Ordinary, "&Undo", "Cmd+Z"},
                   {separatorAfterUndo, Kind::Separator, "-", nullptr},
                   {"EditCut", Kind::Ordinary, "Cu&t", "Cmd+X"},
                   {"EditCopy", Kind::Ordinary, "&Copy", "Cmd+C"},
                   {"EditPaste", Kind::Ordinary, "&Paste", "Cmd+V"},
                   {"EditClear", Kind::Ordinary, "&Delete", nullptr},
                   {separatorBeforeSelectAll, Kind::Separator, "-", nullptr},
                   {"EditSelectAll", Kind::Ordinary, "Select &All", "Cmd+A"},
               });
}

// While a popup has the focus, the control remembered by followFocus stays the target.
QWidget *MenuBarDefinition::editTarget() const
{
    QWidget *w = QApplication::focusWidget();
    return inPopup(w) ? m_editTarget.data() : w;
}

void MenuBarDefinition::followFocus(QWidget *now)
{
    if (inPopup(now))
        return; // a menu opened over the control; it stays the target
    // Signals from the previous control must stop updating the items, so its connections are
    // dropped first.
    for (const QMetaObject::Connection &c : std::as_const(m_targetConnections))
        disconnect(c);
    m_targetConnections.clear();
    m_editTarget = now;
    const auto update = [this] { updateEditItems(); };
    // One generic lambda serves both text edit classes, since each declares these three signals.
    const auto followTextEdit = [&](auto *t) {
        using TextEdit = std::remove_pointer_t<decltype(t)>;
        m_targetConnections << connect(t, &TextEdit::textChanged, this, update)
                            << connect(t, &TextEdit::selectionChanged, this, update)
                            << connect(t, &TextEdit::undoAvailable, this, update);
    };
    if (auto *e = qobject_cast<QLineEdit *>(now)) {
        m_targetConnections << connect(e, &QLineEdit::textChanged, this, update)
                            << connect(e, &QLineEdit::selectionChanged, this, update);
    } else if (auto *t = qobject_cast<QTextEdit *>(now)) {
        followTextEdit(t);
    } else if (auto *p = qobject_cast<QPlainTextEdit *>(now)) {
        followTextEdit(p);
    }
    // Also run for a control of no known kind, which disables all six Edit items.
    updateEditItems();
}

// Const, yet it changes the actions, which are reached through pointers.
void MenuBarDefinition::updateEditItems() const
{
    const EditAbilities can = editAbilities(editTarget(), m_clipboardHasText);
    for (const char *name : kEditCommands)
        if (QAction *a = item(QString::fromLatin1(name)))
            a->setEnabled(can.can(QString::fromLatin1(name)));
}

// Called from a const lambda when the Edit menu opens, so the cache is written from const code.
void MenuBarDefinition::refreshClipboard() const
{
    m_clipboardHasText = clipboardHasText();
    updateEditItems();
}

void MenuBarDefinition::runEditCommand(const QString &command)
{
    QWidget *w = editTarget();
    // Checked again here: a control can change without saying so (made
    // read-only while it has the focus).
    if (!editAbilities(w, clipboardHasText()).can(command))
        return;
    // Line edits are handled apart; with a selection, del() removes only that selection.
    if (auto *e = qobject_cast<QLineEdit *>(w)) {
        if (command == QLatin1String("EditUndo")) e->undo();
        else if (command == QLatin1String("EditCut")) e->cut();
        else if (command == QLatin1String("EditCopy")) e->copy();
        else if (command == QLatin1String("EditPaste")) e->paste();
        else if (command == QLatin1String("EditClear")) e->del(); // a selection: it goes, nothing else
        else if (command == QLatin1String("EditSelectAll")) e->selectAll();
    } else if (auto *t = qobject_cast<QTextEdit *>(w)) {
        runTextEditCommand(t, command);
    } else if (auto *p = qobject_cast<QPlainTextEdit *>(w)) {
        runTextEditCommand(p, command);
    }
    // After Cut, for example, the selection is gone, so Cut, Copy and Delete switch off at once.
    updateEditItems();
}

// Each call builds a new bar parented to the window; its menus hold the definition's own actions,
// so the same QAction sits in every window's bar.
QMenuBar *MenuBarDefinition::createMenuBar(QWidget *window) const
{
    auto *bar = new QMenuBar(window);
    for (const MenuEntry &entry : m_menus) {
        QMenu *menu = bar->addMenu(entry.menuAction->text());
        menu->setObjectName(entry.menuAction->objectName());
        menu->addActions(entry.items);
        // Brought up to date as the menu opens, also for what a control
        // changes without a signal.
        if (menu->objectName() == QLatin1String("EditMenu"))
            connect(menu, &QMenu::aboutToShow, menu, [this] { refreshClipboard(); });
    }
    return bar;
}

void MenuBarDefinition::attachTo(QWidget *window) const
{
    QMenuBar *bar = createMenuBar(window);
    // A QMainWindow holds the bar in its own slot, so its layout is left untouched.
    if (auto *mw = qobject_cast<QMainWindow *>(window)) {
        mw->setMenuBar(bar);
        return;
    }
    // Any other window shows the bar at the top of its layout, which places
    // everything else below it (the dialogs' content areas keep their
    // coordinates there); the window grows by the bar's height at once.
    QLayout *layout = window->layout();
    // A window without a layout gets a zero-margin vertical one, so the bar is the only addition.
    if (!layout) {
        layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    layout->setMenuBar(bar);
    // Invalidate and activate apply the new geometry now rather than on a later pass of the event
    // loop.
    layout->invalidate();
    layout->activate();
}

// Menus appear on the bar in the order they are appended: File, Edit, Query, Help.
mnuMain::mnuMain()
{
    Untitled0();
    Untitled1();
    Untitled2();
    Untitled3();
    // The commands that conflict with a wait: each starts one, opens a
    // window that does (Connect, Test Connection, the update check), or
    // reads what a search is filling (the export).
    for (const char *name : {"FileConnect", "FileManageConnections", "FileExportResults", "FileCheckUpdates",
                             "QueryEstimate", "QueryExplain"})
        WaitState::addCommand(item(QString::fromLatin1(name)));
}

void mnuMain::Untitled0()
{
    appendMenu("FileMenu", "&File",
               {
                   {"FileAboutPLR", Kind::ApplicationMenu, "About Palomir...", nullptr},
                   {"AppleMenuSeparator1", Kind::Separator, "-", nullptr},
                   {"FileCheckUpdates", Kind::ApplicationMenu, "Check for Updates...", nullptr},
                   {"FileSeparator1", Kind::Separator, "-", nullptr},
                   {"FileConnect", Kind::Ordinary, "Connect...", nullptr},
                   {"FileManageConnections", Kind::Ordinary, "Manage Connections...", nullptr},
                   {"FileSeparator2", Kind::Separator, "-", nullptr},
                   {"FileExportResults", Kind::Ordinary, "Export Results...", nullptr},
                   {"FileSeparator3", Kind::Separator, "-", nullptr},
                   {"FileQuit", Kind::Quit, "&Quit", "Cmd+Q"},
               });
}

void mnuMain::Untitled1()
{
    appendEditMenu("EditSeparator1", "EditSeparator2");
}

void mnuMain::Untitled2()
{
    appendMenu("QueryMenu", "Query",
               {
                   {"QueryEstimate", Kind::Ordinary, "Estimate...", nullptr},
                   {"UntitledSeparator0", Kind::Separator, "-", nullptr},
                   {"QueryExplain", Kind::Ordinary, "Explain...", nullptr},
               });
}

void mnuMain::Untitled3()
{
    appendMenu("HelpMenu", "Help", {{"HelpSupport", Kind::Ordinary, "Support", nullptr}});
}

// Made on first call and never deleted, so its actions live as long as the process.
mnuMain *mnuMain::instance()
{
    static mnuMain *bar = new mnuMain();
    return bar;
}

// Only File and Edit: the Query commands are reachable from the main bar alone.
mnuSheet::mnuSheet()
{
    Untitled0();
    Untitled1();
}

void mnuSheet::Untitled0()
{
    appendMenu("FileMenu", "&File",
               {
                   {"FileAboutPLR", Kind::Ordinary, "About Palomir...", nullptr},
                   {"UntitledSeparator", Kind::Separator, "-", nullptr},
                   {"FileQuit", Kind::Quit, "&Quit", "Cmd+Q"},
               });
}

void mnuSheet::Untitled1()
{
    // Separator names only need to be distinct within this definition; mnuMain keeps its own
    // names.
    appendEditMenu("UntitledMenu1", "UntitledMenu0");
}

mnuSheet *mnuSheet::instance()
{
    static mnuSheet *bar = new mnuSheet();
    return bar;
}
