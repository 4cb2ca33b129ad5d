#pragma once

// A real broker for the publisher's tests: `mosquitto -c CONF` on a free loopback port with a generated
// configuration, and subscribers as `mosquitto_sub` processes. Started as root, mosquitto would drop to
// the user "mosquitto", who cannot read the test's private folder; the configuration then says
// "user root".
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <functional>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// A loopback TCP port nothing listens on at the moment.
inline int FreeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    int port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) == 0)
        port = ntohs(a.sin_port);
    if (fd >= 0) ::close(fd);
    return port;
}

// Runs the event loop until CONDITION holds or TIMEOUTMS pass; the value of CONDITION at the end.
inline bool WaitUntil(const std::function<bool()>& condition, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    while (!condition()) {
        if (t.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
    return true;
}

// Runs a program to its end; its exit code, -1 when it did not start or end in 30 s.
inline int RunProgram(const QString& program, const QStringList& args, QString* output = nullptr) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForStarted(10000) || !p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished(5000);
        return -1;
    }
    if (output) *output = QString::fromLocal8Bit(p.readAll());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

class TestBroker {
public:
    // DIR holds the configuration, the log and the persistence file.
    explicit TestBroker(const QString& dir, int port = FreeLoopbackPort()) : m_dir(dir), m_port(port) {}
    ~TestBroker() { Stop(); }

    int Port() const { return m_port; }
    QString Log() const { return m_log; }

    // LISTENERLINES go under the listener (TLS, password file); without them the broker takes anonymous
    // clients. PERSISTENCE keeps sessions and queued messages across a restart.
    bool Start(const QStringList& listenerLines = {}, bool persistence = false) {
        m_lines = listenerLines;
        m_persistence = persistence;
        return start();
    }
    // Stops the broker as a service manager would (SIGTERM; it saves its persistence file).
    void Stop() {
        if (m_process.state() == QProcess::NotRunning) return;
        m_process.terminate();
        if (!m_process.waitForFinished(10000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
        m_log += QString::fromLocal8Bit(m_process.readAllStandardError());
    }
    bool Restart() {
        Stop();
        return start();
    }

private:
    bool start() {
        QStringList conf;
        if (::geteuid() == 0) conf << QStringLiteral("user root");
        conf << QStringLiteral("log_dest stderr") << QStringLiteral("log_type error")
             << QStringLiteral("log_type warning") << QStringLiteral("log_type notice")
             << QStringLiteral("log_type information");
        if (m_persistence)
            conf << QStringLiteral("persistence true")
                 << QStringLiteral("persistence_location %1/").arg(m_dir);
        else
            conf << QStringLiteral("persistence false");
        conf << QStringLiteral("listener %1 127.0.0.1").arg(m_port);
        if (m_lines.isEmpty())
            conf << QStringLiteral("allow_anonymous true");
        else
            conf << m_lines;
        const QString path = m_dir + QStringLiteral("/mosquitto.conf");
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(conf.join('\n').toUtf8() + '\n') < 0 || !f.flush())
            return false;
        f.close();
        m_process.start(QStringLiteral("mosquitto"), {QStringLiteral("-c"), path});
        if (!m_process.waitForStarted(10000)) return false;
        // Ready once it says it runs (after opening its listener).
        QByteArray err;
        QElapsedTimer t;
        t.start();
        while (!err.contains(" running") && t.elapsed() < 15000 && m_process.state() == QProcess::Running) {
            m_process.waitForReadyRead(200);
            err += m_process.readAllStandardError();
        }
        m_log += QString::fromLocal8Bit(err);
        return err.contains(" running");
    }

    QString m_dir;
    int m_port;
    QStringList m_lines;
    bool m_persistence = false;
    QProcess m_process;
    QString m_log;
};

// A message as mosquitto_sub printed it ("%r %t %p": retained flag, topic, payload).
struct ReceivedMessage {
    bool Retained = false;
    QString Topic;
    QByteArray Payload;
    QJsonObject Json() const { return QJsonDocument::fromJson(Payload).object(); }
};

class TestSubscriber {
public:
    ~TestSubscriber() { Stop(); }

    // Subscribes to FILTER (QoS 1; with ID a persistent session that outlives the broker's restart).
    // Returns once the subscription stands: a probe message sent to PROBETOPIC has come back.
    bool Start(int port, const QString& filter, const QString& probeTopic, const QString& id = {},
               const QStringList& extra = {}) {
        QStringList args{"-h", "127.0.0.1", "-p",      QString::number(port), "-t", filter, "-q",
                         "1",  "-F",        "%r %t %p"};
        if (!id.isEmpty()) args << QStringList{"-c", "-i", id};
        args << extra;
        m_process.start(QStringLiteral("mosquitto_sub"), args);
        if (!m_process.waitForStarted(10000)) return false;
        return WaitUntil(
            [&] {
                if (Poll(), !Messages(probeTopic).isEmpty()) return true;
                RunProgram(QStringLiteral("mosquitto_pub"),
                           QStringList{"-h", "127.0.0.1", "-p", QString::number(port), "-t", probeTopic, "-m",
                                       "probe"} +
                               extra);
                QThread::msleep(100);
                return false;
            },
            15000);
    }
    void Stop() {
        if (m_process.state() == QProcess::NotRunning) return;
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    // Reads what has arrived.
    void Poll() {
        m_buffer += m_process.readAllStandardOutput();
        qsizetype end;
        while ((end = m_buffer.indexOf('\n')) >= 0) {
            const QByteArray line = m_buffer.left(end);
            m_buffer.remove(0, end + 1);
            const QList<QByteArray> parts = line.split(' ');
            if (parts.size() < 2) continue;
            ReceivedMessage m;
            m.Retained = parts.at(0) == "1";
            m.Topic = QString::fromUtf8(parts.at(1));
            m.Payload = line.mid(parts.at(0).size() + parts.at(1).size() + 2);
            m_messages << m;
        }
    }
    QList<ReceivedMessage> Messages(const QString& topic = {}) const {
        QList<ReceivedMessage> list;
        for (const ReceivedMessage& m : m_messages)
            if (topic.isEmpty() || m.Topic == topic) list << m;
        return list;
    }

private:
    QProcess m_process;
    QByteArray m_buffer;
    QList<ReceivedMessage> m_messages;
};

// A TCP relay between a client and the broker that the test can break as a network does: Blackhole
// drops what the client sends from then on (the broker never sees it, nothing is acknowledged), and
// Cut ends every connection. New connections pass again.
class TestRelay : public QObject {
public:
    explicit TestRelay(int targetPort) : m_target(quint16(targetPort)) {
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] { accept(); });
        m_server.listen(QHostAddress::LocalHost, 0);
    }
    int Port() const { return m_server.serverPort(); }
    void Blackhole() { m_blackhole = true; }
    void Cut() {
        m_blackhole = false;
        for (const auto& [client, upstream] : m_pairs) {
            client->abort();
            upstream->abort();
            client->deleteLater();
            upstream->deleteLater();
        }
        m_pairs.clear();
    }

private:
    void accept() {
        while (QTcpSocket* client = m_server.nextPendingConnection()) {
            auto* upstream = new QTcpSocket(this);
            client->setParent(this);
            m_pairs.append(std::make_pair(client, upstream));
            QObject::connect(upstream, &QTcpSocket::connected, this,
                             [client, upstream] { upstream->write(client->readAll()); });
            QObject::connect(client, &QTcpSocket::readyRead, this, [this, client, upstream] {
                if (m_blackhole) {
                    client->readAll();
                    return;
                }
                // Before the broker's side stands the bytes wait in the client's socket.
                if (upstream->state() == QAbstractSocket::ConnectedState) upstream->write(client->readAll());
            });
            QObject::connect(upstream, &QTcpSocket::readyRead, this,
                             [client, upstream] { client->write(upstream->readAll()); });
            QObject::connect(client, &QTcpSocket::disconnected, upstream, &QTcpSocket::disconnectFromHost);
            QObject::connect(upstream, &QTcpSocket::disconnected, client, &QTcpSocket::disconnectFromHost);
            upstream->connectToHost(QHostAddress::LocalHost, m_target);
        }
    }

    QTcpServer m_server;
    quint16 m_target;
    bool m_blackhole = false;
    QList<std::pair<QTcpSocket*, QTcpSocket*>> m_pairs;
};
