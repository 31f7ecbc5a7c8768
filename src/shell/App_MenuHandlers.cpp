// The application-level menu handlers: each brings up its window or runs its
// command and answers false (the command is not marked as handled). They sit
// here, above every window they open; App registers them by item name.
#include "app/App.h"

#include "app/wdwAboutPLR.h"
#include "connections/wdwConnect.h"
#include "connections/wdwConnections.h"
#include "mainwindow/wdwMain.h"
#include "platform/ProgramSettings.h"
#include "results/wdwExportResults.h"
#include "shell/wdwCheckSoftwareUpdate.h"
#include "ui/Seams.h"
#include "ui/WindowInstance.h"

#include <QUrl>

bool App::FileManageConnections()
{
    WindowInstance<wdwConnections>::get()->show();
    WindowInstance<wdwConnections>::get()->raise();
    return false;
}

bool App::FileAboutPLR()
{
    wdwAboutPLR::instance()->show();
    wdwAboutPLR::instance()->raise();
    return false;
}

bool App::QueryEstimate()
{
    wdwMain::instance()->EstimateQuery();
    return false;
}

bool App::QueryExplain()
{
    wdwMain::instance()->ExplainQuery();
    return false;
}

bool App::FileConnect()
{
    wdwConnect::instance()->show();
    wdwConnect::instance()->raise();
    return false;
}

bool App::FileExportResults()
{
    WindowInstance<wdwExportResults>::get()->show();
    WindowInstance<wdwExportResults>::get()->raise();
    return false;
}

bool App::HelpSupport()
{
    Seams::openUrl(QUrl(ProgramSettings::supportServer() + QStringLiteral("/support.php")));
    return false;
}

bool App::FileCheckUpdates()
{
    WindowInstance<wdwCheckSoftwareUpdate>::get()->show();
    WindowInstance<wdwCheckSoftwareUpdate>::get()->raise();
    return false;
}

