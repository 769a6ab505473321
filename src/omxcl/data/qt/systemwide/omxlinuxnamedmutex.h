#pragma once

#include "qtuseronlyfile.h"

#include <QString>

// A named object whose existence other processes of the user can see: a
// 0600 file in the runtime folder held with a shared flock while created.
// alreadyExisted tells that another live process held it already.
class omxLinuxNamedMutex
{
public:
    explicit omxLinuxNamedMutex(const QString& name = QString(), bool createNow = false);

    bool create();
    void close();
    void setName(const QString& name);
    // With a folder the file is that folder's entry of the name as given;
    // without one, the name's ".mutex" file in the runtime folder.
    void setFolder(const QString& folder) { m_folder = folder; }

    QString name() const { return m_name; }
    bool isCreated() const { return m_file.isOpen(); }
    bool alreadyExisted() const { return m_alreadyExisted; }
    // 0, or the errno of the last failed creation.
    int lastError() const { return m_lastError; }

    // true when some live process holds a mutex of that name.
    static bool isHeldByAnyone(const QString& name);

private:
    QString m_name;
    QString m_folder;
    QtUserOnlyFile m_file;
    int m_lastError = 0;
    bool m_alreadyExisted = false;
};
