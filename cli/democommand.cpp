// vexilo-cli demo: writes the deterministic sample (a database and a drawing) into a folder.
#include <QDir>

#include "cli/arguments.h"
#include "cli/commands.h"
#include "cli/console.h"
#include "cli/jobwait.h"
#include "platform/databasename.h"
#include "platform/errors.h"
#include "tools/sample/sample.h"

namespace vexilo::cli {
namespace {

const QString kUsage =
    QStringLiteral(
        "Uso: vexilo-cli demo CARPETA [--elementos N] [--textos N] [--tablas N] [--registros N] [--semilla "
        "S]\n"
        "                             [--bdd BD] [--espera SEGUNDOS]\n"
        "Escribe en CARPETA una muestra coherente: muestra.sqlite (MsCatalog, Feature, NoAsignar y tablas "
        "de\n"
        "atributos con textos) y muestra.bin (elementos C, descartados y textos en todas las situaciones).\n"
        "La misma semilla da siempre los mismos ficheros. Sustituye los de una muestra anterior (el fichero\n"
        "de base de datos sustituido se guarda al lado como muestra.sqlite.AAAAMMDD-HHMMSS.bak).\n"
        "  --elementos N   elementos del dibujo (2000)\n"
        "  --textos N      textos entre ellos (la quinta parte)\n"
        "  --tablas N      tablas de atributos, de 1 a 99 (las necesarias para que ninguna pase de 20000\n"
        "                  registros, al menos 3: cualquier tamaño da una muestra que el proceso puede "
        "tratar)\n"
        "  --registros N   registros por tabla (los necesarios para los textos, al menos 20)\n"
        "  --semilla S     semilla (1)\n"
        "  --bdd BD        escribe la base de datos en BD y no en CARPETA/muestra.sqlite: otro fichero, o "
        "una\n"
        "                  base de datos PostgreSQL (postgresql://usuario:clave@servidor/base), que se crea "
        "si\n"
        "                  el servidor no la tiene y que no debe tener ninguna tabla\n") +
    waitUsage(QStringLiteral("la base de datos"));

}  // namespace

int demoCommand(const QStringList& args) {
    Arguments a;
    sample::Options o;
    try {
        a = parse(args,
                  {QStringLiteral("--elementos"), QStringLiteral("--textos"), QStringLiteral("--tablas"),
                   QStringLiteral("--registros"), QStringLiteral("--semilla"), QStringLiteral("--bdd"),
                   QStringLiteral("--espera")},
                  {});
        if (a.help) {
            output() << kUsage;
            return core::exitstatus::kDone;
        }
        if (a.positionals.size() != 1) {
            throw UsageError(QStringLiteral("hace falta exactamente una carpeta"));
        }
        constexpr qint64 kMax = 2'000'000'000;
        o.elements = a.number(QStringLiteral("--elementos"), o.elements, 0, kMax);
        o.texts = a.number(QStringLiteral("--textos"), 0, 0, o.elements);
        o.tables = static_cast<int>(a.number(QStringLiteral("--tablas"), 0, 1, 99));
        o.recordsPerTable = a.number(QStringLiteral("--registros"), 0, 0, kMax);
        o.seed = static_cast<std::uint64_t>(a.number(QStringLiteral("--semilla"), 1, 0, INT64_MAX));
        o.database = a.option(QStringLiteral("--bdd"));
        o.wait = jobWait(a);
    } catch (const UsageError& e) {
        return usageError(e.message(), kUsage);
    }
    try {
        const sample::Result r = sample::generate(a.positionals.front(), o);
        output() << "Base de datos : " << platform::shownDatabaseName(r.database) << '\n'
                 << "Dibujo : " << r.drawing << '\n'
                 << "Elementos : " << r.elements << " (textos " << r.texts << ", descartados " << r.dropped
                 << ")\n"
                 << "Registros de atributos : " << r.records << '\n';
        if (!r.backup.isEmpty()) {
            output() << "Copia del fichero sustituido : " << QDir::toNativeSeparators(r.backup) << '\n';
        }
        output().flush();
        return core::exitstatus::kDone;
    } catch (const platform::RunError& e) {
        writeError(QStringLiteral("Error %1: %2").arg(e.number()).arg(e.description()));
    } catch (const std::invalid_argument& e) {
        return usageError(QString::fromUtf8(e.what()), kUsage);
    } catch (const std::exception& e) {
        writeError(QString::fromUtf8(e.what()));
    }
    return core::exitstatus::kEnded;
}

}  // namespace vexilo::cli
