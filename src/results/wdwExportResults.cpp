#include "wdwExportResults.h"

wdwExportResults::wdwExportResults()
{
    setObjectName(QStringLiteral("wdwExportResults"));
    setWindowTitle(QStringLiteral("Export Results"));
    resize(360, 125);
}
