#include "MenuBars.h"

#include "app/App.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTextEdit>

using Kind = MenuBarDefinition::Kind;

namespace {

// The Edit commands act on whichever text control has the focus.
void editFocused(const QString &command)
{
    QWidget *w = QApplication::focusWidget();
    if (auto *e = qobject_cast<QLineEdit *>(w)) {
        if (command == QLatin1String("EditUndo")) e->undo();
        else if (command == QLatin1String("EditCut")) e->cut();
        else if (command == QLatin1String("EditCopy")) e->copy();
        else if (command == QLatin1String("EditPaste")) e->paste();
        else if (command == QLatin1String("EditClear")) e->del();
        else if (command == QLatin1String("EditSelectAll")) e->selectAll();
    } else if (auto *t = qobject_cast<QTextEdit *>(w)) {
        if (command == QLatin1String("EditUndo")) t->undo();
        else if (command == QLatin1String("EditCut")) t->cut();
        else if (command == QLatin1String("EditCopy")) t->copy();
        else if (command == QLatin1String("EditPaste")) t->paste();
        else if (command == QLatin1String("EditClear")) t->textCursor().removeSelectedText();
        else if (command == QLatin1String("EditSelectAll")) t->selectAll();
    } else if (auto *p = qobject_cast<QPlainTextEdit *>(w)) {
        if (command == QLatin1String("EditUndo")) p->undo();
        else if (command == QLatin1String("EditCut")) p->cut();
        else if (command == QLatin1String("EditCopy")) p->copy();
        else if (command == QLatin1String("EditPaste")) p->paste();
        else if (command == QLatin1String("EditClear")) p->textCursor().removeSelectedText();
        else if (command == QLatin1String("EditSelectAll")) p->selectAll();
    }
}

} // namespace

QString platformShortcut(const QString &shortcut)
{
    QString s = shortcut;
    s.replace(QLatin1String("Cmd+"), QLatin1String("Ctrl+"));
    return s;
}

MenuBarDefinition::MenuBarDefinition(const QList<Row> &rows)
{
    for (const Row &row : rows) {
        const QString name = QString::fromLatin1(row.name);
        auto *action = new QAction(QString::fromUtf8(row.caption), this);
        action->setObjectName(name);
        m_items.insert(name, action);
        m_order << name;
        if (row.kind == Kind::Menu) {
            m_menus.append(MenuEntry{action, {}});
            continue;
        }
        m_menus.last().items << action;
        if (row.kind == Kind::Separator) {
            action->setSeparator(true);
            continue;
        }
        if (row.shortcut && *row.shortcut)
            action->setShortcut(QKeySequence(platformShortcut(QString::fromLatin1(row.shortcut))));
        if (row.kind == Kind::Quit) {
            action->setMenuRole(QAction::QuitRole);
            connect(action, &QAction::triggered, this, [] { QApplication::closeAllWindows(); QApplication::quit(); });
        } else if (name.startsWith(QLatin1String("Edit"))) {
            connect(action, &QAction::triggered, this, [name] { editFocused(name); });
        } else {
            if (row.kind == Kind::ApplicationMenu && name == QLatin1String("FileAboutPLR"))
                action->setMenuRole(QAction::AboutRole);
            connect(action, &QAction::triggered, this, [name] {
                if (App *app = App::instance())
                    app->HandleMenuItem(name);
            });
        }
    }
}

QMenuBar *MenuBarDefinition::createMenuBar(QWidget *window) const
{
    auto *bar = new QMenuBar(window);
    for (const MenuEntry &entry : m_menus) {
        QMenu *menu = bar->addMenu(entry.menuAction->text());
        menu->setObjectName(entry.menuAction->objectName());
        menu->addActions(entry.items);
    }
    return bar;
}

void MenuBarDefinition::attachTo(QWidget *window) const
{
    QMenuBar *bar = createMenuBar(window);
    if (auto *mw = qobject_cast<QMainWindow *>(window)) {
        mw->setMenuBar(bar);
    } else {
        // Windows with fixed control positions keep their own coordinates; the
        // bar sits above them where the platform has no global menu bar.
        bar->setNativeMenuBar(true);
        bar->hide();
        window->addActions(bar->actions());
        for (QAction *menuAction : bar->actions())
            if (QMenu *m = menuAction->menu())
                window->addActions(m->actions());
    }
}

mnuMain::mnuMain()
    : MenuBarDefinition({
          {"FileMenu", Kind::Menu, "&File", nullptr},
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
          {"EditMenu", Kind::Menu, "&Edit", nullptr},
          {"EditUndo", Kind::Ordinary, "&Undo", "Cmd+Z"},
          {"EditSeparator1", Kind::Separator, "-", nullptr},
          {"EditCut", Kind::Ordinary, "Cu&t", "Cmd+X"},
          {"EditCopy", Kind::Ordinary, "&Copy", "Cmd+C"},
          {"EditPaste", Kind::Ordinary, "&Paste", "Cmd+V"},
          {"EditClear", Kind::Ordinary, "&Delete", nullptr},
          {"EditSeparator2", Kind::Separator, "-", nullptr},
          {"EditSelectAll", Kind::Ordinary, "Select &All", "Cmd+A"},
          {"QueryMenu", Kind::Menu, "Query", nullptr},
          {"QueryEstimate", Kind::Ordinary, "Estimate...", nullptr},
          {"UntitledSeparator0", Kind::Separator, "-", nullptr},
          {"QueryExplain", Kind::Ordinary, "Explain...", nullptr},
          {"HelpMenu", Kind::Menu, "Help", nullptr},
          {"HelpSupport", Kind::Ordinary, "Support", nullptr},
      })
{
}

mnuMain *mnuMain::instance()
{
    static mnuMain *bar = new mnuMain();
    return bar;
}

mnuSheet::mnuSheet()
    : MenuBarDefinition({
          {"FileMenu", Kind::Menu, "&File", nullptr},
          {"FileAboutPLR", Kind::Ordinary, "About Palomir...", nullptr},
          {"UntitledSeparator", Kind::Separator, "-", nullptr},
          {"FileQuit", Kind::Quit, "&Quit", "Cmd+Q"},
          {"EditMenu", Kind::Menu, "&Edit", nullptr},
          {"EditUndo", Kind::Ordinary, "&Undo", "Cmd+Z"},
          {"UntitledMenu1", Kind::Separator, "-", nullptr},
          {"EditCut", Kind::Ordinary, "Cu&t", "Cmd+X"},
          {"EditCopy", Kind::Ordinary, "&Copy", "Cmd+C"},
          {"EditPaste", Kind::Ordinary, "&Paste", "Cmd+V"},
          {"EditClear", Kind::Ordinary, "&Delete", nullptr},
          {"UntitledMenu0", Kind::Separator, "-", nullptr},
          {"EditSelectAll", Kind::Ordinary, "Select &All", "Cmd+A"},
      })
{
}

mnuSheet *mnuSheet::instance()
{
    static mnuSheet *bar = new mnuSheet();
    return bar;
}
