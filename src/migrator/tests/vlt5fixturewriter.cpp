// Writes databases in the previous version's format into a folder: the corpus of
// the fuzz target that reads such files (vlt5fixturewriter FOLDER).
#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include "vlt5fixture.h"

// Returns 2 without a folder argument, 1 when the sample failed or a database did not open, else
// 0. Failures inside the fill functions do not count.
int main(int argc, char* argv[])
{
    // Qt needs the application object to find its SQL driver plugins.
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    dir.mkpath(QStringLiteral("."));
    bool ok = Vlt5Fixture::writeSample(dir.filePath(QStringLiteral("sample")));
    const auto write = [&](const QString& name, const auto& fill) {
        // An old file would keep its tables and rows, and the plain CREATE TABLE for
        // "settings_only" would then fail.
        QFile::remove(dir.filePath(name));
        Vlt5Fixture db(dir.filePath(name));
        ok &= db.isOpen();
        fill(db);
    };
    write(QStringLiteral("early"), [](Vlt5Fixture& db) {
        db.setVersion(14);
        db.createEarlyDownloadsSchema(QStringLiteral("downloads"));
        // The list mixes numbers with an empty and a non-numeric entry.
        db.insert(QStringLiteral("downloads"), {{QStringLiteral("id"), 1}, {QStringLiteral("type"), 0},
                                                {QStringLiteral("tags"), QStringLiteral(",3,,x,7")}});
    });
    write(QStringLiteral("version13"), [](Vlt5Fixture& db) { db.setVersion(13); });
    write(QStringLiteral("version15"), [](Vlt5Fixture& db) { db.setVersion(15); });
    // Vlt5Data reads this text as 0 and so reports the database as too old.
    write(QStringLiteral("version_text"), [](Vlt5Fixture& db) { db.setVersion(QStringLiteral("x")); });
    // Without the version table, Vlt5Data's query fails and marks the database invalid.
    write(QStringLiteral("no_dbversion"), [](Vlt5Fixture& db) { db.createSchema(); });
    write(QStringLiteral("settings_only"), [](Vlt5Fixture& db) {
        db.setVersion(14);
        db.exec(QStringLiteral("CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT)"));
        db.setSetting(QStringLiteral("ExpectingUpdateToVersion"), QStringLiteral("6.36.0.7128"));
        db.setSetting(QStringLiteral("Whatever"), QStringLiteral("unknown"));
    });
    return ok ? 0 : 1;
}
