#pragma once

#include <QDateTime>
#include <QObject>
#include <functional>

struct AbstractDownloadPersistentInfo;

// Expands the macros of a download-folder template ("%year%", "%month%",
// "%day%", "%date%", "%server%", "%path_on_server%", "%content_type%") for one
// download. Stateless but for its clock.
class DownloadFolderMacros : public QObject
{
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;

    explicit DownloadFolderMacros(QObject* parent = nullptr);
    ~DownloadFolderMacros() override;

    // Local time; tests set their own.
    void setClock(Clock clock);

    QString expand(const QString& folderTemplate, const AbstractDownloadPersistentInfo& info) const;

    // The folder part of a URL path: "/" for a file at the root, empty without a separator.
    static QString folderOfPath(const QString& path);

private:
    // The server's folders, cleaned part by part; no empty, "." or ".." part
    // survives, and existing folders are looked up under baseFolder only.
    static QString pathOnServer(const AbstractDownloadPersistentInfo& info, const QString& baseFolder);
    static void insertPathOnServer(QString& result, const AbstractDownloadPersistentInfo& info);

    Clock m_clock;
};
