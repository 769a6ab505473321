/*
 * Turns the flat lines of an M3U list into playlist-wide values and a list of typed items.
 * ExtendedM3U::parse feeds the lines in order to one Parser, whose tag handlers fill a pending
 * item that the next URI line completes; a rendition is appended right after its own tag instead.
 * The pending item's type also remembers the kind of playlist, so a segment tag after a stream tag
 * fails. Where the map tag gives a byte range, the section's ranges are checked for continuity and
 * merged into one item, held back until a discontinuity or the end. The first failure discards all
 * that was gathered.
 */
#include "extendedm3u.h"

#include <QHash>
#include <QLocale>

#include "app/qt/abstracterror.h"

namespace {

// The source tags are fixed by the playlist error table, not by this file's lines.
AbstractError m3uError(int line, int code = 7)
{
    return AbstractError(code, "GenericError", "extendedm3u," + std::to_string(line));
}

bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// A run of decimal digits from pos as a signed 64-bit number; pos ends after
// the run. No digit, or a run past 64 bits, fails.
bool readDecimal(QStringView text, qsizetype& pos, qint64& value)
{
    const qsizetype start = pos;
    qint64 v = 0;
    bool overflow = false;
    while (pos < text.size() && isAsciiDigit(text[pos])) {
        // After an overflow v is no longer used, but the scan goes on so that pos still ends
        // behind the run.
        if (!overflow && (__builtin_mul_overflow(v, 10, &v) || __builtin_add_overflow(v, text[pos].unicode() - '0', &v)))
            overflow = true;
        ++pos;
    }
    if (pos == start || overflow)
        return false;
    value = v;
    return true;
}

// Takes pos by value and ignores what follows the digits, so "6" and "6 " both read 6.
bool readDecimalAt(QStringView text, qsizetype pos, qint64& value)
{
    return readDecimal(text, pos, value);
}

// "n" or "n@o", the whole text.
bool readByteRange(QStringView text, qint64& length, qint64& offset, bool& hasOffset)
{
    // "500@1000" reads length 500, stops at the "@" in position 3, then reads offset 1000 and ends
    // at 8, the text's size. Without "@" the offset is left as the caller set it, and hasOffset is
    // false.
    qsizetype pos = 0;
    if (!readDecimal(text, pos, length))
        return false;
    hasOffset = false;
    if (pos == text.size())
        return true;
    if (text[pos] != QLatin1Char('@'))
        return false;
    ++pos;
    if (!readDecimal(text, pos, offset))
        return false;
    hasOffset = true;
    return pos == text.size();
}

// The attribute pairs of a tag; names keep the order they first came in, so
// that a walk over them does not depend on hashing.
struct AttributeList
{
    QHash<QString, QString> values;
    QStringList names;

    QString value(const QString& name) const { return values.value(name); }
};

bool isWhiteSpace(QChar c)
{
    return c.isSpace();
}

bool readAttributes(QStringView text, qsizetype pos, AttributeList& list)
{
    const qsizetype size = text.size();
    // A repeated name takes the later value but keeps its first place in names.
    auto store = [&list](QString name, QString value) {
        auto it = list.values.find(name);
        if (it == list.values.end()) {
            list.names.append(name);
            list.values.insert(std::move(name), std::move(value));
        } else {
            *it = std::move(value);
        }
    };
    while (pos < size) {
        const qsizetype eq = text.indexOf(QLatin1Char('='), pos);
        // With no "=" left, the rest of the text becomes a name with an empty value.
        if (eq < 0) {
            store(text.mid(pos).toString(), QString());
            return true;
        }
        if (eq == pos)
            return false;
        QString name = text.mid(pos, eq - pos).toString();
        pos = eq + 1;
        QString value;
        // A quoted value runs to the next quote, with no escapes, and may hold commas and spaces;
        // an unquoted one ends at either. CODECS="a,b" therefore stays one value.
        if (pos < size && text[pos] == QLatin1Char('"')) {
            const qsizetype close = text.indexOf(QLatin1Char('"'), pos + 1);
            if (close < 0)
                return false;
            value = text.mid(pos + 1, close - pos - 1).toString();
            pos = close + 1;
        } else {
            const qsizetype start = pos;
            while (pos < size && text[pos] != QLatin1Char(',') && !isWhiteSpace(text[pos]))
                ++pos;
            value = text.mid(start, pos - start).toString();
        }
        // One comma or a run of white space parts two pairs, so "A=1 B=2" reads as two. The
        // position has moved past an "=" on every round, which ends the loop.
        if (pos < size && text[pos] == QLatin1Char(',')) {
            ++pos;
        } else {
            while (pos < size && isWhiteSpace(text[pos]))
                ++pos;
        }
        store(std::move(name), std::move(value));
    }
    return true;
}

// What EXT-X-MAP and EXT-X-BYTERANGE leave for the lines up to the next discontinuity.
struct SectionState
{
    bool mapRead = false;
    QString mapUri;
    // Set when the map tag has a BYTERANGE. The section's URI lines must then name the map's
    // resource, and they give one merged item.
    bool singleResource = false;
    QString resourceUri;
    // The end of the last range read, where the next one has to begin.
    qint64 nextOffset = 0;
    float summedDuration = 0;
    // True between a byte range tag and the URI line that uses it up.
    bool rangePending = false;
    // Once a media range has been read, a later explicit offset may no longer jump.
    bool rangeSeen = false;
    // Raised by the discontinuity tag and acted on by flushIfRequested once the tag has been
    // handled.
    bool flushRequested = false;
    bool initItemAppended = false;
};

// Expects a fixed order of calls: tag, then flushIfRequested and appendRendition, for a tag line;
// uri for any other; finish once after the last line. It writes straight into the result it was
// given, which must outlive it.
class Parser
{
public:
    explicit Parser(ExtendedM3U& result) : m_result(result) {}

    bool tag(const QString& line, AbstractError& error);
    bool uri(const QString& line, AbstractError& error);
    void flushIfRequested()
    {
        if (m_section.flushRequested)
            flush();
    }
    // A rendition carries its URI as an attribute and waits for no URI line, so it is appended at
    // once. Left pending, it would be changed by the tags that follow.
    void appendRendition()
    {
        if (m_renditionRead) {
            append();
            m_renditionRead = false;
        }
    }
    // The last section has no discontinuity behind it; without this flush its merged item would be
    // lost.
    void finish()
    {
        if (m_section.mapRead)
            flush();
    }

private:
    // Marks the pending item as a segment, or fails if a stream tag has already made this a master
    // playlist. masterKind is the counterpart.
    bool mediaKind()
    {
        if (m_item.type == ExtendedM3UItem::MediaPlaylist)
            return false;
        m_item.type = ExtendedM3UItem::MediaSegment;
        return true;
    }
    bool masterKind()
    {
        if (m_item.type == ExtendedM3UItem::MediaSegment)
            return false;
        m_item.type = ExtendedM3UItem::MediaPlaylist;
        return true;
    }
    // Starts a fresh item so that titles, dates or codecs do not leak into the next one. The type
    // is carried over because mediaKind and masterKind judge later tags by it.
    void append()
    {
        m_result.items.append(m_item);
        const qint32 kind = m_item.type;
        m_item = ExtendedM3UItem();
        m_item.type = kind;
    }
    // Closes a section. Ranges of one resource become a single item with their summed duration:
    // segments of 4 and 5 seconds give one of 9. Title and date are those the pending item holds
    // at that moment. Other sections have appended their items already and are only reset.
    void flush()
    {
        if (m_section.mapRead && m_section.singleResource) {
            m_item.uri = m_section.resourceUri;
            m_item.mediaSegment.duration = m_section.summedDuration;
            append();
        }
        m_section = SectionState();
    }

    bool byteRange(QStringView value, AbstractError& error);
    bool map(QStringView line, AbstractError& error);
    bool streamInf(QStringView line, AbstractError& error);
    bool media(QStringView line, AbstractError& error);
    bool key(QStringView line, AbstractError& error);

    ExtendedM3U& m_result;
    ExtendedM3UItem m_item;
    SectionState m_section;
    bool m_renditionRead = false;
};

bool Parser::byteRange(QStringView value, AbstractError& error)
{
    // Ranges are accepted only in a section whose map has a BYTERANGE too; otherwise there is no
    // resource to merge them into.
    if (!m_section.singleResource) {
        error = m3uError(233);
        return false;
    }
    if (m_section.rangePending) {
        error = m3uError(235);
        return false;
    }
    qint64 length = 0, offset = 0;
    bool hasOffset = false;
    if (!readByteRange(value, length, offset, hasOffset)) {
        error = m3uError(239);
        return false;
    }
    // After a map of 720 bytes, "1000@720" moves the end to 1720, and a following "500@2000" fails
    // because it leaves a gap. The first media range may start elsewhere: "1000@900" sets the
    // start to 900 and the end to 1900.
    if (hasOffset && offset != m_section.nextOffset) {
        if (m_section.rangeSeen) {
            error = m3uError(243);
            return false;
        }
        m_section.nextOffset = offset;
    }
    // An end past 64 bits is as malformed as the text itself.
    if (__builtin_add_overflow(m_section.nextOffset, length, &m_section.nextOffset)) {
        error = m3uError(239);
        return false;
    }
    m_section.rangePending = true;
    m_section.rangeSeen = true;
    return true;
}

bool Parser::map(QStringView line, AbstractError& error)
{
    AttributeList attributes;
    if (!readAttributes(line, 11, attributes)) {
        error = m3uError(275);
        return false;
    }
    // One map per section; a discontinuity resets the section and so allows the next.
    if (m_section.mapRead) {
        error = m3uError(277);
        return false;
    }
    m_section.mapRead = true;
    // Going through the names in their written order makes the reported error the same on every
    // run when several attributes are bad. Names are compared without regard to case here, unlike
    // in the other tags.
    for (const QString& name : std::as_const(attributes.names)) {
        const QString value = attributes.values.value(name);
        if (name.compare(QLatin1String("URI"), Qt::CaseInsensitive) == 0) {
            if (value.isEmpty()) {
                error = m3uError(285);
                return false;
            }
            m_section.mapUri = value;
        } else if (name.compare(QLatin1String("BYTERANGE"), Qt::CaseInsensitive) == 0) {
            qint64 length = 0, offset = 0;
            bool hasOffset = false;
            if (!readByteRange(value, length, offset, hasOffset)) {
                error = m3uError(292);
                return false;
            }
            if (length == 0) {
                error = m3uError(294);
                return false;
            }
            // The initialization range has to begin at byte 0, and the media ranges then carry on
            // from its length.
            if (hasOffset && offset != 0) {
                error = m3uError(296);
                return false;
            }
            m_section.singleResource = true;
            m_section.nextOffset = length;
        }
    }
    // Done after the loop because URI may stand behind BYTERANGE in the tag.
    if (m_section.singleResource)
        m_section.resourceUri = m_section.mapUri;
    return true;
}

bool Parser::streamInf(QStringView line, AbstractError& error)
{
    AttributeList attributes;
    if (!readAttributes(line, 18, attributes)) {
        error = m3uError(447, 1);
        return false;
    }
    auto& variant = m_item.mediaPlaylist;
    const QString bandwidth = attributes.value(QStringLiteral("BANDWIDTH"));
    // toInt gives 0 for text it cannot read, so a bad bandwidth does not fail the playlist.
    if (!bandwidth.isEmpty())
        variant.bandwidth = bandwidth.toInt(nullptr, 10);
    const QString resolution = attributes.value(QStringLiteral("RESOLUTION"));
    if (!resolution.isEmpty()) {
        const QStringView r(resolution);
        qsizetype pos = 0;
        qint64 width = 0, height = 0;
        // The steps depend on left-to-right evaluation: for "1280x720" the width ends at 4, ++pos
        // steps over the "x", and the height must end at 8, the size of the text.
        const bool ok = readDecimal(r, pos, width) && pos < r.size() && r[pos] == QLatin1Char('x')
            && readDecimal(r, ++pos, height) && pos == r.size();
        if (!ok) {
            error = m3uError(452, 1);
            return false;
        }
        variant.width = quint32(width);
        variant.height = quint32(height);
    }
    const QString codecs = attributes.value(QStringLiteral("CODECS"));
    if (!codecs.isEmpty())
        variant.codecs = codecs.split(QLatin1Char(','));
    // These ids name the groups that renditions give in GROUP-ID. The variant itself stays pending
    // until its URI line arrives.
    variant.audioGroupId = attributes.value(QStringLiteral("AUDIO"));
    variant.videoGroupId = attributes.value(QStringLiteral("VIDEO"));
    variant.subtitlesGroupId = attributes.value(QStringLiteral("SUBTITLES"));
    return true;
}

bool Parser::media(QStringView line, AbstractError& error)
{
    AttributeList attributes;
    if (!readAttributes(line, 13, attributes)) {
        error = m3uError(386, 1);
        return false;
    }
    const QString typeText = attributes.value(QStringLiteral("TYPE"));
    if (typeText.isEmpty()) {
        error = m3uError(394, 1);
        return false;
    }
    // An unknown TYPE is passed over: returning true before m_renditionRead is set means that no
    // item is appended.
    qint32 type = ExtendedM3UMediaPlaylistConstituentItem::None;
    if (typeText == QLatin1String("AUDIO"))
        type = ExtendedM3UMediaPlaylistConstituentItem::Audio;
    else if (typeText == QLatin1String("VIDEO"))
        type = ExtendedM3UMediaPlaylistConstituentItem::Video;
    else if (typeText == QLatin1String("SUBTITLES"))
        type = ExtendedM3UMediaPlaylistConstituentItem::Subtitles;
    else if (typeText == QLatin1String("CLOSED-CAPTIONS"))
        type = ExtendedM3UMediaPlaylistConstituentItem::ClosedCaptions;
    else
        return true;
    const QString groupId = attributes.value(QStringLiteral("GROUP-ID"));
    if (groupId.isEmpty()) {
        error = m3uError(424, 1);
        return false;
    }
    auto& c = m_item.constituent;
    c.type = type;
    c.groupId = groupId;
    c.language = attributes.value(QStringLiteral("LANGUAGE"));
    c.name = attributes.value(QStringLiteral("NAME"));
    // Exactly "YES" makes a default; a missing attribute or any other text does not.
    c.isDefault = attributes.value(QStringLiteral("DEFAULT")) == QLatin1String("YES");
    m_item.type = ExtendedM3UItem::MediaPlaylistConstituent;
    m_item.uri = attributes.value(QStringLiteral("URI"));
    m_renditionRead = true;
    return true;
}

bool Parser::key(QStringView line, AbstractError& error)
{
    // A stream that declares itself clear is fine; any real key method is not supported.
    AttributeList attributes;
    // Unreadable attributes and a missing METHOD end in the same error as a real key method.
    if (!readAttributes(line, 11, attributes) || attributes.value(QStringLiteral("METHOD")) != QLatin1String("NONE")) {
        error = m3uError(266);
        return false;
    }
    return true;
}

// Dispatches one tag line by its prefix. The number handed to a reader is the length of that
// prefix, for instance 8 for "#EXTINF:", and must change along with it. Tags that belong to one
// kind of playlist check or set the kind before their value is read, so a misplaced tag reports
// that error first.
bool Parser::tag(const QString& text, AbstractError& error)
{
    const QStringView line(text);
    auto fail = [&error](int l, int code = 7) {
        error = m3uError(l, code);
        return false;
    };
    auto startsWith = [&line](const char* prefix) { return line.startsWith(QLatin1String(prefix)); };
    auto valueAt = [&line](qsizetype pos) { return line.mid(pos); };
    auto& details = m_result.mediaPlaylistDetails;

    if (startsWith("#EXT-X-VERSION:")) {
        // A second version tag fails, as 0 stands for not yet read.
        if (m_result.version != 0)
            return fail(212);
        qint64 v = 0;
        if (!readDecimalAt(line, 15, v))
            return fail(215);
        m_result.version = quint32(v);
        return true;
    }
    if (startsWith("#EXTINF:")) {
        if (!mediaKind())
            return fail(221);
        const QStringView value = valueAt(8);
        qsizetype end = 0;
        // For "9.009,Intro" the scan stops at the comma, position 5: the duration is 9.009 and the
        // title starts one further on. Without any digits ok stays false and the tag fails. The C
        // locale keeps "." as the decimal point whatever the system's settings.
        while (end < value.size() && (isAsciiDigit(value[end]) || value[end] == QLatin1Char('.')))
            ++end;
        bool ok = false;
        const float duration = end > 0 ? QLocale::c().toFloat(value.left(end), &ok) : 0;
        if (!ok)
            return fail(224);
        m_item.mediaSegment.duration = duration;
        m_item.mediaSegment.title = end < value.size() ? value.mid(end + 1).toString() : QString();
        return true;
    }
    if (startsWith("#EXT-X-BYTERANGE:")) {
        if (!mediaKind())
            return fail(231);
        return byteRange(valueAt(17), error);
    }
    // Has to be tested before the plain discontinuity tag, whose prefix matches this one as well.
    if (startsWith("#EXT-X-DISCONTINUITY-SEQUENCE:")) {
        if (!mediaKind())
            return fail(341);
        if (!readDecimalAt(line, 30, details.discontinuitySequence))
            return fail(344);
        return true;
    }
    if (startsWith("#EXT-X-DISCONTINUITY")) {
        if (!mediaKind())
            return fail(255);
        // Only asks for the flush. Without a map there is no section to close, and the items are
        // in the result already.
        if (m_section.mapRead)
            m_section.flushRequested = true;
        return true;
    }
    if (startsWith("#EXT-X-KEY:")) {
        if (!mediaKind())
            return fail(265);
        return key(line, error);
    }
    if (startsWith("#EXT-X-MAP:")) {
        if (!mediaKind())
            return fail(271);
        return map(line, error);
    }
    if (startsWith("#EXT-X-PROGRAM-DATE-TIME:")) {
        if (!mediaKind())
            return fail(308);
        const QDateTime date = QDateTime::fromString(valueAt(25).toString(), Qt::ISODateWithMs);
        if (!date.isValid())
            return fail(311);
        m_item.mediaSegment.programDateTime = date;
        return true;
    }
    // Accepted without being read and without settling the kind of playlist.
    if (startsWith("#EXT-X-DATERANGE:"))
        return true;
    if (startsWith("#EXT-X-TARGETDURATION:")) {
        if (!mediaKind())
            return fail(323);
        qint64 v = 0;
        if (!readDecimalAt(line, 22, v))
            return fail(326);
        details.targetDuration = quint32(v);
        return true;
    }
    if (startsWith("#EXT-X-MEDIA-SEQUENCE:")) {
        if (!mediaKind())
            return fail(332);
        if (!readDecimalAt(line, 22, details.mediaSequence))
            return fail(335);
        return true;
    }
    if (line == QLatin1String("#EXT-X-ENDLIST")) {
        details.endList = true;
        return true;
    }
    if (startsWith("#EXT-X-PLAYLIST-TYPE:")) {
        if (!mediaKind())
            return fail(356);
        const QStringView value = valueAt(21);
        if (value == QLatin1String("VOD"))
            details.playlistType = ExtendedM3UMediaPlaylistDetails::Vod;
        else if (value == QLatin1String("EVENT"))
            details.playlistType = ExtendedM3UMediaPlaylistDetails::Event;
        else
            return fail(363);
        return true;
    }
    if (line == QLatin1String("#EXT-X-I-FRAMES-ONLY")) {
        if (!masterKind())
            return fail(369);
        details.iFramesOnly = true;
        return true;
    }
    if (startsWith("#EXT-X-MEDIA:")) {
        // Only rejects a playlist already known to hold segments; media sets the item's type
        // itself, and only for a TYPE it knows.
        if (m_item.type == ExtendedM3UItem::MediaSegment)
            return fail(377);
        return media(line, error);
    }
    if (startsWith("#EXT-X-STREAM-INF:")) {
        if (!masterKind())
            return fail(441);
        return streamInf(line, error);
    }
    // This tag and the two session tags below settle the kind of playlist but leave no item
    // behind.
    if (startsWith("#EXT-X-I-FRAME-STREAM-INF:"))
        return masterKind() || fail(468);
    if (startsWith("#EXT-X-SESSION-DATA:"))
        return masterKind() || fail(475);
    if (startsWith("#EXT-X-SESSION-KEY:"))
        return masterKind() || fail(482);
    if (line == QLatin1String("#EXT-X-INDEPENDENT-SEGMENTS")) {
        m_result.independentSegments = true;
        return true;
    }
    // Unknown tags are no error, so playlists with extensions still parse.
    return true;
}

bool Parser::uri(const QString& line, AbstractError& error)
{
    // In a merged section a URI line appends nothing. It must repeat the map's URI and follow a
    // byte range of its own, and it adds the last EXTINF duration to the sum that flush writes
    // out.
    if (m_section.singleResource) {
        if (line != m_section.resourceUri) {
            error = m3uError(587);
            return false;
        }
        if (!m_section.rangePending) {
            error = m3uError(589);
            return false;
        }
        m_section.rangePending = false;
        m_section.summedDuration += m_item.mediaSegment.duration;
        return true;
    }
    // The initialization item goes in just ahead of the section's first segment, and once only. It
    // is built separately so that the pending segment keeps its tags.
    if (m_section.mapRead && !m_section.initItemAppended) {
        ExtendedM3UItem init;
        init.type = ExtendedM3UItem::MediaInitSegment;
        init.uri = m_section.mapUri;
        m_result.items.append(init);
        m_section.initItemAppended = true;
    }
    m_item.uri = line;
    append();
    return true;
}

} // namespace

// The optional error is cleared first, so after a success it holds no failure. On failure the
// caller gets an empty playlist, never the items read so far. The master playlist may be null and
// is only read.
ExtendedM3U ExtendedM3U::parse(const M3U& m3u, ExtendedM3U* masterPlaylist, AbstractError* error)
{
    AbstractError failure;
    if (error)
        *error = AbstractError();
    if (m3u.empty())
        failure = m3uError(515);
    else if (m3u.items.first().type != M3UItem::Tag || m3u.items.first().text != QLatin1String("#EXTM3U"))
        failure = m3uError(524);
    if (failure.isError()) {
        if (error)
            *error = failure;
        return ExtendedM3U();
    }

    ExtendedM3U result;
    // A media playlist inherits this from its master; its own tag can turn it on but not off.
    result.independentSegments = masterPlaylist && masterPlaylist->independentSegments;
    Parser parser(result);
    // Item 0 is the "#EXTM3U" line checked above.
    for (qsizetype i = 1; i < m3u.items.size(); ++i) {
        const M3UItem& item = m3u.items[i];
        bool ok = true;
        if (item.type == M3UItem::Tag) {
            ok = parser.tag(item.text, failure);
            if (ok) {
                parser.flushIfRequested();
                parser.appendRendition();
            }
        } else {
            ok = parser.uri(item.text, failure);
        }
        if (!ok) {
            if (error)
                *error = failure;
            return ExtendedM3U();
        }
    }
    parser.finish();
    return result;
}

bool ExtendedM3U::isExtendedM3U(const QByteArray& data)
{
    // A case-sensitive prefix test: anything ahead of the marker, even a byte order mark, gives
    // false.
    return data.startsWith("#EXTM3U");
}

bool ExtendedM3U::isExtendedM3U(const QString& text)
{
    return text.startsWith(QLatin1String("#EXTM3U"));
}

// The first item decides. A playlist without items is Undefined even if its tags were read.
ExtendedM3U::Type ExtendedM3U::type() const
{
    if (items.isEmpty())
        return Undefined;
    switch (items.first().type) {
    case ExtendedM3UItem::MediaInitSegment:
    case ExtendedM3UItem::MediaSegment:
        return MediaPlaylist;
    case ExtendedM3UItem::MediaPlaylist:
    case ExtendedM3UItem::MediaPlaylistConstituent:
        return MasterPlaylist;
    default:
        return Undefined;
    }
}

bool ExtendedM3U::isValid() const
{
    switch (type()) {
    case MediaPlaylist:
        // A target duration that is missing or 0 makes a media playlist invalid.
        return mediaPlaylistDetails.targetDuration != 0;
    case MasterPlaylist:
        return true;
    default:
        return false;
    }
}

bool ExtendedM3U::hasMediaInitSegment() const
{
    return !items.isEmpty() && items.first().type == ExtendedM3UItem::MediaInitSegment;
}

// With a media sequence of 100, an initialization item and three segments, 102 gives index 2,
// moved to 3 when the initialization item is skipped. 103 would give 4, which is past the four
// items, so the result is -1. Sequences before the first, and differences too large for 64 bits,
// give -1 as well.
qint64 ExtendedM3U::findItemIndexBySequence(qint64 sequence, bool skipMediaInitSegment) const
{
    qint64 index = 0;
    if (__builtin_sub_overflow(sequence, mediaPlaylistDetails.mediaSequence, &index) || index < 0)
        return -1;
    if (skipMediaInitSegment && hasMediaInitSegment() && __builtin_add_overflow(index, 1, &index))
        return -1;
    return index < items.size() ? index : -1;
}
