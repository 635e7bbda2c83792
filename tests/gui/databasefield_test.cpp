// The database box draws a password typed into a server URI as dots, from its first character on, and
// keeps what was typed for the window to take.
#include "gui/databasefield.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QStyle>

namespace vexilo::gui {
namespace {

TEST(HidePasswords, APasswordIsHiddenWhereverAUriCarriesIt) {
    const QChar dot(0x25CF);
    const struct {
        const char* typed;
        const char* shown;
    } cases[] = {
        {"/datos/particular.sqlite", "/datos/particular.sqlite"},
        {"postgresql://ana:clave@srv:5432/mapas", "postgresql://ana:●●●●●@srv:5432/mapas"},
        {"POSTGRES://ana:c@srv/mapas", "POSTGRES://ana:●@srv/mapas"},
        {"  postgresql://ana:cl", "  postgresql://ana:●●"},              // being typed: no '@' yet
        {"postgresql://srv:5432/mapas", "postgresql://srv:5432/mapas"},  // a port, not a password
        {"postgresql://srv:54", "postgresql://srv:54"},
        {"postgresql://ana:@srv/mapas", "postgresql://ana:@srv/mapas"},
        {"postgresql://[::1]:5432/mapas", "postgresql://[::1]:5432/mapas"},
        {"postgresql://ana:a:b@c@srv/m", "postgresql://ana:●●●●●@srv/m"},
        {"postgresql:///mapas?host=/s&password=pw&sslmode=x",
         "postgresql:///mapas?host=/s&password=●●&sslmode=x"},
        {"postgresql:///mapas?PASSWORD=pw", "postgresql:///mapas?PASSWORD=●●"},
        {"postgresql://ana@srv/mapas?password=", "postgresql://ana@srv/mapas?password="},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(hidePasswords(QString::fromUtf8(c.typed), dot), QString::fromUtf8(c.shown));
    }
}

class DatabaseFieldTest : public ::testing::Test {
  protected:
    void type(const QString& text) {
        for (QChar c : text) {
            key(Qt::Key_unknown, QString(c));
        }
    }
    void key(int code, const QString& text = QString()) {
        QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, text);
        QCoreApplication::sendEvent(&field, &press);
    }
    QString dots(int n) const {
        const QChar dot(field.style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, &field));
        return QString(n, dot);
    }

    DatabaseField field;
};

TEST_F(DatabaseFieldTest, TypingAPasswordShowsDotsAndKeepsWhatWasTyped) {
    type(QStringLiteral("postgresql://ana:s3cr3t@srv/mapas"));
    EXPECT_EQ(field.text(), QStringLiteral("postgresql://ana:") + dots(6) + QStringLiteral("@srv/mapas"));
    EXPECT_EQ(field.typedText(), QStringLiteral("postgresql://ana:s3cr3t@srv/mapas"));

    // Deleting one dot deletes the character it hides, whichever it is.
    field.setCursorPosition(19);  // after "s3"
    key(Qt::Key_Backspace);
    EXPECT_EQ(field.typedText(), QStringLiteral("postgresql://ana:scr3t@srv/mapas"));
    key(Qt::Key_Delete);
    EXPECT_EQ(field.typedText(), QStringLiteral("postgresql://ana:sr3t@srv/mapas"));
    type(QStringLiteral("XY"));
    EXPECT_EQ(field.typedText(), QStringLiteral("postgresql://ana:sXYr3t@srv/mapas"));
    EXPECT_EQ(field.cursorPosition(), 20);
    EXPECT_EQ(field.text(), QStringLiteral("postgresql://ana:") + dots(6) + QStringLiteral("@srv/mapas"));

    // A URI pasted over a selection is taken whole, its password drawn as dots.
    field.setSelection(0, int(field.text().size()));
    field.insert(QStringLiteral("postgresql://bea:pw@otro/db"));
    EXPECT_EQ(field.typedText(), QStringLiteral("postgresql://bea:pw@otro/db"));
    EXPECT_EQ(field.text(), QStringLiteral("postgresql://bea:") + dots(2) + QStringLiteral("@otro/db"));

    // What the program writes is shown and taken as it is.
    field.setTypedText(QStringLiteral("/datos/b.sqlite"));
    EXPECT_EQ(field.typedText(), QStringLiteral("/datos/b.sqlite"));
    type(QStringLiteral("3"));
    EXPECT_EQ(field.typedText(), QStringLiteral("/datos/b.sqlite3"));
}

}  // namespace
}  // namespace vexilo::gui
