#pragma once
// A database is named by a file path (the embedded engine) or by a server's connection URI
// (postgresql://user:password@host:port/dbname, postgresql:///dbname?host=/socket/dir). These tell the
// two apart and give the form of a name that may be shown: messages, the run log and the settings never
// carry a password.

#include <QString>

namespace vexilo::engines {

// True for a database on a server, named by its connection URI ("postgresql://" or "postgres://", in any
// case); false for a database file.
bool isServerDatabase(const QString& name);

// The name as it may be shown or stored: a URI without its password (in the user part or in a
// "password=" parameter); a file path unchanged.
QString shownDatabaseName(const QString& name);

// True when two server URIs name one database: the same server (host or socket folder, and port), the
// same user and the same database name (told apart by case, as the server does), however each is written,
// with libpq's defaults for what a URI leaves out. False when either cannot be read.
bool sameServerDatabase(const QString& a, const QString& b);

// Why a database name cannot be used as an address (a server URI that cannot be read), in Spanish and
// without its password; empty when it can, or when it names a file (whether the file exists is the
// opening's business).
QString databaseNameRefusal(const QString& name);

}  // namespace vexilo::engines
