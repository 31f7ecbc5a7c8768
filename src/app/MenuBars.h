#pragma once
#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>

class QAction;
class QMenuBar;
class QWidget;

// A menu bar definition: its menus and items, built once by one builder per
// menu. Each window that shows the bar gets its own QMenuBar holding the same
// actions, so enabling an item by name shows in every window that uses the bar.
class MenuBarDefinition : public QObject {
    Q_OBJECT
public:
    enum class Kind { Ordinary, ApplicationMenu, Separator, Quit };
    struct Row {
        const char *name;
        Kind kind;
        const char *caption;
        const char *shortcut; // "Cmd+Q" style; nullptr or "" for none
    };

    // The item (or menu) of that name, or nullptr.
    QAction *item(const QString &name) const { return m_items.value(name); }
    // Item names in bar order, menus included.
    QStringList itemNames() const { return m_order; }
    // Builds a menu bar for window that shows these menus.
    QMenuBar *createMenuBar(QWidget *window) const;
    // Shows this bar as window's menu bar: a QMainWindow's own, otherwise at
    // the top of the window's layout (made when it has none).
    void attachTo(QWidget *window) const;

protected:
    MenuBarDefinition();
    // Appends a menu to the bar, then creates its items in order and appends
    // each to the menu.
    void appendMenu(const char *name, const char *caption, const QList<Row> &items);
    // The Edit menu: the same commands in both bars, whose two separators
    // (after Undo, before Select All) have names of their own.
    void appendEditMenu(const char *separatorAfterUndo, const char *separatorBeforeSelectAll);

private:
    // An item (or menu) of that name, known by name from now on.
    QAction *createItem(const char *name, const char *caption);
    // The control the Edit commands act on: the focused one, or the one that
    // had the focus before a menu popped up.
    QWidget *editTarget() const;
    void followFocus(QWidget *now);
    // Enables each Edit command exactly when the target can carry it out.
    void updateEditItems() const;
    // Reads the clipboard again, then updates the Edit commands.
    void refreshClipboard() const;
    void runEditCommand(const QString &name);

    QPointer<QWidget> m_editTarget;
    // Kept rather than read at every keystroke: reading another program's
    // clipboard can be slow.
    mutable bool m_clipboardHasText = false;
    QList<QMetaObject::Connection> m_targetConnections;
    struct MenuEntry {
        QAction *menuAction;
        QList<QAction *> items;
    };
    QList<MenuEntry> m_menus;
    QHash<QString, QAction *> m_items;
    QStringList m_order;
};

// The main window's bar: File, Edit, Query, Help.
class mnuMain : public MenuBarDefinition {
    Q_OBJECT
public:
    static mnuMain *instance();

private:
    mnuMain();
    void Untitled0(); // File
    void Untitled1(); // Edit
    void Untitled2(); // Query
    void Untitled3(); // Help
};

// The dialogs' bar: File (About and Quit) and Edit.
class mnuSheet : public MenuBarDefinition {
    Q_OBJECT
public:
    static mnuSheet *instance();

private:
    mnuSheet();
    void Untitled0(); // File
    void Untitled1(); // Edit
};

// Maps "Cmd+X" to the platform's primary modifier.
QString platformShortcut(const QString &shortcut);
