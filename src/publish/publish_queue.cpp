/*
 * Keeps a message queue on disk: messages go in as CRC-checked records appended to numbered
 * segment files, are read back in order for sending, and leave once acknowledged or once the size
 * limit pushes the oldest out. Three positions move through the segments: m_head (oldest record
 * still held, saved to the head file), m_cursor (next to send) and m_tail (where the next record
 * goes). m_inflight lists sent but unreleased records in index order, and m_fresh keeps recent
 * appends in memory so Next can skip a file read. Open locks the folder and scan rebuilds the
 * counts from the files; segments behind the head are deleted only after SaveHead has written the
 * head. A damaged or unreadable record cuts off the rest of its segment through
 * discardRestOfSegment.
 */
#include "publish_queue.h"

#include <QDir>
#include <QSaveFile>
#include <QtEndian>
#include <algorithm>
#include <array>

namespace {

// Record: magic, body length, CRC-32 of the body (little endian), then the body: index (8 bytes),
// flags (1), topic length (4), topic, payload.
constexpr quint32 RecordMagic = 0x31513758; // "X7Q1"
// The header is magic, body length and CRC, 4 bytes each; the fixed body is the 8-byte index, 1
// flag byte and the 4-byte topic length.
constexpr qint64 HeaderBytes = 12;
constexpr qint64 BodyFixedBytes = 13;
constexpr quint8 FlagRetain = 1, FlagRow = 2;
// The largest body readRecord accepts: the largest payload, a topic of up to 65535 bytes and the
// fixed part, the same limits Append enforces.
constexpr qint64 MaxBodyBytes = TPublishQueue::MaxMessageBytes + 65535 + BodyFixedBytes;
// loadHead and scan treat an index above 2^62 as damage.
constexpr quint64 MaxIndex = quint64(1) << 62;
const QByteArray HeadFileTag = QByteArrayLiteral("x714-publish-queue 1");

// Builds the reflected CRC-32 lookup table at compile time, one entry per byte value.
constexpr std::array<quint32, 256> crcTable() {
    std::array<quint32, 256> table{};
    for (quint32 n = 0; n < 256; ++n) {
        quint32 c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}
constexpr std::array<quint32, 256> CrcTable = crcTable();

quint32 crc32(const char* data, qint64 size) {
    quint32 c = 0xFFFFFFFFu;
    for (qint64 i = 0; i < size; ++i)
        c = CrcTable[(c ^ static_cast<quint8>(data[i])) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

void put32(char* p, quint32 v) {
    qToLittleEndian(v, p);
}

QByteArray encodeRecord(const TQueuedMessage& m) {
    // The body covers the fixed 13 bytes, the topic and the payload; e.g. a 20-byte topic and a
    // 100-byte payload give a body of 133 and a record of 145 bytes.
    const qint64 body = BodyFixedBytes + m.Topic.size() + m.Payload.size();
    QByteArray record(HeaderBytes + body, Qt::Uninitialized);
    char* p = record.data();
    put32(p, RecordMagic);
    put32(p + 4, quint32(body));
    char* b = p + HeaderBytes;
    qToLittleEndian(quint64(m.Index), b);
    b[8] = char((m.Retain ? FlagRetain : 0) | (m.Row ? FlagRow : 0));
    put32(b + 9, quint32(m.Topic.size()));
    std::copy(m.Topic.cbegin(), m.Topic.cend(), b + BodyFixedBytes);
    std::copy(m.Payload.cbegin(), m.Payload.cend(), b + BodyFixedBytes + m.Topic.size());
    // The CRC covers the body only and is written last, once the body bytes are in place.
    put32(p + 8, crc32(b, body));
    return record;
}

} // namespace

TPublishQueue::~TPublishQueue() {
    Close();
}

QString TPublishQueue::segmentPath(quint32 segment) const {
    // Segment names are the number padded to ten digits, e.g. 7 gives 0000000007.seg; scan accepts
    // only names of this 14-character form.
    return m_dir + QLatin1Char('/') + QString::number(segment).rightJustified(10, QLatin1Char('0')) +
           QStringLiteral(".seg");
}

QString TPublishQueue::headPath() const {
    return m_dir + QStringLiteral("/head");
}

bool TPublishQueue::Open(const QString& dir, qint64 limitBytes, QString* error) {
    Close();
    if (!QDir().mkpath(dir)) {
        if (error) *error = QStringLiteral("cannot create the publishing queue folder %1").arg(dir);
        return false;
    }
    m_dir = QDir(dir).absolutePath();
    auto lock = std::make_unique<QLockFile>(m_dir + QStringLiteral("/lock"));
    // A lock of a program that has ended is taken over whatever its age; a live one never is.
    lock->setStaleLockTime(0);
    // When the lock is held elsewhere and its owner can be read, the error names the program, pid
    // and host.
    if (!lock->tryLock(0)) {
        qint64 pid = 0;
        QString host, app;
        if (lock->error() == QLockFile::LockFailedError && lock->getLockInfo(&pid, &host, &app)) {
            if (error)
                *error = QStringLiteral("the publishing queue %1 is in use by %2 (pid %3 on %4)")
                             .arg(m_dir, app.isEmpty() ? QStringLiteral("another program") : app)
                             .arg(pid)
                             .arg(host);
        } else if (error) {
            *error = QStringLiteral("cannot lock the publishing queue %1").arg(m_dir);
        }
        return false;
    }
    // The limit is at least 4096 bytes, and segments are a sixteenth of it, kept between 4 KiB and
    // 4 MiB; e.g. a 1 MiB limit gives 64 KiB segments.
    m_limit = std::max<qint64>(limitBytes, 4096);
    m_segmentBytes = std::clamp<qint64>(m_limit / 16, 4096, 4 * 1024 * 1024);
    m_warning.clear();
    m_segments.clear();
    m_inflight.clear();
    m_fresh.clear();
    m_freshBytes = 0;
    // Every count and flag is reset before scan rebuilds them, so a reopened queue keeps nothing
    // of the previous folder.
    m_rows = m_messages = m_bytes = m_dropped = 0;
    m_headDirty = m_writerBroken = false;
    m_readerSegment = 0;
    if (!scan(error)) return false;
    // The lock is kept only when scan succeeds; otherwise it is released as lock goes out of scope
    // and the queue stays closed.
    m_lock = std::move(lock);
    return true;
}

bool TPublishQueue::Close(QString* error) {
    if (!m_lock) return true;
    // The head is saved before the files close; the queue closes even when the save fails, and the
    // result reports that failure.
    const bool saved = SaveHead(error);
    m_writer.close();
    m_reader.close();
    m_readerSegment = 0;
    m_lock.reset();
    return saved;
}

bool TPublishQueue::loadHead(Position* head, quint64* index) const {
    QFile f(headPath());
    if (!f.open(QIODevice::ReadOnly)) return false;
    // At most 256 bytes are read: the tag line, then the index, segment and offset separated by
    // spaces.
    const QList<QByteArray> lines = f.read(256).split('\n');
    if (lines.size() < 2 || lines.at(0) != HeadFileTag) return false;
    const QList<QByteArray> fields = lines.at(1).split(' ');
    if (fields.size() != 3) return false;
    bool ok1 = false, ok2 = false, ok3 = false;
    *index = fields.at(0).toULongLong(&ok1);
    head->segment = fields.at(1).toUInt(&ok2);
    head->offset = fields.at(2).toLongLong(&ok3);
    // A field that does not parse or is out of range makes the head unknown, and scan then starts
    // from the first segment.
    return ok1 && ok2 && ok3 && *index > 0 && *index <= MaxIndex && head->segment > 0 && head->offset >= 0;
}

bool TPublishQueue::readRecord(QFile& file, const Position& pos, qint64 end, Header* header,
                               TQueuedMessage* message, QString* error, bool* cutShort) const {
    const auto fail = [&](const QString& why) {
        if (error)
            *error = QStringLiteral("%1 at offset %2: %3").arg(file.fileName()).arg(pos.offset).arg(why);
        return false;
    };
    if (cutShort) *cutShort = false;
    const auto shortRecord = [&] {
        if (cutShort) *cutShort = true;
        return fail(QStringLiteral("record cut short"));
    };
    // A record that runs past END is reported as cut short, which lets scan tell an unfinished
    // last write from damage.
    if (pos.offset + HeaderBytes > end) return shortRecord();
    char head[HeaderBytes];
    if (!file.seek(pos.offset) || file.read(head, HeaderBytes) != HeaderBytes)
        return fail(QStringLiteral("cannot read: %1").arg(file.errorString()));
    const quint32 magic = qFromLittleEndian<quint32>(head);
    const qint64 body = qFromLittleEndian<quint32>(head + 4);
    const quint32 crc = qFromLittleEndian<quint32>(head + 8);
    if (magic != RecordMagic) return fail(QStringLiteral("no record starts here"));
    // The length is checked before anything is allocated, so a damaged length cannot ask for more
    // than MaxBodyBytes.
    if (body < BodyFixedBytes || body > MaxBodyBytes) return fail(QStringLiteral("bad record length"));
    if (pos.offset + HeaderBytes + body > end) return shortRecord();
    // Without a message only the fixed part of the body is read (a record already checked).
    const qint64 want = message ? body : BodyFixedBytes;
    QByteArray bytes(want, Qt::Uninitialized);
    if (file.read(bytes.data(), want) != want)
        return fail(QStringLiteral("cannot read: %1").arg(file.errorString()));
    // The CRC is checked only when the whole body was read, that is, when a message is wanted.
    if (message && crc32(bytes.constData(), body) != crc) return fail(QStringLiteral("CRC mismatch"));
    const char* b = bytes.constData();
    header->index = qFromLittleEndian<quint64>(b);
    header->row = (quint8(b[8]) & FlagRow) != 0;
    header->size = HeaderBytes + body;
    if (message) {
        const qint64 topic = qFromLittleEndian<quint32>(b + 9);
        // The topic must fit within the body; the payload is whatever follows it.
        if (topic > body - BodyFixedBytes) return fail(QStringLiteral("bad topic length"));
        message->Index = header->index;
        message->Retain = (quint8(b[8]) & FlagRetain) != 0;
        message->Row = header->row;
        message->Topic = QByteArray(b + BodyFixedBytes, topic);
        message->Payload = QByteArray(b + BodyFixedBytes + topic, body - BodyFixedBytes - topic);
    }
    return true;
}

bool TPublishQueue::scan(QString* error) {
    QList<quint32> segments;
    for (const QString& name : QDir(m_dir).entryList({QStringLiteral("*.seg")}, QDir::Files)) {
        bool ok = false;
        const quint32 n = name.chopped(4).toUInt(&ok);
        // Only names of exactly ten digits plus .seg, with a nonzero number, count; other files
        // are ignored.
        if (ok && n > 0 && name.size() == 14) segments << n;
    }
    std::sort(segments.begin(), segments.end());

    Position head;
    quint64 headIndex = 1;
    const bool known = loadHead(&head, &headIndex);
    if (known) {
        // Segments behind the head were acknowledged; their removal may not have happened.
        while (!segments.isEmpty() && segments.first() < head.segment)
            QFile::remove(segmentPath(segments.takeFirst()));
        // If the head's own segment is gone, reading starts at offset 0 of the first remaining
        // one.
        if (!segments.isEmpty() && segments.first() != head.segment) head = {segments.first(), 0};
    } else {
        // Without a valid head file, the first segment from offset 0 is the head and the index
        // starts at 1 until a record sets it.
        head = {segments.isEmpty() ? 1u : segments.first(), 0};
        headIndex = 1;
    }
    // An empty folder gives an empty queue whose head, cursor and tail sit at offset 0 of the head
    // segment, which exists only in m_segments until the first write.
    if (segments.isEmpty()) {
        m_headDirty = true;
        m_head = m_cursor = m_tail = {head.segment, 0};
        m_headIndex = m_nextIndex = headIndex;
        m_segments[head.segment] = 0;
        return true;
    }

    bool first = true;
    quint64 lastIndex = 0;
    for (const quint32 seg : segments) {
        QFile f(segmentPath(seg));
        if (!f.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
            if (error) *error = QStringLiteral("cannot read %1: %2").arg(f.fileName(), f.errorString());
            return false;
        }
        const qint64 size = f.size();
        // Only the head segment is read from the saved offset, clamped to the file size; records
        // before that offset were acknowledged and are not counted.
        qint64 offset = seg == head.segment ? std::min(head.offset, size) : 0;
        if (seg == head.segment) head.offset = offset;
        bool damaged = false, cutShort = false;
        QString why;
        while (offset < size) {
            Header h;
            TQueuedMessage m;
            if (!readRecord(f, {seg, offset}, size, &h, &m, &why, &cutShort)) {
                damaged = true;
                break;
            }
            // Indexes count up from 1 and never come near the end of their range.
            if (h.index == 0 || h.index > MaxIndex || (!first && h.index <= lastIndex)) {
                why = QStringLiteral("%1 at offset %2: out of order").arg(f.fileName()).arg(offset);
                damaged = true;
                break;
            }
            // The first record found sets the head index, and m_nextIndex continues after the last
            // one.
            if (first) headIndex = h.index;
            first = false;
            lastIndex = h.index;
            ++m_messages;
            m_bytes += h.size;
            m_rows += h.row ? 1 : 0;
            offset += h.size;
        }
        // m_segments records how far each segment holds whole records; no read goes past that
        // point.
        m_segments[seg] = offset;
        f.close();
        if (!damaged) continue;
        // Only a cut-short record at the end of the last segment is trimmed; e.g. a 4096-byte file
        // whose last whole record ends at 4000 loses 96 bytes.
        if (seg == segments.last() && cutShort) {
            // The record the previous run was writing when it ended: cut off, so that new ones follow
            // the whole ones.
            QFile w(segmentPath(seg));
            // If the trim fails, the next write starts a new segment instead of appending after
            // the partial record.
            if (!w.resize(offset)) m_writerBroken = true;
            m_warning +=
                QStringLiteral("%1 bytes of an incomplete record cut off (%2). ").arg(size - offset).arg(why);
        } else {
            // Damaged: left as it is; what follows in the file is not sent, and new messages go to a
            // segment of their own.
            if (seg == segments.last()) m_writerBroken = true;
            m_warning += QStringLiteral("%1 bytes not read (%2). ").arg(size - offset).arg(why);
        }
    }
    m_warning = m_warning.trimmed();
    m_head = head;
    // Saved once at least, so that the file names the head as this run found it (it may have moved).
    m_headDirty = true;
    m_headIndex = headIndex;
    // With no records read, the next index equals the head index.
    m_nextIndex = first ? headIndex : lastIndex + 1;
    m_cursor = m_head;
    m_tail = {segments.last(), m_segments[segments.last()]};
    return true;
}

// Moves a position at or past the end of its segment to offset 0 of the next known segment; it
// stays put on the last segment or on one not in m_segments.
void TPublishQueue::normalize(Position& pos) const {
    for (;;) {
        const auto it = m_segments.find(pos.segment);
        if (it == m_segments.end() || pos.offset < it->second) return;
        const auto next = std::next(it);
        if (next == m_segments.end()) return;
        pos = {next->first, 0};
    }
}

bool TPublishQueue::openReader(quint32 segment) {
    // The reader stays open between calls and is reopened only when the segment changes.
    if (m_readerSegment == segment && m_reader.isOpen()) return true;
    m_reader.close();
    m_readerSegment = 0;
    m_reader.setFileName(segmentPath(segment));
    if (!m_reader.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) return false;
    m_readerSegment = segment;
    return true;
}

bool TPublishQueue::Append(TQueuedMessage& message, QString* error) {
    // Runs the batch form and copies the assigned index back, which is 0 on failure.
    QVector<TQueuedMessage> one{message};
    const bool ok = Append(one, error);
    message.Index = one.first().Index;
    return ok;
}

void TPublishQueue::nextSegment() {
    m_writer.close();
    // The tail only ever moves to the next number up, so a new segment sorts after every older
    // one.
    m_tail = {m_tail.segment + 1, 0};
    m_segments[m_tail.segment] = 0;
    m_writerBroken = false;
}

bool TPublishQueue::writeAtTail(const QByteArray& bytes, QString* error) {
    // A broken tail segment is not written again; writing moves to a new segment first.
    if (m_writerBroken) nextSegment();
    if (!m_writer.isOpen()) {
        m_writer.setFileName(segmentPath(m_tail.segment));
        if (!m_writer.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
            *error = QStringLiteral("cannot write %1: %2").arg(m_writer.fileName(), m_writer.errorString());
            return false;
        }
    }
    // The whole chunk goes in one unbuffered write, followed by a flush and an error check; any
    // shortfall fails every record in the chunk.
    const qint64 written = m_writer.write(bytes);
    if (written != bytes.size() || !m_writer.flush() || m_writer.error() != QFileDevice::NoError) {
        *error = QStringLiteral("cannot write %1: %2").arg(m_writer.fileName(), m_writer.errorString());
        // A part of a record must not stay in front of the next one.
        if (written != 0 && !m_writer.resize(m_tail.offset)) m_writerBroken = true;
        // The error is cleared so the next write starts fresh; m_tail.offset has not moved, so the
        // failed bytes are not counted.
        m_writer.unsetError();
        return false;
    }
    return true;
}

bool TPublishQueue::Append(QVector<TQueuedMessage>& messages, QString* error) {
    bool all = true;
    // A failed message gets index 0 and, if it is a row, counts as dropped; only the first reason
    // reaches *error.
    const auto failed = [&](TQueuedMessage& m, const QString& why) {
        if (all && error) *error = why;
        all = false;
        m.Index = 0;
        if (m.Row) ++m_dropped;
    };
    // The records that fit in the tail segment go in one write.
    QByteArray chunk;
    QVector<qsizetype> items;
    QVector<qint64> sizes;
    // After a good write, each record is remembered in m_fresh at its tail position and the counts
    // grow; m_fresh is then trimmed from the front to FreshLimitBytes.
    const auto flush = [&] {
        if (items.isEmpty()) return;
        QString why;
        if (writeAtTail(chunk, &why)) {
            for (qsizetype k = 0; k < items.size(); ++k) {
                const TQueuedMessage& m = messages[items[k]];
                m_fresh.push_back({m_tail, m, sizes[k]});
                m_freshBytes += sizes[k];
                m_tail.offset += sizes[k];
                ++m_messages;
                m_bytes += sizes[k];
                m_rows += m.Row ? 1 : 0;
            }
            m_segments[m_tail.segment] = m_tail.offset;
            while (m_freshBytes > FreshLimitBytes) {
                m_freshBytes -= m_fresh.front().size;
                m_fresh.pop_front();
            }
        } else {
            for (const qsizetype item : items)
                failed(messages[item], why);
        }
        chunk.clear();
        items.clear();
        sizes.clear();
    };
    for (qsizetype i = 0; i < messages.size(); ++i) {
        TQueuedMessage& m = messages[i];
        if (!m_lock) {
            failed(m, QStringLiteral("the publishing queue is not open"));
            continue;
        }
        if (m.Payload.size() > MaxMessageBytes || m.Topic.size() > 65535) {
            failed(
                m,
                QStringLiteral("a message of %1 bytes is larger than the queue takes").arg(m.Payload.size()));
            continue;
        }
        // The index is assigned before encoding because it is part of the record and its CRC.
        m.Index = m_nextIndex++;
        const QByteArray record = encodeRecord(m);
        const qint64 size = record.size();
        // The oldest messages leave until what is queued, what is pending in chunk and the new
        // record fit the limit; a record larger than the limit on its own still goes in once the
        // queue is empty.
        while (m_messages > 0 && m_bytes + chunk.size() + size > m_limit)
            dropOldest();
        const qint64 end = m_tail.offset + chunk.size();
        // When the record would push the segment past m_segmentBytes, the pending chunk is written
        // and a new segment begins unless the tail is still empty; e.g. with 64 KiB segments, a
        // 200-byte record at end 65400 starts a new one.
        if (m_writerBroken || (end > 0 && end + size > m_segmentBytes)) {
            flush();
            if (m_tail.offset > 0 || m_writerBroken) nextSegment();
        }
        chunk += record;
        items.append(i);
        sizes.append(size);
    }
    // Records still pending after the loop go out in one last write.
    flush();
    return all;
}

void TPublishQueue::dropOldest() {
    // Normalizing first moves a head that sits at the end of a segment on to the next record.
    normalize(m_head);
    qint64 size = 0;
    bool row = false;
    // Messages in flight were sent from the head onward, so the front one is the head record and
    // leaves without a file read.
    if (!m_inflight.empty()) {
        const Sent e = m_inflight.front();
        m_inflight.pop_front();
        m_head = e.end;
        m_headIndex = e.index + 1;
        size = e.size;
        row = e.row;
    } else {
        Header h;
        if (!openReader(m_head.segment) ||
            !readRecord(m_reader, m_head, m_segments[m_head.segment], &h, nullptr, nullptr)) {
            // Unreadable: nothing after it in this segment can be counted or sent.
            discardRestOfSegment(m_head);
            return;
        }
        m_head.offset += h.size;
        m_headIndex = h.index + 1;
        // The cursor moves along with the head, so it never points at a dropped record.
        m_cursor = m_head;
        size = h.size;
        row = h.row;
    }
    --m_messages;
    m_bytes -= size;
    if (row) {
        --m_rows;
        // Only rows count in m_dropped; other messages leave without being counted.
        ++m_dropped;
    }
    m_headDirty = true;
    // Messages behind it that the broker already has leave with it.
    popAcknowledged();
}

void TPublishQueue::popAcknowledged() {
    // Only the acknowledged run at the front is released, so the head never passes a record still
    // waiting; a later acknowledgement waits for those before it.
    while (!m_inflight.empty() && m_inflight.front().acked) {
        const Sent e = m_inflight.front();
        m_inflight.pop_front();
        m_head = e.end;
        m_headIndex = e.index + 1;
        --m_messages;
        m_bytes -= e.size;
        m_rows -= e.row ? 1 : 0;
        m_headDirty = true;
    }
}

void TPublishQueue::discardRestOfSegment(const Position& pos) {
    // m_fresh is cleared because its positions may now lie past the new end of the segment.
    m_fresh.clear();
    m_freshBytes = 0;
    m_segments[pos.segment] = pos.offset;
    // A cut in the tail segment moves the tail back and marks the writer broken, so new records go
    // to a fresh segment.
    if (pos.segment == m_tail.segment) {
        m_tail.offset = pos.offset;
        m_writerBroken = true;
    }
    // Counted again: what is in flight, then every record still readable from POS on.
    const qint64 rowsBefore = m_rows;
    m_rows = m_messages = m_bytes = 0;
    for (const Sent& e : m_inflight) {
        ++m_messages;
        m_bytes += e.size;
        m_rows += e.row ? 1 : 0;
    }
    Position p = pos;
    for (;;) {
        normalize(p);
        // The recount ends at the tail; an unreadable record ends its segment at that point and
        // the walk goes on in the next segment.
        if (p.segment == m_tail.segment && p.offset >= m_tail.offset) break;
        Header r;
        if (!openReader(p.segment) || !readRecord(m_reader, p, m_segments[p.segment], &r, nullptr, nullptr)) {
            m_segments[p.segment] = p.offset;
            if (p.segment == m_tail.segment) {
                m_tail.offset = p.offset;
                break;
            }
            continue;
        }
        ++m_messages;
        m_bytes += r.size;
        m_rows += r.row ? 1 : 0;
        p.offset += r.size;
    }
    // Rows that no longer count are added to m_dropped; e.g. 10 rows before and 7 after adds 3.
    m_dropped += std::max<qint64>(0, rowsBefore - m_rows);
    m_headDirty = true;
}

bool TPublishQueue::Next(TQueuedMessage* message, QString* error) {
    if (!m_lock) return false;
    normalize(m_cursor);
    // With the cursor at the tail, nothing is left to send.
    if (m_cursor.segment == m_tail.segment && m_cursor.offset >= m_tail.offset) return false;
    // What was appended lately is still in memory: no read of the file for it.
    const auto before = [](const Position& a, const Position& b) {
        return a.segment < b.segment || (a.segment == b.segment && a.offset < b.offset);
    };
    // Fresh entries behind the cursor were already sent or dropped, so they are discarded.
    while (!m_fresh.empty() && before(m_fresh.front().pos, m_cursor)) {
        m_freshBytes -= m_fresh.front().size;
        m_fresh.pop_front();
    }
    // A fresh entry at exactly the cursor supplies the message from memory; the cursor moves past
    // it and it joins m_inflight unacknowledged.
    if (!m_fresh.empty() && !before(m_cursor, m_fresh.front().pos)) {
        const Fresh f = m_fresh.front();
        m_fresh.pop_front();
        m_freshBytes -= f.size;
        *message = f.message;
        m_cursor.offset += f.size;
        // m_inflight stores each record's end position, so releasing it moves the head to just
        // past that record.
        m_inflight.push_back({f.message.Index, m_cursor, f.size, f.message.Row, false});
        return true;
    }
    const qint64 end = m_segments[m_cursor.segment];
    Header h;
    QString why;
    if (!openReader(m_cursor.segment) || !readRecord(m_reader, m_cursor, end, &h, message, &why)) {
        // When readRecord gave no reason, the failure was in opening the file.
        if (why.isEmpty())
            why = QStringLiteral("cannot read %1: %2").arg(m_reader.fileName(), m_reader.errorString());
        // The rest of the segment cannot be sent: it leaves the queue.
        discardRestOfSegment(m_cursor);
        if (error) *error = why;
        return false;
    }
    m_cursor.offset += h.size;
    m_inflight.push_back({h.index, m_cursor, h.size, h.row, false});
    return true;
}

void TPublishQueue::Rewind() {
    // Unacknowledged messages become unsent again, and sending resumes from the head, so they go
    // out again with the same indexes.
    m_inflight.clear();
    m_cursor = m_head;
}

bool TPublishQueue::Acknowledge(quint64 index, bool dropped) {
    // m_inflight is in index order, so a binary search finds the entry; an unknown or already
    // acknowledged index returns false, and so does any entry that is not a row.
    const auto it = std::lower_bound(m_inflight.begin(), m_inflight.end(), index,
                                     [](const Sent& e, quint64 i) { return e.index < i; });
    if (it == m_inflight.end() || it->index != index || it->acked) return false;
    it->acked = true;
    const bool row = it->row;
    // With dropped set, a row is counted in m_dropped as well as released.
    if (dropped && row) ++m_dropped;
    popAcknowledged();
    return row;
}

bool TPublishQueue::SaveHead(QString* error) {
    // There is nothing to write when the queue is closed or the head has not moved since the last
    // save.
    if (!m_lock || !m_headDirty) return true;
    normalize(m_head);
    QSaveFile f(headPath());
    // The text has the same form that loadHead reads: the tag line, then index, segment and
    // offset.
    const QByteArray text = HeadFileTag + '\n' + QByteArray::number(m_headIndex) + ' ' +
                            QByteArray::number(m_head.segment) + ' ' + QByteArray::number(m_head.offset) +
                            '\n';
    // QSaveFile replaces the head file only when every step succeeded, so a failure leaves the
    // previous head in place.
    if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size() || !f.flush() ||
        f.error() != QFileDevice::NoError || !f.commit()) {
        if (error) *error = QStringLiteral("cannot write %1: %2").arg(headPath(), f.errorString());
        f.cancelWriting();
        return false;
    }
    m_headDirty = false;
    // Only now that the head names a later segment may the ones behind it go.
    while (!m_segments.empty() && m_segments.begin()->first < m_head.segment) {
        const quint32 seg = m_segments.begin()->first;
        // The reader is closed before its segment file is removed.
        if (m_readerSegment == seg) {
            m_reader.close();
            m_readerSegment = 0;
        }
        QFile::remove(segmentPath(seg));
        m_segments.erase(m_segments.begin());
    }
    return true;
}
