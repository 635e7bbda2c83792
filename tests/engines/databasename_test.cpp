#include "engines/databasename.h"

#include <gtest/gtest.h>

namespace vexilo::engines {
namespace {

TEST(DatabaseName, ServerUrisAreToldFromFilePaths) {
    EXPECT_TRUE(isServerDatabase(QStringLiteral("postgresql://u@h/db")));
    EXPECT_TRUE(isServerDatabase(QStringLiteral("PostgreSQL:///db?host=/tmp/s")));
    EXPECT_TRUE(isServerDatabase(QStringLiteral("postgres://h/db")));
    EXPECT_FALSE(isServerDatabase(QStringLiteral("/datos/postgresql://raro.sqlite")));
    EXPECT_FALSE(isServerDatabase(QStringLiteral("C:/mapas/bd.sqlite")));
    EXPECT_FALSE(isServerDatabase(QString()));
}

// One database however its address is written; two databases whose names differ only in case are two.
TEST(DatabaseName, ServerDatabasesAreComparedByWhatLibpqConnectsTo) {
    const auto same = [](const char* a, const char* b) {
        return sameServerDatabase(QString::fromUtf8(a), QString::fromUtf8(b));
    };
    EXPECT_TRUE(same("postgresql://postgres@/d?host=/tmp/s", "postgresql:///d?host=/tmp/s&user=postgres"));
    EXPECT_TRUE(same("postgresql://ana:uno@Servidor/d", "postgres://ana:dos@servidor:5432/d"));
    EXPECT_TRUE(same("postgresql://ana@srv", "postgresql://ana@srv/ana"));  // the user's own database
    EXPECT_FALSE(same("postgresql://ana@srv/Mixta", "postgresql://ana@srv/mixta"));
    EXPECT_FALSE(same("postgresql://ana@srv/d", "postgresql://ana@srv:5433/d"));
    EXPECT_FALSE(same("postgresql://ana@srv/d", "postgresql://eva@srv/d"));
    EXPECT_FALSE(same("postgresql:///d?host=/tmp/S", "postgresql:///d?host=/tmp/s"));
    EXPECT_FALSE(same("postgresql://ana@[bad/d", "postgresql://ana@[bad/d"));
}

TEST(DatabaseName, ShownNamesNeverCarryAPassword) {
    EXPECT_EQ(shownDatabaseName(QStringLiteral("postgresql://ana:s3cr3t@srv:5433/mapas")),
              QStringLiteral("postgresql://ana@srv:5433/mapas"));
    const QString shown =
        shownDatabaseName(QStringLiteral("postgresql:///mapas?host=/run/pg&password=s3cr3t&user=ana"));
    EXPECT_FALSE(shown.contains(QStringLiteral("s3cr3t"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("host=/run/pg"))) << shown.toStdString();
    EXPECT_FALSE(
        shownDatabaseName(QStringLiteral("postgresql://ana:s3cr3t@[bad")).contains(QStringLiteral("s3cr3t")));
    EXPECT_EQ(shownDatabaseName(QStringLiteral("/datos/bd.sqlite")), QStringLiteral("/datos/bd.sqlite"));
}

// Addresses are read as libpq reads them and shown rebuilt from their parts, so a password never shows,
// whatever characters it holds.
TEST(DatabaseName, ShownAddressesAreRebuiltFromWhatLibpqReads) {
    struct Case {
        const char* uri;
        const char* shown;
    };
    const Case cases[] = {
        {"postgresql://ana:p%40ss@db.example:6543/catastro?sslmode=require",
         "postgresql://ana@db.example:6543/catastro?sslmode=require"},
        {"postgres://%2Fvar%2Frun%2Fpostgresql/bd%20uno", "postgresql:///bd%20uno?host=/var/run/postgresql"},
        {"postgresql:///bd?host=/tmp/sock&user=luis&password=x%26y", "postgresql://luis@/bd?host=/tmp/sock"},
        {"postgresql://[::1]:5433/bd", "postgresql://[::1]:5433/bd"},
        {"POSTGRESQL://ana@srv/bd", "postgresql://ana@srv/bd"},
        // Digits followed by '#' or '?' are the password's own characters.
        {"postgresql://ana:1234#x@srv/bd", "postgresql://ana@srv/bd"},
        {"postgresql://ana:1234?x@srv/bd", "postgresql://ana@srv/bd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uri);
        EXPECT_EQ(shownDatabaseName(QString::fromUtf8(c.uri)), QString::fromUtf8(c.shown));
        EXPECT_EQ(databaseNameRefusal(QString::fromUtf8(c.uri)), QString());
    }
}

// An address that cannot be read, or whose password would spill into the host, the port or the
// database, is refused with a reason, and neither the reason nor the shown name holds any of it.
TEST(DatabaseName, UnreadableAddressesAreRefusedWithoutShowingThem) {
    for (const char* bad :
         {"postgresql://u:clave@h:puerto/bd", "postgresql://u:clave@[::1/bd", "postgresql://u:clave@h/bd?x",
          "postgresql://u:cla/ve@h/bd", "postgresql://u:cl@ve@h/bd", "postgresql://u:12/34@h/bd"}) {
        SCOPED_TRACE(bad);
        const QString uri = QString::fromUtf8(bad);
        const QString why = databaseNameRefusal(uri);
        EXPECT_FALSE(why.isEmpty());
        for (const char* secret : {"clave", "cla", "ve", "12", "34"}) {
            EXPECT_FALSE(why.contains(QString::fromUtf8(secret))) << why.toStdString();
            EXPECT_FALSE(shownDatabaseName(uri).contains(QString::fromUtf8(secret)))
                << shownDatabaseName(uri).toStdString();
        }
    }
    EXPECT_EQ(databaseNameRefusal(QStringLiteral("/datos/bd.sqlite")), QString());
    // What is shown of an unreadable address is enough to correct it.
    EXPECT_EQ(shownDatabaseName(QStringLiteral("postgresql://ana:cla/ve@srv/mapas?x&password=y")),
              QStringLiteral("postgresql://ana@srv/mapas?x"));
    EXPECT_EQ(shownDatabaseName(QStringLiteral("postgresql://ana:clave@h:puerto")),
              QStringLiteral("postgresql://ana@h:puerto"));
    EXPECT_EQ(shownDatabaseName(QStringLiteral("postgresql://ana:clave:puerto/bd")),
              QStringLiteral("postgresql://..."));
}

}  // namespace
}  // namespace vexilo::engines
