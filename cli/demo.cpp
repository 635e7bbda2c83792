// vexilo-cli demo: writes the deterministic sample (a database and a drawing) into a folder.
#include "cli/argumentos.h"
#include "cli/consola.h"
#include "cli/ordenes.h"
#include "platform/databasename.h"
#include "platform/errors.h"
#include "tools/sample/sample.h"

namespace vexilo::cli {
namespace {

const QString kUso = QStringLiteral(
    "Uso: vexilo-cli demo CARPETA [--elementos N] [--textos N] [--tablas N] [--registros N] [--semilla S]\n"
    "                             [--bdd BD]\n"
    "Escribe en CARPETA una muestra coherente: muestra.sqlite (MsCatalog, Feature, NoAsignar y tablas de\n"
    "atributos con textos) y muestra.bin (elementos C, descartados y textos en todas las situaciones).\n"
    "La misma semilla da siempre los mismos ficheros. Sustituye los de una muestra anterior.\n"
    "  --elementos N   elementos del dibujo (2000)\n"
    "  --textos N      textos entre ellos (la quinta parte)\n"
    "  --tablas N      tablas de atributos, de 1 a 99 (las necesarias para que ninguna pase de 20000\n"
    "                  registros, al menos 3: cualquier tamaño da una muestra que el proceso puede tratar)\n"
    "  --registros N   registros por tabla (los necesarios para los textos, al menos 20)\n"
    "  --semilla S     semilla (1)\n"
    "  --bdd BD        escribe la base de datos en BD y no en CARPETA/muestra.sqlite: otro fichero, o una\n"
    "                  base de datos PostgreSQL (postgresql://usuario:clave@servidor/base), que se crea si\n"
    "                  el servidor no la tiene y que no debe tener ninguna tabla\n");

}  // namespace

int ordenDemo(const QStringList& args) {
    Argumentos a;
    sample::Options o;
    try {
        a = analiza(args,
                    {QStringLiteral("--elementos"), QStringLiteral("--textos"), QStringLiteral("--tablas"),
                     QStringLiteral("--registros"), QStringLiteral("--semilla"), QStringLiteral("--bdd")},
                    {});
        if (a.ayuda) {
            salida() << kUso;
            return core::exitstatus::kDone;
        }
        if (a.posicionales.size() != 1) {
            throw ErrorUso(QStringLiteral("hace falta exactamente una carpeta"));
        }
        constexpr qint64 kMax = 2'000'000'000;
        o.elements = a.numero(QStringLiteral("--elementos"), o.elements, 0, kMax);
        o.texts = a.numero(QStringLiteral("--textos"), 0, 0, o.elements);
        o.tables = static_cast<int>(a.numero(QStringLiteral("--tablas"), 0, 1, 99));
        o.recordsPerTable = a.numero(QStringLiteral("--registros"), 0, 0, kMax);
        o.seed = static_cast<std::uint64_t>(a.numero(QStringLiteral("--semilla"), 1, 0, INT64_MAX));
        o.database = a.opcion(QStringLiteral("--bdd"));
    } catch (const ErrorUso& e) {
        return errorDeUso(e.mensaje(), kUso);
    }
    try {
        const sample::Result r = sample::genera(a.posicionales.front(), o);
        salida() << "Base de datos : " << platform::shownDatabaseName(r.database) << '\n'
                 << "Dibujo : " << r.drawing << '\n'
                 << "Elementos : " << r.elements << " (textos " << r.texts << ", descartados " << r.dropped
                 << ")\n"
                 << "Registros de atributos : " << r.records << '\n';
        salida().flush();
        return core::exitstatus::kDone;
    } catch (const platform::RunError& e) {
        escribeError(QStringLiteral("Error %1: %2").arg(e.number()).arg(e.description()));
    } catch (const std::invalid_argument& e) {
        return errorDeUso(QString::fromUtf8(e.what()), kUso);
    } catch (const std::exception& e) {
        escribeError(QString::fromUtf8(e.what()));
    }
    return core::exitstatus::kEnded;
}

}  // namespace vexilo::cli
