#pragma once

#include "qtabstractfilestracker.h"

// The files of one suffix in one folder, compared at each refresh with the last.
class QtFilesTracker : public QtAbstractFilesTracker
{
    Q_OBJECT
public:
    QtFilesTracker(const QString& path, const QString& suffix, const QSet<QString>& existingNames,
                   bool initialStateKnown, QObject* parent = nullptr);

signals:
    void stateChanged(QSet<QString> existingNames);

public slots:
    void refresh();

private:
    QString m_path;
    QString m_suffix;
    QSet<QString> m_names;
    bool m_reportPending;
};
