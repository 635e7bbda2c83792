#include "app/fileselection.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "app/modulo_config.h"
#include "support/recordingdisplay.h"
#include "support/testservices.h"

namespace vexilo::app {
namespace {

using testing::RecordingDisplay;
using testing::TestServices;

class FileSelectionTest : public ::testing::Test {
  protected:
    QString path(const QString& name) const { return services.dirPath() + QLatin1Char('/') + name; }
    static void touch(const QString& file) {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("old");
    }

    TestServices services;
    desktop::ScopedServices installed{services};
    RecordingDisplay display;
    Session session;
};

struct Derivation {
    const char* chosen;
    const char* title;
    const char* output;
    const char* folder;
};

TEST_F(FileSelectionTest, ChoosingTheDrawingDerivesOutputAndFolder) {
    const Derivation cases[] = {
        {"C:\\datos\\mapa.bin", "mapa.bin", "C:\\datos\\mapa_s.bin", "C:\\datos\\"},
        // The last four characters go whatever their case; the new ending is always lower case.
        {"C:\\datos\\MAPA.BIN", "MAPA.BIN", "C:\\datos\\MAPA_s.bin", "C:\\datos\\"},
        // A name without a four-character extension still loses four characters.
        {"C:\\datos\\planos", "planos", "C:\\datos\\planos_s.bin", "C:\\datos\\"},  // no extension
        // The folder is cut at the first occurrence of the bare name, even inside the folder path.
        {"C:\\mapa.bin.old\\mapa.bin", "mapa.bin", "C:\\mapa.bin.old\\mapa_s.bin", "C:\\"},
        {"/srv/mapas/hoja 12.bin", "hoja 12.bin", "/srv/mapas/hoja 12_s.bin", "/srv/mapas/"},
        // The search is case-sensitive: "Mapa.bin" is not found inside "mapa.bin" folders.
        {"/mapa.bin/Mapa.bin", "Mapa.bin", "/mapa.bin/Mapa_s.bin", "/mapa.bin/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chosen);
        services.nextFile(QString::fromUtf8(c.chosen), QString::fromUtf8(c.title));
        Command3_Click(session, display);
        EXPECT_EQ(session.NombreBin, QString::fromUtf8(c.chosen));
        EXPECT_EQ(session.NombreBinSalida, QString::fromUtf8(c.output));
        EXPECT_EQ(outputBase(session.NombreBin) + QStringLiteral("_s.bin"), session.NombreBinSalida);
        EXPECT_EQ(session.DirectorioBin, QString::fromUtf8(c.folder));
        EXPECT_EQ(display.text(core::Control::Text3), session.NombreBin);
        EXPECT_EQ(display.text(core::Control::Label8), session.NombreBinSalida);
    }
}

TEST_F(FileSelectionTest, DialogsOpenInTheRememberedFolderWithTheirOwnTitlesAndFilters) {
    GuardaConfiguracion(QStringLiteral("UltimoDirectorio"), QStringLiteral("/datos/bdd/"));
    GuardaConfiguracion(QStringLiteral("UltimoDirectorioBin"), QStringLiteral("/datos/bin/"));
    Command2_Click(session, display);
    Command3_Click(session, display);
    ASSERT_EQ(services.dialogs.size(), 2u);
    const auto& dbPath = services.dialogs[0];
    EXPECT_EQ(dbPath.initDir, QStringLiteral("/datos/bdd/"));
    EXPECT_EQ(dbPath.title, QStringLiteral("Seleccinar BdD Access a tratar"));
    // The first filter, selected, holds every database the job opens or imports; each kind follows on
    // its own, and every file last.
    EXPECT_EQ(
        dbPath.filter,
        QStringLiteral("BdD Access o SQLite (*.mdb *.accdb *.sqlite *.db)|*.mdb;*.accdb;*.sqlite;*.db|"
                       "BdD Access (*.mdb *.accdb)|*.mdb;*.accdb|BdD SQLite (*.sqlite *.db)|*.sqlite;*.db|"
                       "Todos los ficheros (*)|*"));
    EXPECT_EQ(dbPath.filterIndex, 1);
    const auto& bin = services.dialogs[1];
    EXPECT_EQ(bin.initDir, QStringLiteral("/datos/bin/"));
    EXPECT_EQ(bin.title, QStringLiteral("Seleccinar Fichero Bin (Kora) a tratar"));
    EXPECT_EQ(bin.filter, QStringLiteral("Bin Kora (*.bin)|*.bin"));
    EXPECT_EQ(bin.filterIndex, 1);
}

TEST_F(FileSelectionTest, ChoosingTheDrawingDeletesAnOldOutputAtOnce) {
    touch(path(QStringLiteral("mapa_s.bin")));
    touch(path(QStringLiteral("mapa.bin")));
    services.nextFile(path(QStringLiteral("mapa.bin")));
    Command3_Click(session, display);
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("mapa_s.bin"))));
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("mapa.bin"))));
    EXPECT_EQ(services.deletions, (std::vector<QString>{path(QStringLiteral("mapa_s.bin"))}));

    // With no old output there is nothing to delete.
    services.nextFile(path(QStringLiteral("otro.bin")));
    Command3_Click(session, display);
    EXPECT_EQ(services.deletions.size(), 1u);
}

TEST_F(FileSelectionTest, CancelKeepsThePreviousNamesAndDeletesNothing) {
    services.nextFile(path(QStringLiteral("mapa.bin")));
    Command3_Click(session, display);
    services.nextFile(QStringLiteral("/datos/particular.mdb"));
    Command2_Click(session, display);
    const int text3Writes = display.textWrites[core::Control::Text3];

    touch(path(QStringLiteral("mapa_s.bin")));  // an output of the same name, written since
    services.nextCancel();
    Command3_Click(session, display);
    services.nextCancel();
    Command2_Click(session, display);

    EXPECT_TRUE(QFile::exists(path(QStringLiteral("mapa_s.bin"))));
    EXPECT_TRUE(services.deletions.empty());
    EXPECT_EQ(session.NombreBin, path(QStringLiteral("mapa.bin")));
    EXPECT_EQ(session.NombreBinSalida, path(QStringLiteral("mapa_s.bin")));
    EXPECT_EQ(session.DirectorioBin, services.dirPath() + QLatin1Char('/'));
    EXPECT_EQ(session.NombreBdD, QStringLiteral("/datos/particular.mdb"));
    EXPECT_EQ(session.DirectorioBdD, QStringLiteral("/datos/"));
    EXPECT_EQ(display.textWrites[core::Control::Text3], text3Writes);
}

TEST_F(FileSelectionTest, FailedDeletionOfTheOldOutputIsAnError) {
    touch(path(QStringLiteral("mapa_s.bin")));
    services.failNextDelete(70, QStringLiteral("Permiso denegado"));
    services.nextFile(path(QStringLiteral("mapa.bin")));
    try {
        Command3_Click(session, display);
        FAIL() << "the deletion failure was swallowed";
    } catch (const core::RunError& error) {
        EXPECT_EQ(error.number(), 70);
        EXPECT_EQ(error.description(), QStringLiteral("Permiso denegado"));
    }
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("mapa_s.bin"))));
}

TEST_F(FileSelectionTest, OnlyChoosingTheDatabaseClearsTheStatusArea) {
    display.setText(core::Control::Text1, QStringLiteral("812"));
    display.setText(core::Control::Label5, QStringLiteral("Creado el fichero : \r/x_s.bin"));
    display.setText(core::Control::Text4, QStringLiteral("3"));
    display.setText(core::Control::Text5, QStringLiteral("   100 %"));
    display.setFinishedVisible(true);

    services.nextFile(path(QStringLiteral("mapa.bin")));
    Command3_Click(session, display);
    EXPECT_EQ(display.text(core::Control::Text1), QStringLiteral("812"));
    EXPECT_TRUE(display.finishedVisible);
    EXPECT_TRUE(display.progress.empty());

    services.nextCancel();  // the status area is cleared before the dialog, so a cancel clears it too
    Command2_Click(session, display);
    EXPECT_EQ(display.text(core::Control::Text1), QStringLiteral("0"));
    EXPECT_EQ(display.text(core::Control::Label5), QString());
    EXPECT_EQ(display.text(core::Control::Text4), QString());
    EXPECT_EQ(display.text(core::Control::Text5), QString());
    EXPECT_FALSE(display.finishedVisible);
    EXPECT_EQ(display.progress, (std::vector<int>{0}));
}

TEST_F(FileSelectionTest, FoldersAreSavedOnUnloadEvenWhenEmpty) {
    QString valor = QStringLiteral("sin leer");
    LeeConfiguracion(QStringLiteral("UltimoDirectorio"), valor);
    EXPECT_EQ(valor, QString());  // never written

    GuardaConfiguracion(QStringLiteral("UltimoDirectorio"), QStringLiteral("/antes/"));
    services.nextFile(path(QStringLiteral("mapa.bin")));
    Command3_Click(session, display);
    Form_Unload(session);
    LeeConfiguracion(QStringLiteral("UltimoDirectorio"), valor);
    EXPECT_EQ(valor, QString());
    LeeConfiguracion(QStringLiteral("UltimoDirectorioBin"), valor);
    EXPECT_EQ(valor, services.dirPath() + QLatin1Char('/'));
}

// A session on a server database chose no database file: the folder remembered from the last file
// stays for the next session's dialog, and the server is remembered without its password.
TEST_F(FileSelectionTest, ChoosingAServerKeepsTheRememberedDatabaseFolder) {
    GuardaConfiguracion(QStringLiteral("UltimoDirectorio"), QStringLiteral("/antes/"));
    chooseTypedDatabase(session, display, QStringLiteral("postgresql://ana:secreta@servidor/catastro"));
    Form_Unload(session);
    QString valor;
    LeeConfiguracion(QStringLiteral("UltimoDirectorio"), valor);
    EXPECT_EQ(valor, QStringLiteral("/antes/"));
    LeeConfiguracion(QStringLiteral("UltimaBdDServidor"), valor);
    EXPECT_FALSE(valor.contains(QStringLiteral("secreta")));
    EXPECT_TRUE(valor.contains(QStringLiteral("servidor/catastro")));
}

TEST_F(FileSelectionTest, SettingsStoreThatCannotBeWrittenIsAnError) {
    touch(path(QStringLiteral("fichero")));
    desktop::QSettingsStore store(path(QStringLiteral("fichero/settings.ini")));
    EXPECT_THROW(store.write(QStringLiteral("Vexilo"), QStringLiteral("Setting"), QStringLiteral("k"),
                             QStringLiteral("v")),
                 core::RunError);
}

TEST_F(FileSelectionTest, ExistenceTestSeesOrdinaryFilesOnly) {
    touch(path(QStringLiteral("visible.bin")));
    touch(path(QStringLiteral(".oculto_s.bin")));
    EXPECT_TRUE(services.fileExists(path(QStringLiteral("visible.bin"))));
    EXPECT_FALSE(services.fileExists(path(QStringLiteral(".oculto_s.bin"))));
    EXPECT_FALSE(services.fileExists(services.dirPath()));
    EXPECT_FALSE(services.fileExists(path(QStringLiteral("ninguno.bin"))));
    EXPECT_THROW(services.desktop::Services::deleteFile(services.dirPath()), core::RunError);
}

}  // namespace
}  // namespace vexilo::app
