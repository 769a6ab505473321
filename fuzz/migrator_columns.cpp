// Values of the previous version's database that came from outside (sites,
// servers, the user): the input goes into the settings, schedule,
// credentials, cookies and tags columns of a valid database, which is then
// read in both modes and by the print option.
#include <QDir>
#include <QFile>
#include <cstdio>

#include "fuzzsupport.h"
#include "migratorcommand.h"
#include "vlt5data.h"
#include "vlt5fixture.h"

// Each run copies a sample database, built once per process, over the file in the data folder, so
// rows from earlier inputs are gone. The input is split at 0x1f into up to ten values, which a
// fixture writes into that copy. The fixture's scope ends before the readers open the file. They
// trap if the database is no longer valid or the inserted download is not found.
VLT_FUZZ_INITIALIZE_WITH_APP()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FILE* sink = std::fopen("/dev/null", "w");
    static const QString folder = [] {
        const QString f = Vlt5Data::dataFolder();
        QDir().mkpath(f);
        return f;
    }();
    static const QByteArray sample = [] {
        const QString path = fuzzTempDir() + QStringLiteral("/sample.sqlite");
        Vlt5Fixture::writeSample(path);
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }();
    const QString path = folder + QStringLiteral("/vlt.sqlite");
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        // The inner scope closes the file, which flushes the copy to disk before the fixture opens
        // it.
        file.write(sample);
    }
    FuzzInput input(data, size);
    // The first byte picks the kind of the values: text or bytes.
    const bool asText = input.byte() & 1;
    const QList<QByteArray> parts = fuzzSplit(input.rest(), '\x1f');
    // Pieces the input lacks become empty values: "k", 0x1f, "v" fills parts 0 and 1 and leaves 2
    // to 9 empty.
    const auto part = [&](int i) -> QVariant {
        const QByteArray bytes = i < parts.size() ? parts.at(i) : QByteArray();
        return asText ? QVariant(QString::fromUtf8(bytes)) : QVariant(bytes);
    };
    {
        Vlt5Fixture db(path);
        // The setting's name is text in both kinds; only its value follows asText.
        db.setSetting(QString::fromUtf8(part(0).toByteArray()), part(1));
        db.insert(QStringLiteral("downloads_schedule"),
                  {{QStringLiteral("id"), 2}, {QStringLiteral("task"), part(2)}, {QStringLiteral("taskAction"), part(3)}});
        db.insert(QStringLiteral("auth_credentials"), {{QStringLiteral("host"), QStringLiteral("fuzz")},
                                                       {QStringLiteral("username"), part(4)},
                                                       {QStringLiteral("password"), part(5)}});
        db.insert(QStringLiteral("downloads"), {{QStringLiteral("id"), 9},
                                                {QStringLiteral("type"), 0},
                                                {QStringLiteral("cookies"), part(6)},
                                                {QStringLiteral("redirectedCookies"), part(7)},
                                                {QStringLiteral("tags"), part(8)}});
        db.insert(QStringLiteral("tags"), {{QStringLiteral("id"), 5}, {QStringLiteral("color"), part(9)}});
    }
    {
        Vlt5Data settingsOnly(true);
        if (!settingsOnly.isValid())
            __builtin_trap();
    }
    {
        Vlt5Data all;
        // Id 9 is the download inserted above: odd cookies or tags must not make the reader lose
        // the row.
        if (!all.isValid() || !all.downloadInfos.contains(9))
            __builtin_trap();
    }
    // Uses the same name as setSetting() above, so the lookup is for the row this input wrote.
    MigratorCommand::printSetting(QString::fromUtf8(part(0).toByteArray()), sink);
    return 0;
}
