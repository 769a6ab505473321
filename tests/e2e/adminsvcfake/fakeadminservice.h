#pragma once

#include <QFile>
#include <QLocalServer>
#include <QObject>
#include <QStringList>

// Listens on the admin service's path, writes every task it receives to the
// record file, one line each, and answers each with the next scripted result
// ("error:exitCode"); once the script is used up it answers nothing more.
class FakeAdminService : public QObject
{
    Q_OBJECT
public:
    FakeAdminService(const QString& recordPath, const QStringList& answers, QObject* parent = nullptr);

    bool listen();

private:
    void onNewConnection();

    QLocalServer m_server;
    QFile m_record;
    QStringList m_answers;
};
