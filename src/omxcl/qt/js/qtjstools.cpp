#include "qt/js/qtjstools.h"

#include "app/qt/qtqobjectstracker.h"
#include "fs/qt/utils.h"
#include "qt/js/qtjstmpfile.h"
#include "qt/misc/sanitizefilename.h"

#include <QDir>
#include <QUrl>

QtJsTools::QtJsTools(const QString& tmpFolder, QObject* parent) : QObject(parent), m_tmpFolder(tmpFolder) {}

QString QtJsTools::resolvedUrl(const QString& relativeUrl, const QString& baseUrl)
{
    const QUrl base(baseUrl, QUrl::TolerantMode);
    const QUrl relative(relativeUrl, QUrl::TolerantMode);
    return QString::fromUtf8(base.resolved(relative).toEncoded(QUrl::FullyEncoded));
}

QObject* QtJsTools::createTmpFile(const QString& name)
{
    if (m_tmpFolder.isEmpty() || !QDir().mkpath(m_tmpFolder))
        return nullptr;
    QString path = m_tmpFolder;
    if (!path.endsWith(QLatin1Char('/')) && !path.endsWith(QLatin1Char('\\')))
        path += QLatin1Char('/');
    path += sanitizeFileName(name, true, QString());
    // The name is reserved on disk, so two living objects never share a file.
    const auto [unique, error] = createUniqueFile(path, true);
    if (error.isError())
        return nullptr;
    return trackQObject(new QtJsTmpFile(unique));
}
