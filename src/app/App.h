#pragma once
#include "platform/BackgroundThreads.h"

#include <QApplication>
#include <QHash>
#include <QPixmap>
#include <functional>

// The application object: the settings the rest of the program reads, the
// App-level menu handlers (dispatched by menu item name) and automatic quit.
class App : public QApplication {
    Q_OBJECT
public:
    App(int &argc, char **argv);
    ~App() override;

    static App *instance() { return static_cast<App *>(QCoreApplication::instance()); }

    QString ConnectorPaths;
    QString SupportFilesPath;
    int QueryLimit = 0;

    // Automatic quit: once on, the program ends when no window is open after
    // the current event handler has finished.
    bool AutoQuit = false;

    static int VersionMajor();
    static int VersionMinor();
    static int VersionRevision();
    // "Version " + major.minor.revision, as the title bands show it.
    static QString VersionText(int major, int minor, int revision);

    void Event_Open();

    // The App-level menu handlers; each answers false (the command is not
    // marked as handled).
    bool FileManageConnections();
    bool FileAboutPLR();
    bool QueryEstimate();
    bool QueryExplain();
    bool FileConnect();
    bool FileExportResults();
    bool HelpSupport();
    bool FileCheckUpdates();

    // What the Query menu's handlers run. The main window offers its commands
    // when it is made: the menu is on that window's bar only.
    struct QueryCommands {
        std::function<void()> estimate;
        std::function<void()> explain;
    };
    void setQueryCommands(QueryCommands commands) { m_queryCommands = std::move(commands); }

    // Runs the handler registered under a menu item's name; false when none.
    bool HandleMenuItem(const QString &itemName);
    bool HasMenuHandler(const QString &itemName) const { return m_menuHandlers.contains(itemName); }

    // Visible top-level windows of the program, its message boxes and file
    // dialogs not counted.
    static int WindowCount();

    // Checks, once the current handler has finished, whether the program should end.
    void ScheduleQuitCheck();

    // What the process ends with should the exit's wait for background
    // threads run out (see ProgramExit): the code main returns.
    void setExitCode(int code) { m_exitWait.setExitCode(code); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Destroyed after App's destructor and before QApplication's: the
    // program waits here for the threads it let go, before Qt's teardown
    // and the exit routines that shut the client libraries down, whichever
    // registered first.
    ProgramExit m_exitWait;
    void quitIfNoWindow();
    QHash<QString, std::function<bool()>> m_menuHandlers;
    QueryCommands m_queryCommands;
    bool m_quitCheckPending = false;
};

// The project pictures, loaded once and kept for the life of the process.
namespace Pictures {
const QPixmap &database();
const QPixmap &table();
const QPixmap &app_title();
} // namespace Pictures
