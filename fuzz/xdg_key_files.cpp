// mimeapps.list and .desktop files as the associations and the default
// browser's detection read and edit them: the key-file reader, the list of
// programs for a type and the Exec line of a desktop entry.
#include <QFile>
#include <QUtf8StringView>

#include "appsystemdefaultwebbrowserdetector.h"
#include "fuzzsupport.h"
#include "qt/misc/associations/xdgaddedassociationslist.h"
#include "qt/misc/associations/xdgkeyfile.h"

VLT_FUZZ_INITIALIZE_WITH_APP()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString path = fuzzWriteFile(QStringLiteral("data/applications/fuzz.desktop"), bytes);

    XdgKeyFile file;
    if (!file.load(path))
        return 0;
    const QString entry = QStringLiteral("Desktop Entry");
    file.value(entry, QStringLiteral("Exec"));
    file.list(entry, QStringLiteral("MimeType"));
    AppSystemDefaultWebBrowserDetector::splitExec(file.value(entry, QStringLiteral("Exec")));
    AppSystemDefaultWebBrowserDetector::desktopFileProgram(QStringLiteral("fuzz.desktop"));

    // Saved unchanged, a file in UTF-8 stays byte for byte what it was.
    const QString copy = fuzzTempDir() + QStringLiteral("/mimeapps.list");
    if (QUtf8StringView(bytes).isValidUtf8() && file.save(copy)) {
        QFile saved(copy);
        if (saved.open(QIODevice::ReadOnly) && saved.readAll() != bytes)
            __builtin_trap();
    }

    // An association edit touches one line and keeps the rest readable.
    const QString type = QStringLiteral("x-scheme-handler/magnet");
    XdgAddedAssociationsList programs(&file, type);
    programs.moveToFront(QStringLiteral("vlt.desktop"));
    programs.append(QStringLiteral("other.desktop"));
    programs.remove(QStringLiteral("other.desktop"));
    if (!programs.isFirst(QStringLiteral("vlt.desktop")))
        __builtin_trap();
    file.setValue(QStringLiteral("Default Applications"), type, QStringLiteral("vlt.desktop"));
    if (file.save(copy)) {
        XdgKeyFile again;
        if (!again.load(copy) ||
            again.value(QStringLiteral("Default Applications"), type) != QStringLiteral("vlt.desktop"))
            __builtin_trap();
    }
    QFile::remove(copy);
    return 0;
}
