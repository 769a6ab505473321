/*
 * Sends create_downloads tasks through the task processor into a real AppClientModule and checks
 * when each is answered and with what error. Every test points XDG_RUNTIME_DIR at a fresh folder,
 * sets the program folder and only then initializes the client, because both decide what the
 * client finds. A task passes from the processor to the incoming downloads processor and on to the
 * client, and its reply returns through the callback. With a vlt that serves nobody the task waits
 * for a timer, and without a runnable one it is refused at once.
 */
#include <QtTest>

#include "app/appclientmodule.h"
#include "appremotefrontendclientlxipcprocessor.h"
#include "appremotefrontendclientmodule.h"
#include "downloads/wbeincomingdownloadsprocessor.h"
#include "lxipcincomingdownloadsclient.h"
#include "lxipcwaitingtimer.h"
#include "messages/omxvltbhipctask.h"
#include "settings/webextensionsettingsmanager.h"
#include "tasks/omxvltbhipccreatedownloadstaskprocessor.h"

namespace {

// A vlt that starts and serves nobody.
void cmWriteIdleVlt(const QString& folder)
{
    // QVERIFY leaves only this helper, so after a failed open the calling test is marked as failed
    // but still runs on.
    QFile script(folder + "/vlt");
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nexit 0\n");
    script.close();
    // The execute right is what makes the file count as an installed vlt;
    // withoutVltAnswersAtOnce() leaves it out.
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// A valid task with one download and neither catchedDownloads nor ignoreSettings touched; the
// tests change these to reach the other paths.
std::shared_ptr<omxVltBhIpcTask> cmCreateTask(const std::string& id)
{
    auto task = std::make_shared<omxVltBhIpcTask>();
    task->id = id;
    task->type = "create_downloads";
    auto download = std::make_shared<omxVltBhIpcDownloadInfo>();
    download->url = "http://h/f.bin";
    task->create_downloads.downloads.items.push_back(download);
    return task;
}

} // namespace

class TestBhClientModule : public QObject
{
    Q_OBJECT
private slots:
    void queuedJobFailsAfterTheWait();
    void withoutVltAnswersAtOnce();
    void onlyASingleCaughtDownloadIsFiltered();
};

void TestBhClientModule::queuedJobFailsAfterTheWait()
{
    QTemporaryDir runtime;
    // Set before the client exists, so that the server path falls into this empty folder and no
    // vlt of the running session can answer.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    QTemporaryDir program;
    cmWriteIdleVlt(program.path());
    auto client = QSharedPointer<AppClientModule>::create(nullptr, nullptr);
    client->setProgramFolder(program.path());
    client->initialize(true);
    QVERIFY(!client->initFailed(true));
    QVERIFY(!client->isAppNotInstalled());

    // The waiting timer belongs to the downloads part of the client's registry; the cast reaches
    // it so that the test can steer its clock.
    const auto registry =
        client->frontendClient()->m_parts.registry.dynamicCast<AppRemoteFrontendClientLxIpcProcessor>();
    QVERIFY(registry && registry->incomingDownloadsPart());
    LxIpcWaitingTimer* timer = registry->incomingDownloadsPart()->waitingTimer();
    // The clock holds its own share of the value, so the test moves time by changing it and need
    // not wait half a minute.
    auto now = std::make_shared<qint64>(1000);
    timer->setClock([now] { return *now; });

    auto incoming = QSharedPointer<WbeIncomingDownloadsProcessor>::create(-1, client);
    // No settings manager is needed, as the task is not marked as caught and so is not filtered.
    omxVltBhIpcCreateDownloadsTaskProcessor processor(nullptr, incoming, nullptr);
    QStringList replies;
    processor.process(cmCreateTask("w"), [&](auto, std::shared_ptr<omxVltBhIpcTaskResponse> r) {
        replies << QString::fromStdString(r->toJson());
    });
    QVERIFY(replies.isEmpty());
    *now += 29999;
    // One millisecond short of the 30000 that a job may wait; the event loop then runs for a
    // while, so that a reply sent too early would be seen.
    timer->tick();
    QTest::qWait(50);
    QVERIFY(replies.isEmpty());
    *now += 1;
    // Now exactly 30000 ms have passed on the test's clock, and that already counts as too late.
    timer->tick();
    QTRY_COMPARE(replies.size(), 1);
    // The whole text is compared, so the reply must carry the id and type of the task and an empty
    // result beside the error.
    QCOMPARE(replies[0], R"({"error":"Connection failure","id":"w","isResponse":true,"result":"","type":"create_downloads"})");
    client->initialize(false);
}

void TestBhClientModule::withoutVltAnswersAtOnce()
{
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    QTemporaryDir program;
    // A vlt that cannot run counts as none.
    QFile plain(program.filePath("vlt"));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    // The file exists but lacks the execute right.
    QVERIFY(plain.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
    auto client = QSharedPointer<AppClientModule>::create(nullptr, nullptr);
    client->setProgramFolder(program.path());
    client->initialize(true);
    QVERIFY(client->isAppNotInstalled());
    auto incoming = QSharedPointer<WbeIncomingDownloadsProcessor>::create(-1, client);
    omxVltBhIpcCreateDownloadsTaskProcessor processor(nullptr, incoming, nullptr);
    QStringList replies;
    processor.process(cmCreateTask("n"), [&](auto, std::shared_ptr<omxVltBhIpcTaskResponse> r) {
        replies << QString::fromStdString(r->error);
    });
    // Compared without running the event loop, so the reply has to come from within process()
    // itself.
    QCOMPARE(replies, QStringList{"app_not_installed"});
    client->initialize(false);
}

void TestBhClientModule::onlyASingleCaughtDownloadIsFiltered()
{
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    auto client = QSharedPointer<AppClientModule>::create(nullptr, nullptr);
    // This folder holds no vlt, so "app_not_installed" marks the tasks that got past the filter
    // and reached the client.
    client->setProgramFolder(runtime.path());
    client->initialize(true);
    // The initializer may appear only after events have run, and the settings manager is created
    // once it is there.
    QTRY_VERIFY(client->settingsInitializer());
    // An empty mirror: catching is off, so every filtered download is left to the browser.
    auto settings = QSharedPointer<WebExtensionSettingsManager>::create(client);
    settings->initialize();
    QVERIFY(settings->isInitialized());
    auto incoming = QSharedPointer<WbeIncomingDownloadsProcessor>::create(-1, client);
    omxVltBhIpcCreateDownloadsTaskProcessor processor(settings, incoming, nullptr);
    QStringList errors;
    // Notes the id with the error, so the final comparison also proves that the replies come in
    // the order of the tasks.
    const auto send = [&](std::shared_ptr<omxVltBhIpcTask> task) {
        processor.process(task, [&](auto, std::shared_ptr<omxVltBhIpcTaskResponse> r) {
            errors << QString::fromStdString(r->id + ":" + r->error);
        });
    };
    auto one = cmCreateTask("one");
    one->create_downloads.catchedDownloads = true;
    auto two = cmCreateTask("two");
    two->create_downloads.catchedDownloads = true;
    // The same download listed twice makes this a task of two, which the filter lets through
    // although it is marked as caught.
    two->create_downloads.downloads.items.push_back(two->create_downloads.downloads.items[0]);
    auto ignoring = cmCreateTask("ignoring");
    ignoring->create_downloads.catchedDownloads = true;
    // Caught and single like the first task, but ignoreSettings takes it past the filter.
    ignoring->create_downloads.ignoreSettings = true;
    auto asked = cmCreateTask("asked");
    auto none = cmCreateTask("none");
    // An empty list is refused as invalid before it matters whether vlt is installed.
    none->create_downloads.downloads.items.clear();
    for (const auto& task : {one, two, ignoring, asked, none})
        send(task);
    QCOMPARE(errors, QStringList({"one:ignoredDueSettings", "two:app_not_installed", "ignoring:app_not_installed",
                                  "asked:app_not_installed", "none:invalid arguments"}));
    client->initialize(false);
}

QTEST_GUILESS_MAIN(TestBhClientModule)
#include "tst_bhclientmodule.moc"
