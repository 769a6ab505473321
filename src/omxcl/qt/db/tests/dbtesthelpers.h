#pragma once

#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include "qtappdefaultlogger.h"
#include "qtapplogger.h"

// The process logger writing into a temporary folder, so tests can read the
// lines the code under test wrote.
class LogCapture
{
public:
    LogCapture()
    {
        QtAppDefaultLogger::initialize(true);
        QtAppDefaultLogger::instance()->initialize(m_dir.path(), QStringLiteral("test"), false, false, false, 1);
    }
    ~LogCapture() { QtAppDefaultLogger::initialize(false); }

    QString text() const
    {
        QString all;
        QDirIterator it(m_dir.path(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            if (f.open(QIODevice::ReadOnly))
                all += QString::fromUtf8(f.readAll());
        }
        return all;
    }

private:
    QTemporaryDir m_dir;
};

// Bytes written over a file at an offset.
inline bool overwriteFile(const QString& path, qint64 offset, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite))
        return false;
    f.seek(offset);
    return f.write(bytes) == bytes.size();
}
