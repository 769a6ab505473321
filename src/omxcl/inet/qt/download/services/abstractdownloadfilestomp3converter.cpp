/*
 * Builds the LAME arguments for a wanted bitrate range and starts an mp3 task on the shared ffmpeg
 * converter, which does the actual work and reports the outcome through its own signals.
 */
#include "abstractdownloadfilestomp3converter.h"

#include "abstractdownloadfilesffmpegconverter.h"
#include "qt/media/ffmpeg/qtffmpegmanager.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {
// LAME's VBR levels as bitrate ranges in kbit/s; row n is quality 9 - n.
constexpr std::array<std::pair<int, int>, 10> lameVbrQualityTable{{
    {45, 85}, {70, 105}, {80, 120}, {100, 130}, {120, 150}, {140, 185}, {150, 195}, {170, 210}, {190, 250}, {220, 260},
}};
// The binary search in mp3QualityArguments needs ascending rows, so a misplaced row fails the
// build.
static_assert(std::is_sorted(lameVbrQualityTable.begin(), lameVbrQualityTable.end()));
} // namespace

AbstractDownloadFilesToMp3Converter::AbstractDownloadFilesToMp3Converter(
    QSharedPointer<AbstractDownloadFilesFfmpegConverter> converter, QObject* parent)
    : QObject(parent)
    , m_converter(std::move(converter))
{
}

QStringList AbstractDownloadFilesToMp3Converter::mp3QualityArguments(int minBitrate, int maxBitrate)
{
    if (minBitrate == maxBitrate)
        return {QStringLiteral("-b:a"), QStringLiteral("%1k").arg(minBitrate)};
    // Pairs compare by lower bound first, and by upper bound only on a tie. For 128 to 192 the
    // first row not below is {140, 185}, index 5, giving quality 4.
    const auto row = std::lower_bound(lameVbrQualityTable.begin(), lameVbrQualityTable.end(),
                                      std::pair{minBitrate, maxBitrate});
    // A range above the last row, such as 230 to 300, falls back to index 9, quality 0.
    const auto position = row == lameVbrQualityTable.end() ? lameVbrQualityTable.size() - 1
                                                           : size_t(row - lameVbrQualityTable.begin());
    return {QStringLiteral("-q:a"), QString::number(9 - int(position))};
}

void AbstractDownloadFilesToMp3Converter::convert(qint64 downloadId, QList<int> files, QString destinationDir,
                                                  int minBitrate, int maxBitrate)
{
    if (!m_converter->ffmpegManager()->isMp3LamePresent(false))
        return;
    // -vn drops the picture, so video files can serve as sources too.
    const QStringList args = QStringList{QStringLiteral("-vn"), QStringLiteral("-c:a"), QStringLiteral("libmp3lame")} +
                             mp3QualityArguments(minBitrate, maxBitrate);
    m_converter->convert(m_converter->nextTaskId(), downloadId, files, true, true, destinationDir, args,
                         QStringLiteral("mp3"), QStringLiteral("convertFilesToMp3"));
}
