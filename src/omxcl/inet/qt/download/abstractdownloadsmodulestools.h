#pragma once

#include "inet/qt/download/abstractdownloadtypes.h"

#include <QList>
#include <QSharedPointer>
#include <QStringList>
#include <QUrl>
#include <memory>

class AbstractCustomProtocolUrlTranslator;
class AbstractDownload;
class AbstractDownloadsModulesKeeper;
class AbstractUrlChecker;
class QObject;
class QtNetworkAuthManager;
class QtNetworkSslErrorsManager;

// How the engine asks the loaded modules about a source and creates downloads
// by module uid, with their credentials and unknown-host questions wired to
// the managers that answer them. Immutable after construction; the queries
// may run on any thread.
class AbstractDownloadsModulesTools
{
public:
    // Only the keeper is required.
    AbstractDownloadsModulesTools(QSharedPointer<AbstractDownloadsModulesKeeper> keeper,
                                  QSharedPointer<AbstractCustomProtocolUrlTranslator> urlTranslator = {},
                                  QSharedPointer<AbstractUrlChecker> urlChecker = {},
                                  QSharedPointer<QtNetworkAuthManager> authManager = {},
                                  QSharedPointer<QtNetworkSslErrorsManager> sslErrorsManager = {});
    ~AbstractDownloadsModulesTools();

    const QSharedPointer<AbstractDownloadsModulesKeeper>& keeper() const { return m_keeper; }

    bool containsModule(const QString& uid) const;
    // Null when no loaded module has the uid or the module makes nothing. The
    // managers answer in direct calls: they live in the downloads' thread.
    std::unique_ptr<AbstractDownload> createDownload(qint64 id, const QString& uid, QObject* parent) const;
    // The modules claiming the URL at the highest priority found, in keeper
    // order. translatedUrl receives the translator's result when one is set.
    QStringList modulesForUrl(const QUrl& url, QUrl& translatedUrl) const;
    QStringList possibleModulesForSource(const AbstractDownload* source) const;
    QString moduleForSource(const AbstractDownload* source) const;
    QStringList sourceDescriptions(const QUrl& url, const QStringList& uids) const;
    QList<AbstractDownloadType> sourceTypes(const QUrl& url, const QStringList& uids) const;

private:
    QSharedPointer<AbstractDownloadsModulesKeeper> m_keeper;
    QSharedPointer<AbstractCustomProtocolUrlTranslator> m_urlTranslator;
    QSharedPointer<AbstractUrlChecker> m_urlChecker;
    QSharedPointer<QtNetworkAuthManager> m_authManager;
    QSharedPointer<QtNetworkSslErrorsManager> m_sslErrorsManager;
};
