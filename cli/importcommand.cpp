// vexilo-cli importar: a database into another one that the job can use: from an Access file, a SQLite
// file or a server database into a new SQLite file or a server database.
#include <QDir>

#include "cli/arguments.h"
#include "cli/commands.h"
#include "cli/console.h"
#include "cli/jobwait.h"
#include "import/dbimport.h"
#include "platform/databasename.h"

namespace vexilo::cli {
namespace {

const QString kUsage =
    QStringLiteral(
        "Uso: vexilo-cli importar ORIGEN DESTINO [--forzar] [--espera SEGUNDOS]\n"
        "Copia todas las tablas de usuario de ORIGEN a DESTINO: nombres, tipos, tamaños de texto, Nulos,\n"
        "textos y el orden de las filas; al final comprueba que cada tabla tiene en el destino\n"
        "las filas del origen. El origen no se modifica. Cada uno puede ser:\n"
        "  una base de datos Access (.mdb o .accdb; Jet 3, Jet 4 o ACE), solo como origen;\n"
        "  un fichero SQLite (como destino, una base de datos nueva);\n"
        "  una base de datos PostgreSQL: postgresql://usuario:clave@servidor:puerto/base (se crea si el\n"
        "  servidor no la tiene; todo se escribe en una transacción).\n"
        "  --forzar   sustituye el fichero de destino si ya existe, o las tablas del mismo nombre que ya\n"
        "             tenga la base de datos del servidor; el fichero sustituido se guarda al lado como\n"
        "             DESTINO.AAAAMMDD-HHMMSS.bak\n") +
    waitUsage(QStringLiteral("el destino"));

}  // namespace

int importCommand(const QStringList& args) {
    Arguments a;
    platform::JobWaitOptions wait;
    try {
        a = parse(args, {QStringLiteral("--espera")}, {QStringLiteral("--forzar")});
        if (a.help) {
            output() << kUsage;
            return core::exitstatus::kDone;
        }
        if (a.positionals.size() != 2) {
            throw UsageError(QStringLiteral("hacen falta el origen y el destino"));
        }
        wait = jobWait(a);
    } catch (const UsageError& e) {
        return usageError(e.message(), kUsage);
    }
    try {
        const auto r = importer::runImport(a.positionals[0], a.positionals[1],
                                           a.flags.contains(QStringLiteral("--forzar")), wait);
        for (const auto& t : r.tables) {
            output() << t.name << " : " << t.rows << " filas\n";
        }
        output() << "Importadas " << r.tables.size() << " tablas en "
                 << platform::shownDatabaseName(a.positionals[1]) << '\n';
        if (!r.backup.isEmpty()) {
            output() << "Copia del fichero sustituido : " << QDir::toNativeSeparators(r.backup) << '\n';
        }
        output().flush();
        for (const auto& warning : r.warnings) {
            writeError(QStringLiteral("aviso: ") + warning);
        }
        return core::exitstatus::kDone;
    } catch (const importer::ImportError& e) {
        writeError(e.message());
        return core::exitstatus::kEnded;
    }
}

}  // namespace vexilo::cli
