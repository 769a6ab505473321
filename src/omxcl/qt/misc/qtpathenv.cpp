/*
 * Splits the current PATH, decoded with the local 8-bit encoding, into folders.
 */
#include "qtpathenv.h"

#include <QDir>

QStringList QtPathEnv::pathEnvFolders()
{
    const QByteArray path = qgetenv("PATH");
    return QString::fromLocal8Bit(path).split(QDir::listSeparator(), Qt::SkipEmptyParts);
}
