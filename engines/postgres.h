#pragma once
// The PostgreSQL engine's parts inside the engine layer: its connection address, its error translation
// and its opening rules. Internal: callers name a database by a connection URI and see only dao.h.

#include <QString>
#include <map>
#include <memory>

class QSqlError;

namespace vexilo::engines {

class Connection;

// The hidden identity column that keeps a table's stored order (see Database::HasNaturalOrder).
inline const QString kNaturalOrderColumn = QStringLiteral("vexilo_orden");

// A server connection URI taken apart: postgresql://user:password@host:port/dbname?param=value&...
// ("host" may be a folder holding the server's Unix socket, also given as ?host=/folder). Parameters
// that the URI does not give stay empty; `others` keeps every further parameter libpq read (sslmode, ...).
struct ServerAddress {
    QString host;
    QString port;
    QString user;
    QString password;
    QString dbname;
    std::map<QString, QString> others;

    // libpq's keyword/value pairs for this address, with `dbname` replaced when given.
    std::map<QString, QString> keywords(const QString& otherDbname = QString()) const;
    // The address as a URI again, without its password (nor an SSL key's password).
    QString uriWithoutPassword() const;
};

// True for a server connection URI ("postgresql://" or "postgres://", in any case).
bool isPostgresUri(const QString& name);

// Takes a URI apart as libpq reads it; an address that cannot be read, or whose user or password hold an
// unencoded '/' or '@' (which would spill into the host or the database), is an EngineError that shows
// none of the address beyond its scheme.
ServerAddress parseServerUri(const QString& uri);

// The URI as it may be shown or stored: rebuilt without its password; only the scheme when it cannot be
// read.
QString shownServerUri(const QString& uri);

// What the server said about a failed statement.
struct ServerFailure {
    QString sqlstate;    // five characters, e.g. "23514"; empty when the server gave none
    QString message;     // the server's primary message
    QString column;      // the column the failure concerns, when the server names one
    QString constraint;  // the constraint that refused the row, when the server names one
};

// The server's failure as QtSql's PostgreSQL driver reports it.
ServerFailure failureOf(const QSqlError& error);

// The numbered Spanish EngineError for a failed statement on `table` (empty: one on the database
// itself) of the database shown as `shownName`.
[[noreturn]] void throwServerError(const ServerFailure& failure, const QString& table,
                                   const QString& shownName);

// Opens an existing server database (the URI names it); the connection's path is the URI without its
// password. A server that cannot be reached, a refused user or password and a missing database are
// EngineErrors of their own.
std::shared_ptr<Connection> openServerDatabase(const QString& uri);
// Creates the database that the URI names, through the server's maintenance database "postgres" with
// the same credentials, and opens it; an existing one is kDatabaseExists.
std::shared_ptr<Connection> createServerDatabase(const QString& uri);
// Removes a server database (EngineError when the server refuses).
void dropServerDatabase(const QString& uri);

}  // namespace vexilo::engines
