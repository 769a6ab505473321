/*
 * Gives the tests a digest-based signature check, file helpers and ready-made tasks. A signer
 * keeps its digests in a shared state, and the check it hands out reads that same state, so a test
 * can sign files, look at the checked paths or set the hook after the check has been passed on.
 */
#pragma once

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <sstream>

#include "qt/admintasksprocessor/admintask.h"
#include "qt/admintasksprocessor/admintaskresult.h"
#include "qt/admintasksprocessor/admintaskprograms.h"
#include "update/qt/omxjsonserializeobject.h"

// Stands in for a signature check: a file passes when its bytes are those of
// a file signed before, so a copy of a signed file passes and a changed one not.
class AdminTestSigner
{
public:
    struct State
    {
        QSet<QByteArray> digests;
        QStringList checked;
        // Runs once the check has read the file, on the path it checked.
        std::function<void(const QString&)> onChecked;
    };

    // An unreadable file gives an empty array, which check() refuses even if sign() has stored it.
    static QByteArray digestOf(const QString& path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return QByteArray();
        return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
    }

    void sign(const QString& path) { m_state->digests.insert(digestOf(path)); }
    State& state() { return *m_state; }

    AdminTaskPrograms::SignatureCheck check() const
    {
        std::shared_ptr<State> state = m_state;
        // The lambda owns a share of the state, so it stays valid when the signer is gone.
        return [state](const QString& path) {
            state->checked << path;
            // Taken before the hook runs, so a hook that changes the file can't alter this
            // verdict.
            const QByteArray digest = digestOf(path);
            if (state->onChecked)
                state->onChecked(path);
            return !digest.isEmpty() && state->digests.contains(digest);
        };
    }

private:
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

inline bool adminTestWriteFile(const QString& path, const QByteArray& bytes, QFile::Permissions permissions =
                                                                                QFile::ReadOwner | QFile::WriteOwner |
                                                                                QFile::ExeOwner)
{
    // Removing first makes a new file instead of overwriting the bytes a running program still
    // uses. The result is ignored, since the path may not exist yet.
    QFile::remove(path);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return false;
    file.close();
    return file.setPermissions(permissions);
}

inline QByteArray adminTestReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline AdminTask adminTestTask(uint32_t id, const QString& exe, const QString& args, bool wait,
                               AdminTaskType type = AdminTaskCreateProcess)
{
    AdminTask task;
    task.type = type;
    task.id = id;
    task.clientPid = 1;
    task.createProcess.exe = exe.toStdString();
    task.createProcess.args = args.toStdString();
    task.createProcess.wait = wait;
    return task;
}

inline QByteArray adminTestJson(const AdminTask& task)
{
    std::ostringstream out;
    omxJsonSerializeObject(task, out, 0);
    return QByteArray::fromStdString(out.str());
}

// Hidden and system entries count too, so stray files show up. A folder that doesn't exist gives
// an empty list as well.
inline QStringList adminTestEntries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}
