/*
 * Builds typed lookups on the two virtual calls keyExists and value, so a platform reader supplies
 * only raw bytes. The command lookups form a chain: the key is checked, the command line decoded,
 * its program's folder taken and a file name joined to it.
 */
#include "qtabstractregistryvaluesreader.h"

#include "fs/qt/utils.h"
#include "qt/process/omxcommandline.h"
#include "qtlinuxregistryvaluesreader.h"

#include <QtEndian>

namespace {
// The size of the buffer the finders read command values into.
constexpr int kCommandValueMaxBytes = 20000;
} // namespace

QtAbstractRegistryValuesReader::~QtAbstractRegistryValuesReader() = default;

bool QtAbstractRegistryValuesReader::readDword(Root root, const QString& key, const QString& name,
                                               quint32* result) const
{
    const Value v = value(root, key, name, 4);
    // The size check keeps the 4-byte read below inside the buffer; on failure *result is left
    // untouched.
    if (v.type != DwordValue || v.data.size() != 4)
        return false;
    *result = qFromLittleEndian<quint32>(v.data.constData());
    return true;
}

QString QtAbstractRegistryValuesReader::commandProgramFolder(Root root, const QString& key, const QString& name) const
{
    const Value v = value(root, key, name, kCommandValueMaxBytes);
    if (v.type != StringValue && v.type != ExpandStringValue)
        return QString();
    const QByteArray& data = v.data;
    // An odd size or a missing UTF-16 NUL is refused before the bytes are read as text.
    if (data.isEmpty() || data.size() % 2 != 0 || data.at(data.size() - 1) != 0 || data.at(data.size() - 2) != 0)
        return QString();
    // The NUL is left out: "C:\a" is stored in 10 bytes, and 10 / 2 - 1 gives its 4 characters.
    const QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(data.constData()), data.size() / 2 - 1);
    QString program = omxCommandLine::fromString(text, false).executable();
    program.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return parentFolderPath(program);
}

QString QtAbstractRegistryValuesReader::programBesideCommand(Root root, const QString& key, const QString& name,
                                                            const QString& fileName, bool* keyOpened) const
{
    *keyOpened = keyExists(root, key);
    // keyOpened is set before any return, so the caller can tell a missing key from an unusable
    // value.
    if (!*keyOpened)
        return QString();
    const QString folder = commandProgramFolder(root, key, name);
    if (folder.isEmpty())
        return QString();
    return folder + (folder.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) + fileName;
}

QSharedPointer<QtAbstractRegistryValuesReader> QtAbstractRegistryValuesReader::platformReader()
{
    return QSharedPointer<QtLinuxRegistryValuesReader>::create();
}
