/*
 * Runs Python's http.server on a loopback port and reads both the port and the requests back from
 * its output. start() has to succeed before url() is of use, since the port is 0 until then.
 */
#include "e2epythonhttpserver.h"

#include "e2erequiredtools.h"

#include <QDir>
#include <QRegularExpression>

QString E2ePythonHttpServer::missing()
{
    return e2ePython().isEmpty() ? QStringLiteral("python3 is not on PATH") : QString();
}

E2ePythonHttpServer::E2ePythonHttpServer(QString root) : m_root(QDir(root).absolutePath()) {}

// The -u option keeps Python's output unbuffered. Without it the line with the port could stay in
// a buffer, as the output goes to a file, and the wait would time out.
bool E2ePythonHttpServer::start()
{
    // Port 0: the server takes a free one and says which.
    m_port = m_process.startOnSaidPort(
        e2ePython(),
        {QStringLiteral("-u"), QStringLiteral("-m"), QStringLiteral("http.server"), QStringLiteral("--bind"),
         QStringLiteral("127.0.0.1"), QStringLiteral("--directory"), m_root, QStringLiteral("0")},
        QRegularExpression(QStringLiteral("Serving HTTP on 127\\.0\\.0\\.1 port (\\d+)")));
    return m_port != 0;
}

QByteArray E2ePythonHttpServer::url(const QByteArray& path) const
{
    return "http://127.0.0.1:" + QByteArray::number(m_port) + path;
}

QStringList E2ePythonHttpServer::requestLog() const
{
    QStringList lines;
    for (const QString& line : QString::fromUtf8(m_process.output()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        if (line.contains(QLatin1String("\"GET ")) || line.contains(QLatin1String("\"HEAD ")))
            lines << line;
    return lines;
}
