#pragma once
// libpq's connection under a QtSql connection to the server, and the end of one whose failure leaves it
// out of step. Internal to the engine layer.

#include <libpq-fe.h>

namespace vexilo::engines {

class Connection;

// libpq's connection under QtSql's driver; null when the driver does not give it.
PGconn* nativeConnection(const Connection& c);

// Ends a connection that failed without an answer from the server (libpq could not receive or send):
// the answer still on its way would otherwise be read as the next statement's, and an unread COPY would
// keep QtSql's driver waiting for ever. The server's socket is closed under libpq (the server ends the
// session and undoes its transaction) and libpq reads the end at once, so that the connection is lost
// to every later call. A connection already lost is left as it is.
void abandonConnection(PGconn* conn);

}  // namespace vexilo::engines
