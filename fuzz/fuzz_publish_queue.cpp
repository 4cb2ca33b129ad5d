// Feeds arbitrary bytes to the publisher's queue as the segment a previous run left (the first byte
// says whether a head file names a place in it, and where): the queue opens, hands out exactly the
// messages it counted, in order of their indexes, and keeps a new message after them across a reopen.
#include "publish_queue.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.flush()) std::abort();
}

// Every message left, checked against the counts; the payload of the last one.
QByteArray drain(TPublishQueue& q) {
    const qint64 messages = q.Messages(), rows = q.Rows();
    qint64 n = 0, r = 0;
    quint64 last = 0;
    QByteArray payload;
    TQueuedMessage m;
    QString error;
    while (q.Next(&m, &error)) {
        if (n > 0 && m.Index <= last) std::abort();
        last = m.Index;
        ++n;
        r += m.Row ? 1 : 0;
        payload = m.Payload;
    }
    // What Open checked reads again whole.
    if (!error.isEmpty() || n != messages || r != rows) std::abort();
    return payload;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QTemporaryDir base;
    if (size < 1 || !base.isValid()) return 0;
    const QString dir = base.filePath(QStringLiteral("queue"));
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    write(dir + QStringLiteral("/0000000001.seg"), bytes);
    if (data[0] & 1)
        write(dir + QStringLiteral("/head"), "x714-publish-queue 1\n" + QByteArray::number(data[0] >> 1) +
                                                 " 1 " + QByteArray::number(data[0] >> 1) + "\n");
    QByteArray appended("{\"last\":true}");
    {
        TPublishQueue q;
        QString error;
        if (!q.Open(dir, 1 << 20, &error)) std::abort();
        drain(q);
        TQueuedMessage m;
        m.Topic = "p/bench/1/row";
        m.Payload = appended;
        m.Row = true;
        if (!q.Append(m, &error)) std::abort();
    }
    TPublishQueue q;
    QString error;
    if (!q.Open(dir, 1 << 20, &error)) std::abort();
    if (drain(q) != appended) std::abort();
    return 0;
}
