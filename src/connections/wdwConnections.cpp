#include "wdwConnections.h"

wdwConnections::wdwConnections()
{
    setObjectName(QStringLiteral("wdwConnections"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Connections"));
}
