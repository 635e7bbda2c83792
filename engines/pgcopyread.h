#pragma once
// Rows read in the binary form of PostgreSQL's COPY ... TO STDOUT: the server streams a query's rows
// without a round trip per part and without writing its numbers as text. libpq hands them one message at
// a time, and the server sends one tuple per message (the header before the first, the trailer alone at
// the end). Whole numbers and texts only, the columns a read of the run's indexes meets. Internal to the
// engine layer.

#include <QString>
#include <cstdint>
#include <string_view>
#include <vector>

#include "engines/nativewrites.h"

namespace vexilo::engines {

// How a result column is read; Other: a type not read here (the driver must read the query).
enum class CopyColumn { Int2, Int4, Int8, Text, Other };

// The column's kind from the server's type identifier (fixed in its catalog).
CopyColumn copyColumnOf(unsigned int typeId);

// The tuple of the last message read, lent to a receiver until the next one. A message that is not what
// the columns make the server send (a field of another width, a count of fields that is not the
// columns', bytes left over) reads as Malformed, never past its end.
class CopyRow final : public StoredValues {
  public:
    explicit CopyRow(std::vector<CopyColumn> columns);

    enum class Parsed { Row, End, Malformed };
    Parsed parse(const char* data, std::size_t size);

    bool isNull(int column) const override;
    bool integer(int column, std::int64_t& n) const override;
    std::optional<Database::StoredText> text(int column) const override;
    QVariant value(int column) const override;

  private:
    struct Field {
        const char* bytes = nullptr;
        std::int32_t length = -1;  // -1 for Null
    };
    bool skipHeader(std::string_view& rest);
    bool readFields(std::string_view rest);
    const Field& field(int column) const { return m_fields[static_cast<std::size_t>(column)]; }
    CopyColumn kind(int column) const { return m_columns[static_cast<std::size_t>(column)]; }

    std::vector<CopyColumn> m_columns;
    std::vector<Field> m_fields;  // by column
    bool m_headerRead = false;
    mutable std::vector<QString> m_texts;  // by column: the last text decoded there
};

}  // namespace vexilo::engines
