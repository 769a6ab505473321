#pragma once

#include <QString>

#include <memory>

// A task program's private copy: its own 0700 folder inside the service's
// copies folder, removed with this object.
class AdminTaskProgramCopy
{
public:
    ~AdminTaskProgramCopy();
    AdminTaskProgramCopy(const AdminTaskProgramCopy&) = delete;
    AdminTaskProgramCopy& operator=(const AdminTaskProgramCopy&) = delete;

    // Null unless the source is an absolute path to a regular file that
    // could be read whole.
    static std::unique_ptr<AdminTaskProgramCopy> make(const QString& source, const QString& copiesFolder);

    // A detached program may still open its file by name (a script's
    // interpreter does), so its copy stays until that process ends.
    static void keepUntilExit(std::unique_ptr<AdminTaskProgramCopy> copy, qint64 pid);

    // Removes every entry of the folder: copies left by an earlier run.
    static bool emptyFolder(const QString& copiesFolder);

    QString path() const { return m_path; }

private:
    AdminTaskProgramCopy(const QString& folder, const QString& path) : m_folder(folder), m_path(path) {}

    QString m_folder;
    QString m_path;
};
