#pragma once

#include <QProcess>

// A private mount namespace whose /run is a fresh tmpfs: what a program puts
// there (the admin service's socket folder) is seen by the programs that join
// it (E2eUser::joinMountNamespaceOf) and by nobody else, and goes with it. A
// sleeping process holds it; needs root, as CI and the developers' machines run.
class E2eMountNamespace
{
public:
    E2eMountNamespace();
    ~E2eMountNamespace();
    E2eMountNamespace(const E2eMountNamespace&) = delete;
    E2eMountNamespace& operator=(const E2eMountNamespace&) = delete;

    // False where no namespace of one's own can be made; `why` says why.
    bool isReady(QString* why = nullptr) const;
    qint64 pid() const { return m_holder.processId(); }
    // A program run in the namespace as root; its output goes to the file.
    bool start(QProcess& process, const QString& program, const QStringList& arguments, const QString& output) const;

private:
    QProcess m_holder;
    QString m_failure;
};
