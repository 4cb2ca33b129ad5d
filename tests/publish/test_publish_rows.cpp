// What the publisher is given and what it sends, without a broker: the broker URL and the password's
// sources, the JSON payloads of rows and states, and the rows made from a real data table.
#include "bench.h"
#include "clock.h"
#include "data_table.h"
#include "publish_message.h"
#include "publish_url.h"
#include "table_rows.h"
#include "test_files.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <cmath>
#include <memory>

namespace {

QJsonObject parse(const QByteArray& payload) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(payload, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        qWarning("not a JSON object (%s): %s", qPrintable(error.errorString()), payload.constData());
    return doc.object();
}

QStringList names(const QVector<std::pair<QString, double>>& values) {
    QStringList n;
    for (const auto& v : values)
        n << v.first;
    return n;
}

QVector<double> numbers(const QVector<std::pair<QString, double>>& values) {
    QVector<double> n;
    for (const auto& v : values)
        n << v.second;
    return n;
}

} // namespace

class TestPublishRows : public QObject {
    Q_OBJECT

private slots:
    void urls_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("tls");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("prefix");
        QTest::newRow("plain") << "mqtt://broker/plant" << false << ""
                               << "broker" << 1883 << "plant";
        QTest::newRow("tls, user, port, levels")
            << "mqtts://station7@broker.plant.local:8884/plant/line1/" << true << "station7"
            << "broker.plant.local" << 8884 << "plant/line1";
        QTest::newRow("tls default port") << "mqtts://10.0.0.5/p" << true << ""
                                          << "10.0.0.5" << 8883 << "p";
        QTest::newRow("IPv6, scheme in capitals") << "MQTT://[::1]:1999/p" << false << ""
                                                  << "::1" << 1999 << "p";
        QTest::newRow("escapes") << "mqtt://u%40x@broker/a%20b" << false << "u@x"
                                 << "broker" << 1883 << "a b";
    }
    void urls() {
        QFETCH(QString, url);
        TPublishUrl u;
        QString error;
        QVERIFY2(ParsePublishUrl(url, &u, &error), qPrintable(error));
        QTEST(u.Tls, "tls");
        QTEST(u.User, "user");
        QTEST(u.Host, "host");
        QTEST(u.Port, "port");
        QTEST(u.Prefix, "prefix");
    }

    void badUrls_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("message");
        QTest::newRow("no scheme") << "broker/plant"
                                   << "not a broker URL";
        QTest::newRow("other scheme") << "http://broker/plant"
                                      << "unknown scheme 'http'";
        QTest::newRow("password in URL") << "mqtt://user:secret@broker/plant"
                                         << "password does not belong in the URL";
        QTest::newRow("empty user") << "mqtt://@broker/plant"
                                    << "empty user name";
        QTest::newRow("no host") << "mqtt:///plant"
                                 << "no broker host";
        QTest::newRow("space in host") << "mqtt://bro ker/plant"
                                       << "is not a host name";
        QTest::newRow("open bracket") << "mqtt://[::1/plant"
                                      << "unclosed '['";
        QTest::newRow("port 0") << "mqtt://broker:0/plant"
                                << "port '0' is not a number from 1 to 65535";
        QTest::newRow("port too big") << "mqtt://broker:65536/plant"
                                      << "port '65536'";
        QTest::newRow("port not digits") << "mqtt://broker:18a3/plant"
                                         << "port '18a3'";
        QTest::newRow("empty port") << "mqtt://broker:/plant"
                                    << "empty port";
        QTest::newRow("no prefix") << "mqtt://broker"
                                   << "no topic prefix";
        QTest::newRow("only a slash") << "mqtt://broker/"
                                      << "no topic prefix";
        QTest::newRow("plus wildcard") << "mqtt://broker/plant/+/x"
                                       << "wildcard";
        QTest::newRow("hash") << "mqtt://broker/plant/#"
                              << "wildcard";
        QTest::newRow("empty level") << "mqtt://broker/plant//line"
                                     << "empty level";
        QTest::newRow("dollar") << "mqtt://broker/$SYS/x"
                                << "starts with '$'";
        QTest::newRow("bad escape") << "mqtt://broker/plant%zz"
                                    << "bad %-escape";
    }
    void badUrls() {
        QFETCH(QString, url);
        QFETCH(QString, message);
        TPublishUrl u;
        QString error;
        QVERIFY(!ParsePublishUrl(url, &u, &error));
        QVERIFY2(error.contains(message), qPrintable(error));
        QVERIFY2(!error.contains(QLatin1Char('\n')), qPrintable(error));
    }

    void passwords_data() {
        QTest::addColumn<QByteArray>("environment");
        QTest::addColumn<QByteArray>("file"); // "-": no file named; "missing": a file that is not there
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("expected"); // the password, or a part of the message
        QTest::newRow("environment") << QByteArray("env-secret") << QByteArray("-") << true << "env-secret";
        QTest::newRow("none") << QByteArray() << QByteArray("-") << true << "";
        QTest::newRow("file wins, first line")
            << QByteArray("env-secret") << QByteArray("file secret\r\nmore\n") << true << "file secret";
        QTest::newRow("empty file") << QByteArray() << QByteArray("\n") << false << "holds no password";
        QTest::newRow("missing file")
            << QByteArray() << QByteArray("missing") << false << "cannot read the password file";
    }
    void passwords() {
        QFETCH(QByteArray, environment);
        QFETCH(QByteArray, file);
        QFETCH(bool, ok);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        QString path;
        if (file == "missing")
            path = dir.filePath(QStringLiteral("none"));
        else if (file != "-")
            path = WriteTestFile(dir.filePath(QStringLiteral("pw")), file);
        if (environment.isNull())
            qunsetenv("X714_MQTT_PASSWORD");
        else
            qputenv("X714_MQTT_PASSWORD", environment);
        QString password, error;
        const bool result = ReadPublishPassword(path, &password, &error);
        qunsetenv("X714_MQTT_PASSWORD");
        QCOMPARE(result, ok);
        if (ok) {
            QCOMPARE(password, expected);
            QCOMPARE(password.isNull(), expected.isEmpty());
        } else {
            QVERIFY2(error.contains(expected), qPrintable(error));
        }
    }

    void rowPayload() {
        TPublishRow row;
        row.Bench = 2;
        row.Port = QStringLiteral("COM2");
        row.Time = QDateTime(QDate(2026, 2, 1), QTime(12, 34, 56, 250), Qt::UTC);
        row.Values = {{"CO2 [%]", 12.34}, {"Ethanol [ppm]", 1500}, {"O2 [%]", -0.5}, {"x", std::nan("")}};
        row.Deviations = {{"CO2 [%]", 0.0123}, {"Ethanol [ppm]", 1e-7}, {"O2 [%]", 0}, {"x", 1}};
        row.Averaging = TPublishAveraging::Stdev;
        row.Samples = 4;
        const TPublishRun run{QStringLiteral("stand \"7\""),
                              QDateTime(QDate(2026, 2, 1), QTime(8, 0), Qt::UTC)};
        QCOMPARE(
            RowPayload(row, run, 17),
            QByteArray("{\"time\":\"2026-02-01T12:34:56.250Z\",\"station\":\"stand "
                       "\\\"7\\\"\",\"run\":\"2026-02-01T08:00:00.000Z\","
                       "\"bench\":2,\"port\":\"COM2\",\"seq\":17,\"averaging\":\"stdev\",\"samples\":4,"
                       "\"values\":{\"CO2 [%]\":12.34,\"Ethanol [ppm]\":1500,\"O2 [%]\":-0.5,\"x\":null},"
                       "\"stdev\":{\"CO2 [%]\":0.0123,\"Ethanol [ppm]\":1e-07,\"O2 [%]\":0,\"x\":1}}"));
        // Without deviations there is no "stdev"; a local time is sent as UTC.
        row.Averaging = TPublishAveraging::None;
        row.Samples = 1;
        row.Time = QDateTime(QDate(2026, 2, 1), QTime(13, 34, 56, 5), QTimeZone(3600));
        const QJsonObject o = parse(RowPayload(row, run, 1));
        QCOMPARE(o.value("time").toString(), QStringLiteral("2026-02-01T12:34:56.005Z"));
        QCOMPARE(o.value("averaging").toString(), QStringLiteral("none"));
        QVERIFY(!o.contains("stdev"));
        QCOMPARE(RowTopic(QStringLiteral("plant/line1"), 2), QByteArray("plant/line1/bench/2/row"));
    }

    void statePayload() {
        TPublishBenchState state;
        state.Bench = 3;
        state.Port = QStringLiteral("COM3");
        state.Time = QDateTime(QDate(2026, 2, 1), QTime(10, 14, 3), Qt::UTC);
        state.State = TBenchStream::Lost;
        state.Text = QStringLiteral("Device lost: \\ \"gone\"\n\x01");
        const TPublishRun run{QStringLiteral("s1"), QDateTime(QDate(2026, 2, 1), QTime(8, 0), Qt::UTC)};
        const QByteArray payload = BenchStatePayload(state, run);
        QCOMPARE(payload, QByteArray("{\"time\":\"2026-02-01T10:14:03.000Z\",\"station\":\"s1\",\"run\":"
                                     "\"2026-02-01T08:00:00.000Z\","
                                     "\"bench\":3,\"port\":\"COM3\",\"state\":\"lost\",\"text\":\"Device "
                                     "lost: \\\\ \\\"gone\\\"\\n\\u0001\"}"));
        QCOMPARE(parse(payload).value("text").toString(), state.Text);
        QCOMPARE(BenchStateTopic(QStringLiteral("p"), 3), QByteArray("p/bench/3/state"));
        QCOMPARE(StationStateTopic(QStringLiteral("p")), QByteArray("p/state"));
    }

    void cellNumbers_data() {
        QTest::addColumn<QString>("cell");
        QTest::addColumn<double>("value"); // NaN: not a number
        QTest::newRow("padded") << "   12.34" << 12.34;
        QTest::newRow("negative") << "  -0.500" << -0.5;
        QTest::newRow("integer") << "     1500" << 1500.0;
        QTest::newRow("decimal comma") << "  20,90" << 20.9;
        QTest::newRow("n/a") << "       n/a" << std::nan("");
        QTest::newRow("empty") << "" << std::nan("");
        QTest::newRow("trailing text") << " 12.3x" << std::nan("");
    }
    void cellNumbers() {
        QFETCH(QString, cell);
        QFETCH(double, value);
        const double n = CellNumber(cell);
        if (std::isnan(value))
            QVERIFY2(std::isnan(n), qPrintable(QString::number(n)));
        else
            QCOMPARE(n, value);
    }

    // Benches 2 and 4 of a real table, with the single columns and two groups, without averaging and
    // with Mean+STDEV (a two-sample block, then a one-sample block whose deviations are "n/a").
    void rowsFromTable() {
        ManualClockScope clock;
        auto benches = std::make_unique<std::array<TBench, 4>>();
        TDataTable table;
        TWindowState state;
        state.PortOpen = {false, true, false, true};
        state.Settings.AcceptCountChk = true;
        state.Settings.RelativeTime = true;
        state.Settings.Pressures = true;
        TAveraging averaging;
        const std::array<QString, 4> ports{"COM1", "COM2", "COM3", "COM4"};
        const QDateTime time(QDate(2026, 2, 1), QTime(12, 0, 0, 125), Qt::UTC);
        auto set = [&](int bench, int co2, int hc, float abs) {
            TBench& b = (*benches)[size_t(bench)];
            b.Co2 = co2;
            b.Co = 250;
            b.Hc = uint32_t(hc);
            b.O2 = 2090;
            b.NO = 45;
            b.AbsPressure = abs;
            b.GagePressure = -3;
        };
        set(1, 1234, 1500, 1013);
        set(3, 50, 7, 990);
        table.RebuildTable(state, averaging);
        clock.clock.Advance(7000);
        QVERIFY(table.BuildRow(*benches, state, averaging));
        QVector<TPublishRow> rows =
            PublishRowsOf(table, table.MeanRow, table.StatRow, averaging, ports, time);
        QCOMPARE(rows.size(), 2);
        const QStringList columns = {"Accept", "RTime",    "CO2 [%]", "CO [%]", "Ethanol [ppm]",
                                     "O2 [%]", "NO [ppm]", "Abs p",   "Dif p"};
        QCOMPARE(rows[0].Bench, 2);
        QCOMPARE(rows[0].Port, QStringLiteral("COM2"));
        QCOMPARE(rows[0].Time, time);
        QCOMPARE(names(rows[0].Values), columns);
        QCOMPARE(numbers(rows[0].Values), (QVector<double>{1, 7, 12.34, 0.25, 1500, 20.9, 45, 1013, -3}));
        QCOMPARE(rows[1].Bench, 4);
        QCOMPARE(rows[1].Port, QStringLiteral("COM4"));
        QCOMPARE(numbers(rows[1].Values), (QVector<double>{1, 7, 0.5, 0.25, 7, 20.9, 45, 990, -3}));
        QCOMPARE(rows[1].Averaging, TPublishAveraging::None);
        QCOMPARE(rows[1].Samples, 1);
        QVERIFY(rows[1].Deviations.isEmpty());
        // The payload carries the same numbers as the cells.
        const QJsonObject values = parse(RowPayload(rows[0], {"s", time}, 1)).value("values").toObject();
        QCOMPARE(values.value("CO2 [%]").toDouble(), 12.34);
        QCOMPARE(values.value("Accept").toDouble(), 1.0);

        averaging = {Items::AverageStdev, 2};
        table.RebuildTable(state, averaging);
        QVERIFY(!table.BuildRow(*benches, state, averaging));
        set(1, 1334, 1600, 1015);
        QVERIFY(table.BuildRow(*benches, state, averaging));
        rows = PublishRowsOf(table, table.MeanRow, table.StatRow, averaging, ports, time);
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0].Averaging, TPublishAveraging::Stdev);
        QCOMPARE(rows[0].Samples, 2);
        QCOMPARE(names(rows[0].Deviations), columns.mid(2));
        const QVector<double> means = numbers(rows[0].Values).mid(2);
        QCOMPARE(means, (QVector<double>{12.84, 0.25, 1550, 20.9, 45, 1014, -3}));
        const QVector<double> deviations = numbers(rows[0].Deviations);
        QCOMPARE(deviations[0], 0.7071); // 1 % apart: sqrt(0.5), as the cell shows it
        QCOMPARE(deviations[1], 0.0);
        QCOMPARE(deviations[2], 70.7107);
        QCOMPARE(deviations[5], 1.4142);
        for (int c = 0; c < 5; ++c)
            QCOMPARE(deviations[c],
                     CellNumber(table.Cell(table.StatRow, table.GroupStart[GroupGasConcentration][1] + c)));

        averaging = {Items::AverageStdev, 1};
        table.RebuildTable(state, averaging);
        QVERIFY(table.BuildRow(*benches, state, averaging));
        rows = PublishRowsOf(table, table.MeanRow, table.StatRow, averaging, ports, time);
        QVERIFY(std::isnan(rows[1].Deviations[0].second));
        const QJsonObject stdev = parse(RowPayload(rows[1], {"s", time}, 1)).value("stdev").toObject();
        QVERIFY(stdev.value("CO2 [%]").isNull());
    }

    void noColumnsNoRows() {
        ManualClockScope clock;
        auto benches = std::make_unique<std::array<TBench, 4>>();
        TDataTable table;
        TWindowState state;
        state.PortOpen = {true, true, false, false};
        state.Settings.GasConcentration = false; // only the time stamp
        TAveraging averaging;
        table.RebuildTable(state, averaging);
        QVERIFY(table.BuildRow(*benches, state, averaging));
        QVERIFY(
            PublishRowsOf(table, table.MeanRow, table.StatRow, averaging, {}, QDateTime::currentDateTimeUtc())
                .isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestPublishRows)
#include "test_publish_rows.moc"
