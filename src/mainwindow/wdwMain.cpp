#include "wdwMain.h"

#include "platform/WindowInstance.h"

wdwMain *wdwMain::instance()
{
    return WindowInstance<wdwMain>::get();
}

wdwMain *wdwMain::existing()
{
    return WindowInstance<wdwMain>::existing();
}

wdwMain::wdwMain()
{
    setObjectName(QStringLiteral("wdwMain"));
    setWindowTitle(QStringLiteral("Palomir"));
    resize(1000, 600);
}

wdwMain::~wdwMain() = default;
