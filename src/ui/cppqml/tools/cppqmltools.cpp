#include "cppqmltools.h"

#include "abstractuierror.h"
#include "app/qt/qtqobjectstracker.h"
#include "appabstracterrortostring.h"
#include "cppqmlurl.h"
#include "fs/qt/utils.h"
#include "inet/qt/download/abstractdownloadfilenames.h"
#include "qt/misc/qtpathvariable.h"
#include "qt/misc/qtrevealfile.h"
#include "qt/misc/sanitizefilename.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>

CppQmlTools::CppQmlTools(QObject* parent, QChar engineSeparator, QSharedPointer<QtAbstractErrorToString> errorToText)
    : QObject(parent), m_engineSeparator(engineSeparator), m_errorToText(std::move(errorToText))
{
    if (!m_errorToText)
        m_errorToText = QSharedPointer<QtAbstractErrorToString>(new AppAbstractErrorToString);
}

CppQmlUrl* CppQmlTools::url(const QUrl& url) const
{
    auto* result = trackQObject(new CppQmlUrl);
    result->setUrl(url);
    return result;
}

CppQmlUrl* CppQmlTools::urlFromLocalFile(const QString& file) const
{
    return url(QUrl::fromLocalFile(file));
}

QUrl CppQmlTools::qmlUrlFromLocalFile(const QString& file) const
{
    return QUrl::fromLocalFile(file);
}

bool CppQmlTools::isUrlValid(const QString& text) const
{
    return text.contains(QStringLiteral("://")) && QUrl(text, QUrl::TolerantMode).isValid();
}

bool CppQmlTools::isBrowsableUrl(const QString& text) const
{
    const QUrl parsed(text);
    const QString scheme = parsed.scheme();
    return parsed.isValid() && (scheme == QStringLiteral("http") || scheme == QStringLiteral("https"));
}

QUrl CppQmlTools::urlFromUserInput(const QString& text) const
{
    if (text.contains(QStringLiteral("://"))) {
        const QUrl parsed(text);
        if (parsed.isValid())
            return parsed;
    }
    return QUrl(QStringLiteral("https://") + text);
}

bool CppQmlTools::isDateTimeValid(const QDateTime& dateTime) const
{
    return dateTime.isValid();
}

bool CppQmlTools::createLocalFolder(const QString& path) const
{
    return !path.isEmpty() && QDir().mkpath(path);
}

bool CppQmlTools::quickLookFile(const QString&) const
{
    return false;
}

bool CppQmlTools::isLocalAbsoluteFilePathValid(const QString& path) const
{
    if (m_engineSeparator == QLatin1Char('/'))
        return ::isLocalAbsoluteFilePathValid(path);
    return isBackslashEngineAbsolutePathValid(path);
}

bool CppQmlTools::isBackslashEngineAbsolutePathValid(const QString& path)
{
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (p.size() < 3)
        return false;
    const bool uncRoot = p.startsWith(QStringLiteral("//"));
    const bool driveRoot = p.at(0).isLetter() && p.at(1) == QLatin1Char(':');
    if (!uncRoot && !driveRoot)
        return false;
    return sanitizeFilePath(p, true, QString()) == p;
}

bool CppQmlTools::localFileExists(const QString& path) const
{
    const QFileInfo info(path);
    return info.exists() && !info.isDir();
}

bool CppQmlTools::localFileExists2(const QString& path, bool searchInPATH) const
{
    if (searchInPATH && QFileInfo(path).isRelative())
        return !QtPathVariable::findFileInPathEnv(path).isEmpty();
    return localFileExists(path);
}

qsizetype CppQmlTools::separatorPosition(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // In a path of both kinds the last '\' before the last '/' wins.
    const qsizetype backslash = path.lastIndexOf(QLatin1Char('\\'), slash >= 0 ? slash : -1);
    return backslash >= 0 ? backslash : slash;
}

QString CppQmlTools::filePathPart(const QString& path) const
{
    return AbstractDownloadFileNames::folderPartBefore(path, separatorPosition(path));
}

QString CppQmlTools::fileNamePart(const QString& path) const
{
    const qsizetype p = separatorPosition(path);
    return p < 0 ? path : path.mid(p + 1);
}

QString CppQmlTools::fileTitlePart(const QString& path) const
{
    const QString name = fileNamePart(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot >= 1 ? name.left(dot) : name;
}

QString CppQmlTools::fileSuffixPart(const QString& path) const
{
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    return dot >= 1 ? path.mid(dot + 1) : QString();
}

QString CppQmlTools::fixExternalApplicationPath(const QString& path) const
{
    return path;
}

AbstractUiError* CppQmlTools::createUnknownError(const QString& description) const
{
    const AbstractError error(1, "GenericError", "cppqmltools," + std::to_string(__LINE__),
                              description.toStdString());
    return trackQObject(new AbstractUiError(m_errorToText, error));
}

QString CppQmlTools::errorToString(const QVariantMap& error, bool shortVersion) const
{
    AbstractError record;
    if (!error.isEmpty()) {
        // Missing or mistyped keys read as 0 and empty texts.
        const QVariant code = error.value(QStringLiteral("code"));
        record.code = code.canConvert<int>() ? code.toInt() : 0;
        record.category = error.value(QStringLiteral("category")).toString().toStdString();
        record.source = error.value(QStringLiteral("source")).toString().toStdString();
        record.description = error.value(QStringLiteral("description")).toString().toStdString();
    }
    return m_errorToText->toString(record, shortVersion);
}

void CppQmlTools::shareFile(const QString&) const {}

void CppQmlTools::launchFile(const QString& path) const
{
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        openFolderAndSelectFile(path, true);
}

void CppQmlTools::showFileInFolder(const QString& path) const
{
    openFolderAndSelectFile(path, true);
}
