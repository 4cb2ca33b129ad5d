// The main log file and the history file: file menu, logging switch, captions, the lines of a logged
// run, manual accept, comments, the line limit, and the history copy with its failures.
#include "acq_fixture.h"
#include "captions.h"
#include "file_size_limit.h"
#include "paths.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>
#include <cerrno>

namespace {
const QString Title = QStringLiteral("KT2093 Application Program for Type X714");
}

// Each test builds a fresh AcqRig with one bench and drives TAcquisition through its click
// handlers and methods. It then checks the log file's bytes, the caption, the enabled flags and
// the message boxes shown.
class TestMainLog : public QObject {
    Q_OBJECT

    // One bench streaming $01 into a log with logging on; n replies of CO2 counts.
    static void feed(AcqRig& rig, std::initializer_list<int> co2) {
        // Each value becomes one $01 reply from bench 0, carrying that CO2 count.
        for (int c : co2)
            rig.reply01(0, Gas{c});
    }

private slots:
    void newFileHoldsExactlyTheCreationNote() {
        AcqRig rig(1);
        const QString path = rig.path(QStringLiteral("a.LOG"));
        rig.dialogs.dialogs.QueueFileName(path);
        rig.a().NewFileClick();
        // The creation note is the whole file, ends in CR LF, and is compared in the local 8-bit
        // encoding.
        QCOMPARE(rig.fileBytes(QStringLiteral("a.LOG")),
                 ("MainLogfile " + path + " created 01/02/2026\r\n").toLocal8Bit());
        QVERIFY(rig.a().Log().LogOpen());
        // The creation note counts as the first logged line.
        QCOMPARE(rig.a().Log().LogLineCount, 1);
        QVERIFY(rig.a().State.Enabled.Logging);
        QVERIFY(rig.a().State.Enabled.CommentBtn);
        QCOMPARE(rig.a().State.Caption, TitleCaption());
        // A new file is named through a save dialog; appending uses an open dialog.
        QCOMPARE(rig.dialogs.dialogs.shown.first().kind, QStringLiteral("save"));
        // Start and stop with logging off leave only the empty line of the stop.
        rig.a().StartBtnClick();
        feed(rig, {1, 2});
        rig.a().StopBtnClick();
        QCOMPARE(rig.fileBytes(QStringLiteral("a.LOG")),
                 ("MainLogfile " + path + " created 01/02/2026\r\n\r\n").toLocal8Bit());
    }

    void cancelledOrFailingNewFile() {
        AcqRig rig(1);
        rig.a().NewFileClick(); // no name queued: cancelled
        QVERIFY(!rig.a().Log().LogOpen());
        QVERIFY(!rig.a().State.Enabled.CommentBtn);
        QVERIFY(rig.dialogs.dialogs.Messages().isEmpty());
        // The folder does not exist, so the file cannot be created.
        rig.dialogs.dialogs.QueueFileName(rig.path(QStringLiteral("missing/dir/b.LOG")));
        rig.a().NewFileClick();
        // The user gets one general box, with no reason from the system.
        QCOMPARE(rig.dialogs.dialogs.Messages(), QStringList{QStringLiteral("Problem with log file!")});
        QVERIFY(!rig.a().Log().LogOpen());
        QVERIFY(!rig.a().State.Enabled.Logging);
    }

    void appendAndCloseCaptions() {
        AcqRig rig(1);
        const QString path = rig.path(QStringLiteral("old.LOG"));
        {
            // The file already holds one line, so the test can see that appending keeps it.
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("earlier\r\n");
        }
        // The fixed clock text makes the time in the append note known.
        rig.clock.clock.SetTexts(QStringLiteral("03/04/2026"), QStringLiteral("08:09:10"));
        rig.dialogs.dialogs.QueueFileName(path);
        rig.a().Appendtofile1Click();
        QCOMPARE(rig.dialogs.dialogs.shown.first().kind, QStringLiteral("open"));
        // The caption gets the revision and the path of the file being appended to.
        QCOMPARE(rig.a().State.Caption, Title + ", Rev 1.01 - " + path);
        QCOMPARE(rig.fileLines(QStringLiteral("old.LOG")),
                 (QStringList{"earlier", "Logfile " + path + " opened for appending 08:09:10"}));
        QVERIFY(rig.a().State.Enabled.CommentBtn);
        rig.a().CloseFile1Click();
        // Closing the file takes the path out of the caption.
        QCOMPARE(rig.a().State.Caption, QStringLiteral("KT2093 Application Program for Type X714, Rev 1.01"));
        QVERIFY(!rig.a().State.Enabled.CommentBtn);
        QVERIFY(!rig.a().State.Enabled.Logging);
        QCOMPARE(rig.a().Log().File(), nullptr);
    }

    void loggingSwitchCaptionsEmptyLinesAndEnabling() {
        AcqRig rig(1);
        // The user title is added at the end of the caption, after any path.
        rig.a().State.UserTitle = QStringLiteral(", Computer:");
        const QString path = rig.path(QStringLiteral("run.LOG"));
        // "On" without a file: refused, nothing else happens.
        rig.a().State.Settings.Logging = Items::LoggingOn;
        rig.a().LoggingClick();
        QCOMPARE(rig.dialogs.dialogs.Messages(), QStringList{QStringLiteral("You must open a LogFile!")});
        QCOMPARE(rig.a().State.Caption, TitleCaption());

        // NewFile opens the log directly, without a dialog.
        rig.a().NewFile(path);
        rig.a().State.Settings.DataRadio = Items::DataManual;
        // With a file open, logging on and manual data, the data choice and the Accept button are
        // enabled.
        rig.a().LoggingClick();
        QCOMPARE(rig.a().State.Caption, TitleCaption() + " - " + path + ", Computer:");
        QVERIFY(rig.a().State.Enabled.DataRadio);
        QVERIFY(rig.a().State.Enabled.AcceptBtn);
        rig.a().State.Settings.Logging = Items::LoggingOff;
        rig.a().LoggingClick();
        QCOMPARE(rig.a().State.Caption, TitleCaption() + ", Computer:");
        QVERIFY(!rig.a().State.Enabled.DataRadio);
        QVERIFY(!rig.a().State.Enabled.AcceptBtn);
        // Each switch stopped acquisition, which leaves an empty line.
        QCOMPARE(rig.fileLines().mid(1), (QStringList{"", ""}));
        // TitleDialogCaption, given the same inputs, produces the captions that the switch set.
        QCOMPARE(TitleDialogCaption(true, path, "Computer:"), TitleCaption() + " - " + path + ", Computer:");
        QCOMPARE(TitleDialogCaption(false, path, "Computer:"), TitleCaption() + ", Computer:");
    }

    void loggedRunWithDeviations() {
        AcqRig rig(1);
        rig.a().State.Settings.TimeStamp = false;
        // Each block holds two samples; its mean is logged with a deviation line under it.
        rig.a().State.Settings.AveragingRadioGroup = Items::AverageStdev;
        rig.a().State.Settings.AverageEdit = QStringLiteral("2");
        rig.a().ApplySettings();
        rig.openLogAndLog();
        rig.a().StartBtnClick();
        // The samples make two full blocks, {100, 300} and {200, 200}. The lone 500 never
        // completes a block and is not logged.
        feed(rig, {100, 300, 200, 200, 500});
        rig.a().StopBtnClick();
        const QStringList lines = rig.fileLines();
        // Both means are 200 counts, shown as 2.00 %. The sample standard deviation of 100 and 300
        // is sqrt(2*100^2/1) = 141.42 counts, shown as 1.4142.
        QCOMPARE(lines.mid(1), (QStringList{
                                   "", // the switch to "On" stopped acquisition
                                   "  CO2 [%]  CO [%]  Ethanol [ppm]  O2 [%]  NO [ppm]",
                                   "   2.00  0.000        0  20.90   0.00",
                                   "    1.4142    0.0000    0.0000    0.0000    0.0000    STDEV",
                                   "   2.00  0.000        0  20.90   0.00",
                                   "    0.0000    0.0000    0.0000    0.0000    0.0000    STDEV",
                                   "",
                               }));
        QVERIFY(rig.fileBytes().endsWith("STDEV\r\n\r\n"));
        QCOMPARE(rig.a().Log().LogLineCount, 5);
        // Two logged blocks leave the counter at 3. In these tests the counter is always one more
        // than the number of blocks taken.
        QCOMPARE(rig.a().Table().AcceptCounter, 3);
    }

    void manualAcceptLogsOnlyAcceptedBlocks() {
        AcqRig rig(1);
        rig.a().State.Settings.TimeStamp = false;
        // Only the accept count and the demodulated IR columns are logged, one sample per block.
        rig.a().State.Settings.AcceptCountChk = true;
        rig.a().State.Settings.GasConcentration = false;
        rig.a().State.Settings.DemodulatedIR = true;
        rig.a().State.Settings.AveragingRadioGroup = Items::AverageMean;
        rig.a().State.Settings.AverageEdit = QStringLiteral("1");
        rig.a().ApplySettings();
        rig.openLogAndLog();
        rig.a().State.Settings.DataRadio = Items::DataManual;
        rig.a().DataRadioClick();
        QVERIFY(rig.a().State.Enabled.AcceptBtn);
        rig.a().StartBtnClick();
        // In manual mode the two completed blocks are not taken, so the counter stays at 1.
        feed(rig, {1, 2});
        QCOMPARE(rig.a().Table().AcceptCounter, 1);
        rig.a().AcceptBtnClick();
        rig.bench(0).Status[0] = 0;
        // The block after the Accept press is logged. Its accept number is 1, and every
        // demodulated value is 0.
        QByteArray d = data01(Gas{});
        rig.reply(0, 0x01, d);
        QCOMPARE(rig.a().Table().AcceptCounter, 2);
        // One block uses up the press, so the next block is not logged.
        QVERIFY(!rig.a().AcceptPressed);
        feed(rig, {3});
        QCOMPARE(rig.a().Table().AcceptCounter, 2);
        const QStringList lines = rig.fileLines();
        // The creation note, the empty line from the switch, the header and the one accepted row.
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines.at(2), QStringLiteral("AcceptDem CO2     CO  Ethanol     Ref "));
        QCOMPARE(lines.at(3), QStringLiteral("     1       0       0       0       0"));
        // The row last logged stays in StatRow while later blocks are not accepted.
        QCOMPARE(rig.a().Table().RowText(rig.a().Table().StatRow), lines.at(3));
    }

    void commentBlock() {
        AcqRig rig(1);
        rig.a().NewFile(rig.path(QStringLiteral("run.LOG")));
        rig.clock.clock.SetTexts(QStringLiteral("05/06/2026"), QStringLiteral("07:08:09"));
        // The empty middle line is written as a single blank, " ", as the expected bytes show.
        rig.a().CommentBtnClick({QStringLiteral("first"), QString(), QStringLiteral("last")});
        // The comment comes after empty lines and a line with the date and time.
        QVERIFY(rig.fileBytes().endsWith("\r\n\r\n\r\n05/06/2026 07:08:09\r\nfirst\r\n \r\nlast\r\n"));
        // Comment lines do not add to LogLineCount.
        QCOMPARE(rig.a().Log().LogLineCount, 1);
    }

    void lineLimit_data() {
        QTest::addColumn<int>("averaging");
        QTest::addColumn<int>("startCount");
        QTest::addColumn<int>("writtenRows");
        // The count starts just below LineLimit, so two of the five rows fit before the log is
        // full.
        QTest::newRow("data lines") << int(Items::AverageNone) << TMainLog::LineLimit - 3 << 2;
        // Deviation lines step over the limit itself; the box still comes with the first lost row.
        QTest::newRow("with deviations") << int(Items::AverageStdev) << TMainLog::LineLimit - 4 << 2;
    }
    void lineLimit() {
        QFETCH(int, averaging);
        QFETCH(int, startCount);
        QFETCH(int, writtenRows);
        AcqRig rig(1);
        rig.a().State.Settings.AveragingRadioGroup = averaging;
        rig.a().State.Settings.AverageEdit = QStringLiteral("1");
        rig.a().ApplySettings();
        rig.openLogAndLog();
        rig.a().StartBtnClick();
        // Setting the count directly puts the log close to its limit without writing thousands of
        // lines.
        rig.a().Log().LogLineCount = startCount;
        const int before = rig.fileLines().size();
        feed(rig, {1, 2, 3, 4, 5});
        const int perRow = averaging == Items::AverageStdev ? 2 : 1;
        // Only writtenRows rows reach the file, each followed by its deviation line when
        // deviations are on.
        QCOMPARE(rig.fileLines().size(), before + writtenRows * perRow);
        // The lost rows raise a single box between them.
        QCOMPARE(rig.dialogs.dialogs.Messages(), QStringList{QStringLiteral("Log File is full")});
        // All five blocks are counted, whether they were written or not: 1 + 5.
        QCOMPARE(rig.a().Table().AcceptCounter, 6);
        // Comments and the stop's empty line still go in.
        rig.a().CommentBtnClick({QStringLiteral("note")});
        rig.a().StopBtnClick();
        QVERIFY(rig.fileBytes().endsWith("note\r\n\r\n"));
    }

    // A file that takes nothing: the creation or reopening note fails, the file is closed again and one
    // box says why.
    void logOnAFullDevice_data() {
        QTest::addColumn<bool>("append");
        QTest::newRow("new file") << false;
        QTest::newRow("append to file") << true;
    }
    void logOnAFullDevice() {
        QFETCH(bool, append);
        AcqRig rig(1);
        // On Linux, every write to this device fails with "No space left on device".
        const QString path = QStringLiteral("/dev/full");
        // Appending seeks to the end, which a device does not have.
        if (append)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Cannot call seek")));
        // Both open calls report the failure in their return value.
        QVERIFY(!(append ? rig.a().AppendToFile(path) : rig.a().NewFile(path)));
        QCOMPARE(rig.dialogs.dialogs.Messages(),
                 QStringList{"Cannot write to /dev/full: No space left on device. The log file was closed."});
        QCOMPARE(rig.dialogs.dialogs.shown.first().caption, QStringLiteral("Information"));
        QVERIFY(!rig.a().Log().LogOpen());
        QCOMPARE(rig.a().State.Caption, ClosedLogCaption());
        QVERIFY(!rig.a().State.Enabled.CommentBtn);
        QVERIFY(!rig.a().State.Enabled.Logging);
    }

    // The disk fills while rows are logged. room: bytes the file may still grow by after the header.
    // The row that fails is not counted as written, the log is closed at once (later rows, the stop and
    // a comment add nothing and no second box), and a line cut short is owned up to.
    void writeFailureDuringARun_data() {
        QTest::addColumn<int>("averaging");
        QTest::addColumn<int>("room");
        QTest::addColumn<int>("rowsWritten");
        QTest::addColumn<bool>("torn");
        // Data lines without time stamp, CR LF included: 38 bytes for samples, 39 for means.
        QTest::newRow("full at a line end") << int(Items::AverageNone) << 0 << 0 << false;
        // Five bytes of the first data line fit, so that line is left torn.
        QTest::newRow("first data line cut") << int(Items::AverageNone) << 5 << 0 << true;
        // The first line fits whole, and one byte of the second.
        QTest::newRow("second data line cut") << int(Items::AverageNone) << 38 + 1 << 1 << true;
        // A whole 39-byte mean line fits, plus 12 bytes of its deviation line. The row still
        // counts as failed.
        QTest::newRow("deviation line cut") << int(Items::AverageStdev) << 39 + 12 << 0 << true;
        // The last byte that fits is the CR; the LF is lost.
        QTest::newRow("cut between CR and LF") << int(Items::AverageNone) << 37 << 0 << true;
    }
    void writeFailureDuringARun() {
        QFETCH(int, averaging);
        QFETCH(int, room);
        QFETCH(int, rowsWritten);
        QFETCH(bool, torn);
        AcqRig rig(1);
        rig.a().State.Settings.TimeStamp = false;
        rig.a().State.Settings.AveragingRadioGroup = averaging;
        rig.a().State.Settings.AverageEdit = QStringLiteral("2");
        rig.a().ApplySettings();
        rig.openLogAndLog();
        rig.a().StartBtnClick();
        // The file's size once the header is written. The room is measured from here.
        const qint64 size = QFileInfo(rig.path(QStringLiteral("run.LOG"))).size();
        QSignalSpy rows(&rig.a(), &TAcquisition::RowAccepted);
        QSignalSpy failures(&rig.a(), &TAcquisition::LogWriteFailed);
        {
            // Inside this scope the file cannot grow past size + room; a write past that fails
            // with EFBIG, as the expected message shows.
            FileSizeLimit limit(rlim_t(size + room));
            QVERIFY(limit.Ok());
            // Eight replies make four blocks of two. After the first failure, nothing more reaches
            // the file.
            for (int i = 0; i < 8; ++i)
                rig.reply01(0, Gas{100 * i});
            rig.a().StopBtnClick();
            rig.a().CommentBtnClick({QStringLiteral("after")});
            rig.a().CloseFile1Click();
        }
        const QString expected =
            "Cannot write to " + rig.path(QStringLiteral("run.LOG")) + ": " + qt_error_string(EFBIG) + "." +
            (torn ? " The last line in the file is incomplete." : "") + " The log file was closed.";
        QCOMPARE(rig.dialogs.dialogs.Messages(), QStringList{expected});
        QCOMPARE(failures.count(), 1);
        // The signal comes once for each written row (true) and once for the failing row (false).
        // Nothing comes after the log closes.
        QCOMPARE(rows.count(), rowsWritten + 1);
        for (int i = 0; i < rows.count(); ++i)
            QCOMPARE(rows.at(i).at(0).toBool(), i < rowsWritten);
        // The file holds every byte it was allowed and nothing more.
        QCOMPARE(QFileInfo(rig.path(QStringLiteral("run.LOG"))).size(), size + room);
        QVERIFY(!rig.a().Log().LogOpen());
        QCOMPARE(rig.a().State.Caption, ClosedLogCaption());
        QVERIFY(!rig.a().State.Enabled.CommentBtn);
        QVERIFY(!rig.a().State.Enabled.Logging);

        // Appended to later, the log goes on in a line of its own after a torn row, and every line
        // ends in CR LF.
        rig.clock.clock.SetTexts(QStringLiteral("03/04/2026"), QStringLiteral("08:09:10"));
        // The limit is gone by now, so reopening to append works.
        QVERIFY(rig.a().AppendToFile(rig.path(QStringLiteral("run.LOG"))));
        const QByteArray bytes = rig.fileBytes(QStringLiteral("run.LOG"));
        const QByteArray note = "Logfile " + rig.path(QStringLiteral("run.LOG")).toLocal8Bit() +
                                " opened for appending 08:09:10\r\n";
        // The note starts on a line of its own, even when the file ended in a torn line.
        QVERIFY2(bytes.endsWith("\r\n" + note), bytes.right(120).constData());
        // Every LF and every CR in the file belongs to a CR LF pair, including after a cut between
        // the CR and the LF.
        QCOMPARE(bytes.count('\n'), bytes.count("\r\n"));
        QCOMPARE(bytes.count('\r'), bytes.count("\r\n"));
    }

    void historyCopyToAFileThatCannotBeWritten() {
        AcqRig rig(1);
        rig.a().NewFile(rig.path(QStringLiteral("run.LOG")));
        QVERIFY(rig.a().Log().CopyToHistory(QStringLiteral("/dev/full")));
        QCOMPARE(rig.dialogs.dialogs.Messages(),
                 QStringList{"File Copy Failed! Cannot write to /dev/full: No space left on device."});
        // The log itself is open for appending again.
        QVERIFY(rig.a().Log().LogOpen());
        rig.a().CommentBtnClick({QStringLiteral("after")});
        QVERIFY(rig.fileBytes().endsWith("after\r\n"));
        QCOMPARE(rig.dialogs.dialogs.Messages().size(), 1);
    }

    void historyCopyAndLongLines() {
        AcqRig rig(1);
        rig.a().NewFile(rig.path(QStringLiteral("run.LOG")));
        // A 600-character comment line.
        const QString longLine = QString(QStringLiteral("0123456789")).repeated(60);
        rig.a().CommentBtnClick({longLine, QString()});
        QStringList lines;
        QVERIFY(rig.a().HistoryBtnClick(&lines));
        QVERIFY(rig.dialogs.dialogs.Messages().isEmpty());
        QFile history(TAcquisition::HistoryPath());
        QVERIFY(history.open(QIODevice::ReadOnly));
        QCOMPARE(history.readAll(), rig.fileBytes());
        // The long line is listed as two lines, split at 498 characters: 498 + 102.
        QCOMPARE(lines.size(), 7);
        QCOMPARE(lines.at(1), QString());
        QCOMPARE(lines.at(4), longLine.left(498));
        QCOMPARE(lines.at(5), longLine.mid(498));
        QCOMPARE(lines.at(6), QString());
        // The log is open for appending again.
        QVERIFY(rig.a().Log().LogOpen());
        rig.a().CommentBtnClick({QStringLiteral("after")});
        QVERIFY(rig.fileBytes().endsWith("after\r\n"));
        // Nothing is left busy once the copy and the listing are done.
        QVERIFY(!rig.a().Log().HistoryBusy);
    }

    // A log of many copy blocks is copied whole, and every line of it is listed.
    void historyCopyLargerThanOneBlock() {
        AcqRig rig(1);
        rig.a().NewFile(rig.path(QStringLiteral("run.LOG")));
        QStringList comment;
        for (int i = 0; i < 100; ++i)
            comment << QStringLiteral("%1 ").arg(i, 3) + QString(96, QChar(u'a' + i % 26));
        rig.a().CommentBtnClick(comment);
        QVERIFY(rig.fileBytes().size() > 10000);
        QStringList lines;
        QVERIFY(rig.a().HistoryBtnClick(&lines));
        QFile history(TAcquisition::HistoryPath());
        QVERIFY(history.open(QIODevice::ReadOnly));
        QCOMPARE(history.readAll(), rig.fileBytes());
        // The creation note, two empty lines and the date before the comment.
        QCOMPARE(lines.size(), 4 + 100);
        QCOMPARE(lines.mid(1, 2), (QStringList{QString(), QString()}));
        QCOMPARE(lines.mid(4), comment);
    }

    void historyWithoutLogShowsTheOldCopyOrFails() {
        AcqRig rig(1);
        // No history file exists and no log is open, so there is nothing to show.
        QFile::remove(TAcquisition::HistoryPath());
        QStringList lines;
        QVERIFY(!rig.a().HistoryBtnClick(&lines));
        QCOMPARE(rig.dialogs.dialogs.Messages(), QStringList{QStringLiteral("File History Open Failed!")});
        QFile f(TAcquisition::HistoryPath());
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The blank line is listed as empty, as the comment test writes it.
        f.write("kept\r\n \r\n");
        f.close();
        QVERIFY(rig.a().HistoryBtnClick(&lines));
        QCOMPARE(lines, (QStringList{"kept", ""}));
    }

    // The history file cannot be created; while its box is open a block completes (counted, not
    // written), and the log's folder disappears so that it cannot be reopened: the log is then shown
    // as closed.
    void historyFailuresAndRowsDuringTheBox() {
        AcqRig rig(1);
        QFile::remove(TAcquisition::HistoryPath());
        // A folder at the history path makes creating the history file fail.
        QVERIFY(QDir().mkpath(TAcquisition::HistoryPath())); // a folder in the way
        QDir sub(rig.path(QStringLiteral("sub")));
        QVERIFY(sub.mkpath(QStringLiteral(".")));
        const QString path = sub.filePath(QStringLiteral("run.LOG"));
        rig.a().NewFile(path);
        rig.a().State.Settings.Logging = Items::LoggingOn;
        rig.a().LoggingClick();
        rig.a().StartBtnClick();
        bool once = true;
        // This runs only while the first box is open: one block completes, and the log's folder is
        // removed.
        rig.dialogs.dialogs.SetOnMessage([&] {
            if (!once) return;
            once = false;
            rig.reply01(0, Gas{});
            QVERIFY(sub.removeRecursively());
        });
        QStringList lines;
        QVERIFY(!rig.a().HistoryBtnClick(&lines));
        QCOMPARE(
            rig.dialogs.dialogs.Messages(),
            (QStringList{"File History Open Failed!", "File Log Open Failed!", "File History Open Failed!"}));
        // The block that completed during the box is counted: 1 + 1.
        QCOMPARE(rig.a().Table().AcceptCounter, 2);
        QVERIFY(!rig.a().Log().LogOpen());
        QVERIFY(!rig.a().Log().HistoryBusy);
        QCOMPARE(rig.a().State.Caption, QStringLiteral("KT2093 Application Program for Type X714, Rev 1.01"));
        QVERIFY(!rig.a().State.Enabled.CommentBtn);
        QVERIFY(!rig.a().State.Enabled.Logging);
        // Removing the folder lets later tests create the history file.
        QDir().rmdir(TAcquisition::HistoryPath());
    }

    void historyOfTheHistoryFileItselfKeepsIt() {
        AcqRig rig(1);
        QFile::remove(TAcquisition::HistoryPath());
        // The log itself is the history file, so the copy has the same file as source and target.
        rig.a().NewFile(TAcquisition::HistoryPath());
        rig.a().CommentBtnClick({QStringLiteral("kept")});
        QStringList lines;
        QVERIFY(rig.a().HistoryBtnClick(&lines));
        QCOMPARE(lines.last(), QStringLiteral("kept"));
        QVERIFY(rig.a().Log().LogOpen());
        rig.a().CloseFile1Click();
        // Removes the file so that no later test finds it.
        QFile::remove(TAcquisition::HistoryPath());
    }

    void logWithoutFileFeedsItsObserver() {
        AcqRig rig(1);
        QStringList seen;
        // The observer gets every line the log emits, with the kind of each.
        rig.a().Log().OnLine = [&](TMainLog::LineKind, const QString& line) { seen << line; };
        // The log is open without a file, so lines go to the observer only.
        rig.a().Log().OpenWithoutFile();
        rig.a().State.Settings.Logging = Items::LoggingOn;
        rig.a().State.Settings.TimeStamp = false;
        rig.a().ApplySettings();
        rig.a().StartBtnClick();
        feed(rig, {123});
        rig.a().StopBtnClick();
        // The observer sees only the header and the one row, with 123 counts shown as 1.23.
        QCOMPARE(seen, (QStringList{"  CO2 [%]  CO [%]  Ethanol [ppm]  O2 [%]  NO [ppm]",
                                    "   1.23  0.000        0  20.90     0"}));
    }
};

// Runs the tests with a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestMainLog)
#include "test_main_log.moc"
