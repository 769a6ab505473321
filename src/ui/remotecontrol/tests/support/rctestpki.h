#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

// Certificates for remote-control tests, made with the openssl program: a
// test authority and RSA identities issued under it, as PEM files in a folder.
class RcTestPki
{
public:
    explicit RcTestPki(const QString& folder) : m_dir(folder) {}

    QString caCertPath() const { return m_dir.filePath(QStringLiteral("ca.cer")); }
    QString caKeyPath() const { return m_dir.filePath(QStringLiteral("ca.key")); }
    QString certPath(const QString& base) const { return m_dir.filePath(base + QStringLiteral(".cer")); }
    QString keyPath(const QString& base) const { return m_dir.filePath(base + QStringLiteral(".key")); }

    // The authority; with another base name a second, unrelated one.
    bool makeCa(const QString& base = QStringLiteral("ca"), const QString& name = QStringLiteral("Test RC CA")) const
    {
        return run({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", m_dir.filePath(base + ".key"), "-out",
                    m_dir.filePath(base + ".cer"), "-days", "2", "-subj", "/CN=" + name, "-addext",
                    "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"});
    }

    // An RSA key and a certificate for commonName issued by the authority caBase.
    bool issue(const QString& base, const QString& commonName, const QString& caBase = QStringLiteral("ca")) const
    {
        const QString csr = m_dir.filePath(base + QStringLiteral(".csr"));
        return run({"req", "-new", "-newkey", "rsa:2048", "-nodes", "-keyout", keyPath(base), "-out", csr, "-subj",
                    "/CN=" + commonName})
               && run({"x509", "-req", "-in", csr, "-CA", m_dir.filePath(caBase + ".cer"), "-CAkey",
                       m_dir.filePath(caBase + ".key"), "-CAcreateserial", "-out", certPath(base), "-days", "2"});
    }

    static QByteArray read(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private:
    static bool run(const QStringList& args)
    {
        QProcess openssl;
        openssl.setProcessChannelMode(QProcess::MergedChannels);
        openssl.start(QStringLiteral("openssl"), args);
        const bool ok = openssl.waitForFinished(30000) && openssl.exitStatus() == QProcess::NormalExit
                        && openssl.exitCode() == 0;
        // Its progress dots only matter when it failed.
        if (!ok)
            qWarning("openssl %s: %s", qPrintable(args.join(' ')), openssl.readAll().constData());
        return ok;
    }

    QDir m_dir;
};
