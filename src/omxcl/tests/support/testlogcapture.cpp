/*
 * Points the process's logger at a temporary folder while the object lives, and reads back the
 * .txt files found there.
 */
#include "testlogcapture.h"

#include <QDirIterator>
#include <QFile>

#include "qtappdefaultlogger.h"
#include "qtapplogger.h"

TestLogCapture::TestLogCapture()
{
    QtAppDefaultLogger::initialize(true);
    // one file for all threads, no timestamps or thread ids: lines compare as written
    QtAppDefaultLogger::instance()->initialize(m_dir.path(), QStringLiteral("test"), false, false, false, 1);
}

TestLogCapture::~TestLogCapture()
{
    // A static call: it acts on the process's logger, not on anything this object holds.
    QtAppDefaultLogger::initialize(false);
}

QString TestLogCapture::text() const
{
    QString result;
    // Subfolders are searched too. Files are joined in the order the iterator gives, which is not
    // sorted.
    QDirIterator it(m_dir.path(), {QStringLiteral("*.txt")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly | QIODevice::Text))
            result += QString::fromUtf8(file.readAll());
    }
    return result;
}

QStringList TestLogCapture::lines() const
{
    return text().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}
