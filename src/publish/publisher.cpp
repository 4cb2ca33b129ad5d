/*
 * Publishes rows and bench states to an MQTT broker from a thread of its own, through the disk
 * queue, so nothing is lost while the broker is away. TPublisher checks the URL, password and CA
 * file in the caller's thread and opens the queue through the worker. It then moves the worker
 * into m_thread and queues Init, so Start, Publish* and Stop are meant to follow Open in that
 * order. Posted items cross threads in a vector guarded by a mutex. The worker appends them to
 * TPublishQueue, publishes them at QoS 1 up to InFlightWindow at a time, and acknowledges each
 * queue entry when libmosquitto reports its message id delivered. Results and counts come back to
 * the owner through queued calls, the owner's mutex and values read with load().
 */
#include "publisher.h"

#include "paths.h"

#include <QEventLoop>
#include <QFile>
#include <QSocketNotifier>
#include <QSysInfo>
#include <QTimer>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mosquitto.h>
#include <mutex>
#include <sys/socket.h>
#include <unordered_map>
#include <vector>

namespace {

// Messages handed to the connection before their acknowledgements come back.
constexpr int InFlightWindow = 100;
// Passed to mosquitto_connect_async; tick() runs mosquitto_loop_misc each second, which keeps the
// connection alive between packets.
constexpr int KeepAliveSeconds = 30;
// The delay before the first retry. fail() doubles it after each failure, capped at RetryMaxMs but
// never below this value. With RetryMaxMs 5000 the delays go 1000, 2000, 4000, 5000, 5000;
// connected() resets it.
constexpr int RetryFirstMs = 1000;
// How often a busy worker takes the rows posted and the acknowledgements received.
constexpr int BatchMs = 50;
// What the broker's refusal codes of a login mean (MQTT 3.1.1).
constexpr std::array<const char*, 6> ConnackTexts{
    "accepted",           "unacceptable protocol version", "client id rejected",
    "server unavailable", "bad user name or password",     "not authorised"};
// Retained on the station's state topic. "online" is sent on each connect; "offline" is the last
// will and is also sent at a clean stop.
const QByteArray OnlineText = QByteArrayLiteral("online");
const QByteArray OfflineText = QByteArrayLiteral("offline");

// mosquitto_lib_init runs once per process, however many publishers are opened.
void initLibrary() {
    static std::once_flag once;
    std::call_once(once, [] { mosquitto_lib_init(); });
}

QString errnoText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

// The loop starts at 5 so that the "x714-" prefix is kept. Every other character outside
// [A-Za-z0-9._-] becomes '_', so station "bench 2/a" gives "x714-bench_2_a".
QString PublishClientId(const QString& station) {
    QString id = QStringLiteral("x714-") + station;
    for (qsizetype i = 5; i < id.size(); ++i) {
        const QChar c = id.at(i);
        const bool ok = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                        (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                        (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.') ||
                        c == QLatin1Char('_') || c == QLatin1Char('-');
        if (!ok) id[i] = QLatin1Char('_');
    }
    return id;
}

// The publisher's thread: the libmosquitto client (driven by socket notifiers and timers, never by a
// loop that waits), the connection attempts and the queue. Everything here runs in that thread, apart
// from OpenQueue, which runs before the thread starts, and Post, which the owner's thread calls.
class TPublisherWorker : public QObject {
public:
    TPublisherWorker(TPublisher* owner, const TPublishOptions& options)
        : m_owner(owner), m_options(options) {}
    ~TPublisherWorker() override = default;

    // Runs in the caller's thread before the worker moves, so a queue that cannot be opened makes
    // TPublisher::Open fail at once.
    bool OpenQueue(QString* error) {
        if (!m_queue.Open(m_owner->m_queueDir, m_options.QueueLimitBytes, error)) return false;
        updateCounts();
        return true;
    }
    QString QueueWarning() const { return m_queue.Warning(); }

    // ---- in the worker's thread ----
    void Init(const QByteArray& user, const QByteArray& password, bool hasPassword) {
        // Init runs in the worker's thread through a queued call. That is why the timers are
        // created here: they then belong to that thread.
        m_user = user;
        m_password = password;
        m_hasPassword = hasPassword;
        m_host = m_owner->m_url.Host.toUtf8();
        m_prefix = m_owner->m_url.Prefix;
        m_run = m_owner->m_run;
        m_stateTopic = StationStateTopic(m_owner->m_url.Prefix);
        m_clientId = m_owner->m_clientId.toUtf8();
        m_caFile = QFile::encodeName(m_options.CaFile);
        // Each second: the queue head is saved and libmosquitto's periodic work is run.
        m_tick = new QTimer(this);
        m_tick->setInterval(1000);
        QObject::connect(m_tick, &QTimer::timeout, this, [this] { tick(); });
        m_tick->start();
        m_retry = new QTimer(this);
        m_retry->setSingleShot(true);
        QObject::connect(m_retry, &QTimer::timeout, this, [this] { connectNow(); });
        // An attempt that has had no CONNACK within ConnectTimeoutMs fails as Unreachable, which
        // schedules a retry.
        m_connectTimer = new QTimer(this);
        m_connectTimer->setSingleShot(true);
        QObject::connect(m_connectTimer, &QTimer::timeout, this, [this] {
            fail(TPublishCheck::Unreachable, QStringLiteral("no answer from broker %1 in %2 s")
                                                 .arg(m_owner->m_url.HostPort())
                                                 .arg(m_options.ConnectTimeoutMs / 1000.0));
        });
        m_batch = new QTimer(this);
        m_batch->setInterval(BatchMs);
        QObject::connect(m_batch, &QTimer::timeout, this, [this] { batch(); });
        // Bounds how long BeginStop waits for the "offline" message and the outstanding
        // acknowledgements.
        m_stopTimer = new QTimer(this);
        m_stopTimer->setSingleShot(true);
        QObject::connect(m_stopTimer, &QTimer::timeout, this, [this] { finishStop(); });
    }

    void Start() {
        // m_stopping is checked so that a Start queued after Stop does nothing.
        if (!m_started && !m_stopping) {
            m_started = true;
            connectNow();
        }
    }

    // What the owner's thread hands over: rows (with their seq) and bench states.
    struct Posted {
        // Chooses which of row/seq or state the worker reads; the other part is left default.
        bool isRow = true;
        TPublishRow row;
        qint64 seq = 0;
        TPublishBenchState state;
    };

    // From the owner's thread. Only a worker at rest is woken: while rows keep coming it takes them in
    // batches (see batch()).
    void Post(std::vector<Posted>&& items) {
        bool wake = false;
        {
            QMutexLocker lock(&m_postMutex);
            m_posted.insert(m_posted.end(), std::make_move_iterator(items.begin()),
                            std::make_move_iterator(items.end()));
            // m_resting is read and cleared under the same mutex with which batch() sets it while
            // m_posted is empty. A post therefore either lands in a batch that is still running or
            // finds the worker resting and wakes it; it is never left behind.
            wake = m_resting;
            m_resting = false;
        }
        if (wake)
            QMetaObject::invokeMethod(
                this, [this] { startBatches(); }, Qt::QueuedConnection);
    }

    void BeginStop(int timeoutMs) {
        if (m_stopping) return;
        // Posted items are taken in before m_stopping is set, because takePosted discards anything
        // it finds once stopping.
        takePosted();
        m_stopping = true;
        m_retry->stop();
        // Without a connection there is nothing to say goodbye to; the queue keeps what is unsent
        // for the next run.
        if (!m_connected) {
            finishStop();
            return;
        }
        // A clean end: "offline" in place of the last will, after what is on its way.
        m_offlineMid = -1;
        // Retained at QoS 1. acked() matches m_offlineMid, and finishStop runs once this and every
        // tracked message are acknowledged, or when m_stopTimer fires.
        if (mosquitto_publish(m_mosq, &m_offlineMid, m_stateTopic.constData(), int(OfflineText.size()),
                              OfflineText.constData(), 1, true) != MOSQ_ERR_SUCCESS) {
            finishStop();
            return;
        }
        updateWrite();
        // With m_stopping set, updateRead turns socket reading back on, so acknowledgements still
        // arrive without batches.
        updateRead();
        m_stopTimer->start(timeoutMs);
    }

private:
    // While rows come, the worker wakes every BatchMs and does everything at once: the rows posted
    // since, one write to the queue, their publishing, and the acknowledgements that came back (the
    // socket is not watched meanwhile). One wake-up per row and per acknowledgement would cost more
    // than the rest of publishing together. At rest the socket is watched again.
    void startBatches() {
        // A queued wake-up can arrive after finishStop has deleted the timers.
        if (m_finished) return;
        if (!m_batch->isActive()) m_batch->start();
        batch();
    }
    void batch() {
        takePosted();
        if (m_mosq && m_connected && !m_stopping) {
            // Reading here fires the publish callbacks, and with them acked(), for whatever
            // acknowledgements have arrived since the last batch.
            const int rc = mosquitto_loop_read(m_mosq, 1);
            afterLoop(rc, errno);
        }
        // Batching goes on while messages are in flight, because the read notifier is off then and
        // batch() is what collects their acknowledgements.
        if (!m_connected || m_queue.InFlight() == 0) {
            QMutexLocker lock(&m_postMutex);
            if (m_posted.empty()) {
                m_resting = true;
                m_batch->stop();
            }
        }
        updateRead();
    }
    void updateRead() {
        // Reading is on while connecting (the handshake needs it), while stopping, or when no
        // batch timer runs; otherwise batch() reads.
        if (m_readNotifier) m_readNotifier->setEnabled(!m_connected || m_stopping || !m_batch->isActive());
    }

    void takePosted() {
        std::vector<Posted> items;
        {
            QMutexLocker lock(&m_postMutex);
            items.swap(m_posted);
        }
        // Items taken after BeginStop are dropped; BeginStop itself took in the ones posted before
        // it.
        if (items.empty() || m_stopping) return;
        // The whole batch goes to the queue in one Append, which writes as few times as the
        // segments allow.
        QVector<TQueuedMessage> messages(qsizetype(items.size()));
        for (size_t i = 0; i < items.size(); ++i) {
            const Posted& p = items[i];
            TQueuedMessage& m = messages[qsizetype(i)];
            if (p.isRow) {
                m.Topic = RowTopic(m_prefix, p.row.Bench);
                // SEQ was counted per bench in the owner's thread, in the order the rows were
                // posted.
                m.Payload = RowPayload(p.row, m_run, p.seq);
                m.Row = true;
            } else {
                m.Topic = BenchStateTopic(m_prefix, p.state.Bench);
                m.Payload = BenchStatePayload(p.state, m_run);
                // Bench states are retained so that a new subscriber sees each bench's last state;
                // rows are not.
                m.Retain = true;
            }
        }
        QString error;
        // On failure Append leaves the failed messages unqueued and counts their rows as dropped.
        if (!m_queue.Append(messages, &error)) queueError(error);
        updateCounts();
        if (m_connected) pump();
    }

    // ---- connection attempts ----
    void connectNow() {
        dropClient();
        // clean_session is false, so the broker keeps the session of this client id, which stays
        // the same for the station.
        m_mosq = mosquitto_new(m_clientId.constData(), false, this);
        if (!m_mosq) {
            fail(TPublishCheck::Unreachable,
                 QStringLiteral("cannot make an MQTT client: %1").arg(errnoText(errno)));
            return;
        }
        // MQTT 3.1.1, whose CONNACK codes are what ConnackTexts and refused() describe.
        mosquitto_int_option(m_mosq, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
        mosquitto_max_inflight_messages_set(m_mosq, InFlightWindow);
        // The callbacks only record what happened; afterLoop acts on it once the loop call has
        // returned.
        mosquitto_connect_callback_set(m_mosq, [](mosquitto*, void* self, int rc) {
            static_cast<TPublisherWorker*>(self)->m_connack = rc;
        });
        mosquitto_disconnect_callback_set(m_mosq, [](mosquitto*, void* self, int rc) {
            auto* w = static_cast<TPublisherWorker*>(self);
            w->m_disconnected = true;
            w->m_disconnectRc = rc;
        });
        mosquitto_publish_callback_set(m_mosq, [](mosquitto*, void* self, int mid) {
            static_cast<TPublisherWorker*>(self)->acked(mid);
        });
        // Only warnings and errors are kept, and only the last one, for failWith to explain a TLS
        // failure.
        mosquitto_log_callback_set(m_mosq, [](mosquitto*, void* self, int level, const char* text) {
            if (level & (MOSQ_LOG_ERR | MOSQ_LOG_WARNING))
                static_cast<TPublisherWorker*>(self)->m_lastLog = text;
        });
        // Published by the broker when the connection ends without a DISCONNECT, so subscribers
        // see "offline" after a crash or a lost network.
        mosquitto_will_set(m_mosq, m_stateTopic.constData(), int(OfflineText.size()), OfflineText.constData(),
                           1, true);
        if (!m_user.isEmpty())
            mosquitto_username_pw_set(m_mosq, m_user.constData(),
                                      m_hasPassword ? m_password.constData() : nullptr);
        if (m_owner->m_url.Tls) {
            int rc = MOSQ_ERR_SUCCESS;
            // A CA file given in the options replaces the operating system's certificates.
            if (!m_caFile.isEmpty())
                rc = mosquitto_tls_set(m_mosq, m_caFile.constData(), nullptr, nullptr, nullptr, nullptr);
            else
                rc = mosquitto_int_option(m_mosq, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
            // The broker's certificate must chain to a trusted CA and name the host.
            if (rc == MOSQ_ERR_SUCCESS) rc = mosquitto_tls_opts_set(m_mosq, 1, nullptr, nullptr);
            if (rc == MOSQ_ERR_SUCCESS) rc = mosquitto_tls_insecure_set(m_mosq, false);
            if (rc != MOSQ_ERR_SUCCESS) {
                fail(TPublishCheck::Rejected,
                     QStringLiteral("TLS cannot be set up with the CA file %1: %2")
                         .arg(m_options.CaFile, QString::fromUtf8(mosquitto_strerror(rc))));
                return;
            }
        }
        // The callback state is reset for each attempt; errno is cleared so that failWith sees
        // only what this connect set.
        m_lastLog.clear();
        m_connack = -1;
        m_disconnected = false;
        errno = 0;
        const int rc =
            mosquitto_connect_async(m_mosq, m_host.constData(), m_owner->m_url.Port, KeepAliveSeconds);
        if (rc != MOSQ_ERR_SUCCESS) {
            const int error = errno;
            failWith(rc, error);
            return;
        }
        // The notifiers watch this socket; libmosquitto owns it and closes it in
        // mosquitto_destroy.
        m_fd = mosquitto_socket(m_mosq);
        if (m_fd < 0) {
            failWith(MOSQ_ERR_NO_CONN, 0);
            return;
        }
        m_readNotifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
        QObject::connect(m_readNotifier.get(), &QSocketNotifier::activated, this,
                         [this] { activity(false); });
        m_writeNotifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Write);
        QObject::connect(m_writeNotifier.get(), &QSocketNotifier::activated, this,
                         [this] { activity(true); });
        // Until the TCP connection stands, its completion (or failure) shows as the socket being writable.
        m_tcpPending = true;
        m_connectTimer->start(m_options.ConnectTimeoutMs);
    }

    void activity(bool writable) {
        if (!m_mosq) return;
        if (m_tcpPending) {
            // libmosquitto does not see a TLS connection that was refused before the handshake began.
            int error = 0;
            socklen_t length = sizeof error;
            // SO_ERROR gives the outcome of the non-blocking connect, for example a refused port,
            // before libmosquitto has looked at it.
            if (getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error != 0) {
                fail(TPublishCheck::Unreachable, notReachable(errnoText(error)));
                return;
            }
            // Only a writable event ends the wait: a readable one during it is passed to the
            // library but leaves m_tcpPending set.
            if (writable) m_tcpPending = false;
        }
        const int rc = writable ? mosquitto_loop_write(m_mosq, 1) : mosquitto_loop_read(m_mosq, 1);
        afterLoop(rc, errno);
    }

    void tick() {
        QString error;
        // The head is saved even while disconnected. Its failure is reported but does not stop the
        // loop work below.
        if (!m_queue.SaveHead(&error)) queueError(error);
        // Nothing periodic to do before the TCP connection stands.
        if (!m_mosq || m_tcpPending) return;
        const int rc = mosquitto_loop_misc(m_mosq);
        afterLoop(rc, errno);
    }

    // What the callbacks of the last loop call told, and its result.
    void afterLoop(int rc, int error) {
        if (!m_mosq) return;
        // A refusal is checked first, so a CONNACK refusal followed by the broker closing the
        // socket is reported as the refusal.
        if (m_connack > 0) {
            refused(m_connack);
            return;
        }
        if (m_connack == 0 && !m_connected) connected();
        if (m_disconnected || rc != MOSQ_ERR_SUCCESS) {
            // The disconnect callback's code wins over the loop's. When both are success the
            // connection still ended, so CONN_LOST is reported.
            if (m_disconnected && m_disconnectRc != MOSQ_ERR_SUCCESS) rc = m_disconnectRc;
            failWith(rc == MOSQ_ERR_SUCCESS ? MOSQ_ERR_CONN_LOST : rc, error);
            return;
        }
        // acked() cannot publish inside the callback, so it only sets m_wantPump and the refill
        // happens here.
        if (m_wantPump) pump();
        updateWrite();
        updateRead();
    }

    void connected() {
        // The log tells why a TLS handshake failed; once connected it would only cost a formatted debug
        // line per packet.
        mosquitto_log_callback_set(m_mosq, nullptr);
        m_connected = true;
        m_connectTimer->stop();
        // A good connection starts the retry delays over at RetryFirstMs.
        m_retryDelayMs = RetryFirstMs;
        m_owner->m_connected = true;
        setProblem(QString());
        report(TPublishCheck::Connected, QString());
        // No message id is kept, so its acknowledgement matches nothing in m_mids.
        mosquitto_publish(m_mosq, nullptr, m_stateTopic.constData(), int(OnlineText.size()),
                          OnlineText.constData(), 1, true);
        // The previous connection's unacknowledged messages go out again, in order, before the rest.
        m_queue.Rewind();
        m_mids.clear();
        pump();
    }

    // Fills the window up to InFlightWindow messages. Next returns false with an empty error when
    // nothing waits; with an error, the rest of that segment is already skipped and the loop tries
    // again.
    void pump() {
        m_wantPump = false;
        if (!m_connected || m_stopping) return;
        while (m_queue.InFlight() < InFlightWindow) {
            TQueuedMessage message;
            QString error;
            if (!m_queue.Next(&message, &error)) {
                if (error.isEmpty()) break;
                queueError(error);
                updateCounts();
                continue;
            }
            int mid = 0;
            const int rc =
                mosquitto_publish(m_mosq, &mid, message.Topic.constData(), int(message.Payload.size()),
                                  message.Payload.constData(), 1, message.Retain);
            if (rc == MOSQ_ERR_NO_CONN || rc == MOSQ_ERR_CONN_LOST || rc == MOSQ_ERR_ERRNO ||
                rc == MOSQ_ERR_NOMEM) {
                // The connection is lost under the publish: the next one sends the message again.
                break;
            }
            if (rc != MOSQ_ERR_SUCCESS) {
                // The library refuses the message itself; kept, it would hold up every one after it.
                m_queue.Acknowledge(message.Index, true);
                queueError(
                    QStringLiteral("a message to %1 cannot be sent (%2): dropped")
                        .arg(QString::fromUtf8(message.Topic), QString::fromUtf8(mosquitto_strerror(rc))));
                updateCounts();
                continue;
            }
            // The id libmosquitto gave is mapped to the queue index so that acked() can
            // acknowledge the right record.
            m_mids[mid] = message.Index;
        }
        updateWrite();
    }

    // In the publish callback (inside a loop call): no call back into the client here.
    void acked(int mid) {
        // The stop's "offline" message is not in m_mids and is only noted here.
        if (m_stopping && mid == m_offlineMid) m_offlineAcked = true;
        const auto it = m_mids.find(mid);
        if (it != m_mids.end()) {
            // Acknowledge is true only for a row that was still waiting, so only such rows count
            // as published.
            if (m_queue.Acknowledge(it->second)) m_owner->m_published.fetch_add(1);
            m_mids.erase(it);
            updateCounts();
            m_wantPump = true;
        }
        // finishStop calls into the client (disconnect, destroy), so it is deferred out of the
        // callback to the event loop.
        if (m_stopping && m_offlineAcked && m_mids.empty())
            QTimer::singleShot(0, this, [this] { finishStop(); });
    }

    void updateWrite() {
        if (!m_mosq || !m_writeNotifier) return;
        // Writable is watched only while connecting or while the library has bytes to send; a
        // socket that can take data would otherwise fire without end.
        m_writeNotifier->setEnabled(m_tcpPending || mosquitto_want_write(m_mosq));
    }

    QString notReachable(const QString& why) const {
        return QStringLiteral("broker %1 not reachable: %2").arg(m_owner->m_url.HostPort(), why);
    }

    // A connection attempt or a connection ended with libmosquitto's RC (and ERRNO for a system error).
    void failWith(int rc, int error) {
        const QString broker = m_owner->m_url.HostPort();
        if (rc == MOSQ_ERR_TLS || rc == MOSQ_ERR_TLS_HANDSHAKE) {
            // "OpenSSL Error[0]: error:0A000086:SSL routines::certificate verify failed": the reason is last.
            QString why = m_lastLog.mid(m_lastLog.lastIndexOf(QLatin1Char(':')) + 1).trimmed();
            if (why.contains(QLatin1String("certificate verify failed")))
                fail(TPublishCheck::Rejected,
                     QStringLiteral(
                         "the certificate of broker %1 was not accepted (%2): it is not signed by a "
                         "trusted CA or does not name the host")
                         .arg(broker, why));
            else
                fail(TPublishCheck::Rejected,
                     QStringLiteral("TLS with broker %1 failed: %2")
                         .arg(broker, why.isEmpty() ? QStringLiteral("TLS error") : why));
            return;
        }
        QString why;
        if (rc == MOSQ_ERR_EAI)
            why = QStringLiteral("no such host, or no name service");
        else if (rc == MOSQ_ERR_ERRNO && error != 0)
            why = errnoText(error);
        else if (rc == MOSQ_ERR_CONN_LOST || rc == MOSQ_ERR_KEEPALIVE)
            why = QStringLiteral("the connection was lost");
        else
            why = QString::fromUtf8(mosquitto_strerror(rc));
        // The same reason reads "connection lost" once connected, and "not reachable" for an
        // attempt that never got there.
        if (m_connected)
            fail(TPublishCheck::Unreachable,
                 QStringLiteral("connection to broker %1 lost: %2").arg(broker, why));
        else
            fail(TPublishCheck::Unreachable, notReachable(why));
    }

    // The broker answered the login with refusal code RC.
    void refused(int rc) {
        const QString broker = m_owner->m_url.HostPort();
        // Codes 1 to 5 have a text; any higher code is shown by its number.
        const QString why = rc < int(ConnackTexts.size()) ? QString::fromLatin1(ConnackTexts[size_t(rc)])
                                                          : QStringLiteral("refusal code %1").arg(rc);
        // 3: the server is unavailable for now, which a later attempt may find otherwise.
        if (rc == 3) {
            fail(TPublishCheck::Unreachable, notReachable(why));
            return;
        }
        const QString user = m_user.isEmpty() ? QStringLiteral("without a user name")
                                              : QStringLiteral("as ") + QString::fromUtf8(m_user);
        // Codes 4 and 5 are login refusals and name the user. Like every refusal, they still lead
        // to a retry through fail().
        if (rc == 4 || rc == 5)
            fail(TPublishCheck::Rejected,
                 QStringLiteral("broker %1 refused the login %2 (%3): check the user name and "
                                "password")
                     .arg(broker, user, why));
        else
            fail(TPublishCheck::Rejected,
                 QStringLiteral("broker %1 refused the connection (%2)").arg(broker, why));
    }

    void fail(TPublishCheck::Kind kind, const QString& message) {
        // The client goes first, then the problem and the first report. While stopping there is no
        // retry, so the stop can finish.
        dropClient();
        setProblem(message);
        report(kind, message);
        if (m_stopping) {
            finishStop();
            return;
        }
        m_retry->start(m_retryDelayMs);
        // The next delay is computed after the retry is started with the current one.
        m_retryDelayMs = std::min(2 * m_retryDelayMs, std::max(RetryFirstMs, m_options.RetryMaxMs));
    }

    void dropClient() {
        // Possibly called from a notifier's own signal: they go once control is back in the event loop,
        // and are switched off before libmosquitto closes their socket.
        for (auto* notifier : {&m_readNotifier, &m_writeNotifier}) {
            if (!*notifier) continue;
            (*notifier)->setEnabled(false);
            // Released from the unique_ptr and deleted later, because the notifier may be in the
            // middle of emitting the signal that led here.
            notifier->release()->deleteLater();
        }
        if (m_mosq) mosquitto_destroy(m_mosq);
        m_mosq = nullptr;
        m_fd = -1;
        m_tcpPending = false;
        if (m_connected) {
            m_connected = false;
            m_owner->m_connected = false;
        }
        if (m_connectTimer) m_connectTimer->stop();
        // Message ids belong to the destroyed client, and Rewind makes every unacknowledged
        // message go out again on the next connection.
        m_mids.clear();
        m_queue.Rewind();
        m_wantPump = false;
    }

    void finishStop() {
        // More than one path can end the stop: the stop timer, the deferred call from acked(),
        // fail() while stopping, and BeginStop itself.
        if (m_finished) return;
        m_finished = true;
        if (m_mosq && m_connected) {
            // A clean DISCONNECT, flushed at once, keeps the broker from publishing the last will.
            mosquitto_disconnect(m_mosq);
            mosquitto_loop_write(m_mosq, 1);
        }
        dropClient();
        QString error;
        // Close saves the head, so acknowledged messages are not sent again next run.
        if (!m_queue.Close(&error)) queueError(error);
        updateCounts();
        // The timers stay in this thread (one of them may be calling us) and go when it ends.
        for (QTimer* timer : {m_tick, m_retry, m_connectTimer, m_stopTimer, m_batch}) {
            timer->stop();
            timer->setParent(nullptr);
            timer->deleteLater();
        }
        m_tick = m_retry = m_connectTimer = m_stopTimer = m_batch = nullptr;
        // The worker goes back to the owner's thread, where Stop deletes it after wait() returns.
        // quit() ends m_thread's event loop, which is what that wait is for.
        moveToThread(m_owner->thread());
        QThread::currentThread()->quit();
    }

    // ---- reports to the owner's thread ----
    void report(TPublishCheck::Kind kind, const QString& message) {
        // Only the first result of the worker's life reaches the owner as a check; later changes
        // travel through setProblem and ConnectionChanged.
        if (m_reported) return;
        m_reported = true;
        TPublisher* owner = m_owner;
        const TPublishCheck check{kind, message};
        QMetaObject::invokeMethod(
            owner, [owner, check] { owner->workerChecked(check); }, Qt::QueuedConnection);
    }
    void setProblem(const QString& problem) {
        {
            QMutexLocker lock(&m_owner->m_mutex);
            // A repeat of the same non-empty problem, as on every retry of a broker that stays
            // away, is not sent again; an empty problem (connected) is always sent.
            if (m_owner->m_problem == problem && !problem.isEmpty()) return;
            m_owner->m_problem = problem;
        }
        TPublisher* owner = m_owner;
        const bool connected = m_connected;
        QMetaObject::invokeMethod(
            owner, [owner, connected, problem] { owner->workerConnection(connected, problem); },
            Qt::QueuedConnection);
    }
    void queueError(const QString& message) {
        TPublisher* owner = m_owner;
        QMetaObject::invokeMethod(
            owner, [owner, message] { emit owner->QueueError(message); }, Qt::QueuedConnection);
    }
    void updateCounts() {
        // Read by TPublisher::Counts from the owner's thread through load().
        m_owner->m_queued = m_queue.Rows();
        m_owner->m_dropped = m_queue.DroppedRows();
    }

    TPublisher* m_owner;
    TPublishOptions m_options;
    TPublishQueue m_queue;
    QByteArray m_user, m_password, m_host, m_stateTopic, m_clientId, m_caFile;
    bool m_hasPassword = false;
    QString m_prefix;
    TPublishRun m_run;
    QMutex m_postMutex;
    std::vector<Posted> m_posted;
    bool m_resting = true; // no batch timer running: the next post wakes the worker

    mosquitto* m_mosq = nullptr;
    int m_fd = -1;
    std::unique_ptr<QSocketNotifier> m_readNotifier, m_writeNotifier;
    QTimer* m_tick = nullptr;
    QTimer* m_retry = nullptr;
    QTimer* m_connectTimer = nullptr;
    QTimer* m_stopTimer = nullptr;
    QTimer* m_batch = nullptr;
    int m_retryDelayMs = RetryFirstMs;

    bool m_started = false, m_tcpPending = false, m_connected = false, m_wantPump = false, m_reported = false;
    // Set by the callbacks during a loop call.
    int m_connack = -1;
    bool m_disconnected = false;
    int m_disconnectRc = 0;
    QString m_lastLog;
    // Maps message ids to queue indexes for messages handed to the current client only.
    std::unordered_map<int, quint64> m_mids; // message id -> queue index

    bool m_stopping = false, m_finished = false, m_offlineAcked = false;
    int m_offlineMid = -1;
};

// ---- TPublisher ----

TPublisher::TPublisher(QObject* parent) : QObject(parent) {
    // TPublishCheck is passed through the Checked signal, which may be connected across threads.
    qRegisterMetaType<TPublishCheck>();
}

// Blocks until the worker's thread has ended; does nothing when never opened or already stopped.
TPublisher::~TPublisher() {
    Stop();
}

bool TPublisher::Open(const TPublishOptions& options, QString* error) {
    // A publisher is used once: after Stop, m_stopped keeps it from being opened again.
    if (m_worker || m_stopped) {
        if (error) *error = QStringLiteral("the publisher is already in use");
        return false;
    }
    const auto fail = [error](const QString& text) {
        if (error) *error = text;
        return false;
    };
    QString why;
    if (!ParsePublishUrl(options.Url, &m_url, &why))
        return fail(QStringLiteral("--publish %1: %2").arg(options.Url, why));
    QString password;
    if (!ReadPublishPassword(options.PasswordFile, &password, &why)) return fail(why);
    if (!password.isNull() && m_url.User.isEmpty()) {
        // A password in the environment is left unused; one given in a file means a login was meant.
        if (!options.PasswordFile.isEmpty())
            return fail(
                QStringLiteral("a password file needs a user name in the URL (mqtt://USER@HOST/PREFIX)"));
        password = QString();
    }
    if (!options.CaFile.isEmpty()) {
        if (!m_url.Tls)
            return fail(QStringLiteral("a CA file is for mqtts:// URLs; %1 is not one").arg(options.Url));
        QFile ca(options.CaFile);
        if (!ca.open(QIODevice::ReadOnly))
            return fail(
                QStringLiteral("cannot read the CA file %1: %2").arg(options.CaFile, ca.errorString()));
        // Only the first 1 MB is searched for a PEM certificate's opening line.
        if (!ca.read(1 << 20).contains("-----BEGIN CERTIFICATE-----"))
            return fail(QStringLiteral("the CA file %1 holds no PEM certificate").arg(options.CaFile));
    }
    // The station name falls back to the machine's host name, then to "x714".
    const QString station = options.Station.isEmpty() ? QSysInfo::machineHostName() : options.Station;
    m_run.Station = station.isEmpty() ? QStringLiteral("x714") : station;
    // The run's name rather than a time anything waits on: to the millisecond, so that a quick restart
    // makes a run of its own.
    m_run.Start = QDateTime::currentDateTimeUtc();
    m_clientId = PublishClientId(m_run.Station);
    m_queueDir = options.QueueDir.isEmpty() ? DriveCPath(QStringLiteral("publish")) : options.QueueDir;
    // Row numbering starts over with each run, one counter per bench.
    m_seq.fill(0);

    initLibrary();
    auto worker = std::make_unique<TPublisherWorker>(this, options);
    // On failure the unique_ptr deletes the worker, and m_worker stays null.
    if (!worker->OpenQueue(&why)) return fail(why);
    // Told once the caller is back in its event loop, so that it can connect to the signal first.
    if (const QString warning = worker->QueueWarning(); !warning.isEmpty())
        QMetaObject::invokeMethod(
            this, [this, warning] { emit QueueError(warning); }, Qt::QueuedConnection);
    m_worker = worker.release();
    // The worker is moved before the thread starts, and Init is queued first, so it runs before
    // any queued Start, Post or BeginStop.
    m_worker->moveToThread(&m_thread);
    m_thread.setObjectName(QStringLiteral("publisher"));
    m_thread.start();
    TPublisherWorker* w = m_worker;
    QMetaObject::invokeMethod(
        w,
        [w, user = m_url.User.toUtf8(), pw = password.toUtf8(), has = !password.isNull()] {
            w->Init(user, pw, has);
        },
        Qt::QueuedConnection);
    return true;
}

void TPublisher::Start() {
    if (!m_worker || m_stopped) return;
    TPublisherWorker* w = m_worker;
    QMetaObject::invokeMethod(
        w, [w] { w->Start(); }, Qt::QueuedConnection);
}

TPublishCheck TPublisher::Check() const {
    return m_check;
}

TPublishCheck TPublisher::WaitForCheck(int timeoutMs) {
    // Waits in a local event loop for Checked or for the timeout, whichever comes first.
    if (m_check.Result == TPublishCheck::Pending && m_worker && !m_stopped) {
        QEventLoop loop;
        QObject::connect(this, &TPublisher::Checked, &loop, &QEventLoop::quit);
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (m_check.Result != TPublishCheck::Pending) return m_check;
    // The timeout leaves m_check pending, so a later Check or Checked can still bring the real
    // result. Example: 5000 ms reads "in 5 s".
    return {TPublishCheck::Unreachable,
            QStringLiteral("no answer from broker %1 in %2 s").arg(m_url.HostPort()).arg(timeoutMs / 1000.0)};
}

void TPublisher::PublishRow(const TPublishRow& row) {
    PublishRows({row});
}

void TPublisher::PublishRows(const QVector<TPublishRow>& rows) {
    if (!m_worker || m_stopped) return;
    std::vector<TPublisherWorker::Posted> items;
    items.reserve(size_t(rows.size()));
    for (const TPublishRow& row : rows) {
        // Rows for benches outside 1 to 4 are skipped. Each bench counts its own seq: two rows for
        // bench 2 get 1 and 2.
        if (row.Bench < 1 || row.Bench > 4) continue;
        items.push_back({true, row, ++m_seq[size_t(row.Bench - 1)], {}});
    }
    if (!items.empty()) m_worker->Post(std::move(items));
}

void TPublisher::PublishBenchState(const TPublishBenchState& state) {
    if (!m_worker || m_stopped || state.Bench < 1 || state.Bench > 4) return;
    std::vector<TPublisherWorker::Posted> items;
    items.push_back({false, {}, 0, state});
    m_worker->Post(std::move(items));
}

void TPublisher::Stop(int timeoutMs) {
    // Blocks until the worker thread has ended, and returns early when not open or already
    // stopped. BeginStop's timeout bounds the wait for the broker, but wait() itself has none.
    if (!m_worker || m_stopped) return;
    m_stopped = true;
    TPublisherWorker* w = m_worker;
    QMetaObject::invokeMethod(
        w, [w, timeoutMs] { w->BeginStop(timeoutMs); }, Qt::QueuedConnection);
    m_thread.wait();
    delete m_worker;
    m_worker = nullptr;
    m_connected = false;
}

TPublishCounts TPublisher::Counts() const {
    return {m_published.load(), m_queued.load(), m_dropped.load()};
}

QString TPublisher::Problem() const {
    QMutexLocker lock(&m_mutex);
    return m_problem;
}

void TPublisher::workerChecked(const TPublishCheck& check) {
    // Runs in the owner's thread through the worker's queued call.
    m_check = check;
    emit Checked(check);
}

void TPublisher::workerConnection(bool connected, const QString& problem) {
    emit ConnectionChanged(connected, problem);
}
