/*
 * Takes one download from request to removal against a throttled local server and returns the text
 * of the first step that went wrong. The steps run in a fixed order, each relying on what the one
 * before left: the id, the file path and a download stopped halfway. They act through the creator
 * and the manager but judge the outcome by polling the list model. The server's route shares the
 * hold flag with the steps, which decides whether an answer stalls halfway or runs to its end.
 */
#include "uidownloadscenario.h"

#include "manager/abstractuidownloadsmanager.h"
#include "models/abstractuidownloadsmodelrow.h"
#include "newdownloads/abstractuidownloadbuildandadd.h"
#include "newdownloads/abstractuinewdownloadsrequest.h"
#include "newdownloads/abstractuinewdownloadsrequests.h"
#include "uiresultsignalsrecorder.h"
#include "wwwtestserver.h"

#include <QAbstractItemModel>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTest>
#include <atomic>
#include <memory>

namespace {

using Row = AbstractUiDownloadsModelRow;

// Must stay a multiple of 4, since the data is filled as 32-bit words: 3145728 bytes are 786432
// words.
constexpr qint64 ScenarioFileSize = 3 * 1024 * 1024;
// About two and a half seconds for the whole file.
constexpr qint64 ScenarioBytesPerTick = 12 * 1024;
// The limit for each single wait, not for the whole run. It has to stay well above the throttled
// transfer time.
constexpr int ScenarioWaitMs = 20000;

// Good for one run, because neither the hold flag nor the failure text is reset. It keeps a
// reference to the scenario, which must outlive it.
class ScenarioSteps
{
public:
    explicit ScenarioSteps(const UiDownloadScenario& s) : m_s(s) {}

    QString run();

private:
    // The row is searched anew for each read, since rows inserted or removed in between would
    // shift a remembered number.
    int rowOf(qint64 id) const
    {
        for (int row = 0; row < m_s.model->rowCount(); ++row) {
            if (m_s.model->index(row, 0).data(Row::IdRole).toLongLong() == id)
                return row;
        }
        return -1;
    }
    // A missing row gives an invalid value, which reads as 0, false or empty. Waits for a value
    // therefore go on polling, but a wait for "not running" would also end if the row vanished.
    QVariant value(qint64 id, int role) const
    {
        const int row = rowOf(id);
        return row < 0 ? QVariant() : m_s.model->index(row, 0).data(role);
    }
    bool waitFor(const std::function<bool()>& condition) const
    {
        return QTest::qWaitFor(condition, ScenarioWaitMs);
    }
    // Keeps the first text, as later failures often follow from it. The result is always false, so
    // callers can return it directly.
    bool fail(const QString& step)
    {
        if (m_failed.isEmpty())
            m_failed = step;
        return false;
    }
    bool expect(bool ok, const QString& step) { return ok || fail(step); }

    bool addDownload();
    bool stopMidFile();
    bool resumeToTheEnd();
    bool remove();

    const UiDownloadScenario& m_s;
    WwwTestServer m_server;
    QByteArray m_data;
    qint64 m_id = -1;
    qint64 m_stoppedAt = 0;
    // Until the stop, each answer sends half its bytes and then holds the
    // connection: the stop finds the file half done however slow the machine.
    std::atomic<bool> m_holdMidFile{true};
    // Read from the row while it exists, because the removal step still needs the path once the
    // row is gone.
    QString m_filePath;
    QString m_failed;
};

bool ScenarioSteps::addDownload()
{
    UiResultSignalsRecorder recorder(m_s.creator);
    std::unique_ptr<AbstractUiNewDownloadsRequest> request(
        m_s.requests->createRequest(QUrl(QString::fromLatin1(m_server.url("/scenario.bin"))), {}));
    m_id = request->id();
    m_s.creator->create(request.get());
    // Waiting for either answer lets a failed request end the wait at once, not after the full
    // limit.
    if (!expect(waitFor([&] { return recorder.count("built") + recorder.count("failed") > 0; }) &&
                    recorder.count("built") == 1,
                "the request is built"))
        return false;
    m_s.creator->add(m_id, false);
    if (!expect(waitFor([&] { return recorder.count("added") > 0; }), "the request is added"))
        return false;
    if (!expect(waitFor([&] { return rowOf(m_id) >= 0; }), "the model shows the new row"))
        return false;
    // An engine that holds automatic starts back (a machine it sees offline)
    // leaves the start to the user.
    if (m_s.manager->autoStartPrevented())
        m_s.manager->startDownload(m_id, false);
    expect(value(m_id, Row::TitleRole).toString() == QLatin1String("scenario.bin"), "the row shows the file's title");
    expect(waitFor([&] { return value(m_id, Row::SizeRole).toLongLong() == ScenarioFileSize; }),
           "the row shows the file's size");
    expect(waitFor([&] { return value(m_id, Row::RunningRole).toBool() && value(m_id, Row::DownloadingRole).toBool(); }),
           "the row is running and downloading");
    m_filePath = QDir(value(m_id, Row::DestinationPathRole).toString()).filePath("scenario.bin");
    return m_failed.isEmpty();
}

bool ScenarioSteps::stopMidFile()
{
    // A fifth is 629145 bytes, below the 1572864 after which an answer for the whole file stalls,
    // so the mark can be reached. The result isn't used: the byte count read after the stop
    // decides.
    waitFor([&] { return value(m_id, Row::BytesDownloadedRole).toLongLong() >= ScenarioFileSize / 5; });
    m_s.manager->stopDownload(m_id, false);
    if (!expect(waitFor([&] { return !value(m_id, Row::RunningRole).toBool(); }), "a stopped download stops running"))
        return false;
    // Must come after the stop and before the resume. With the flag still set, the resumed answers
    // would stall halfway too and the download would never finish.
    m_holdMidFile = false;
    QTest::qWait(100);
    m_stoppedAt = value(m_id, Row::BytesDownloadedRole).toLongLong();
    return expect(m_stoppedAt > 0 && m_stoppedAt < ScenarioFileSize && !value(m_id, Row::FinishedRole).toBool(),
                  "the download stopped mid-file");
}

bool ScenarioSteps::resumeToTheEnd()
{
    // Marks where the resume's requests begin in the server's log, so those of the first start
    // aren't judged.
    const int requestsBefore = int(m_server.requests().size());
    m_s.manager->startDownload(m_id, false);
    if (!expect(waitFor([&] { return value(m_id, Row::FinishedRole).toBool(); }), "the resumed download finishes"))
        return false;
    // Segmented transfers resume each segment where it stopped: every new
    // request asks for a range, none from the first byte.
    const QList<WwwTestServer::Request> requests = m_server.requests();
    // Starts as false when no new request came, so a finish without asking the server again fails
    // too.
    bool resumed = requests.size() > requestsBefore;
    for (int i = requestsBefore; i < requests.size(); ++i)
        resumed = resumed && requests.at(i).rangeFirst > 0;
    expect(resumed, QStringLiteral("the resume asks for the bytes after the stored ones, never from the start"));
    QFile file(m_filePath);
    expect(file.open(QIODevice::ReadOnly) && file.readAll() == m_data, "the finished file equals the served one");
    return m_failed.isEmpty();
}

bool ScenarioSteps::remove()
{
    m_s.manager->removeDownloads({m_id}, true, false);
    // The row and the file are waited for separately, since they need not disappear at the same
    // moment.
    expect(waitFor([&] { return rowOf(m_id) < 0; }), "a removed download leaves the model");
    expect(waitFor([&] { return !QFile::exists(m_filePath); }), "removing with files removes the file");
    return m_failed.isEmpty();
}

QString ScenarioSteps::run()
{
    if (!m_s.requests || !m_s.creator || !m_s.model || !m_s.manager)
        return QStringLiteral("the scenario has all its objects");
    m_data.resize(ScenarioFileSize);
    // The fixed seed gives the same bytes on each run, and random content makes a misplaced or
    // missing piece show in the final comparison.
    QRandomGenerator generator(45);
    generator.fillRange(reinterpret_cast<quint32*>(m_data.data()), m_data.size() / 4);
    // Typed as an archive: a small octet stream is first offered to the
    // torrent module.
    m_server.route("/scenario.bin", [this](const WwwTestServer::Request& request) {
        WwwTestServer::Response response = WwwTestServer::fileResponse(request, m_data, "\"v1\"");
        for (auto& header : response.headers) {
            if (header.first == "Content-Type")
                header.second = "application/zip";
        }
        response.rate = ScenarioBytesPerTick;
        // Read anew for each request, so clearing the flag affects the next answers without
        // changing the route. Empty bodies have nothing to halve and pass unheld.
        if (m_holdMidFile && !response.body.isEmpty()) {
            response.body.truncate(response.body.size() / 2);
            response.holdOpen = true;
        }
        return response;
    });
    // The first step to return false ends the chain. Its result can be dropped because the text is
    // kept in m_failed.
    addDownload() && stopMidFile() && resumeToTheEnd() && remove();
    return m_failed;
}

} // namespace

QString runUiDownloadScenario(const UiDownloadScenario& scenario)
{
    ScenarioSteps steps(scenario);
    return steps.run();
}
