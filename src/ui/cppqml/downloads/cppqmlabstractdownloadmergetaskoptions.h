/*
 * Wraps a private copy of an AbstractDownloadMergeTaskOptions record in a QObject whose properties
 * QML can read and bind to. Edits stay in the copy until C++ code reads the result back through
 * options().
 */
#pragma once

#include "inet/qt/download/abstractdownloadmergetaskoptions.h"

#include <QObject>

// One merge options record as QML edits it.
class CppQmlAbstractDownloadMergeTaskOptions : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool start READ start WRITE setStart NOTIFY startChanged)
    Q_PROPERTY(bool restart READ restart WRITE setRestart NOTIFY restartChanged)
    Q_PROPERTY(bool dontMergeJustAddNew READ dontMergeJustAddNew WRITE setDontMergeJustAddNew NOTIFY
                   dontMergeJustAddNewChanged)
    Q_PROPERTY(QStringList textOptions READ textOptions NOTIFY textOptionsChanged)
public:
    CppQmlAbstractDownloadMergeTaskOptions(const AbstractDownloadMergeTaskOptions& options, QObject* parent = nullptr);

    bool start() const { return m_options.start; }
    bool restart() const { return m_options.restart; }
    bool dontMergeJustAddNew() const { return m_options.dontMergeJustAddNew; }
    // Returns the list by value, so changing it in QML leaves the record as it was;
    // enableTextOption is the way to edit it.
    QStringList textOptions() const { return m_options.mo.options; }
    void setStart(bool value);
    void setRestart(bool value);
    void setDontMergeJustAddNew(bool value);

    Q_INVOKABLE void enableTextOption(const QString& option, bool enable);

    // Refers to the member, so it is valid only while this object lives, and it shows later edits.
    const AbstractDownloadMergeTaskOptions& options() const { return m_options; }

signals:
    void startChanged();
    void restartChanged();
    void dontMergeJustAddNewChanged();
    void textOptionsChanged();

private:
    AbstractDownloadMergeTaskOptions m_options;
};
