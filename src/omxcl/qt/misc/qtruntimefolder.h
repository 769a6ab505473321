#pragma once

#include <QString>

// The user's runtime folder (user-only access), where local servers, shared
// states and instance locks of this user live, and the names scoped to the user.
class QtRuntimeFolder
{
public:
    QtRuntimeFolder() = delete;

    static QString path();
    // A relative name resolved into the folder; absolute paths stay.
    static QString resolve(const QString& name);
};

// The name followed by the numeric uid of the current user.
QString nameWithUserSid(const QString& name);
// "Global\" followed by nameWithUserSid(name).
QString globalObjectName(const QString& name);
