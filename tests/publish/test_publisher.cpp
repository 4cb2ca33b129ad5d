// The publisher against a real mosquitto broker, read back with mosquitto_sub: every row arrives once,
// in order, with its values; the broker stopped for 5 s mid-stream loses nothing; the queue outlives the
// program and its bound drops the oldest rows, counted; the station's state and the last will; TLS with
// a CA and server certificate made here by openssl, and a password file: each refusal has its message.
#include "mqtt_broker.h"
#include "publisher.h"
#include "test_files.h"

#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <map>

namespace {

// Every URL the tests build ends in this prefix, and every topic they read starts with it: rows of
// bench B under Prefix + "/bench/B/row", the station's state under Prefix + "/state".
const QString Prefix = QStringLiteral("plant/line1");

// Row N of bench B: values that differ from row to row, one of them not a number.
TPublishRow makeRow(int bench, int n) {
    TPublishRow row;
    row.Bench = bench;
    row.Port = QStringLiteral("COM%1").arg(bench);
    // Time steps 250 ms per row from a fixed UTC instant, so row 4 is at 12:00:01.000. sameValues
    // rebuilds the row and compares this text, so the time must not depend on when the test runs.
    row.Time = QDateTime(QDate(2026, 2, 1), QTime(12, 0), Qt::UTC).addMSecs(250LL * n);
    // CO2 rises by 0.01 and ethanol by 1 per row, and O2 depends only on the bench (bench 2 gives
    // -1). sameValues compares these doubles exactly after the JSON round trip, so the publisher's
    // encoding must keep them bit for bit.
    row.Values = {
        {"CO2 [%]", 12.34 + 0.01 * n}, {"Ethanol [ppm]", double(1500 + n)}, {"O2 [%]", -0.5 * bench}};
    // sameValues expects these two as "mean" and 4 in each received row.
    row.Averaging = TPublishAveraging::Mean;
    row.Samples = 4;
    return row;
}

// These are the base options of every test; a test changes single fields of the result before
// Open.
TPublishOptions options(const QString& url, const QString& queueDir) {
    TPublishOptions o;
    o.Url = url;
    // The client id checked in rowsArriveOnceInOrder ends with this name, and every received row
    // carries it as "station".
    o.Station = QStringLiteral("stand-7");
    o.QueueDir = queueDir;
    o.RetryMaxMs = 500; // reconnect soon after the broker is back
    return o;
}

QString plainUrl(int port) {
    return QStringLiteral("mqtt://127.0.0.1:%1/%2").arg(port).arg(Prefix);
}

// The rows of BENCH that arrived, by their order of arrival.
QList<QJsonObject> rowsOf(const TestSubscriber& sub, int bench) {
    QList<QJsonObject> rows;
    // The exact row topic of one bench, so state messages and the other bench's rows are left out.
    for (const ReceivedMessage& m : sub.Messages(Prefix + QStringLiteral("/bench/%1/row").arg(bench)))
        rows << m.Json();
    return rows;
}

// Each of seq 1..COUNT of a run arrived, and in order, duplicates aside (QoS 1 may send a row again
// that was on its way when a connection broke). Returns a description of what is wrong, or empty.
QString checkSequence(const QList<QJsonObject>& rows, const QString& run, int count,
                      int* duplicates = nullptr) {
    // last is the highest seq accepted in order so far. It starts at 0, so the first new row of
    // the run must be seq 1.
    qint64 last = 0;
    std::map<qint64, int> seen;
    for (const QJsonObject& r : rows) {
        // Rows of other runs are skipped, so rows left queued by an earlier run do not count as
        // gaps.
        if (r.value("run").toString() != run) continue;
        const qint64 seq = r.value("seq").toInteger();
        // seen[seq]++ yields the count before this row, so only the first arrival goes on, and
        // repeats are only counted. For 1, 2, 2, 3 the result is last 3 with one duplicate, and a
        // late repeat such as 1, 2, 1 is a duplicate, not a reordering.
        if (seen[seq]++ > 0) continue;
        // The first gap or reordering ends the check, for example 1 then 3 gives "seq 3 after 1".
        if (seq != last + 1) return QStringLiteral("seq %1 after %2").arg(seq).arg(last);
        last = seq;
    }
    // Rows missing only at the end are caught here: seq 1..98 of 100 gives "98 rows arrived of
    // 100".
    if (last != count) return QStringLiteral("%1 rows arrived of %2").arg(last).arg(count);
    // The duplicate count is written only when the sequence is complete. On failure the caller's
    // value stays as it was.
    if (duplicates) {
        *duplicates = 0;
        for (const auto& [seq, n] : seen)
            *duplicates += n - 1;
    }
    // An empty string means the sequence is complete and in order.
    return {};
}

// The values of row N of bench B arrived as they were given.
bool sameValues(const QJsonObject& received, int bench, int n) {
    // A row is a pure function of bench and n, so the sent row can be rebuilt here instead of
    // being kept.
    const TPublishRow sent = makeRow(bench, n);
    const QJsonObject values = received.value("values").toObject();
    // The size check makes an extra or missing value name fail, not only a changed number.
    if (values.size() != sent.Values.size()) return false;
    for (const auto& [name, value] : sent.Values)
        if (values.value(name).toDouble() != value) return false;
    // The time must arrive as ISO text with milliseconds and the averaging as the word "mean", or
    // the row counts as different.
    return received.value("port").toString() == sent.Port &&
           received.value("time").toString() == sent.Time.toString(Qt::ISODateWithMs) &&
           received.value("averaging").toString() == QStringLiteral("mean") &&
           received.value("samples").toInt() == 4;
}

// A retained message as a new subscriber gets it at once.
QByteArray retained(int port, const QString& topic, const QStringList& extra = {}) {
    // -C 1 ends after one message and -W 5 gives up after 5 s. -F "%r %p" prints the retained
    // flag, then the payload, so a retained "online" reads "1 online".
    QString out;
    RunProgram(QStringLiteral("mosquitto_sub"),
               QStringList{"-h", "127.0.0.1", "-p", QString::number(port), "-t", topic, "-C", "1", "-W", "5",
                           "-F", "%r %p"} +
                   extra,
               &out);
    // The exit code is not checked. A timeout leaves the output empty, so the callers' comparisons
    // fail instead of hanging.
    return out.trimmed().toUtf8();
}

// Runs openssl and returns true only on exit code 0. On failure it logs the command and its
// output, so a failing initTestCase shows which step broke.
bool openssl(const QStringList& args) {
    QString out;
    if (RunProgram(QStringLiteral("openssl"), args, &out) == 0) return true;
    qWarning("openssl %s: %s", qPrintable(args.join(' ')), qPrintable(out));
    return false;
}

} // namespace

// m_tls and m_tlsBroker are made once in initTestCase and shared by all data rows of tlsAndLogin.
// badOptions also reads the files in m_tls.
class TestPublisher : public QObject {
    Q_OBJECT

    QTemporaryDir m_tls; // certificates, keys, the password file of the TLS broker
    // A single broker for all TLS rows, with m_tls as its directory. It serves TLS only and
    // refuses anonymous logins.
    std::unique_ptr<TestBroker> m_tlsBroker;

private slots:
    void initTestCase() {
        QVERIFY(m_tls.isValid());
        // A CA, a server certificate it signed for "localhost" (only), and a CA nobody trusts.
        const QString d = m_tls.path() + '/';
        // Each req with these arguments makes a fresh P-256 key. -nodes leaves it unencrypted, so
        // the broker can load it without a passphrase.
        const QStringList key{"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
        // A self-signed CA, valid for 2 days, that signs the server certificate.
        QVERIFY(openssl(QStringList{"req", "-x509"} + key +
                        QStringList{"-keyout", d + "ca.key", "-out", d + "ca.crt", "-days", "2", "-subj",
                                    "/CN=Plant CA"}));
        // A key and signing request for the server, with CN localhost.
        QVERIFY(openssl(
            QStringList{"req"} + key +
            QStringList{"-keyout", d + "server.key", "-out", d + "server.csr", "-subj", "/CN=localhost"}));
        WriteTestFile(d + "ext.cnf", "subjectAltName=DNS:localhost\n");
        // The CA signs the request. -CAcreateserial writes the serial file that signing needs.
        QVERIFY(
            openssl({"x509", "-req", "-in", d + "server.csr", "-CA", d + "ca.crt", "-CAkey", d + "ca.key",
                     "-CAcreateserial", "-out", d + "server.crt", "-days", "2", "-extfile", d + "ext.cnf"}));
        // A second, unrelated self-signed CA. The rows use it as the CA file and as the system
        // store to provoke "certificate verify failed".
        QVERIFY(openssl(QStringList{"req", "-x509"} + key +
                        QStringList{"-keyout", d + "other.key", "-out", d + "other.crt", "-days", "2",
                                    "-subj", "/CN=Unknown CA"}));
        // Without -c, mosquitto_passwd -b adds to a file that already exists, so an empty one is
        // written first.
        WriteTestFile(d + "broker.passwd", "");
        QString out;
        // Adds user "station" with password "secret" to the broker's password file.
        QCOMPARE(RunProgram("mosquitto_passwd", {"-b", d + "broker.passwd", "station", "secret"}, &out), 0);
        // The publisher reads the password from this file. The right-password row connects only if
        // the trailing newline is not taken as part of the password.
        WriteTestFile(d + "right.pw", "secret\n");
        WriteTestFile(d + "wrong.pw", "not-the-secret\n");
        m_tlsBroker = std::make_unique<TestBroker>(m_tls.path());
        // The broker serves TLS with the server certificate and checks logins against the password
        // file. If it does not start, its log is shown.
        QVERIFY2(m_tlsBroker->Start({"cafile " + d + "ca.crt", "certfile " + d + "server.crt",
                                     "keyfile " + d + "server.key", "password_file " + d + "broker.passwd",
                                     "allow_anonymous false"}),
                 qPrintable(m_tlsBroker->Log()));
    }
    // Stops the shared broker while its directory still exists.
    void cleanupTestCase() { m_tlsBroker.reset(); }

    void rowsArriveOnceInOrder() {
        // A single temporary directory holds both the broker's files and the publisher's queue.
        QTemporaryDir dir;
        TestBroker broker(dir.path());
        QVERIFY2(broker.Start(), qPrintable(broker.Log()));
        TestSubscriber sub;
        QVERIFY(sub.Start(broker.Port(), Prefix + "/#", Prefix + "/probe"));

        TPublisher publisher;
        QString error;
        // Open checks the options and takes the queue; no connection is tried before Start.
        QVERIFY2(publisher.Open(options(plainUrl(broker.Port()), dir.filePath("queue")), &error),
                 qPrintable(error));
        // The client id is formed from the station name given in options.
        QCOMPARE(publisher.ClientId(), QStringLiteral("x714-stand-7"));
        publisher.Start();
        // Waits up to 10 s for the outcome of the first connection attempt. Its message explains a
        // failure.
        const TPublishCheck check = publisher.WaitForCheck(10000);
        QVERIFY2(check.Result == TPublishCheck::Connected, qPrintable(check.Message));
        QVERIFY(publisher.Problem().isEmpty());
        // 300 rows in all: 150 per bench, so each bench's seq runs from 1 to 150.
        constexpr int Rows = 300;
        // As a table row of two benches hands them over: bench 2 takes the odd rows, bench 1 the even.
        for (int n = 1; n <= Rows; n += 2)
            publisher.PublishRows({makeRow(2, n), makeRow(1, n + 1)});
        // Marks bench 2 stale with a reason. The message is checked later as a retained state.
        publisher.PublishBenchState(
            {2, "COM2", QDateTime::currentDateTimeUtc(), TBenchStream::Stale, "No reply"});
        // Poll takes in what the subscriber received. On timeout the total message count is
        // printed.
        QVERIFY2(WaitUntil([&] { return sub.Poll(), rowsOf(sub, 1).size() + rowsOf(sub, 2).size() >= Rows; },
                           20000),
                 qPrintable(QString::number(sub.Messages().size())));
        // Published must reach all 300 with nothing left queued.
        // connectionBrokenWithRowsOnTheirWay shows that a row counts as published only once the
        // broker has it.
        QVERIFY(WaitUntil(
            [&] { return publisher.Counts().Published == Rows && publisher.Counts().Queued == 0; }, 10000));

        // A run is identified by its start time in ISO text with milliseconds, and each row
        // carries it as "run".
        const QString run = publisher.Run().Start.toString(Qt::ISODateWithMs);
        for (int bench : {1, 2}) {
            const QList<QJsonObject> rows = rowsOf(sub, bench);
            // -1 stays if checkSequence fails without writing the count.
            int duplicates = -1;
            const QString problem = checkSequence(rows, run, Rows / 2, &duplicates);
            QVERIFY2(problem.isEmpty(), qPrintable(problem));
            QCOMPARE(duplicates, 0);
            for (const QJsonObject& r : rows) {
                // This undoes the pairing above: seq s of bench 1 is row 2s, and seq s of bench 2
                // is row 2s-1. For example, bench 2 seq 3 is row 5.
                const int n = 2 * int(r.value("seq").toInteger()) - (bench == 2 ? 1 : 0);
                QVERIFY2(sameValues(r, bench, n),
                         QJsonDocument(r).toJson(QJsonDocument::Compact).constData());
                QCOMPARE(r.value("station").toString(), QStringLiteral("stand-7"));
                QCOMPARE(r.value("bench").toInt(), bench);
            }
        }
        // The state message is waited for on its own, as it may arrive after the last row.
        QVERIFY(
            WaitUntil([&] { return sub.Poll(), !sub.Messages(Prefix + "/bench/2/state").isEmpty(); }, 5000));
        QCOMPARE(publisher.Counts().Dropped, 0);

        // Retained: the station online, the bench's state; after a clean end the station offline.
        QCOMPARE(retained(broker.Port(), Prefix + "/state"), QByteArray("1 online"));
        const QByteArray state = retained(broker.Port(), Prefix + "/bench/2/state");
        // The bench state is a retained JSON object. This exact substring also fixes the key order
        // and the lower-case "stale".
        QVERIFY2(state.startsWith("1 {") && state.contains("\"state\":\"stale\",\"text\":\"No reply\""),
                 state.constData());
        // A clean Stop leaves the retained station state as "offline".
        publisher.Stop();
        QCOMPARE(retained(broker.Port(), Prefix + "/state"), QByteArray("1 offline"));
        QVERIFY(!publisher.Connected());
    }

    // The broker goes away for 5 s while rows keep coming (persistence on, so the subscriber's session
    // and what was queued for it survive the restart): every row arrives, in order.
    void brokerStoppedMidStream() {
        QTemporaryDir dir;
        TestBroker broker(dir.path());
        QVERIFY2(broker.Start({}, true), qPrintable(broker.Log()));
        TestSubscriber sub;
        // A fixed client id lets the restarted broker give the subscriber back its session and the
        // messages kept for it.
        QVERIFY(sub.Start(broker.Port(), Prefix + "/#", Prefix + "/probe", "reader-1"));
        TPublisher publisher;
        QString error;
        QVERIFY(publisher.Open(options(plainUrl(broker.Port()), dir.filePath("queue")), &error));
        // Each entry records the ConnectionChanged arguments: whether connected, then the reason
        // text.
        QSignalSpy connection(&publisher, &TPublisher::ConnectionChanged);
        publisher.Start();
        QCOMPARE(publisher.WaitForCheck(10000).Result, TPublishCheck::Connected);

        int sent = 0;
        QTimer pace;
        // About 50 rows a second go to bench 1, and sent is both the count and the n of the last
        // row.
        QObject::connect(&pace, &QTimer::timeout, [&] { publisher.PublishRow(makeRow(1, ++sent)); });
        pace.start(20);
        // Waiting for 30 rows published makes sure the stop falls in the middle of a running
        // stream.
        QVERIFY(WaitUntil([&] { return publisher.Counts().Published >= 30; }, 10000));
        const int sentBeforeStop = sent;
        broker.Stop();
        QVERIFY(WaitUntil([&] { return !publisher.Connected(); }, 10000));
        // A broken connection must show a reason through Problem.
        QVERIFY2(!publisher.Problem().isEmpty(), "no problem shown while the broker is away");
        // At this pace about 250 rows are made while the broker is away, and they must all wait in
        // the queue.
        QTest::qWait(5000);
        QVERIFY(publisher.Counts().Queued > 0);
        // Published beyond this count proves that rows made after the restart went through, so the
        // backlog was sent.
        const int sentUntilRestart = sent;
        QVERIFY2(broker.Restart(), qPrintable(broker.Log()));
        QVERIFY(WaitUntil(
            [&] { return publisher.Connected() && publisher.Counts().Published > sentUntilRestart; }, 15000));
        // With the timer stopped, sent is final, and every row must then be published and none
        // left queued.
        pace.stop();
        QVERIFY(WaitUntil(
            [&] { return publisher.Counts().Published == sent && publisher.Counts().Queued == 0; }, 15000));
        const QString run = publisher.Run().Start.toString(Qt::ISODateWithMs);
        QString problem;
        // The result of WaitUntil is not used: problem keeps the last verdict, which is reported
        // below with the number sent.
        WaitUntil([&] { return sub.Poll(), (problem = checkSequence(rowsOf(sub, 1), run, sent)).isEmpty(); },
                  15000);
        QVERIFY2(problem.isEmpty(), qPrintable(problem + QStringLiteral(" (%1 rows sent)").arg(sent)));
        // The loss and the return were told: not connected with a reason, then connected without one.
        bool lost = false, back = false;
        for (const QList<QVariant>& c : connection) {
            // A loss is a not-connected signal with a reason text.
            if (!c.at(0).toBool() && !c.at(1).toString().isEmpty()) lost = true;
            // A return counts only after a loss, so the first connection at Start does not count
            // as one.
            if (lost && c.at(0).toBool() && c.at(1).toString().isEmpty()) back = true;
        }
        QVERIFY(lost && back);
        // The numbers are printed for information only, and no check depends on them.
        std::printf("%d rows sent, %d of them while the broker was away\n", sent,
                    sentUntilRestart - sentBeforeStop);
    }

    // A connection that breaks while rows are on their way (sent, never acknowledged): the next one
    // sends them again, before the rows that follow, and none is counted as published before the broker
    // has it.
    void connectionBrokenWithRowsOnTheirWay() {
        QTemporaryDir dir;
        TestBroker broker(dir.path());
        QVERIFY2(broker.Start(), qPrintable(broker.Log()));
        TestSubscriber sub;
        QVERIFY(sub.Start(broker.Port(), Prefix + "/#", Prefix + "/probe"));
        // The publisher connects to the relay, which forwards to the broker, so the test can stall
        // or break the link while the broker keeps running.
        TestRelay relay(broker.Port());
        TPublisher publisher;
        QString error;
        QVERIFY(publisher.Open(options(plainUrl(relay.Port()), dir.filePath("queue")), &error));
        publisher.Start();
        QCOMPARE(publisher.WaitForCheck(10000).Result, TPublishCheck::Connected);
        for (int n = 1; n <= 40; ++n)
            publisher.PublishRow(makeRow(2, n));
        // Rows 1..40 go through before the link is disturbed.
        QVERIFY(WaitUntil([&] { return publisher.Counts().Published == 40; }, 10000));
        // From here on, rows are sent but not acknowledged, as the counts below require.
        relay.Blackhole();
        for (int n = 41; n <= 80; ++n)
            publisher.PublishRow(makeRow(2, n));
        QTest::qWait(500);
        // Rows 41..80 are not counted as published without an acknowledgement. They all stay
        // queued: 40 of them, none dropped.
        QCOMPARE(publisher.Counts().Published, 40);
        QCOMPARE(publisher.Counts().Queued, 40);
        // Cuts the connection. The next connection must send 41..80 again before the rows 81..100
        // that follow.
        relay.Cut();
        for (int n = 81; n <= 100; ++n)
            publisher.PublishRow(makeRow(2, n));
        QVERIFY(WaitUntil(
            [&] { return publisher.Counts().Published == 100 && publisher.Counts().Queued == 0; }, 15000));
        QString problem;
        const QString run = publisher.Run().Start.toString(Qt::ISODateWithMs);
        // No duplicate count is asked for here, because rows sent again after the cut may arrive
        // twice.
        WaitUntil([&] { return sub.Poll(), (problem = checkSequence(rowsOf(sub, 2), run, 100)).isEmpty(); },
                  10000);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }

    // Rows made while no broker answers wait in the queue, beyond the program's end: the next run sends
    // them first, in order, and then its own. A bound too small for them all drops the oldest, counted.
    void queueOutlivesTheProgram() {
        QTemporaryDir dir;
        // Nothing listens on this port during the first run. The broker of the second run is given
        // the same port.
        const int port = FreeLoopbackPort();
        const QString queue = dir.filePath("queue");
        QString firstRun;
        qint64 kept = 0;
        {
            TPublisher publisher;
            // The small queue bound forces the oldest rows to be dropped.
            TPublishOptions o = options(plainUrl(port), queue);
            o.QueueLimitBytes = 16 * 1024; // about 50 rows of these
            QString error;
            QVERIFY(publisher.Open(o, &error));
            publisher.Start();
            const TPublishCheck check = publisher.WaitForCheck(10000);
            // A refused connection is reported as Unreachable, with the host, the port and the
            // system's reason.
            QCOMPARE(check.Result, TPublishCheck::Unreachable);
            QVERIFY2(check.Message.contains(
                         QStringLiteral("broker 127.0.0.1:%1 not reachable: Connection refused").arg(port)),
                     qPrintable(check.Message));
            for (int n = 1; n <= 80; ++n)
                publisher.PublishRow(makeRow(3, n));
            // Each of the 80 rows ends up either queued or dropped. With 16 KiB kept, roughly 30
            // are dropped.
            QVERIFY(WaitUntil([&] { return publisher.Counts().Queued + publisher.Counts().Dropped == 80; },
                              10000));
            QVERIFY(publisher.Counts().Dropped > 0);
            QCOMPARE(publisher.Counts().Published, 0);
            // kept is how many rows the bound let stay, the newest ones.
            kept = publisher.Counts().Queued;
            firstRun = publisher.Run().Start.toString(Qt::ISODateWithMs);
            // Stopping, and leaving the block, releases the queue so that the second publisher may
            // open it (see oneProgramPerQueue).
            publisher.Stop();
        }
        TestBroker broker(dir.path(), port);
        QVERIFY2(broker.Start(), qPrintable(broker.Log()));
        TestSubscriber sub;
        QVERIFY(sub.Start(port, Prefix + "/#", Prefix + "/probe"));
        TPublisher publisher;
        QString error;
        QVERIFY(publisher.Open(options(plainUrl(port), queue), &error));
        // The queued count is read back from disk at Open, before any connection.
        QCOMPARE(publisher.Counts().Queued, kept);
        // The run id is the start time in milliseconds, so the pause makes the second run's id
        // differ from the first.
        QThread::msleep(2); // a run of its own
        publisher.Start();
        // Rows 101..110 are used so that their values differ from any row of the first run.
        for (int n = 1; n <= 10; ++n)
            publisher.PublishRow(makeRow(3, 100 + n));
        QVERIFY(WaitUntil([&] { return sub.Poll(), rowsOf(sub, 3).size() >= kept + 10; }, 15000));
        const QList<QJsonObject> rows = rowsOf(sub, 3);
        // Exactly kept + 10: the dropped rows must not come back, and no row may arrive twice.
        QCOMPARE(rows.size(), kept + 10);
        // The newest rows of the first run, in order, then the second run's.
        for (int i = 0; i < kept; ++i) {
            QCOMPARE(rows[i].value("run").toString(), firstRun);
            // With kept = 50, the first run's rows arrive as seq 31..80, as the oldest 30 were
            // dropped.
            QCOMPARE(rows[i].value("seq").toInteger(), 80 - kept + 1 + i);
            QVERIFY(sameValues(rows[i], 3, int(80 - kept + 1 + i)));
        }
        for (int i = 0; i < 10; ++i) {
            QVERIFY(rows[kept + i].value("run").toString() != firstRun);
            // The second run numbers its rows from 1 again.
            QCOMPARE(rows[kept + i].value("seq").toInteger(), i + 1);
        }
        QVERIFY(WaitUntil([&] { return publisher.Counts().Published == kept + 10; }, 5000));
    }

    // A station that ends without a word (killed) is shown offline by its last will.
    void lastWillWhenKilled() {
        QTemporaryDir dir;
        TestBroker broker(dir.path());
        QVERIFY2(broker.Start(), qPrintable(broker.Log()));
        // The child is this same test program, started in its child mode.
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // This variable makes main run runChild instead of the tests. The URL points at this
        // test's broker.
        env.insert("X714_TEST_PUBLISH_CHILD", plainUrl(broker.Port()));
        env.insert("X714_TEST_PUBLISH_QUEUE", dir.filePath("queue"));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForStarted(10000));
        // Waits in steps of up to 100 ms for the child's first line, for at most 15 s.
        QVERIFY(WaitUntil(
            [&] { return child.canReadLine() || (child.waitForReadyRead(100), child.canReadLine()); },
            15000));
        // The child prints "connected" once its first check succeeds, so the retained "online" is
        // in place.
        QCOMPARE(child.readLine().trimmed(), QByteArray("connected"));
        QCOMPARE(retained(broker.Port(), Prefix + "/state"), QByteArray("1 online"));
        ::kill(pid_t(child.processId()), SIGKILL);
        QVERIFY(child.waitForFinished(10000));
        // Polls until the last will has replaced "online" with "offline".
        QVERIFY(WaitUntil([&] { return retained(broker.Port(), Prefix + "/state") == "1 offline"; }, 10000));
    }

    // TLS (certificate always verified) and the login: what connects, and the one message of each refusal.
    void tlsAndLogin_data() {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("passwordFile");
        QTest::addColumn<QString>("ca");
        QTest::addColumn<QString>("systemCa"); // SSL_CERT_FILE: what "the system's CAs" are
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("message");
        // An empty systemCa points SSL_CERT_FILE at none.crt, a file this test never writes, so
        // there are no system CAs to fall back on.
        QTest::newRow("right CA and password") << "localhost"
                                               << "station"
                                               << "right.pw"
                                               << "ca.crt"
                                               << "" << int(TPublishCheck::Connected) << "";
        // No CA file is given, so the broker's certificate can only be verified through the system
        // store.
        QTest::newRow("the system trusts the CA") << "localhost"
                                                  << "station"
                                                  << "right.pw"
                                                  << ""
                                                  << "ca.crt" << int(TPublishCheck::Connected) << "";
        QTest::newRow("wrong password")
            << "localhost"
            << "station"
            << "wrong.pw"
            << "ca.crt"
            << "" << int(TPublishCheck::Rejected)
            << "refused the login as station (not authorised): check the user name and password";
        QTest::newRow("no user") << "localhost"
                                 << ""
                                 << ""
                                 << "ca.crt"
                                 << "" << int(TPublishCheck::Rejected)
                                 << "refused the login without a user name";
        // tlsAndLogin puts the broker's port in place of %1.
        QTest::newRow("unknown CA")
            << "localhost"
            << "station"
            << "right.pw"
            << "other.crt"
            << "" << int(TPublishCheck::Rejected)
            << "the certificate of broker localhost:%1 was not accepted (certificate verify failed)";
        // Here only the end of the message is checked, without the host and port.
        QTest::newRow("the system does not know the CA")
            << "localhost"
            << "station"
            << "right.pw"
            << ""
            << "other.crt" << int(TPublishCheck::Rejected) << "was not accepted (certificate verify failed)";
        // The certificate is valid but names only localhost, so connecting by IP must fail
        // verification.
        QTest::newRow("certificate names another host")
            << "127.0.0.1"
            << "station"
            << "right.pw"
            << "ca.crt"
            << "" << int(TPublishCheck::Rejected) << "was not accepted (certificate verify failed)";
    }
    void tlsAndLogin() {
        QFETCH(QString, host);
        QFETCH(QString, user);
        QFETCH(QString, passwordFile);
        QFETCH(QString, ca);
        QFETCH(QString, systemCa);
        QFETCH(int, result);
        QFETCH(QString, message);
        const QString d = m_tls.path() + '/';
        // SSL_CERT_FILE decides which CAs count as the system's for this row.
        if (systemCa.isEmpty())
            qputenv("SSL_CERT_FILE", (d + "none.crt").toLocal8Bit());
        else
            qputenv("SSL_CERT_FILE", (d + systemCa).toLocal8Bit());
        QTemporaryDir dir;
        const int port = m_tlsBroker->Port();
        TPublishOptions o = options(QStringLiteral("mqtts://%1%2:%3/%4")
                                        .arg(user.isEmpty() ? QString() : user + '@', host)
                                        .arg(port)
                                        .arg(Prefix),
                                    dir.filePath("queue"));
        // Files are named relative to the certificate directory, and an empty name means none is
        // set.
        o.PasswordFile = passwordFile.isEmpty() ? QString() : d + passwordFile;
        o.CaFile = ca.isEmpty() ? QString() : d + ca;
        TPublisher publisher;
        QString error;
        QVERIFY2(publisher.Open(o, &error), qPrintable(error));
        publisher.Start();
        const TPublishCheck check = publisher.WaitForCheck(10000);
        // Unset after the check, so the next rows and tests start without it.
        qunsetenv("SSL_CERT_FILE");
        QVERIFY2(check.Result == result, qPrintable(check.Message));
        if (message.contains("%1")) message = message.arg(port);
        QVERIFY2(check.Message.contains(message), qPrintable(check.Message));
        // The message must be a single line.
        QVERIFY(!check.Message.contains('\n'));
        if (result == TPublishCheck::Connected) {
            publisher.PublishRow(makeRow(1, 1));
            QVERIFY(WaitUntil([&] { return publisher.Counts().Published == 1; }, 10000));
        } else {
            // A refusal is also what Problem reports.
            QCOMPARE(publisher.Problem(), check.Message);
            // Rows wait all the same, as they would for a broker that is away.
            publisher.PublishRow(makeRow(1, 1));
            QVERIFY(WaitUntil([&] { return publisher.Counts().Queued == 1; }, 10000));
        }
    }

    // What Open refuses before any connection is tried.
    void badOptions_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("passwordFile");
        QTest::addColumn<QString>("ca");
        QTest::addColumn<QString>("message");
        // The URL has no path, so there is no topic prefix.
        QTest::newRow("bad URL") << "mqtt://broker"
                                 << ""
                                 << ""
                                 << "--publish mqtt://broker: no topic prefix";
        QTest::newRow("password file without user") << "mqtt://broker/p"
                                                    << "right.pw"
                                                    << ""
                                                    << "a password file needs a user name in the URL";
        // none.pw is never written, so reading it fails.
        QTest::newRow("missing password file") << "mqtt://u@broker/p"
                                               << "none.pw"
                                               << ""
                                               << "cannot read the password file";
        QTest::newRow("CA without TLS") << "mqtt://broker/p"
                                        << ""
                                        << "ca.crt"
                                        << "a CA file is for mqtts:// URLs";
        // right.pw exists but holds a password, not a certificate.
        QTest::newRow("CA file not PEM") << "mqtts://broker/p"
                                         << ""
                                         << "right.pw"
                                         << "holds no PEM certificate";
        QTest::newRow("missing CA file") << "mqtts://broker/p"
                                         << ""
                                         << "none.crt"
                                         << "cannot read the CA file";
    }
    // The files come from m_tls, so these rows rely on initTestCase having made them.
    void badOptions() {
        QFETCH(QString, url);
        QFETCH(QString, passwordFile);
        QFETCH(QString, ca);
        QFETCH(QString, message);
        const QString d = m_tls.path() + '/';
        QTemporaryDir dir;
        TPublishOptions o = options(url, dir.filePath("queue"));
        o.PasswordFile = passwordFile.isEmpty() ? QString() : d + passwordFile;
        o.CaFile = ca.isEmpty() ? QString() : d + ca;
        TPublisher publisher;
        QString error;
        QVERIFY(!publisher.Open(o, &error));
        QVERIFY2(error.contains(message), qPrintable(error));
        // A failed Open leaves the publisher not open.
        QVERIFY(!publisher.IsOpen());
    }

    // Port 1 is never used for a connection: Open alone takes the queue, and Start is never
    // called.
    void oneProgramPerQueue() {
        QTemporaryDir dir;
        TPublisher first, second;
        QString error;
        QVERIFY(first.Open(options("mqtt://127.0.0.1:1/p", dir.path()), &error));
        // The second Open of the same queue directory fails while the first publisher holds it.
        QVERIFY(!second.Open(options("mqtt://127.0.0.1:1/p", dir.path()), &error));
        QVERIFY2(error.contains("is in use by"), qPrintable(error));
    }
};

// With X714_TEST_PUBLISH_CHILD=URL: a publisher that says "connected" and runs until it is killed.
int runChild(const QString& url) {
    TPublisher publisher;
    QString error;
    // Exit code 2 means Open failed. The parent then never reads "connected" and times out.
    if (!publisher.Open(options(url, qEnvironmentVariable("X714_TEST_PUBLISH_QUEUE")), &error)) return 2;
    // Each check outcome becomes a line on stdout. The flush is needed because stdout to a pipe is
    // buffered, and the parent waits for this line.
    QObject::connect(&publisher, &TPublisher::Checked, [](const TPublishCheck& check) {
        std::printf("%s\n",
                    check.Result == TPublishCheck::Connected ? "connected" : qPrintable(check.Message));
        std::fflush(stdout);
    });
    publisher.Start();
    // The event loop runs until the process is killed.
    return QCoreApplication::exec();
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // The child mode is chosen before the test runner starts, so the child runs no tests.
    if (qEnvironmentVariableIsSet("X714_TEST_PUBLISH_CHILD"))
        return runChild(qEnvironmentVariable("X714_TEST_PUBLISH_CHILD"));
    TestPublisher test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_publisher.moc"
