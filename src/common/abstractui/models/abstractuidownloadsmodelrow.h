#pragma once

#include "data/qt/qtcompacturl.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <memory>

class QtAbstractErrorToString;
struct AbstractDownloadPersistentInfo;
struct AbstractDownloadRunTimeInfo;
struct AbstractDownloadSummInfo;
struct AbstractError;

// The error texts of one pass over rows: the converter is made once, and
// only when an error needs a text.
class AbstractUiDownloadsModelErrorTexts
{
public:
    AbstractUiDownloadsModelErrorTexts();
    ~AbstractUiDownloadsModelErrorTexts();
    QString text(const AbstractError& error);

private:
    std::unique_ptr<QtAbstractErrorToString> m_converter;
};

// The 39 values of one row of the downloads list, typed. A value never
// stored reads as an invalid QVariant and compares unequal to any value, as
// a row of QVariants would.
struct AbstractUiDownloadsModelRow
{
    enum Role {
        TitleRole = 257,
        UrlRole,
        DownloadSpeedRole,
        UploadSpeedRole,
        SizeRole,
        SelectedSizeRole,
        BytesDownloadedRole,
        SelectedBytesDownloadedRole,
        AddedRole,
        FinishedTimeRole,
        IdRole,
        FinishedRole,
        RunningRole,
        CheckedRole,
        ErrorRole,
        DestinationPathRole,
        AutoStartAllowedRole,
        FinalDownloadRole,
        AllocatingRole,
        AllocatingProgressRole,
        CheckingFilesRole,
        CheckingFilesProgressRole,
        DownloadingRole,
        DownloadingProgressRole,
        UploadingRole,
        UploadingProgressRole,
        MergingFilesRole,
        MergingFilesProgressRole,
        MissingFilesRole,
        MissingStorageRole,
        PriorityRole,
        LockReasonRole,
        LoRunningRole,
        LoProgressRole,
        LoErrorRole,
        ScheduledRole,
        FlagsRole,
        HasChildDownloadsRole,
        FileCountRole,
    };
    static constexpr int FirstRole = TitleRole;
    static constexpr int LastRole = FileCountRole;

    // The check box belongs to the list the model showed when it was set:
    // after a reset of the list (a new `checkEpoch`) it reads as never set,
    // without a pass over every row.
    QVariant value(int role, quint32 checkEpoch) const;
    qint64 id() const { return m_id; }
    bool boolValue(int role) const { return m_bools & bit(role); }
    bool isSet(int role) const { return m_setRoles & bit(role); }
    // Typed reads of what the list's figures follow; a value never stored
    // reads empty or zero, as its QVariant would convert.
    const QString& title() const { return m_title; }
    const QString& error() const { return m_error; }
    const QString& lockReason() const { return m_lockReason; }
    quint64 flags() const { return m_flags; }
    qint64 uploadSpeed() const { return m_uploadSpeed; }

    // Each returns the roles whose value changed, ascending; the persistent
    // update appends the id role last when the id changed.
    QList<int> updateByPersistentInfo(qint64 id, const AbstractDownloadPersistentInfo* info, bool hasSummInfo,
                                      AbstractUiDownloadsModelErrorTexts& texts);
    QList<int> updateByRunTimeInfo(const AbstractDownloadRunTimeInfo& info, bool hasSummInfo,
                                   AbstractUiDownloadsModelErrorTexts& texts);
    QList<int> updateByParentSummInfo(const AbstractDownloadSummInfo& summ, AbstractUiDownloadsModelErrorTexts& texts);
    // A new row's values, as the three updates above would store them (the
    // summary's, where there is one, in place of the run-time record's).
    void fill(qint64 id, const AbstractDownloadPersistentInfo* info, const AbstractDownloadRunTimeInfo& runTime,
              const AbstractDownloadSummInfo* summ, AbstractUiDownloadsModelErrorTexts& texts);
    // Roles as bits, one per role from FirstRole, and back, ascending.
    static quint64 roleBits(const QList<int>& roles);
    static QList<int> rolesOf(quint64 bits);
    // Model values; true when the value changed.
    bool setBool(int role, bool value);
    bool checked(quint32 checkEpoch) const { return m_checkEpoch == checkEpoch && boolValue(CheckedRole); }
    bool setChecked(bool value, quint32 checkEpoch);

private:
    static constexpr quint64 bit(int role) { return quint64(1) << (role - FirstRole); }
    // Each sets the bits of the roles whose value changed.
    template <typename T> void store(int role, T& field, T value, quint64& changed);
    void storeBool(int role, bool value, quint64& changed);
    void storeLive(const AbstractDownloadRunTimeInfo* rt, const AbstractDownloadSummInfo* summ,
                   AbstractUiDownloadsModelErrorTexts& texts, quint64& changed);
    // True when the id changed.
    bool storePersistent(qint64 id, const AbstractDownloadPersistentInfo* info, bool hasSummInfo,
                         AbstractUiDownloadsModelErrorTexts& texts, quint64& changed);

    quint64 m_setRoles = 0;
    quint64 m_bools = 0;
    qint64 m_id = 0;
    QString m_title;
    // The record's own text, shared: a row of every download parses none.
    QtCompactUrl m_url;
    qint64 m_downloadSpeed = 0;
    qint64 m_uploadSpeed = 0;
    qint64 m_size = 0;
    qint64 m_selectedSize = 0;
    qint64 m_bytesDownloaded = 0;
    qint64 m_selectedBytesDownloaded = 0;
    QDateTime m_added;
    QDateTime m_finishedTime;
    QString m_error;
    QString m_destinationPath;
    double m_taskProgress[5] = {};
    int m_priority = 0;
    quint32 m_checkEpoch = 0;
    QString m_lockReason;
    double m_loProgress = 0;
    QString m_loError;
    quint64 m_flags = 0;
    qint64 m_fileCount = 0;
};
