// The publisher's disk queue without a broker: order, acknowledgements and resending, what survives a
// restart, the bound that drops the oldest rows and counts them, damaged records, two
// programs on one queue, and a write that fails (a file-size limit in this process stands for a full disk).
#include "file_size_limit.h"
#include "publish_queue.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

TQueuedMessage message(int n, int payloadBytes = 40, bool row = true) {
    TQueuedMessage m;
    m.Topic = "plant/bench/1/row";
    m.Payload = QByteArray("{\"seq\":") + QByteArray::number(n) + "}";
    m.Payload += QByteArray(qMax(0, payloadBytes - int(m.Payload.size())), ' ');
    m.Row = row;
    m.Retain = !row;
    return m;
}

int seqOf(const TQueuedMessage& m) {
    const QByteArray p = m.Payload.trimmed();
    return p.mid(7, p.size() - 8).toInt();
}

// Appends messages FIRST..LAST; false at the first that fails.
bool appendRange(TPublishQueue& q, int first, int last, int payloadBytes = 40) {
    for (int n = first; n <= last; ++n) {
        TQueuedMessage m = message(n, payloadBytes);
        QString error;
        if (!q.Append(m, &error)) {
            qWarning("append %d: %s", n, qPrintable(error));
            return false;
        }
    }
    return true;
}

// The same in one call: records that fit in a segment go in one write.
bool appendBatch(TPublishQueue& q, int first, int last, int payloadBytes = 40) {
    QVector<TQueuedMessage> batch;
    for (int n = first; n <= last; ++n)
        batch << message(n, payloadBytes);
    QString error;
    if (!q.Append(batch, &error)) qWarning("append: %s", qPrintable(error));
    for (const TQueuedMessage& m : batch)
        if (m.Index == 0) return false;
    return true;
}

// The seqs of every message Next hands out, with their indexes.
QList<int> drain(TPublishQueue& q, QList<quint64>* indexes = nullptr) {
    QList<int> seqs;
    TQueuedMessage m;
    QString error;
    while (q.Next(&m, &error)) {
        seqs << seqOf(m);
        if (indexes) *indexes << m.Index;
    }
    if (!error.isEmpty()) qWarning("next: %s", qPrintable(error));
    return seqs;
}

QList<int> range(int first, int last) {
    QList<int> r;
    for (int n = first; n <= last; ++n)
        r << n;
    return r;
}

} // namespace

class TestPublishQueue : public QObject {
    Q_OBJECT

private slots:
    void orderAcknowledgementsAndResending() {
        QTemporaryDir dir;
        TPublishQueue q;
        QString error;
        QVERIFY2(q.Open(dir.path(), TPublishQueue::DefaultLimitBytes, &error), qPrintable(error));
        QVERIFY(appendRange(q, 1, 4));
        TQueuedMessage state = message(5, 40, false);
        QVERIFY(q.Append(state, &error));
        QCOMPARE(q.Rows(), 4);
        QCOMPARE(q.Messages(), 5);

        QList<quint64> indexes;
        QCOMPARE(drain(q, &indexes), range(1, 5));
        QCOMPARE(q.InFlight(), 5);
        // An acknowledgement out of order moves nothing until the ones before it are in.
        QVERIFY(q.Acknowledge(indexes[1]));
        QCOMPARE(q.Rows(), 4);
        QVERIFY(!q.Acknowledge(indexes[1])); // once only
        QVERIFY(q.Acknowledge(indexes[0]));
        QCOMPARE(q.Rows(), 2);
        QCOMPARE(q.Messages(), 3);
        QVERIFY(!q.Acknowledge(indexes[4])); // the state is not a row
        QCOMPARE(q.Messages(), 3);

        // A new connection: every message not acknowledged goes again, in order.
        q.Rewind();
        QList<quint64> again;
        QCOMPARE(drain(q, &again), range(3, 5));
        QCOMPARE(again.first(), indexes[2]);
        QVERIFY(q.Acknowledge(again[0]));
        QVERIFY(q.Acknowledge(again[1]));
        QVERIFY(!q.Acknowledge(again[2]));
        QCOMPARE(q.Rows(), 0);
        QCOMPARE(q.Messages(), 0);
        QCOMPARE(q.Bytes(), 0);
        QCOMPARE(q.DroppedRows(), 0);
        // What comes later follows at once.
        QVERIFY(appendRange(q, 6, 6));
        QCOMPARE(drain(q), QList<int>{6});
    }

    // Many segments (a small bound makes them 4 KB), written one by one and in one call: a restart
    // brings back exactly what was not acknowledged, in order, and the segments behind the head are
    // removed.
    void survivesRestart() {
        QTemporaryDir dir;
        QString error;
        QList<quint64> indexes;
        {
            TPublishQueue q;
            QVERIFY(q.Open(dir.path(), 64 * 1024, &error));
            QVERIFY(appendBatch(q, 1, 150, 200));
            QVERIFY(appendRange(q, 151, 200, 200));
            QCOMPARE(drain(q, &indexes).size(), 200);
            for (int i = 0; i < 120; ++i)
                QVERIFY(q.Acknowledge(indexes[i]));
            QVERIFY2(q.SaveHead(&error), qPrintable(error));
            QVERIFY2(q.Close(&error), qPrintable(error));
        }
        const int segmentsLeft = QDir(dir.path()).entryList({"*.seg"}).size();
        // 16 records of 242 bytes to a 4 KB segment: rows 113..200 are in segments 8..13.
        QCOMPARE(segmentsLeft, 6);
        TPublishQueue q;
        QVERIFY2(q.Open(dir.path(), 64 * 1024, &error), qPrintable(error));
        QVERIFY2(q.Warning().isEmpty(), qPrintable(q.Warning()));
        QCOMPARE(q.Rows(), 80);
        QVERIFY(appendRange(q, 201, 210, 200));
        QList<quint64> after;
        QCOMPARE(drain(q, &after), range(121, 210));
        QCOMPARE(after.first(), indexes[120]);
        QCOMPARE(after.last(), indexes.last() + 10);
    }

    void boundDropsOldestAndCounts() {
        QTemporaryDir dir;
        QString error;
        const qint64 limit = 8192;
        {
            TPublishQueue q;
            QVERIFY(q.Open(dir.path(), limit, &error));
            QVERIFY(appendRange(q, 1, 10, 200));
            // Three handed out, then the bound is passed: those go too, and their acknowledgements count
            // for nothing.
            QList<quint64> indexes;
            TQueuedMessage m;
            for (int i = 0; i < 3; ++i) {
                QVERIFY(q.Next(&m, &error));
                indexes << m.Index;
            }
            QVERIFY(appendRange(q, 11, 100, 200));
            QVERIFY(q.Bytes() <= limit);
            QVERIFY(q.Rows() > 20);
            QCOMPARE(q.DroppedRows() + q.Rows(), 100);
            QVERIFY(!q.Acknowledge(indexes[0]));
            QCOMPARE(drain(q), range(101 - int(q.Rows()), 100));
            QVERIFY(q.Close(&error));
        }
        TPublishQueue q;
        QVERIFY(q.Open(dir.path(), limit, &error));
        QCOMPARE(q.DroppedRows(), 0); // counted per run
        const int kept = int(q.Rows());
        QCOMPARE(drain(q), range(101 - kept, 100));
    }

    // A record cut short at the end (a crash while it was written) is cut off; a damaged one ends what is
    // read of its segment, and what follows is kept away from it.
    void damagedRecords_data() {
        QTest::addColumn<bool>("torn");
        QTest::addColumn<QString>("warning");
        QTest::addColumn<QList<int>>("kept"); // after a new message 4
        QTest::newRow("cut short") << true << "30 bytes of an incomplete record cut off" << range(1, 4);
        QTest::newRow("damaged in the middle") << false << "CRC mismatch" << QList<int>{1, 4};
    }
    void damagedRecords() {
        QFETCH(bool, torn);
        QFETCH(QString, warning);
        QFETCH(QList<int>, kept);
        QTemporaryDir dir;
        QString error;
        {
            TPublishQueue q;
            QVERIFY(q.Open(dir.path(), TPublishQueue::DefaultLimitBytes, &error));
            QVERIFY(appendRange(q, 1, 3));
        }
        const QStringList segments = QDir(dir.path()).entryList({"*.seg"});
        QCOMPARE(segments.size(), 1);
        QFile segment(dir.filePath(segments.first()));
        QVERIFY(segment.open(QIODevice::ReadWrite));
        const QByteArray bytes = segment.readAll();
        if (torn) {
            // The start of a record, as a crash in the middle of its write leaves it.
            QVERIFY(segment.write(bytes.left(30)) == 30);
        } else {
            // One byte inside the second record.
            QVERIFY(segment.seek(bytes.size() / 3 + bytes.size() / 6) && segment.write("#") == 1);
        }
        segment.close();
        {
            TPublishQueue q;
            QVERIFY2(q.Open(dir.path(), TPublishQueue::DefaultLimitBytes, &error), qPrintable(error));
            QVERIFY2(q.Warning().contains(warning), qPrintable(q.Warning()));
            QCOMPARE(q.Rows(), kept.size() - 1);
            QVERIFY(appendRange(q, 4, 4));
        }
        TPublishQueue q;
        QVERIFY(q.Open(dir.path(), TPublishQueue::DefaultLimitBytes, &error));
        QCOMPARE(q.Warning().isEmpty(), torn);
        QCOMPARE(drain(q), kept);
    }

    void oneProgramPerQueue() {
        QTemporaryDir dir;
        QString error;
        TPublishQueue first, second;
        QVERIFY(first.Open(dir.path(), TPublishQueue::DefaultLimitBytes, &error));
        QVERIFY(!second.Open(dir.path(), TPublishQueue::DefaultLimitBytes, &error));
        QVERIFY2(error.contains("is in use by") &&
                     error.contains(QString::number(QCoreApplication::applicationPid())),
                 qPrintable(error));
        first.Close();
        QVERIFY2(second.Open(dir.path(), TPublishQueue::DefaultLimitBytes, &error), qPrintable(error));
    }

    // A write cut short (here by a file-size limit, as a full disk would) is reported, counted as dropped
    // and leaves no part of a record behind.
    void failedWriteReportedAndCounted() {
        QTemporaryDir dir;
        QString error;
        {
            TPublishQueue q;
            QVERIFY(q.Open(dir.path(), TPublishQueue::DefaultLimitBytes, &error));
            QVERIFY(appendRange(q, 1, 3, 200));
            const QString segment = dir.filePath(QDir(dir.path()).entryList({"*.seg"}).first());
            const qint64 size = QFileInfo(segment).size();
            {
                FileSizeLimit limit(rlim_t(size + 100));
                QVERIFY(limit.Ok());
                TQueuedMessage m = message(4, 200);
                QVERIFY(!q.Append(m, &error));
                QVERIFY2(error.contains("cannot write") && error.contains(segment), qPrintable(error));
            }
            QCOMPARE(QFileInfo(segment).size(), size);
            QCOMPARE(q.DroppedRows(), 1);
            QCOMPARE(q.Rows(), 3);
            QVERIFY(appendRange(q, 5, 5, 200));
        }
        TPublishQueue q;
        QVERIFY(q.Open(dir.path(), TPublishQueue::DefaultLimitBytes, &error));
        QVERIFY2(q.Warning().isEmpty(), qPrintable(q.Warning()));
        QCOMPARE(drain(q), (QList<int>{1, 2, 3, 5}));
    }
};

QTEST_GUILESS_MAIN(TestPublishQueue)
#include "test_publish_queue.moc"
