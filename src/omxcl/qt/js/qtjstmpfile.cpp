#include "qt/js/qtjstmpfile.h"

#include <QFile>

QtJsTmpFile::QtJsTmpFile(const QString& path, QObject* parent) : QObject(parent), m_path(path) {}

QtJsTmpFile::~QtJsTmpFile()
{
    QFile::remove(m_path);
}

bool QtJsTmpFile::writeText(const QString& text)
{
    // Text mode changes nothing on Linux: a line feed stays one.
    return write(text.toUtf8());
}

bool QtJsTmpFile::writeBinary(const QByteArray& data)
{
    return write(data);
}

bool QtJsTmpFile::write(const QByteArray& bytes)
{
    QFile file(m_path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const bool whole = file.write(bytes) == bytes.size();
    file.close();
    return whole && file.error() == QFileDevice::NoError;
}
