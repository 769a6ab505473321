#pragma once

#include <QObject>
#include <QStringList>
#include <QUrl>

#include "inet/qt/download/abstractnewdownloadsrequest.h"

class QCommandLineParser;
class QIODevice;

// The parsed command line of the main program. Command lines come from
// scripts and launchers too, so a line that cannot be carried out is a usage
// error (reported on standard error with the usage, exit code 2), never a
// silent no-op. main() parses argv before any GUI object exists; the run's
// later parse of QCoreApplication::arguments() gives the same result.
class AppCommandLine : public QObject
{
    Q_OBJECT
public:
    // The longest argument taken, in UTF-8 bytes.
    static constexpr int MaxArgumentSize = 64 * 1024;
    // How much of an argument a usage message quotes.
    static constexpr int QuotedArgumentLength = 200;
    static constexpr qint64 MaxUrlListSize = 64 << 20;
    static constexpr int UsageErrorExitCode = 2;

    // Parses the application's arguments. On an in-process restart only the
    // help and "qurl" options take effect.
    explicit AppCommandLine(bool restarted, QObject* parent = nullptr);
    // Parses the given arguments (the program name first); help and version
    // go to `out` and a usage error to `err`, standard output and error when null.
    AppCommandLine(const QStringList& arguments, bool restarted, QIODevice* out, QIODevice* err,
                   QObject* parent = nullptr);

    // argv as QCoreApplication would decode it, for the parse before it exists.
    static QStringList argumentsOf(int argc, char** argv);
    // Without the options that Qt's GUI classes take from argv themselves.
    static QStringList withoutQtGuiOptions(const QStringList& arguments);
    // The absolute URLs of a --url-list file, one a line, blank lines skipped;
    // on a line that is none, nothing and that line in `badLine`.
    static QList<QUrl> urlsOfList(const QByteArray& content, QString* badLine);

    bool startHidden() const { return m_startHidden; }
    bool performInstall() const { return m_performInstall; }
    bool performUninstall() const { return m_performUninstall; }
    const AbstractNewDownloadsRequest& newDownloadsRequest() const { return m_newDownloadsRequest; }
    const QUrl& qmlUiUrl() const { return m_qmlUiUrl; }
    bool helpShown() const { return m_helpShown; }
    bool versionShown() const { return m_versionShown; }
    // The one-line message written for a command line that was refused.
    const QString& usageError() const { return m_usageError; }
    bool hasUsageError() const { return !m_usageError.isEmpty(); }
    // The run ends at once after help, version or a usage error, with exitCode().
    bool endsRun() const { return m_helpShown || m_versionShown || hasUsageError(); }
    int exitCode() const { return hasUsageError() ? UsageErrorExitCode : 0; }

private:
    void parse(QStringList arguments, bool restarted);
    void declareOptions(QCommandLineParser& parser) const;
    // The file URL of an existing regular file, else the text as an absolute
    // URL; empty when it is neither.
    static QUrl urlFromArgument(const QString& text);
    void setUsageError(const QString& problem, const QString& argument, const QString& usage);
    void write(QIODevice* device, bool toError, const QString& text) const;

    QIODevice* m_out = nullptr;
    QIODevice* m_err = nullptr;
    bool m_startHidden = false;
    bool m_performInstall = false;
    bool m_performUninstall = false;
    AbstractNewDownloadsRequest m_newDownloadsRequest;
    QUrl m_qmlUiUrl;
    bool m_helpShown = false;
    bool m_versionShown = false;
    QString m_usageError;
};
