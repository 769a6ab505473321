#pragma once

#include "inet/qt/download/abstractdownloadtypes.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSharedPointer>
#include <QStringList>
#include <QUrl>
#include <QWeakPointer>

class AbstractDownloadsModules;
class AbstractDownloadsModulesTools;
class DownloadsAddonRequirementChecker;

// Answers other threads (the user interface) whether texts are URLs that a
// downloads module accepts, and with which modules, descriptions and types.
// Lives in the engine's thread: a call from another thread is re-posted and
// answered later by signal. While the modules object is gone no answer
// comes at all, so callers must not wait for one forever.
class AbstractDownloadsNonDlThreadTools : public QObject
{
    Q_OBJECT
public:
    explicit AbstractDownloadsNonDlThreadTools(QWeakPointer<AbstractDownloadsModules> modules = {},
                                               QWeakPointer<DownloadsAddonRequirementChecker> addonChecker = {},
                                               QObject* parent = nullptr);
    ~AbstractDownloadsNonDlThreadTools() override;

    // True when the URL is of a site whose downloads need an add-on that no
    // loaded module replaces; false when the checker is gone. Any thread.
    virtual bool requiresAddonInstallation(const QUrl& url) const;

signals:
    void acceptableUrl(QString text, bool acceptable, QStringList modulesUids, QStringList urlDesciptions,
                       QList<AbstractDownloadType> downloadsTypes, bool requiresAddonInstallation);
    // One byte per URL, in order: 1 accepted, 0 not.
    void acceptableUrls(QStringList urls, QByteArray acceptable);

public slots:
    void checkIfAcceptableUrl(QString text);
    void checkIfAcceptableUrls(QStringList urls);

private:
    bool isInOwnThread() const;
    // Null while the modules object is gone or stopped.
    QSharedPointer<AbstractDownloadsModulesTools> modulesTools() const;

    QWeakPointer<AbstractDownloadsModules> m_modules;
    QWeakPointer<DownloadsAddonRequirementChecker> m_addonChecker;
};
