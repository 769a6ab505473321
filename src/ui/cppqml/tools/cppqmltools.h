#pragma once

#include <QDateTime>
#include <QObject>
#include <QSharedPointer>
#include <QUrl>
#include <QVariantMap>

class AbstractUiError;
class CppQmlUrl;
class QtAbstractErrorToString;

// Stateless helpers that QML reaches as App.tools: URL checks, file and path
// parts, error texts, opening files.
class CppQmlTools : public QObject
{
    Q_OBJECT
public:
    // engineSeparator is the path separator of the engine the interface
    // drives: "/" takes this system's path rules, "\\" the drive and "//" forms.
    explicit CppQmlTools(QObject* parent = nullptr, QChar engineSeparator = QLatin1Char('/'),
                         QSharedPointer<QtAbstractErrorToString> errorToText = {});

    Q_INVOKABLE CppQmlUrl* url(const QUrl& url) const;
    Q_INVOKABLE CppQmlUrl* urlFromLocalFile(const QString& file) const;
    Q_INVOKABLE QUrl qmlUrlFromLocalFile(const QString& file) const;
    Q_INVOKABLE bool isUrlValid(const QString& text) const;
    Q_INVOKABLE bool isBrowsableUrl(const QString& text) const;
    Q_INVOKABLE QUrl urlFromUserInput(const QString& text) const;
    Q_INVOKABLE bool isDateTimeValid(const QDateTime& dateTime) const;
    Q_INVOKABLE bool createLocalFolder(const QString& path) const;
    Q_INVOKABLE bool quickLookFile(const QString& path) const;
    Q_INVOKABLE bool isLocalAbsoluteFilePathValid(const QString& path) const;
    Q_INVOKABLE bool localFileExists(const QString& path) const;
    Q_INVOKABLE bool localFileExists2(const QString& path, bool searchInPATH) const;
    Q_INVOKABLE QString filePathPart(const QString& path) const;
    Q_INVOKABLE QString fileNamePart(const QString& path) const;
    Q_INVOKABLE QString fileTitlePart(const QString& path) const;
    Q_INVOKABLE QString fileSuffixPart(const QString& path) const;
    Q_INVOKABLE QString fixExternalApplicationPath(const QString& path) const;
    Q_INVOKABLE AbstractUiError* createUnknownError(const QString& description) const;
    Q_INVOKABLE QString errorToString(const QVariantMap& error, bool shortVersion) const;
    Q_INVOKABLE void shareFile(const QString& path) const;
    Q_INVOKABLE void launchFile(const QString& path) const;
    Q_INVOKABLE void showFileInFolder(const QString& path) const;

    // The path check of an engine that separates with "\\" (drive or "//" roots).
    static bool isBackslashEngineAbsolutePathValid(const QString& path);

private:
    static qsizetype separatorPosition(const QString& path);

    QChar m_engineSeparator;
    QSharedPointer<QtAbstractErrorToString> m_errorToText;
};
