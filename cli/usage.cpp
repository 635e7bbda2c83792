#include "cli/usage.h"

#include <QSet>
#include <algorithm>
#include <chrono>
#include <stdexcept>

#include "engines/jobwaitlimit.h"

namespace vexilo::cli {
namespace {

const QString kProgram = QStringLiteral("vexilo-cli");
// What the synopsis appends to the value of a repeatable option the second time: "FICHERO2".
const QString kSecond = QStringLiteral("2");

QString waitSeconds() {
    return QString::number(std::chrono::seconds(engines::kJobWaitLimit).count());
}

// --espera of a command that writes a whole database, `what` ("el destino", "la base de datos").
Option waitOfWriter(const QString& what) {
    return {
        .name = QStringLiteral("--espera"),
        .value = QStringLiteral("SEGUNDOS"),
        .help = {{QStringLiteral("--espera N"),
                  QStringLiteral("si un proceso está trabajando con %1, espera a que termine como mucho N "
                                 "segundos (%2); pasado ese tiempo no se hace nada y el estado de salida "
                                 "es 1")
                      .arg(what, waitSeconds())}}};
}

std::vector<Command> makeTable() {
    std::vector<Command> table;
    table.push_back(
        {.name = QStringLiteral("procesar"),
         .positionals = {},
         .options =
             {{.name = QStringLiteral("--bdd"),
               .value = QStringLiteral("BD"),
               .help = {{{},
                         QStringLiteral("la base de datos: un fichero SQLite, o una base de datos PostgreSQL "
                                        "(postgresql://usuario@servidor:5432/base); una base de datos Access "
                                        "hay que importarla antes (vexilo-cli importar)")}},
               .required = true},
              {.name = QStringLiteral("--bin"),
               .value = QStringLiteral("FICHERO"),
               .help = {{{}, QStringLiteral("un fichero de dibujo; puede repetirse")}},
               .required = true,
               .repeatable = true},
              {.name = QStringLiteral("--modo"),
               .value = QStringLiteral("no|si|texto"),
               .help = {{QStringLiteral("--modo no"),
                         QStringLiteral("asigna los textos sin mantener las asignaciones gráficas (por "
                                        "defecto)")},
                        {QStringLiteral("--modo si"),
                         QStringLiteral("asigna los textos manteniendo las asignaciones gráficas")},
                        {QStringLiteral("--modo texto"),
                         QStringLiteral("modifica los textos del dibujo con los de la base de datos")}},
               .literal = true},
              {.name = QStringLiteral("--espera"),
               .value = QStringLiteral("SEGUNDOS"),
               .help = {{QStringLiteral("--espera N"),
                         QStringLiteral("si otro proceso está trabajando con la base de datos, espera a que "
                                        "termine como mucho N segundos (%1) y después se trabaja sobre sus "
                                        "resultados; pasado ese tiempo no se hace nada y el estado de salida "
                                        "es 1")
                             .arg(waitSeconds())}}},
              {.name = QStringLiteral("--informe"),
               .value = QStringLiteral("INFORME"),
               .help = {{QStringLiteral("--informe F"),
                         QStringLiteral("escribe en F un informe JSON del trabajo: cada texto del dibujo con "
                                        "lo que se decidió o por qué se omitió, y los totales (\"-\": por la "
                                        "salida estándar); con un solo --bin")}}},
              {.name = QStringLiteral("--simular"),
               .help = {{{},
                         QStringLiteral(
                             "hace todo el trabajo y lo deshace al final: la base de datos queda "
                             "como estaba y no se escribe ni se borra ningún fichero de dibujo "
                             "(con --informe, el informe es el que daría el trabajo de verdad)")}}},
              {.name = QStringLiteral("-q"), .help = {{{}, QStringLiteral("sin la línea de progreso")}}}},
         .summary =
             QStringLiteral("el trabajo de \"Procesar\": un fichero de salida FICHERO_s.bin por cada --bin"),
         .description = QStringLiteral(
             "Hace el trabajo de \"Procesar\" sobre cada fichero de dibujo, en orden, con la misma base de "
             "datos: escribe FICHERO_s.bin al lado (borrando uno anterior), actualiza la base de datos y "
             "CONTROLPROCESO."),
         .closing = QStringLiteral(
             "El modo no distingue mayúsculas de minúsculas. Los mensajes salen por la salida de errores y "
             "no esperan respuesta. Estado de salida: 0 correcto (un aviso dice si el dibujo o el informe "
             "de un trabajo guardado aún no tienen su nombre), 1 tras una parada o un error (los ficheros "
             "siguientes no se procesan), 2 error de uso.")});
    table.push_back(
        {.name = QStringLiteral("volcar"),
         .positionals = {QStringLiteral("FICHERO")},
         .options = {{.name = QStringLiteral("--json"),
                      .help = {{{}, QStringLiteral("la misma información como un documento JSON")}}}},
         .summary = QStringLiteral("lista los elementos de un fichero de dibujo"),
         .description = QStringLiteral(
             "Lista cada elemento del fichero de dibujo (.bin): desplazamiento, clase, si se lleva a la "
             "salida o se descarta, código, texto, enlaces (entitynum:mslink) y tamaños; al final, los "
             "totales por clase.\n"
             "Un fichero dañado se lista hasta el daño, seguido del desplazamiento y el motivo (estado de "
             "salida 1)."),
         .closing = {}});
    table.push_back(
        {.name = QStringLiteral("demo"),
         .positionals = {QStringLiteral("CARPETA")},
         .options =
             {{.name = QStringLiteral("--elementos"),
               .value = QStringLiteral("N"),
               .help = {{{}, QStringLiteral("elementos del dibujo (2000)")}}},
              {.name = QStringLiteral("--textos"),
               .value = QStringLiteral("N"),
               .help = {{{}, QStringLiteral("textos entre ellos (la quinta parte)")}}},
              {.name = QStringLiteral("--tablas"),
               .value = QStringLiteral("N"),
               .help = {{{},
                         QStringLiteral("tablas de atributos, de 1 a 99 (las necesarias para que ninguna "
                                        "pase de 20000 registros, al menos 3: cualquier tamaño da una "
                                        "muestra que el proceso puede tratar)")}}},
              {.name = QStringLiteral("--registros"),
               .value = QStringLiteral("N"),
               .help = {{{},
                         QStringLiteral(
                             "registros por tabla (los necesarios para los textos, al menos 20)")}}},
              {.name = QStringLiteral("--semilla"),
               .value = QStringLiteral("S"),
               .help = {{{}, QStringLiteral("semilla (1)")}}},
              {.name = QStringLiteral("--bdd"),
               .value = QStringLiteral("BD"),
               .help = {{{},
                         QStringLiteral("escribe la base de datos en BD y no en CARPETA/muestra.sqlite: otro "
                                        "fichero, o una base de datos PostgreSQL "
                                        "(postgresql://usuario:clave@servidor/base), que se crea si el "
                                        "servidor no la tiene y que no debe tener ninguna tabla")}}},
              waitOfWriter(QStringLiteral("la base de datos"))},
         .summary = QStringLiteral("escribe una muestra (base de datos y dibujo) en CARPETA"),
         .description = QStringLiteral(
             "Escribe en CARPETA una muestra coherente: muestra.sqlite (MsCatalog, Feature, NoAsignar y "
             "tablas de atributos con textos) y muestra.bin (elementos C, descartados y textos en todas las "
             "situaciones). La misma semilla da siempre los mismos ficheros. Sustituye los de una muestra "
             "anterior (el fichero de base de datos sustituido se guarda al lado como "
             "muestra.sqlite.AAAAMMDD-HHMMSS.bak)."),
         .closing = {}});
    table.push_back(
        {.name = QStringLiteral("importar"),
         .positionals = {QStringLiteral("ORIGEN"), QStringLiteral("DESTINO")},
         .options = {{.name = QStringLiteral("--forzar"),
                      .help = {{{},
                                QStringLiteral("sustituye el fichero de destino si ya existe, o las tablas "
                                               "del mismo nombre que ya tenga la base de datos del servidor; "
                                               "el fichero sustituido se guarda al lado como "
                                               "DESTINO.AAAAMMDD-HHMMSS.bak")}}},
                     waitOfWriter(QStringLiteral("el destino"))},
         .summary = QStringLiteral("copia una base de datos (Access, SQLite o postgresql://...) a un fichero "
                                   "SQLite nuevo o a una base de datos PostgreSQL"),
         .description = QStringLiteral(
             "Copia todas las tablas de usuario de ORIGEN a DESTINO: nombres, tipos, tamaños de texto, "
             "Nulos, textos y el orden de las filas; al final comprueba que cada tabla tiene en el destino "
             "las filas del origen. El origen no se modifica. Cada uno puede ser:\n"
             "  una base de datos Access (.mdb o .accdb; Jet 3, Jet 4 o ACE), solo como origen;\n"
             "  un fichero SQLite (como destino, una base de datos nueva);\n"
             "  una base de datos PostgreSQL: postgresql://usuario:clave@servidor:puerto/base (se crea si el "
             "servidor no la tiene; todo se escribe en una transacción)."),
         .closing = {}});
    return table;
}

// `words` after `start`, separated by spaces, in lines of at most kUsageWidth columns; every line after
// the first begins with `indent` spaces. A `start` of spaces only is an indent: the first word follows it
// directly. A word longer than a line gets a line of its own.
QString filled(const QString& start, const QStringList& words, qsizetype indent) {
    QString text = start;
    qsizetype lineStart = 0;
    bool lineHasWord = !start.trimmed().isEmpty();
    for (const QString& word : words) {
        if (lineHasWord && text.size() - lineStart + 1 + word.size() > kUsageWidth) {
            text += QLatin1Char('\n');
            lineStart = text.size();
            text += QString(indent, QLatin1Char(' '));
            lineHasWord = false;
        }
        if (lineHasWord) {
            text += QLatin1Char(' ');
        }
        text += word;
        lineHasWord = true;
    }
    return text + QLatin1Char('\n');
}

QStringList wordsOf(const QString& text) {
    return text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// A text of the table: each of its lines filled on its own, its continuation indented as the line is.
QString paragraphs(const QString& text) {
    QString out;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        qsizetype leading = 0;
        while (leading < line.size() && line[leading] == QLatin1Char(' ')) {
            ++leading;
        }
        out += filled(QString(leading, QLatin1Char(' ')), wordsOf(line), leading);
    }
    return out;
}

// The option with its value: "--espera SEGUNDOS".
QString written(const Option& o) {
    return o.value.isEmpty() ? o.name : o.name + QLatin1Char(' ') + o.value;
}

// The label of an entry of the option's help.
QString labelOf(const Option& o, const OptionHelp& h) {
    return h.label.isEmpty() ? written(o) : h.label;
}

// The option as the synopsis writes it: "[--espera SEGUNDOS]", "--bin FICHERO [--bin FICHERO2 ...]".
QStringList synopsisWords(const Option& o) {
    const QString alone = written(o);
    QStringList words;
    if (o.required) {
        words << alone;
        if (o.repeatable) {
            words << QStringLiteral("[%1 %2%3 ...]").arg(o.name, o.value, kSecond);
        }
    } else {
        words << (o.repeatable ? QStringLiteral("[%1 ...]").arg(alone) : QStringLiteral("[%1]").arg(alone));
    }
    return words;
}

QStringList synopsisWords(const Command& c) {
    QStringList words = c.positionals;
    for (const Option& o : c.options) {
        words << synopsisWords(o);
    }
    return words;
}

QString roff(QString text) {
    return text.replace(QLatin1Char('-'), QStringLiteral("\\-"));
}

// The option's lines in the manual's synopsis: the name bold, a value to be named in italics, a value
// typed as written in roman.
QString manualLines(const Option& o) {
    const QString name = roff(o.name);
    const QString value = roff(o.value);
    if (o.value.isEmpty()) {
        return o.required ? QStringLiteral(".B %1\n").arg(name) : QStringLiteral(".RB [ %1 ]\n").arg(name);
    }
    const QString end = o.repeatable ? QStringLiteral(" ...]") : QStringLiteral("]");
    QString lines;
    if (o.required) {
        lines = o.literal ? QStringLiteral(".B \"%1 %2\"\n").arg(name, value)
                          : QStringLiteral(".B %1\n.I %2\n").arg(name, value);
        if (o.repeatable) {
            lines += QStringLiteral(".RB [ %1\n.IR %2%3 \" ...]\"\n").arg(name, value, kSecond);
        }
    } else if (o.literal) {
        lines = QStringLiteral(".RB [ %1 \" %2%3\"\n").arg(name, value, end);
    } else if (o.repeatable) {
        lines = QStringLiteral(".RB [ %1\n.IR %2 \"%3\"\n").arg(name, value, end);
    } else {
        lines = QStringLiteral(".RB [ %1\n.IR %2 ]\n").arg(name, value);
    }
    return lines;
}

}  // namespace

const std::vector<Command>& commandTable() {
    static const std::vector<Command> table = makeTable();
    return table;
}

const Command& commandNamed(const QString& name) {
    for (const Command& c : commandTable()) {
        if (c.name == name) {
            return c;
        }
    }
    throw std::out_of_range("no such subcommand: " + name.toStdString());
}

Arguments parse(const QStringList& args, const Command& command) {
    QSet<QString> withValue;
    QSet<QString> flags;
    for (const Option& o : command.options) {
        (o.value.isEmpty() ? flags : withValue).insert(o.name);
    }
    return parse(args, withValue, flags);
}

QString programUsage() {
    constexpr qsizetype kIndent = 11;
    QString text = QStringLiteral(
                       "Uso: %1 ORDEN [argumentos]   (%1 ORDEN --help para los detalles)\n"
                       "     %1 --version\n"
                       "Órdenes:\n")
                       .arg(kProgram);
    for (const Command& c : commandTable()) {
        text += filled(QStringLiteral("  ") + c.name, synopsisWords(c), kIndent);
        text += filled(QString(kIndent, QLatin1Char(' ')), wordsOf(c.summary), kIndent);
    }
    return text + QStringLiteral("Estado de salida: 0 correcto, 1 parada o error, 2 error de uso.\n");
}

QString commandUsage(const Command& command) {
    const QString start = QStringLiteral("Uso: %1 %2").arg(kProgram, command.name);
    QString text = filled(start, synopsisWords(command), start.size() + 1);
    text += paragraphs(command.description);
    qsizetype widest = 0;
    for (const Option& o : command.options) {
        for (const OptionHelp& h : o.help) {
            widest = std::max(widest, labelOf(o, h).size());
        }
    }
    const qsizetype column = 2 + widest + 3;
    for (const Option& o : command.options) {
        for (const OptionHelp& h : o.help) {
            text += filled(QStringLiteral("  ") + labelOf(o, h).leftJustified(column - 3), wordsOf(h.text),
                           column);
        }
    }
    if (!command.closing.isEmpty()) {
        text += paragraphs(command.closing);
    }
    return text;
}

QString manualSynopsis() {
    QString text;
    for (const Command& c : commandTable()) {
        text += QStringLiteral(".B %1 %2\n").arg(roff(kProgram), c.name);
        if (!c.positionals.isEmpty()) {
            text += QStringLiteral(".I %1\n").arg(c.positionals.join(QLatin1Char(' ')));
        }
        for (const Option& o : c.options) {
            text += manualLines(o);
        }
        text += QStringLiteral(".br\n");
    }
    return text + QStringLiteral(".B %1 \\-\\-version\n.br\n.B %1 \\-\\-help\n").arg(roff(kProgram));
}

}  // namespace vexilo::cli
