#pragma once

#include <QString>

#include <functional>

// How the service vets a task's program: it copies the program into its own
// folder and checks and starts the copy, so a file the user can still write
// is never what runs.
struct AdminTaskPrograms
{
    using SignatureCheck = std::function<bool(const QString& path)>;

    // The installers' signature check; unset, nothing passes.
    SignatureCheck checkSignature;
    // 0700, the service's own; unset, nothing is copied, so nothing runs.
    QString copiesFolder;

    bool passes(const QString& path) const { return checkSignature && checkSignature(path); }
};
