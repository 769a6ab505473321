/*
 * Sends a process's output to files and reads them back, whole on request or as a tail when the
 * test has failed. redirect() stores the two paths on the process for the static readers and in
 * the object's list for showIfTestFailed().
 */
#include "testprocessoutputs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <algorithm>

namespace {
const char OutputProperty[] = "testStandardOutputFile";
const char ErrorProperty[] = "testStandardErrorFile";

// A process that was not redirected lacks the property, so the path is empty, the open fails and
// the result is empty.
QByteArray readWhole(const QProcess& process, const char* property)
{
    QFile file(process.property(property).toString());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
}

void TestProcessOutputs::redirect(QProcess& process, const QString& folder, const QString& name)
{
    QDir().mkpath(folder);
    const QString base = QDir(folder).filePath(name);
    const QString out = base + QStringLiteral(".out");
    const QString err = base + QStringLiteral(".err");
    process.setStandardOutputFile(out);
    process.setStandardErrorFile(err);
    // QProcess has no getter for its redirect files, so the paths travel with it as dynamic
    // properties.
    process.setProperty(OutputProperty, out);
    process.setProperty(ErrorProperty, err);
    m_files << out << err;
}

QByteArray TestProcessOutputs::standardOutput(const QProcess& process)
{
    return readWhole(process, OutputProperty);
}

QByteArray TestProcessOutputs::standardError(const QProcess& process)
{
    return readWhole(process, ErrorProperty);
}

void TestProcessOutputs::showIfTestFailed(int linesPerFile) const
{
    if (!QTest::currentTestFailed())
        return;
    for (const QString& name : m_files) {
        QFile file(name);
        if (!file.open(QIODevice::ReadOnly) || file.size() == 0)
            continue;
        const QByteArrayList lines = file.readAll().split('\n');
        // With a limit of 150, 200 lines start at 50, while 10 lines give -140, which is raised to
        // 0. A final newline adds an empty last line to the count.
        const qsizetype from = std::max<qsizetype>(0, lines.size() - linesPerFile);
        // One warning a file: a failure's own message is cut short.
        qWarning("%s (%s, last %lld of %lld lines):\n%s", qPrintable(QFileInfo(name).fileName()),
                 qPrintable(name), qlonglong(lines.size() - from), qlonglong(lines.size()),
                 lines.mid(from).join('\n').constData());
    }
}
