// What the gas graphs plot: scaling of a bench's readings, clamping, point labels and limit texts;
// and their two settings files, read and written.
#include "full_disk.h"
#include "gas_graphs.h"
#include "test_files.h"

#include <QBuffer>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Joins the lines with CR LF and ends the last one with CR LF too, encoded as Latin-1; {"1", "0"}
// becomes "1\r\n0\r\n".
QByteArray lines(const QStringList& l) {
    return (l.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toLatin1();
}
// Takes the list by value, so the caller's list stays unchanged and only the returned copy has the
// replaced line.
QStringList with(QStringList l, int index, const QString& text) {
    l[index] = text;
    return l;
}
// Wraps the bytes in a read-only QBuffer and calls the given reader with the decimal-point flag,
// so the readers are tested without any file on disk.
template <typename T>
TSettingsRead<T> readBytes(const QByteArray& bytes, bool dot, TSettingsRead<T> (*read)(QIODevice&, bool)) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return read(buffer, dot);
}
} // namespace

class TestGasGraphs : public QObject {
    Q_OBJECT

private slots:
    // CO2 arrives in hundredths (1234 becomes 12.34) and CO in thousandths (1500 becomes 1.5); HC
    // is plotted as is (250) or divided by 100 when divisor100 is set (2.5); negative readings
    // scale the same way.
    void scaling_data() {
        QTest::addColumn<int>("co2");
        QTest::addColumn<int>("co");
        QTest::addColumn<uint>("hc");
        QTest::addColumn<bool>("divisor100");
        QTest::addColumn<QList<double>>("plotted"); // CO2, CO, O2, Ethanol, NO
        QTest::newRow("CO2 in 0.01 %, CO in 0.001 %, HC as is")
            << 1234 << 1500 << 250u << false << QList<double>{12.34, 1.5, 20.9, 250, -3};
        QTest::newRow("HC divisor 100")
            << 1234 << 1500 << 250u << true << QList<double>{12.34, 1.5, 20.9, 2.5, -3};
        QTest::newRow("negative readings")
            << -200 << -1 << 100000u << false << QList<double>{-2.0, -0.001, 20.9, 100000, -3};
    }
    void scaling() {
        QFETCH(int, co2);
        QFETCH(int, co);
        QFETCH(uint, hc);
        QFETCH(bool, divisor100);
        QFETCH(QList<double>, plotted);
        // O2 is always passed as 2090 and NO as -3, so every row expects 20.9 and -3 for them; the
        // output is read by Gas index in the column order of plotted.
        const auto v = ScaleReadings({co2, co, hc, 2090, -3}, divisor100);
        const QList<double> got{v[size_t(Gas::Co2)], v[size_t(Gas::Co)], v[size_t(Gas::O2)],
                                v[size_t(Gas::Ethanol)], v[size_t(Gas::NO)]};
        QCOMPARE(got, plotted);
    }

    void clamping_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("plotted");
        // With limits 0 and 25, a value above the maximum is plotted at 25, a negative one at 0,
        // and the bounds themselves stay.
        QTest::newRow("above the maximum") << 30.0 << 25.0;
        QTest::newRow("negative") << -0.5 << 0.0;
        QTest::newRow("within") << 12.5 << 12.5;
        QTest::newRow("at the maximum") << 25.0 << 25.0;
    }
    void clamping() {
        QFETCH(double, value);
        QFETCH(double, plotted);
        QCOMPARE(ClampToLimits(value, 0, 25), plotted);
    }

    void labelsAndLimits() {
        // Point labels are right-aligned in ten characters: 42 gets eight leading spaces.
        QCOMPARE(PointLabelText(42), QStringLiteral("        42"));
        QCOMPARE(PointLabelText(0), QStringLiteral("         0"));
        // The locale of the tests writes a decimal point; what is no number reads as 0.
        QCOMPARE(ParseLimit(QStringLiteral(" 12.5 ")), 12.5);
        QCOMPARE(ParseLimit(QStringLiteral("-3")), -3.0);
        QCOMPARE(ParseLimit(QStringLiteral("12,5")), 0.0);
        QCOMPARE(ParseLimit(QStringLiteral("abc")), 0.0);
        QCOMPARE(ParseLimit(QString()), 0.0);
    }

    void settingsRoundTrip() {
        QTemporaryDir dir;
        TGraph1Settings one;
        one.Channels = {true, false, true, false, true};
        one.LeftMin = QStringLiteral("-1.5");
        one.RightMin = QString(); // an empty text comes back empty (and reads as 0)
        TGraph2Settings two;
        two.Gases[2] = {true, QStringLiteral("1"), QStringLiteral("250")};
        two.Gases[0].Checked = false;
        QString error;
        QVERIFY(SaveGraph1Settings(dir.filePath("GrSVX421.txt"), one, true, &error));
        QVERIFY(SaveGraph2Settings(dir.filePath("GrSVX422.txt"), two, true, &error));
        // Loading with the same decimal-point flag gives settings equal to those saved, for both
        // files.
        QCOMPARE(LoadGraph1Settings(dir.filePath("GrSVX421.txt"), true).Settings, std::optional(one));
        QCOMPARE(LoadGraph2Settings(dir.filePath("GrSVX422.txt"), true).Settings, std::optional(two));

        QFile file(dir.filePath("GrSVX421.txt"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The first line is "1", followed by the five channel flags, then the left pair -1.5 and
        // the default 100; the empty right minimum is written as a single space.
        QCOMPARE(file.readAll(), lines({"1", "1", "0", "1", "0", "1", "-1.5", "100", " ", "100"}));

        // A file that cannot be written is reported; nothing is left behind.
        QVERIFY(!SaveGraph1Settings(dir.filePath("missing/GrSVX421.txt"), one, true, &error));
        QVERIFY(!error.isEmpty());
        // A failed save creates no directory either.
        QVERIFY(!QFile::exists(dir.filePath("missing")));
        // A file that does not exist yields no settings.
        QVERIFY(!LoadGraph1Settings(dir.filePath("absent.txt"), true).Settings);
    }

    // Limits from a file pass the checks of typed ones: a pair not in order, or with a limit that is
    // infinite or not a number, keeps the defaults of its axis (or gas); the rest of the file is kept.
    void badLimitPairsKeepTheDefaults_data() {
        QTest::addColumn<QString>("min");
        QTest::addColumn<QString>("max");
        QTest::addColumn<bool>("kept");
        // 1e400 overflows a double and so counts as infinite; equal limits are refused because Min
        // must be below Max.
        QTest::newRow("in order") << "-1.5"
                                  << "2" << true;
        QTest::newRow("a text that is no number reads as 0") << "abc"
                                                             << "5" << true;
        QTest::newRow("min above max") << "100"
                                       << "5" << false;
        QTest::newRow("equal") << "5"
                               << "5" << false;
        QTest::newRow("beyond the range") << "0"
                                          << "1e400" << false;
        QTest::newRow("nan") << "nan"
                             << "5" << false;
        QTest::newRow("inf") << "0"
                             << "inf" << false;
        QTest::newRow("-inf") << "-inf"
                              << "0" << false;
    }
    void badLimitPairsKeepTheDefaults() {
        QFETCH(QString, min);
        QFETCH(QString, max);
        QFETCH(bool, kept);
        const auto one = readBytes<TGraph1Settings>(lines({"1", "0", "1", "1", "1", "1", min, max, "1", "7"}),
                                                    true, &ReadGraph1Settings);
        QVERIFY(one.Settings);
        QCOMPARE(one.Settings->Channels, (std::array<bool, GasCount>{false, true, true, true, true}));
        QCOMPARE(std::pair(one.Settings->LeftMin, one.Settings->LeftMax),
                 kept ? std::pair(min, max) : std::pair(QStringLiteral("0"), QStringLiteral("100")));
        QCOMPARE(std::pair(one.Settings->RightMin, one.Settings->RightMax),
                 std::pair(QStringLiteral("1"), QStringLiteral("7")));

        // The second file is a leading "1", then flag, minimum and maximum for each gas; only gas
        // 2 gets the row's pair, and its defaults are 0 and 25.
        QStringList two{"1"};
        for (int g = 0; g < GasCount; ++g)
            two << "1" << (g == 2 ? min : QStringLiteral("1")) << (g == 2 ? max : QStringLiteral("9"));
        const auto read = readBytes<TGraph2Settings>(lines(two), true, &ReadGraph2Settings);
        QVERIFY(read.Settings);
        const TGraph2Settings::Channel ethanol = read.Settings->Gases[2];
        QCOMPARE(ethanol, (kept ? TGraph2Settings::Channel{true, min, max}
                                : TGraph2Settings::Channel{true, QStringLiteral("0"), QStringLiteral("25")}));
        QCOMPARE(read.Settings->Gases[4],
                 (TGraph2Settings::Channel{true, QStringLiteral("1"), QStringLiteral("9")}));
        // The check used for typed limits gives the same verdict as reading them from a file.
        QCOMPARE(LimitsAreSound(min, max), kept);
    }

    // On a full disk the save fails with the file and the system's reason, and the previous settings
    // stay as they were: nothing empty or part-written takes their name.
    void savingOnAFullDiskKeepsThePreviousFile() {
        FullDisk disk;
        QVERIFY(disk.Ok());
        const QString path = disk.Path(QStringLiteral("GrSVX421.txt"));
        TGraph1Settings old;
        old.LeftMax = QStringLiteral("42");
        QString error;
        // The first save goes through while the disk still has room, so there is a previous file
        // to protect.
        QVERIFY(SaveGraph1Settings(path, old, true, &error));
        const QByteArray before = ReadTestFile(path);
        QVERIFY(disk.Fill(0));
        TGraph1Settings changed;
        changed.LeftMax = QStringLiteral("7");
        QVERIFY(!SaveGraph1Settings(path, changed, true, &error));
        QCOMPARE(error, path + QStringLiteral(": ") + disk.Reason());
        QCOMPARE(ReadTestFile(path), before);
        // Only the settings file is left in the directory, so the failed save left no other file
        // behind.
        QCOMPARE(FilesIn(disk.Path()), QStringList{"GrSVX421.txt"});
    }

    void foreignFilesAreIgnored_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("dot");
        QTest::addColumn<int>("line");
        const QStringList whole = {"1", "1", "1", "1", "1", "1", "0", "5", "0", "50"};
        QTest::newRow("written under a comma, read under a point") << lines(with(whole, 0, "0")) << true << 1;
        QTest::newRow("written under a point, read under a comma") << lines(whole) << false << 1;
        QTest::newRow("ends early") << lines(whole.mid(0, 9)) << true << 10;
        QTest::newRow("empty") << QByteArray() << true << 1;
        QTest::newRow("a line too long for a value")
            << lines(with(whole, 7, QString(600, QLatin1Char('9')))) << true << 8;
    }
    void foreignFilesAreIgnored() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, dot);
        QFETCH(int, line);
        const auto read = readBytes<TGraph1Settings>(bytes, dot, &ReadGraph1Settings);
        QVERIFY(!read.Settings);
        QCOMPARE(read.Line, line);
        QVERIFY(!read.Error.isEmpty());
    }

    void secondFileLayout() {
        // Flag, minimum and maximum per gas in the order CO2, CO, Ethanol, O2, NO; a flag other than
        // "1" is unchecked.
        const QByteArray bytes =
            lines({"1", "1", "0", "20", "yes", "0", "25", "1", "5", "500", "0", "0", "25", "1", "-5", "25"});
        const auto read = readBytes<TGraph2Settings>(bytes, true, &ReadGraph2Settings);
        QVERIFY(read.Settings);
        const auto& g = read.Settings->Gases;
        QCOMPARE((QList<bool>{g[0].Checked, g[1].Checked, g[2].Checked, g[3].Checked, g[4].Checked}),
                 (QList<bool>{true, false, true, false, true}));
        QCOMPARE(g[2].Max, QStringLiteral("500"));
        QCOMPARE(g[4].Min, QStringLiteral("-5"));
        // Cutting the last four bytes removes the final "25\r\n", and a second file missing a line
        // yields no settings.
        QVERIFY(
            !readBytes<TGraph2Settings>(bytes.left(bytes.size() - 4), true, &ReadGraph2Settings).Settings);
    }
};

// These tests only call functions and read buffers and files, so they run without an application
// object.
QTEST_APPLESS_MAIN(TestGasGraphs)
#include "test_gas_graphs.moc"
