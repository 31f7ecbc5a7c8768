/*
 * Holds the one registered date-field host in a file-level pointer.
 */
#include "DateFieldHost.h"

namespace {
DateFieldHost *g_host = nullptr;
}

DateFieldHost *DateFieldHost::current()
{
    return g_host;
}

void DateFieldHost::setCurrent(DateFieldHost *host)
{
    g_host = host;
}
