#pragma once

#include "newdownloads/abstractuidownloadresourceversionselector.h"

#include <QHash>
#include <QSharedPointer>
#include <QVariant>

class AbstractDownloadResourceVersionSelector;
class AbstractDownloadResourceVersionSelectorMtProxy;

// The versions of a download being built on this process's engine. Reads go
// to the proxy's copy; the engine selector itself is only touched in its own
// thread, through the proxy.
class LocalUiDownloadResourceVersionSelector : public AbstractUiDownloadResourceVersionSelector
{
    Q_OBJECT
public:
    // A null selector gives no versions.
    explicit LocalUiDownloadResourceVersionSelector(QSharedPointer<AbstractDownloadResourceVersionSelector> selector,
                                                    QObject* parent = nullptr);
    ~LocalUiDownloadResourceVersionSelector() override;

    int versionCount() override;
    AbstractDownloadsUi::FileType fileType(int index) override;
    QString format(int index) override;
    QString quality(int index) override;
    qlonglong size(int index) override;
    QString language(int index) override;
    int fps(int index) override;
    int selectedVersion() override;
    void setSelectedVersion(int index) override;

    // The download options (AbstractDownloadOption bits) that ask the engine
    // for this version when the download is added; empty for no version.
    QHash<int, QVariant> versionOptions(int index) const;

private:
    bool isValidIndex(int index) const;

    AbstractDownloadResourceVersionSelectorMtProxy* m_versionsProxy = nullptr;
};
