// The application-level menu handlers: each brings up its window or runs its
// command and answers false (the command is not marked as handled). They sit
// here, above every window they open; App registers them by item name.
#include "app/App.h"

#include "app/wdwAboutPLR.h"
#include "connections/wdwConnect.h"
#include "connections/wdwConnections.h"
#include "platform/ProgramSettings.h"
#include "results/wdwExportResults.h"
#include "shell/wdwCheckSoftwareUpdate.h"
#include "ui/Seams.h"
#include "ui/WindowInstance.h"

#include <QUrl>

namespace {

// Shows the window's one instance, made if need be, in front.
template <class Window>
bool bringUp()
{
    Window *window = WindowInstance<Window>::get();
    window->show();
    window->raise();
    return false;
}

} // namespace

bool App::FileManageConnections()
{
    return bringUp<wdwConnections>();
}

bool App::FileAboutPLR()
{
    return bringUp<wdwAboutPLR>();
}

bool App::QueryEstimate()
{
    if (m_queryCommands.estimate)
        m_queryCommands.estimate();
    return false;
}

bool App::QueryExplain()
{
    if (m_queryCommands.explain)
        m_queryCommands.explain();
    return false;
}

bool App::FileConnect()
{
    return bringUp<wdwConnect>();
}

bool App::FileExportResults()
{
    return bringUp<wdwExportResults>();
}

bool App::HelpSupport()
{
    Seams::openUrl(QUrl(ProgramSettings::supportServer() + QStringLiteral("/support.php")));
    return false;
}

bool App::FileCheckUpdates()
{
    return bringUp<wdwCheckSoftwareUpdate>();
}

