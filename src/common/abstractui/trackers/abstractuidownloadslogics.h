#pragma once

#include <QObject>
#include <QSharedPointer>

class AbstractUiDownloadsInfos;

// Whether an operation that needs a download's lock may be offered for it.
class AbstractUiDownloadsLogics : public QObject
{
    Q_OBJECT

public:
    AbstractUiDownloadsLogics(QSharedPointer<AbstractUiDownloadsInfos> infos, QObject* parent = nullptr);
    ~AbstractUiDownloadsLogics() override;

    Q_INVOKABLE bool isLoAllowed(qlonglong downloadId) const;
    // Also refuses while files are merged, and while a download without
    // resume support runs (moving its files would lose the transfer).
    Q_INVOKABLE bool isFilesLoAllowed(qlonglong downloadId) const;

private:
    QSharedPointer<AbstractUiDownloadsInfos> m_infos;
};
