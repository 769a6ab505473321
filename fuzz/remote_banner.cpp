// A remote banner past its signature: the code check over one file, or the
// unpacking of an archive. Whatever the bytes, an unpacking that fails leaves
// no folder, one that succeeds leaves only files inside its folder, and
// nothing is ever written beside it.
#include "banners/remotebannerunpacker.h"
#include "banners/remoteqmlcodesecuritychecker.h"
#include "fuzzsupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

VLT_FUZZ_INITIALIZE_WITH_APP()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const RemoteQmlCodeSecurityChecker checker;
    FuzzInput input(data, size);
    const quint8 mode = input.byte();
    const QByteArray bytes = input.rest();
    if (mode % 2 == 0) {
        const bool accepted = checker.checkCodeFile(bytes);
        // Nothing but an import, a pragma or a comment may open a file.
        if (accepted && !bytes.startsWith("import") && !bytes.startsWith("pragma") && !bytes.startsWith("//") &&
            !bytes.startsWith("/*"))
            __builtin_trap();
        return 0;
    }
    const QString root = fuzzTempDir() + QStringLiteral("/unpack");
    QDir(root).removeRecursively();
    QDir().mkpath(root);
    const QString dst = root + QStringLiteral("/tmp_banner");
    const AbstractError error = unpackRemoteBanner(bytes, dst, checker);
    if (error.isError() && QFileInfo::exists(dst))
        __builtin_trap();
    if (error.isError() && error.category == "GenericError" && error.code != 7 && error.code != 9)
        __builtin_trap();
    const QStringList beside = QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    if (!beside.isEmpty() && beside != QStringList{QStringLiteral("tmp_banner")})
        __builtin_trap();
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo entry(it.next());
        const QString path = entry.absoluteFilePath();
        if (entry.isSymLink() || (path != dst && !path.startsWith(dst + QLatin1Char('/'))))
            __builtin_trap();
    }
    return 0;
}
