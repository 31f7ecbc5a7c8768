#pragma once
// What the MariaDB files share of the client library.
#include <QString>

#include <mysql.h>
#include <poll.h>

#include <memory>

class NativeSession;

// The library's text for a failure its status reported, or, where it gives
// none, whatFailed: an empty text never means success.
QString mysqlErrorText(MYSQL *mysql, const char *whatFailed);

// What poll() waits for when a non-blocking call of the library waits.
inline short eventsFor(int waiting)
{
    return short(((waiting & MYSQL_WAIT_READ) ? POLLIN : 0) | ((waiting & MYSQL_WAIT_WRITE) ? POLLOUT : 0)
                 | ((waiting & MYSQL_WAIT_EXCEPT) ? POLLPRI : 0));
}

// The session of a connection the login made, which it closes.
std::unique_ptr<NativeSession> makeMariaDbSession(MYSQL *mysql);
