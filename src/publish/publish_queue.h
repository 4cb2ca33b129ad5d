#pragma once

#include <QByteArray>
#include <QFile>
#include <QLockFile>
#include <QString>
#include <QVector>
#include <deque>
#include <map>
#include <memory>

// A message on its way to the broker, as the queue keeps it.
struct TQueuedMessage {
    quint64 Index = 0; // its number in the queue's whole history, given by Append
    QByteArray Topic;
    QByteArray Payload;
    bool Retain = false;
    bool Row = false; // a row (what the published / queued / dropped counts count)
};

// The publisher's queue on disk: every message is appended before it is sent and leaves the queue only
// when the broker has acknowledged it, so a broker that is away, a lost connection or a restart of the
// program loses nothing; messages go out again in the order they came in.
//
// The queue is a folder of segment files (0000000001.seg, ...) holding records, each with a length and
// a CRC-32, plus a file "head" naming the first message not acknowledged, and a lock file so that two
// programs never share one queue. The head is saved by SaveHead (the publisher calls it every second and
// at the end), so after a crash at most the last second's acknowledged messages are sent a second time:
// delivery is at least once, as with QoS 1 itself. A record cut short at the end of the last segment (a
// crash while it was written) is cut off at Open; a damaged record ends what Open reads of its segment,
// which is left as it is.
//
// Bound: when the queued messages would exceed LIMIT bytes, the oldest are dropped (and the rows among
// them counted) until the new one fits. The files may hold one segment more than the bound (the head's
// segment, removed once passed), a segment being a sixteenth of the bound, at most 4 MB.
//
// Used by one thread; every file write is checked and a failure reported.
class TPublishQueue {
public:
    static constexpr qint64 DefaultLimitBytes = 100LL * 1024 * 1024;
    static constexpr qint64 MaxMessageBytes = 1024 * 1024;

    TPublishQueue() = default;
    ~TPublishQueue();
    TPublishQueue(const TPublishQueue&) = delete;
    TPublishQueue& operator=(const TPublishQueue&) = delete;

    // Locks DIR (created when missing) and reads the messages a previous run left. False with ERROR when
    // the folder cannot be used or another program holds it. Warning() then tells of damaged records.
    bool Open(const QString& dir, qint64 limitBytes, QString* error);
    // Saves the head and releases the folder; false with ERROR when the head could not be saved.
    bool Close(QString* error = nullptr);
    bool IsOpen() const { return m_lock != nullptr; }
    QString Dir() const { return m_dir; }
    QString Warning() const { return m_warning; }

    // Appends MESSAGE and gives it its Index. False with ERROR when it could not be written: it is not
    // queued (Index 0), and a row is counted as dropped.
    bool Append(TQueuedMessage& message, QString* error);
    // The same for MESSAGES in order, in as few writes as the segments allow; ERROR tells the first
    // failure.
    bool Append(QVector<TQueuedMessage>& messages, QString* error);
    // The next message not handed out since the last Rewind; false when there is none (or, with ERROR
    // set, when the file could not be read: the rest of that segment is then skipped and counted lost).
    bool Next(TQueuedMessage* message, QString* error);
    // Every message not acknowledged is handed out again, from the oldest (a new connection).
    void Rewind();
    // The broker has the message: the head moves past the acknowledged messages at the front. True when
    // it was a row that was waiting (an index handed out earlier and not dropped since). DROPPED: the
    // message cannot be sent at all; it leaves the queue all the same, a row counted as dropped.
    bool Acknowledge(quint64 index, bool dropped = false);
    // Writes the head when it moved and removes the segment files behind it.
    bool SaveHead(QString* error);

    qint64 Rows() const { return m_rows; }         // rows waiting (sent or not) for an acknowledgement
    qint64 Messages() const { return m_messages; } // messages waiting
    qint64 Bytes() const { return m_bytes; }       // their size in the files
    qint64 DroppedRows() const { return m_dropped; }
    qint64 InFlight() const { return qint64(m_inflight.size()); } // handed out, not acknowledged
    qint64 LimitBytes() const { return m_limit; }

private:
    struct Position {
        quint32 segment = 1;
        qint64 offset = 0;
    };
    struct Header {
        quint64 index = 0;
        bool row = false;
        qint64 size = 0; // the whole record
    };
    struct Sent {
        quint64 index;
        Position end;
        qint64 size;
        bool row;
        bool acked;
    };

    QString segmentPath(quint32 segment) const;
    QString headPath() const;
    // Reads the record at POS of its segment (whose valid end is END). Header only when MESSAGE is null.
    // CUTSHORT tells a record that the segment's end cuts off.
    bool readRecord(QFile& file, const Position& pos, qint64 end, Header* header, TQueuedMessage* message,
                    QString* error, bool* cutShort = nullptr) const;
    bool openReader(quint32 segment);
    // Moves POS to the start of the next segment when it stands at the end of its own.
    void normalize(Position& pos) const;
    void dropOldest();
    void nextSegment();
    // Writes whole records at the tail (the caller moves it); a failed write leaves no part behind.
    bool writeAtTail(const QByteArray& bytes, QString* error);
    // Moves the head past the acknowledged messages at the front.
    void popAcknowledged();
    // After records from POS on could not be read: the rest of POS's segment leaves the queue, and what
    // waits is counted again (the rows lost counted as dropped).
    void discardRestOfSegment(const Position& pos);
    bool scan(QString* error);
    bool loadHead(Position* head, quint64* index) const;

    QString m_dir;
    std::unique_ptr<QLockFile> m_lock;
    qint64 m_limit = DefaultLimitBytes;
    qint64 m_segmentBytes = 4 * 1024 * 1024;
    QString m_warning;

    // Segments from the head's to the tail's, with the end of their valid records.
    std::map<quint32, qint64> m_segments;
    Position m_head, m_cursor, m_tail;
    // The index of the first message at or after the head (of the next one when none waits), and of the
    // next message appended.
    quint64 m_headIndex = 1, m_nextIndex = 1;
    std::deque<Sent> m_inflight; // records from the head to the cursor, in order
    bool m_headDirty = false;
    qint64 m_rows = 0, m_messages = 0, m_bytes = 0, m_dropped = 0;

    // The messages appended last, while they wait to be handed out: Next takes them from here rather
    // than from the file. Bounded; what falls out is read from the file when its turn comes.
    struct Fresh {
        Position pos;
        TQueuedMessage message;
        qint64 size;
    };
    static constexpr qint64 FreshLimitBytes = 2 * 1024 * 1024;
    std::deque<Fresh> m_fresh;
    qint64 m_freshBytes = 0;

    QFile m_writer; // the tail segment
    bool m_writerBroken = false;
    QFile m_reader; // the segment at the cursor (or the head, when dropping)
    quint32 m_readerSegment = 0;
};
