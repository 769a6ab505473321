#pragma once

#include <QHash>
#include <QMutex>
#include <QObject>

// A word of further flag bits per download (bit 1: the allowed-duplicate
// mark). This form keeps them in memory; the saving form overrides both
// operations. Any thread.
class AbstractDownloadsMiscFlagsManager : public QObject
{
    Q_OBJECT
public:
    enum MiscFlag { AllowedDuplicate = 0x1 };

    explicit AbstractDownloadsMiscFlagsManager(QObject* parent = nullptr);
    ~AbstractDownloadsMiscFlagsManager() override;

    // True when the download's flags share a bit with the mask.
    virtual bool hasFlags(qint64 id, int mask) const;
    virtual void setFlags(qint64 id, int flags, bool set);

private:
    mutable QMutex m_mutex;
    QHash<qint64, int> m_flags;
};
