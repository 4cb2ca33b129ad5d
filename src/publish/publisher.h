#pragma once

#include "publish_message.h"
#include "publish_queue.h"
#include "publish_url.h"

#include <QDateTime>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QThread>
#include <QVector>
#include <array>
#include <atomic>

class TPublisherWorker;

// What a publisher needs to know, as the options of x714 and x714ctl give it:
//   --publish URL, --publish-password-file FILE (else $X714_MQTT_PASSWORD), --publish-ca FILE.
struct TPublishOptions {
    QString Url;
    QString PasswordFile;
    QString CaFile;   // a private CA's certificate (PEM); without it the system's CAs are trusted
    QString Station;  // empty: the machine's host name
    QString QueueDir; // empty: <drive C>/publish
    qint64 QueueLimitBytes = TPublishQueue::DefaultLimitBytes;
    // Pauses between connection attempts grow from 1 s up to this.
    int RetryMaxMs = 16000;
    // An attempt that has no answer from the broker in this time is given up and tried again.
    int ConnectTimeoutMs = 10000;
};

// The outcome of the first connection attempt.
struct TPublishCheck {
    enum Kind {
        Pending,     // no answer yet
        Connected,   // the broker took the login
        Unreachable, // no broker answered (refused, no route, no such host, time-out): rows are queued
        Rejected, // a broker answered and refused: the login, the certificate, TLS; retrying cannot mend it
    };
    Kind Result = Pending;
    QString Message; // one line, for the operator
};

// Counts since the publisher was opened (Queued: rows in the queue now, those of earlier runs included).
struct TPublishCounts {
    qint64 Published = 0; // rows the broker acknowledged
    qint64 Queued = 0;    // rows waiting in the queue for an acknowledgement
    qint64 Dropped = 0;   // rows dropped: the oldest beyond the queue's bound, or not written to it
};

// Sends rows and bench states to an MQTT broker (libmosquitto), one class for the window and x714ctl.
//
//   TPublisher publisher;
//   QString error;
//   if (!publisher.Open(options, &error)) ...;          // bad URL, password file, CA file or queue: exit 2
//   publisher.Start();                                   // connects in the background
//   TPublishCheck check = publisher.WaitForCheck(5000);  // x714ctl: Rejected -> exit 2 before any bench
//   ... publisher.PublishRow(row); publisher.PublishBenchState(state);
//   publisher.Stop();                                    // "offline", then the connection closes
//
// Topics under the URL's PREFIX: PREFIX/bench/N/row (one JSON object per row, QoS 1), PREFIX/bench/N/state
// (retained), PREFIX/state ("online" retained once connected, "offline" as the last will and at Stop).
// Every row and state goes through the disk queue (TPublishQueue) first and leaves it when the broker
// acknowledges it; while the broker cannot be reached they wait there, and go out in order once it is
// back, after a restart of the program too. The client id is "x714-STATION" with a persistent session
// (clean session off). Nothing is subscribed to: the program takes nothing from the broker.
//
// The network and the queue's files are handled by a thread of the publisher's own, so neither a broker
// that is away nor a slow name lookup ever holds up the caller's thread; the calls below return at once
// (WaitForCheck and Stop wait for their time-outs at most, Stop longer only while that thread is in a
// name lookup). While rows keep coming, that thread takes them in batches every 50 ms. Signals arrive in
// the caller's thread.
class TPublisher : public QObject {
    Q_OBJECT
public:
    explicit TPublisher(QObject* parent = nullptr);
    ~TPublisher() override; // Stop()

    // Reads the URL, the password and the CA file and opens the queue (a previous run's rows are sent
    // first). False with one line in ERROR for what the user must mend; nothing is connected yet.
    // A publisher is opened once: for other options, Stop it and open a new one (the queue carries over).
    bool Open(const TPublishOptions& options, QString* error);
    bool IsOpen() const { return m_worker != nullptr; }
    // Starts connecting; Checked follows once with the outcome of the first attempt.
    void Start();
    // Waits, handling events, for the first attempt's outcome; Unreachable when none came in TIMEOUTMS
    // (the attempt goes on in the background). For x714ctl before any bench is opened.
    TPublishCheck WaitForCheck(int timeoutMs);
    TPublishCheck Check() const;

    // Queues a row for PREFIX/bench/N/row; its seq counts the bench's rows from Open. A bench outside
    // 1..4 is ignored.
    void PublishRow(const TPublishRow& row);
    // The rows of one table row (PublishRowsOf), handed over at once.
    void PublishRows(const QVector<TPublishRow>& rows);
    // Queues a bench's state for PREFIX/bench/N/state (retained).
    void PublishBenchState(const TPublishBenchState& state);

    // Publishes "offline", waits up to TIMEOUTMS for the broker to acknowledge what is on its way, and
    // closes the connection and the queue. What was not acknowledged stays queued for the next run.
    void Stop(int timeoutMs = 2000);

    TPublishCounts Counts() const;
    bool Connected() const { return m_connected.load(); }
    // Empty while connected; else why not ("broker plant:1883 not reachable: Connection refused").
    QString Problem() const;
    QString ClientId() const { return m_clientId; }
    QString QueueDir() const { return m_queueDir; }
    TPublishUrl Url() const { return m_url; }
    // The run's station and start, as every payload carries them.
    TPublishRun Run() const { return m_run; }

signals:
    void Checked(const TPublishCheck& check);
    // Connected or not, with Problem() (empty once connected).
    void ConnectionChanged(bool connected, const QString& problem);
    // A queue file could not be written or read (the message says which and why).
    void QueueError(const QString& message);

private:
    friend class TPublisherWorker;
    void workerChecked(const TPublishCheck& check);
    void workerConnection(bool connected, const QString& problem);

    TPublisherWorker* m_worker = nullptr;
    QThread m_thread;
    TPublishUrl m_url;
    QString m_clientId, m_queueDir;
    TPublishRun m_run;
    std::array<qint64, 4> m_seq{};
    TPublishCheck m_check;
    mutable QMutex m_mutex; // m_problem
    QString m_problem;
    std::atomic<bool> m_connected{false};
    std::atomic<qint64> m_published{0}, m_queued{0}, m_dropped{0};
    std::atomic<bool> m_stopped{false};
};

// The client id for a station: "x714-" and the station's name, with what is not a letter, digit, '.',
// '_' or '-' replaced by '_'.
QString PublishClientId(const QString& station);
