/*
 * Performs one imitated update check: builds the request, hands it to a shared in-memory
 * downloader and handles the reply. A run begins in start() and ends in onDownloadFinished(), or
 * at once if there is no downloader. The request is kept in between, so that the reply can be
 * recognized.
 */
#include "appupdateimitationmanager.h"

#include "appmiscdata.h"
#include "appserverqueryhelper.h"
#include "update/qt/basemoduleupdateinfo.h"
#include "update/qt/easywwwmemdownloader.h"
#include "update/qt/qtupdate.h"
#include "updates/makeupdatecheckurl.h"
#include "updates/statstosendwithautoupdate.h"

AppUpdateImitationManager::AppUpdateImitationManager(Sources sources, QObject* parent)
    : QtRunningObjectWithResult(parent), m_sources(std::move(sources))
{
    // A static, so the type is registered only once; queued signals need it to carry this
    // argument.
    static const int registered = qRegisterMetaType<AbstractDownloadSourceInfo>("AbstractDownloadSourceInfo");
    Q_UNUSED(registered);
}

void AppUpdateImitationManager::start()
{
    // A call during a run leaves that run and its request alone.
    if (!setRunning(true))
        return;
    setError(AbstractError());
    m_request = AbstractDownloadSourceInfo();
    m_request.url = QUrl(makeUpdateCheckUrl(QtUpdate::InitiatorAutomatic, 0, m_sources.queryHelper.data(),
                                            m_sources.stats.data(), m_sources.portable),
                         QUrl::TolerantMode);
    if (!m_sources.memDownloader) {
        setError(genericError(7, "appupdateimitationmanager,81"));
        setRunning(false);
        return;
    }
    // Connected before the download starts, so its end cannot be missed.
    connect(m_sources.memDownloader.data(), &EasyWwwMemDownloader::finished, this,
            &AppUpdateImitationManager::onDownloadFinished, Qt::UniqueConnection);
    m_sources.memDownloader->download(m_request, -1);
}

void AppUpdateImitationManager::onDownloadFinished(AbstractDownloadSourceInfo source, QByteArray data,
                                                   AbstractError error)
{
    // The downloader serves other clients too.
    if (!isRunning() || source.url != m_request.url || source.rarelySet->cookies != m_request.rarelySet->cookies
        || source.rarelySet->postData != m_request.rarelySet->postData || source.referer != m_request.referer
        || source.webPageUrl != m_request.webPageUrl)
        return;
    // Ends the listening until the next start() connects again.
    disconnect(m_sources.memDownloader.data(), nullptr, this, nullptr);
    if (error.code != 0) {
        setError(error);
    } else {
        // The time is stored once the download succeeds, before the reply is parsed, so an
        // unreadable reply counts too.
        if (m_sources.miscData)
            m_sources.miscData->setLastAppSuccUpdCheckImitationTime(m_sources.clock ? m_sources.clock()
                                                                                    : QDateTime::currentDateTime());
        BaseModuleUpdateInfo info;
        if (info.fromJson(data.toStdString())) {
            if (!info.parcel.empty())
                emit parcel(m_sources.moduleName, QString::fromStdString(info.parcel));
        } else {
            setError(AbstractError(7, "GenericError", "appupdateimitationmanager,81"));
        }
    }
    // Comes last, so the error is already set when the run ends.
    setRunning(false);
}
