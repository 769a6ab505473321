#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

// Refuses banner code that names a word through which QML could reach the
// program, the network or other code; Appr is the one way out it leaves.
class RemoteQmlCodeSecurityChecker : public QObject
{
    Q_OBJECT
public:
    explicit RemoteQmlCodeSecurityChecker(QObject* parent = nullptr);

    // The file's very first bytes must open an import, a pragma or a comment.
    bool checkCodeFile(const QByteArray& bytes) const;
    bool checkCode(const QString& text) const;

private:
    bool isForbidden(const QString& word) const;

    QStringList m_forbiddenWords;
};
