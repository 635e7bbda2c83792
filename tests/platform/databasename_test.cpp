#include "platform/databasename.h"

#include <gtest/gtest.h>

namespace vexilo::platform {
namespace {

TEST(DatabaseName, ServerUrisAreToldFromFilePaths) {
    EXPECT_TRUE(isServerDatabase(QStringLiteral("postgresql://u@h/db")));
    EXPECT_TRUE(isServerDatabase(QStringLiteral("PostgreSQL:///db?host=/tmp/s")));
    EXPECT_TRUE(isServerDatabase(QStringLiteral("postgres://h/db")));
    EXPECT_FALSE(isServerDatabase(QStringLiteral("/datos/postgresql://raro.sqlite")));
    EXPECT_FALSE(isServerDatabase(QStringLiteral("C:/mapas/bd.sqlite")));
    EXPECT_FALSE(isServerDatabase(QString()));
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

}  // namespace
}  // namespace vexilo::platform
