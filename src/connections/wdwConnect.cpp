#include "wdwConnect.h"

#include "platform/WindowInstance.h"

wdwConnect *wdwConnect::instance()
{
    return WindowInstance<wdwConnect>::get();
}

wdwConnect::wdwConnect()
{
    setObjectName(QStringLiteral("wdwConnect"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Connect"));
}
