#include "engines/pgcopyread.h"

#include <QtEndian>
#include <algorithm>

namespace vexilo::engines {

namespace {

constexpr std::string_view kSignature("PGCOPY\n\377\r\n\0", 11);
constexpr std::uint32_t kWithOids = 1U << 16;

// A big-endian number taken from the front of `rest`; false, taking nothing, when it is too short.
template <typename T>
bool take(std::string_view& rest, T& value) {
    if (rest.size() < sizeof(T)) {
        return false;
    }
    value = qFromBigEndian<T>(rest.data());
    rest.remove_prefix(sizeof(T));
    return true;
}

// The width a number column's fields have; 0 for a text, whose fields have any.
std::int32_t widthOf(CopyColumn c) {
    switch (c) {
        case CopyColumn::Int2:
            return 2;
        case CopyColumn::Int4:
            return 4;
        case CopyColumn::Int8:
            return 8;
        default:
            return 0;
    }
}

}  // namespace

CopyColumn copyColumnOf(unsigned int typeId) {
    switch (typeId) {
        case 21:  // smallint
            return CopyColumn::Int2;
        case 23:  // integer
            return CopyColumn::Int4;
        case 20:  // bigint
            return CopyColumn::Int8;
        case 25:    // text
        case 1042:  // character
        case 1043:  // character varying
            return CopyColumn::Text;
        default:
            return CopyColumn::Other;
    }
}

CopyRow::CopyRow(std::vector<CopyColumn> columns)
    : m_columns(std::move(columns)), m_fields(m_columns.size()), m_texts(m_columns.size()) {}

CopyRow::Parsed CopyRow::parse(const char* data, std::size_t size) {
    std::string_view rest(data, size);
    if (!m_headerRead && !skipHeader(rest)) {
        return Parsed::Malformed;
    }
    std::int16_t count = 0;
    if (!take(rest, count)) {
        return Parsed::Malformed;
    }
    if (count == -1) {
        return rest.empty() ? Parsed::End : Parsed::Malformed;
    }
    if (static_cast<std::size_t>(count) != m_columns.size() || !readFields(rest)) {
        return Parsed::Malformed;
    }
    return Parsed::Row;
}

bool CopyRow::skipHeader(std::string_view& rest) {
    std::uint32_t flags = 0;
    std::uint32_t extension = 0;
    if (rest.substr(0, kSignature.size()) != kSignature) {
        return false;
    }
    rest.remove_prefix(kSignature.size());
    if (!take(rest, flags) || (flags & kWithOids) != 0 || !take(rest, extension) || extension > rest.size()) {
        return false;
    }
    rest.remove_prefix(extension);
    m_headerRead = true;
    return true;
}

bool CopyRow::readFields(std::string_view rest) {
    for (std::size_t c = 0; c < m_columns.size(); ++c) {
        Field& f = m_fields[c];
        if (!take(rest, f.length) || f.length < -1 ||
            static_cast<std::size_t>(std::max(f.length, 0)) > rest.size()) {
            return false;
        }
        const std::int32_t width = widthOf(m_columns[c]);
        if (f.length >= 0 && width != 0 && f.length != width) {
            return false;
        }
        f.bytes = f.length >= 0 ? rest.data() : nullptr;
        rest.remove_prefix(static_cast<std::size_t>(std::max(f.length, 0)));
    }
    return rest.empty();
}

bool CopyRow::isNull(int column) const {
    return field(column).length < 0;
}

bool CopyRow::integer(int column, std::int64_t& n) const {
    const Field& f = field(column);
    if (f.length < 0) {
        return false;
    }
    switch (kind(column)) {
        case CopyColumn::Int2:
            n = qFromBigEndian<std::int16_t>(f.bytes);
            return true;
        case CopyColumn::Int4:
            n = qFromBigEndian<std::int32_t>(f.bytes);
            return true;
        case CopyColumn::Int8:
            n = qFromBigEndian<std::int64_t>(f.bytes);
            return true;
        default:
            return false;
    }
}

std::optional<Database::StoredText> CopyRow::text(int column) const {
    const Field& f = field(column);
    if (f.length < 0 || kind(column) != CopyColumn::Text) {
        return std::nullopt;
    }
    if (isPlainAscii(reinterpret_cast<const unsigned char*>(f.bytes), static_cast<std::size_t>(f.length))) {
        return QLatin1String(f.bytes, f.length);
    }
    QString& decoded = m_texts[static_cast<std::size_t>(column)];
    decoded = QString::fromUtf8(f.bytes, f.length);
    return QStringView(decoded);
}

QVariant CopyRow::value(int column) const {
    std::int64_t n = 0;
    if (isNull(column)) {
        return QVariant();
    }
    switch (kind(column)) {
        case CopyColumn::Int2:
        case CopyColumn::Int4:
            return integer(column, n) ? QVariant(static_cast<int>(n)) : QVariant();
        case CopyColumn::Int8:
            return integer(column, n) ? QVariant(static_cast<qlonglong>(n)) : QVariant();
        default:
            return QVariant(QString::fromUtf8(field(column).bytes, field(column).length));
    }
}

}  // namespace vexilo::engines
