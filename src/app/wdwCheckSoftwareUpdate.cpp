/*
 * A dialog that only sets its name and title and deletes itself when it is closed.
 */
#include "wdwCheckSoftwareUpdate.h"

wdwCheckSoftwareUpdate::wdwCheckSoftwareUpdate()
{
    setObjectName(QStringLiteral("wdwCheckSoftwareUpdate"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Software Update"));
}
