#pragma once

#include "inet/qt/download/abstractdownloadsui.h"

#include <QObject>
#include <QString>

// The versions (format, quality, language) one download being built is
// offered in, and the one the user picks. Local and remote implementations
// share the order of the operations.
class AbstractUiDownloadResourceVersionSelector : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int versionCount READ versionCount CONSTANT)
    Q_PROPERTY(int selectedVersion READ selectedVersion WRITE setSelectedVersion NOTIFY selectedVersionChanged)

public:
    explicit AbstractUiDownloadResourceVersionSelector(QObject* parent = nullptr);
    ~AbstractUiDownloadResourceVersionSelector() override;

    virtual int versionCount() = 0;
    Q_INVOKABLE virtual AbstractDownloadsUi::FileType fileType(int index) = 0;
    Q_INVOKABLE virtual QString format(int index) = 0;
    Q_INVOKABLE virtual QString quality(int index) = 0;
    // Bytes; -1 when the size is not known.
    Q_INVOKABLE virtual qlonglong size(int index) = 0;
    Q_INVOKABLE virtual QString language(int index) = 0;
    Q_INVOKABLE virtual int fps(int index) = 0;
    // -1: none.
    virtual int selectedVersion() = 0;
    virtual void setSelectedVersion(int index) = 0;

signals:
    void selectedVersionChanged();
};
