/*
 * Serves a list of library records to QML by index, fetching it from a callback the first time a
 * getter needs it. The getters go through info() to infos(), where the mutex guards the one-time
 * read.
 */
#include "cppqmlappthirdpartylibsinfos.h"

#include <QMutexLocker>

CppQmlAppThirdPartyLibsInfos::CppQmlAppThirdPartyLibsInfos(Source source, QObject* parent)
    : QObject(parent), m_source(std::move(source))
{
}

const QList<ThirdPartyLibInfo>& CppQmlAppThirdPartyLibsInfos::infos() const
{
    QMutexLocker lock(&m_mutex);
    if (!m_read) {
        // Set whether or not there is a source, so an empty list is not asked for again.
        m_read = true;
        if (m_source)
            m_infos = m_source();
    }
    // The reference is used after the lock is gone; that holds because m_infos is not written
    // again once m_read is true.
    return m_infos;
}

ThirdPartyLibInfo CppQmlAppThirdPartyLibsInfos::info(int index) const
{
    const auto& all = infos();
    // With 3 records, -1 and 3 both give a default-constructed record and do not reach at(), which
    // asserts on a bad index.
    return index >= 0 && index < all.size() ? all.at(index) : ThirdPartyLibInfo{};
}

int CppQmlAppThirdPartyLibsInfos::size() const
{
    return int(infos().size());
}

QString CppQmlAppThirdPartyLibsInfos::displayName(int index) const
{
    return info(index).displayName;
}

QString CppQmlAppThirdPartyLibsInfos::displayVersion(int index) const
{
    return info(index).displayVersion;
}

QUrl CppQmlAppThirdPartyLibsInfos::url(int index) const
{
    return info(index).url;
}

QString CppQmlAppThirdPartyLibsInfos::licenseDisplayName(int index) const
{
    return info(index).licenseDisplayName;
}

QUrl CppQmlAppThirdPartyLibsInfos::licenseUrl(int index) const
{
    return info(index).licenseUrl;
}
