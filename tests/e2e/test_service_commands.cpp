// x714ctl cal and x714ctl param as processes over a pseudo-terminal against a simulated bench: a load
// of the sample calibration file and a check of it, a check that fails after one parameter was
// changed with x714ctl param, refusals, a silent bench that both commands give up on, a trace that
// fills the disk, and bad input.
#include "full_disk.h"
#include "simulator.h"
#include "tool_process.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {
// Each x714ctl run gets at most 120000 ms (two minutes); the tests that expect a silent bench or a
// refusal pass shorter limits through tool().
constexpr int RunTimeoutMs = 120000;
// The sample calibration path comes from the SAMPLE_CAL_FILE macro at build time, and every load
// and check in this file uses it.
const QString SampleFile = QStringLiteral(SAMPLE_CAL_FILE);

// Run starts with rc at -1, so a result that was never filled in does not compare equal to the
// success code 0.
struct Run {
    int rc = -1;
    QString out, err;
};
} // namespace

class TestServiceCommands : public QObject {
    Q_OBJECT

    std::unique_ptr<Simulator> sim;
    // The temporary directory is a member of the test object, so it lives across all test
    // functions; it is the working directory of every run, and the load test finds the trace file
    // tryfile.txt there.
    QTemporaryDir dir;

    // Runs x714ctl in the temporary directory while the simulator keeps answering.
    Run tool(const QStringList& args, int timeoutMs = RunTimeoutMs) {
        // dir.path() becomes the tool's working directory; ToolResult is reduced to the three
        // fields the tests compare.
        const ToolResult r = RunTool(args, timeoutMs, dir.path());
        return {r.exitCode, r.out, r.err};
    }
    // Index 0 is the only bench, because init starts the simulator with one.
    QString port() const { return sim->DevicePath(0); }

private slots:
    // Runs before each test: a new simulator means no fault set by an earlier test (a refusal, a
    // corrupted parameter, silence) carries over.
    void init() {
        sim = std::make_unique<Simulator>();
        QString error;
        QVERIFY2(sim->Start(1, &error), qPrintable(error));
        sim->Bench(0).SkipStartUp();
    }
    // Destroying the simulator after each test closes its device before the next init creates a
    // new one.
    void cleanup() { sim.reset(); }

    void loadThenCheckTheSampleFile() {
        // Parameter 117 is read before the load so the test can show that the load changed it.
        const QByteArray before = sim->Bench(0).FlashParam(117);
        const Run load = tool({"cal", "load", port(), SampleFile});
        QCOMPARE(load.rc, 0);
        QCOMPARE(load.out, QStringLiteral("Download Successful, X714 1\n"));
        // Only the first three and the last two events on standard error are fixed here; the
        // events in between are not compared.
        QVERIFY(
            load.err.startsWith(QLatin1String("eReadyForCalLoad\neReadFileSerialNum\neSerialNumberRead\n")));
        QVERIFY(load.err.endsWith(QLatin1String("eCOPolyCoeffCheck\neCalLoadEnd\n")));
        QVERIFY(sim->Bench(0).FlashParam(117) != before);
        QCOMPARE(sim->Bench(0).FlashParam(117).left(10), QByteArray("1.01100,2."));
        QFile trace(dir.filePath(QStringLiteral("tryfile.txt")));
        QVERIFY(trace.open(QIODevice::ReadOnly));
        QVERIFY(trace.readAll().startsWith("Started Download \r\n"));

        // The check runs against flash the load has just written, so it succeeds without storing
        // any parameter, shown by the missing eParamStore event.
        const Run check = tool({"cal", "check", port(), SampleFile});
        QCOMPARE(check.rc, 0);
        QCOMPARE(check.out, QStringLiteral("Check Successful, X714 1\n"));
        QVERIFY(!check.err.contains(QLatin1String("eParamStore")));

        // One parameter changed in flash: the check fails at it.
        QCOMPARE(tool({"param", "write", port(), "117", "1, 2, 3"}).out,
                 QStringLiteral("Write Flash Parameters  ACK\n"));
        QCOMPARE(tool({"param", "store", port(), "117"}).rc, 0);
        // After write and store the value reads back with its spaces gone: "1, 2, 3" is written
        // and "1,2,3" is read.
        const Run read = tool({"param", "read", port(), "117"});
        QCOMPARE(read.rc, 0);
        QCOMPARE(read.out, QStringLiteral("1,2,3\n"));
        // Parameter 117 now differs from the file, so the check ends with exit 1 and the bench's
        // error line.
        const Run failed = tool({"cal", "check", port(), SampleFile});
        QCOMPARE(failed.rc, 1);
        QCOMPARE(failed.out, QStringLiteral("Error, Bench 1\n"));
    }

    void refusals() {
        // While parameter 117 is refused, both the load and a plain read of that parameter fail
        // with exit 1.
        sim->Bench(0).RefuseParam(117, 0x46);
        const Run load = tool({"cal", "load", port(), SampleFile});
        QCOMPARE(load.rc, 1);
        QCOMPARE(load.out, QStringLiteral("Error, Bench 1\n"));
        const Run read = tool({"param", "read", port(), "117"});
        QCOMPARE(read.rc, 1);
        QCOMPARE(read.out, QStringLiteral("Read Flash Parameters  NAK  : Invalid Parameter Number\n"));
        // A parameter the bench stores wrong fails after three attempts.
        sim->Bench(0).ClearFaults();
        sim->Bench(0).CorruptParam(127);
        const Run corrupt = tool({"cal", "load", port(), SampleFile});
        QCOMPARE(corrupt.rc, 1);
        QCOMPARE(corrupt.err.count(QLatin1String("eParamStore\n")), 4); // 117 once, 127 three times
    }

    // The trace fills the disk: the run ends there with the system's reason, exit 2.
    void traceOnAFullDisk() {
        FullDisk disk;
        QVERIFY(disk.Ok());
        QVERIFY(disk.Fill(4096));
        // The run's working directory is on the full disk, so the trace file is written there;
        // exit 2 sets this failure apart from the bench errors, which exit with 1.
        const ToolResult load = RunTool({"cal", "load", port(), SampleFile}, RunTimeoutMs, disk.Path());
        QCOMPARE(load.exitCode, 2);
        QCOMPARE(load.out, QStringLiteral("Error, Bench 1\n"));
        QVERIFY2(
            load.err.contains(QStringLiteral("x714ctl cal: The trace file tryfile.txt cannot be written: ") +
                              disk.Reason() + QLatin1Char('\n')),
            qPrintable(load.err));
    }

    void aSilentBenchIsGivenUpOn() {
        sim->Bench(0).SilenceCode(-1);
        // The shorter limits (20 s and 30 s) let a tool that never gives up fail the test sooner
        // than the default two minutes.
        const Run read = tool({"param", "read", port(), "5"}, 20000);
        QCOMPARE(read.rc, 1);
        QCOMPARE(read.out, QStringLiteral("Read Flash Parameters  Timeout\n"));
        const Run check = tool({"cal", "check", port(), SampleFile}, 30000);
        QCOMPARE(check.rc, 1);
        QCOMPARE(check.out, QStringLiteral("Error, Bench 1\n"));
    }

    // Each row pairs the arguments with a text that standard error must contain; the rows show
    // that 401 is an illegal parameter number and that a value of 252 characters is one too many.
    void badArguments_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        QTest::newRow("cal file missing") << QStringList{"cal", "load", "/dev/null", "/nonexistent/A.CAL"}
                                          << "x714ctl cal: A.CAL: does not exist";
        QTest::newRow("cal mode") << QStringList{"cal", "verify", "/dev/null", SampleFile}
                                  << "unknown action 'verify'";
        QTest::newRow("param number")
            << QStringList{"param", "read", "/dev/null", "401"} << "Illegal Parameter number '401'";
        QTest::newRow("param action")
            << QStringList{"param", "erase", "/dev/null", "4"} << "unknown action 'erase'";
        QTest::newRow("write without value")
            << QStringList{"param", "write", "/dev/null", "4"} << "write needs PORT, NUMBER and VALUE";
        QTest::newRow("value too long")
            << QStringList{"param", "write", "/dev/null", "4", QString(252, QLatin1Char('1'))}
            << "252 characters, at most 251";
        QTest::newRow("no such port")
            << QStringList{"param", "read", "/nonexistent/tty", "4"} << "cannot open";
    }
    void badArguments() {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        // Every row must end with exit 2, the message on standard error and nothing on standard
        // output, within 10 s.
        const Run r = tool(args, 10000);
        QCOMPARE(r.rc, 2);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        QVERIFY(r.out.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestServiceCommands)
#include "test_service_commands.moc"
