#include "engines/pgconnection.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QVariant>

#include "engines/connection.h"

namespace vexilo::engines {

PGconn* nativeConnection(const Connection& c) {
    const QSqlDatabase db = c.handle();
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    // The driver names the handle's type after libpq's struct or after its typedef.
    if (!handle.isValid() ||
        (qstrcmp(handle.typeName(), "PGconn*") != 0 && qstrcmp(handle.typeName(), "pg_conn*") != 0)) {
        return nullptr;
    }
    return *static_cast<PGconn* const*>(handle.constData());
}

void abandonConnection(PGconn* conn) {
    if (conn == nullptr || PQstatus(conn) != CONNECTION_OK || PQsocket(conn) < 0) {
        return;
    }
    const int socket = PQsocket(conn);
    // The descriptor stays libpq's: one end of a pair whose other end is closed takes the server's
    // socket's place, so that the next read sees the end of the stream, however much the server still
    // had to send. Shutting the socket down instead would leave that to be read first.
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) == 0) {
        ::close(ends[1]);
        (void)::dup3(ends[0], socket, O_CLOEXEC);
        ::close(ends[0]);
    } else {
        ::shutdown(socket, SHUT_RDWR);
    }
    while (PQstatus(conn) == CONNECTION_OK && PQconsumeInput(conn) == 1) {
    }
}

}  // namespace vexilo::engines
