// vexilo-cli importar: a database into another one that the job can use: from an Access file, a SQLite
// file or a server database into a new SQLite file or a server database.
#include "cli/argumentos.h"
#include "cli/consola.h"
#include "cli/ordenes.h"
#include "import/importacion.h"
#include "platform/databasename.h"

namespace vexilo::cli {
namespace {

const QString kUso = QStringLiteral(
    "Uso: vexilo-cli importar ORIGEN DESTINO [--forzar]\n"
    "Copia todas las tablas de usuario de ORIGEN a DESTINO: nombres, tipos, tamaños de texto, Nulos,\n"
    "textos y el orden de las filas; al final comprueba que cada tabla tiene en el destino las filas del\n"
    "origen. El origen no se modifica. Cada uno puede ser:\n"
    "  una base de datos Access (.mdb o .accdb; Jet 3, Jet 4 o ACE), solo como origen;\n"
    "  un fichero SQLite (como destino, una base de datos nueva);\n"
    "  una base de datos PostgreSQL: postgresql://usuario:clave@servidor:puerto/base (se crea si el\n"
    "  servidor no la tiene; todo se escribe en una transacción).\n"
    "  --forzar   sustituye el fichero de destino si ya existe, o las tablas del mismo nombre que ya\n"
    "             tenga la base de datos del servidor\n");

}  // namespace

int ordenImportar(const QStringList& args) {
    Argumentos a;
    try {
        a = analiza(args, {}, {QStringLiteral("--forzar")});
        if (a.ayuda) {
            salida() << kUso;
            return core::exitstatus::kDone;
        }
        if (a.posicionales.size() != 2) {
            throw ErrorUso(QStringLiteral("hacen falta el origen y el destino"));
        }
    } catch (const ErrorUso& e) {
        return errorDeUso(e.mensaje(), kUso);
    }
    try {
        const auto r = importacion::importa(a.posicionales[0], a.posicionales[1],
                                            a.banderas.contains(QStringLiteral("--forzar")));
        for (const auto& t : r.tablas) {
            salida() << t.nombre << " : " << t.filas << " filas\n";
        }
        salida() << "Importadas " << r.tablas.size() << " tablas en "
                 << platform::shownDatabaseName(a.posicionales[1]) << '\n';
        salida().flush();
        for (const auto& aviso : r.avisos) {
            escribeError(QStringLiteral("aviso: ") + aviso);
        }
        return core::exitstatus::kDone;
    } catch (const importacion::ErrorImportacion& e) {
        escribeError(e.mensaje());
        return core::exitstatus::kEnded;
    }
}

}  // namespace vexilo::cli
