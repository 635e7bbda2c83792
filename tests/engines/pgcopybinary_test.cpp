// Which server column types take COPY's binary form, and the bytes of a row in it: a type whose binary
// form means something else than our value (a timestamp with time zone counts from UTC) must keep the
// text form, where the server reads the moment as it always has. Then the rows the server streams back
// in that form: read as they were written, and a message that is not a row of the read's columns is
// refused without a byte read past its end.

#include <gtest/gtest.h>

#include <QDateTime>
#include <memory>
#include <variant>
#include <vector>

#include "engines/pgcopybinary.h"
#include "engines/pgcopyread.h"

namespace vexilo::engines {
namespace {

TEST(CopyBinary, OnlyWholeNumbersTextsAndTimestampsWithoutZoneTakeTheBinaryForm) {
    EXPECT_EQ(binaryColumnOf("smallint"), BinaryColumn::Int2);
    EXPECT_EQ(binaryColumnOf("integer"), BinaryColumn::Int4);
    EXPECT_EQ(binaryColumnOf("bigint"), BinaryColumn::Int8);
    EXPECT_EQ(binaryColumnOf("text"), BinaryColumn::Utf8);
    EXPECT_EQ(binaryColumnOf("character varying(255)"), BinaryColumn::Utf8);
    EXPECT_EQ(binaryColumnOf("timestamp(0) without time zone"), BinaryColumn::Timestamp);
    EXPECT_EQ(binaryColumnOf("timestamp without time zone"), BinaryColumn::Timestamp);
    for (const char* other : {"timestamp with time zone", "timestamp(0) with time zone", "date",
                              "time without time zone", "character(10)", "numeric(10,2)", "real",
                              "double precision", "boolean", "bytea", "integer[]", "dominio_propio"}) {
        EXPECT_EQ(binaryColumnOf(QString::fromLatin1(other)), BinaryColumn::None) << other;
    }
}

// A whole number in network order, `bytes` wide.
QByteArray big(qint64 n, int bytes) {
    QByteArray b;
    for (int i = bytes - 1; i >= 0; --i) {
        b += static_cast<char>((n >> (8 * i)) & 0xff);
    }
    return b;
}

// A field: its length, then its bytes.
QByteArray field(const QByteArray& bytes) {
    return big(bytes.size(), 4) + bytes;
}

// One row, byte by byte: the field count, then each field's length and bytes in network order; a Null
// is a length of -1; a moment counts microseconds from 2000-01-01.
TEST(CopyBinary, ARowIsItsFieldsInNetworkOrder) {
    const std::vector<BinaryColumn> columns = {BinaryColumn::Int8, BinaryColumn::Int2, BinaryColumn::Utf8,
                                               BinaryColumn::Timestamp, BinaryColumn::Int4};
    const std::vector<QVariant> values = {QVariant(qlonglong(-2)), QVariant(QStringLiteral("ñ")),
                                          QVariant(QStringLiteral("2000-01-01 00:00:01")), QVariant()};
    QByteArray out("x");
    ASSERT_TRUE(appendBinaryRow(out, columns, 258, values));
    const QByteArray expected = QByteArray("x") + big(5, 2) + field(big(258, 8)) + field(big(-2, 2)) +
                                field(QStringLiteral("ñ").toUtf8()) + field(big(1000000, 8)) + big(-1, 4);
    EXPECT_EQ(out.toHex(), expected.toHex());

    // A value it cannot carry leaves nothing behind: the row goes in the text form.
    for (const QVariant& refused : {QVariant(qlonglong(40000)), QVariant(QStringLiteral("1"))}) {
        std::vector<QVariant> row = values;
        row[0] = refused;
        EXPECT_FALSE(appendBinaryRow(out, columns, 1, row));
    }
    std::vector<QVariant> undated = values;
    for (const char* moment : {"10000-01-01 00:00:00", "2023-02-29 00:00:00", "2024-01-01 24:00:00",
                               "2024-01-01T00:00:00", "0000-01-01 00:00:00"}) {
        undated[2] = QString::fromLatin1(moment);
        EXPECT_FALSE(appendBinaryRow(out, columns, 1, undated)) << moment;
    }
    EXPECT_EQ(out.toHex(), expected.toHex());
}

// A message as libpq hands it on, kept while its row is read: exactly its bytes, so that a read past its
// end is a fault the address sanitizer reports.
class Message {
  public:
    explicit Message(const QByteArray& bytes)
        : m_size(static_cast<std::size_t>(bytes.size())), m_bytes(std::make_unique<char[]>(m_size)) {
        std::copy(bytes.begin(), bytes.end(), m_bytes.get());
    }
    CopyRow::Parsed parseInto(CopyRow& row) const { return row.parse(m_bytes.get(), m_size); }

  private:
    std::size_t m_size;
    std::unique_ptr<char[]> m_bytes;
};

CopyRow::Parsed parseExactly(CopyRow& row, const QByteArray& bytes) {
    return Message(bytes).parseInto(row);
}

const std::vector<CopyColumn> kReadColumns = {CopyColumn::Int8, CopyColumn::Int2, CopyColumn::Text,
                                              CopyColumn::Int4};

// Rows written as the inserts write them come back with every value, sign and character, and the
// trailer ends the read.
TEST(CopyBinary, RowsAreReadBackAsTheyWereWritten) {
    const std::vector<BinaryColumn> written = {BinaryColumn::Int8, BinaryColumn::Int2, BinaryColumn::Utf8,
                                               BinaryColumn::Int4};
    const std::vector<std::vector<QVariant>> rows = {
        {QVariant(qlonglong(-32768)), QVariant(QStringLiteral("Camino ñandú \\ \"x\"")),
         QVariant(-2147483647 - 1)},
        {QVariant(qlonglong(32767)), QVariant(QString()), QVariant()},
        {QVariant(), QVariant(QStringLiteral("plain")), QVariant(7)}};
    CopyRow row(kReadColumns);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        QByteArray message = r == 0 ? binaryCopyHeader() : QByteArray();
        ASSERT_TRUE(
            appendBinaryRow(message, written, std::int64_t{1} << 40 | static_cast<std::int64_t>(r), rows[r]));
        const Message kept(message);
        ASSERT_EQ(kept.parseInto(row), CopyRow::Parsed::Row) << r;
        std::int64_t n = 0;
        ASSERT_TRUE(row.integer(0, n));
        EXPECT_EQ(n, std::int64_t{1} << 40 | static_cast<std::int64_t>(r));
        EXPECT_EQ(row.value(0), QVariant(qlonglong(n)));
        for (int c = 1; c < 4; ++c) {
            const QVariant& expected = rows[r][static_cast<std::size_t>(c - 1)];
            EXPECT_EQ(row.isNull(c), expected.isNull()) << r << "," << c;
            EXPECT_EQ(row.value(c).toString(), expected.toString()) << r << "," << c;
        }
        const auto text = row.text(2);
        ASSERT_EQ(text.has_value(), !rows[r][1].isNull());
        if (text) {  // lent as it came when plain ASCII, decoded otherwise
            EXPECT_EQ(std::visit([](auto t) { return t.toString(); }, *text), rows[r][1].toString());
        }
        EXPECT_FALSE(row.integer(2, n));  // a text is no number
        if (!row.isNull(1)) {
            EXPECT_EQ(row.value(1).typeId(), QMetaType::Int);  // as the driver gives a smallint
        }
    }
    EXPECT_EQ(parseExactly(row, binaryCopyTrailer()), CopyRow::Parsed::End);
}

TEST(CopyBinary, AMessageThatIsNotARowOfTheColumnsIsRefused) {
    QByteArray good = big(4, 2) + field(big(1, 8)) + field(big(2, 2)) + field("tx") + big(-1, 4);
    {
        CopyRow row(kReadColumns);
        EXPECT_EQ(parseExactly(row, good), CopyRow::Parsed::Malformed) << "no header before the first row";
    }
    const QByteArray first = binaryCopyHeader() + good;
    // Cut anywhere, the first message is refused.
    for (qsizetype cut = 0; cut < first.size(); ++cut) {
        CopyRow row(kReadColumns);
        EXPECT_EQ(parseExactly(row, first.left(cut)), CopyRow::Parsed::Malformed) << cut;
    }
    QByteArray withOids = binaryCopyHeader();
    withOids[12] = 1;  // the flag that puts an identifier before each row
    const std::vector<std::pair<const char*, QByteArray>> refused = {
        {"a field count that is not the columns'",
         big(3, 2) + field(big(1, 8)) + field(big(2, 2)) + field("tx")},
        {"a number of another width",
         big(4, 2) + field(big(1, 4)) + field(big(2, 2)) + field("tx") + big(-1, 4)},
        {"a field longer than the message",
         big(4, 2) + field(big(1, 8)) + field(big(2, 2)) + big(99, 4) + "tx"},
        {"a length below -1", big(4, 2) + field(big(1, 8)) + field(big(2, 2)) + big(-2, 4) + big(-1, 4)},
        {"bytes after the row", good + "!"},
        {"bytes after the trailer", binaryCopyTrailer() + "!"},
    };
    for (const auto& [what, message] : refused) {
        CopyRow row(kReadColumns);
        ASSERT_EQ(parseExactly(row, first), CopyRow::Parsed::Row);
        EXPECT_EQ(parseExactly(row, message), CopyRow::Parsed::Malformed) << what;
    }
    CopyRow row(kReadColumns);
    EXPECT_EQ(parseExactly(row, withOids + good), CopyRow::Parsed::Malformed)
        << "identifiers before the rows";
}

}  // namespace
}  // namespace vexilo::engines
