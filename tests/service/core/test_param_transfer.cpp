// Parameter upload and download with a scripted bench: the file a bench's parameters make, the files a
// download accepts and refuses, read-back and its ten rewrites, skips, repeats, the end of each bench,
// Cancel, and the trace.
#include "clock.h"
#include "full_disk.h"
#include "param_transfer.h"
#include "test_files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <deque>
#include <functional>
#include <map>

namespace {

// One request as the transfer issued it: the code is fixed by which output method was called (0x55
// load, 0x49 read, 0x48 write, 0x54 store), and only writes carry a value.
struct Request {
    uint8_t code = 0;
    int bench = 0;
    int number = 0;
    QByteArray value;
};

// The program around the transfer: it records every request and answers it through `bench`.
struct Program : IParamTransferOutput {
    // Built with this object as its output, so every request, timer call and message the transfer
    // makes lands in the overrides below.
    TParamTransfer transfer{*this};
    // Requests still waiting for an answer; drive() answers them first in, first out, so replies
    // reach the transfer in the order they were sent.
    std::deque<Request> pending;
    // Every request ever issued, never cleared; tests read it for the wire order and, through
    // numbers(), for repeat counts.
    QList<Request> sent;
    // Set by StartTimer and cleared by StopTimer or by drive() just before it calls Tick; the
    // interval is ignored, so waits take no real time.
    bool timer = false;
    QStringList states, params;
    bool startEnabled = true;
    // Answers handed out by ConfirmOverwrite in turn; once the list is empty every further
    // question is answered no.
    QList<bool> confirms;
    QStringList confirmed;
    // What the bench does with a request: reply (ACK, $49 with `value`), refuse with an error code, or
    // stay silent. Default: a bench that keeps what it is written and reads back "V<number>" otherwise.
    enum class Answer { Ack, Refuse, Silent };
    // Called once per request in drive(); it fills value for an Ack, sets error for a Refuse, and
    // error is only passed on for a Refuse.
    std::function<Answer(const Request&, QByteArray* value, uint8_t* error)> bench;
    // Values stored by 0x48 writes, keyed by parameter number alone, so all benches share one
    // memory.
    std::map<int, QByteArray> memory;

    // For example, after a write of "2.0" to parameter 9, a read of 9 returns "2.0"; a read of 10,
    // never written, returns "V10".
    Program() {
        bench = [this](const Request& r, QByteArray* value, uint8_t*) {
            if (r.code == 0x48) memory[r.number] = r.value;
            if (r.code == 0x49)
                *value = memory.count(r.number) ? memory[r.number] : "V" + QByteArray::number(r.number);
            return Answer::Ack;
        };
    }
    void LoadParameter(int b, uint16_t n) override { queue({0x55, b, n, {}}); }
    void ReadParameter(int b, uint16_t n) override { queue({0x49, b, n, {}}); }
    bool WriteParameter(int b, uint16_t n, const QByteArray& v) override {
        queue({0x48, b, n, v});
        return true;
    }
    void StoreParameter(int b, uint16_t n) override { queue({0x54, b, n, {}}); }
    void StartTimer(int) override { timer = true; }
    void StopTimer() override { timer = false; }
    void ShowState(const QString& t) override { states << t; }
    void ShowParam(const QString& t) override { params << t; }
    void SetStartEnabled(bool e) override { startEnabled = e; }
    bool ConfirmOverwrite(const QString& path) override {
        confirmed << path;
        return confirms.isEmpty() ? false : confirms.takeFirst();
    }
    QString ParameterName(int n) const override {
        // Names stop at 400, so an upload header for a higher number gets an empty name.
        return n <= 400 ? QStringLiteral("Name%1").arg(n) : QString();
    }
    QStringList problems;
    void ReportProblem(const QString& text) override { problems << text; }

    // Each request goes into both lists: sent keeps it for checks and pending waits for drive().
    void queue(const Request& r) {
        sent << r;
        pending.push_back(r);
    }
    // Answers requests and fires the timer until the run rests.
    void drive(int limit = 100000) {
        // Each pass handles one event: one answer or one Tick. drive(1) therefore steps the run a
        // single event, and drive() stops once nothing is pending and no timer runs.
        while (limit-- > 0) {
            if (!pending.empty()) {
                const Request r = pending.front();
                pending.pop_front();
                QByteArray value;
                uint8_t error = 0;
                switch (bench(r, &value, &error)) {
                case Answer::Ack:
                    // A load's acknowledgement goes to the parameter screen, which reads the value
                    // back; that read's reply is the one handed to the transfer.
                    if (r.code == 0x55) {
                        // The read goes to the back of pending, so sent shows both the 0x55 and
                        // the 0x49, while the transfer only ever sees the read's reply.
                        ReadParameter(r.bench, uint16_t(r.number));
                        continue;
                    }
                    // The reply is built from the request's own code, so the transfer always gets
                    // an answer to the command it sent.
                    transfer.Reply(r.bench, packet(r.code, value));
                    break;
                case Answer::Refuse:
                    transfer.Refused(r.bench, r.code, error);
                    break;
                case Answer::Silent:
                    transfer.TimedOut(r.bench, r.code);
                    break;
                }
            } else if (timer) {
                timer = false;
                transfer.Tick();
            } else {
                return;
            }
        }
    }
    // Builds an acknowledgement carrying data. Length is the size cast to eight bits, and the
    // bytes are copied into p.Data from the start.
    static TRxPacket packet(uint8_t code, const QByteArray& data) {
        TRxPacket p;
        p.Kind = KindAck;
        p.Code = code;
        p.Length = uint8_t(data.size());
        std::copy(data.begin(), data.end(), p.Data);
        return p;
    }
    // Parameter numbers of every sent request with this code, in send order and with repeats. A
    // parameter written once and rewritten ten times counts 11.
    QList<int> numbers(uint8_t code) const {
        QList<int> out;
        for (const Request& r : sent)
            if (r.code == code) out << r.number;
        return out;
    }
};

} // namespace

class TestParamTransfer : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    // Every trace line checked below reads "Time =          0" with this clock in scope.
    ManualClockScope clock;

    QString path(const QString& name) const { return dir.filePath(name); }
    // Sends the trace into the temporary folder and deletes any earlier one, so reading it back
    // shows only this run.
    void prepare(Program& p) {
        p.transfer.TracePath = path(QStringLiteral("tryfile.txt"));
        QFile::remove(p.transfer.TracePath);
    }
    // Returns the full path of the file it wrote, so callers can hand it straight to
    // ParamFilePath.
    QString writeFile(const QString& name, const QByteArray& text) { return WriteTestFile(path(name), text); }

private slots:
    // ---- the download file ----
    void readerAccepts() {
        // Blank lines, even ones holding only tabs and spaces, are skipped. Values are trimmed,
        // and "1.5, 2.5,\t3.5" loses its inner blanks to become "1.5,2.5,3.5". "// 7" has no name,
        // and its value line is empty but ended, so it gives an empty value. Entry lines name the
        // header line: 8, not the value on 9.
        const TTransferRead r =
            ParseTransferText("// 1 Serial \r\n  X1 \r\n\r\n\n  \t \n// 152 DetTempPoints\n"
                              "1.5, 2.5,\t3.5\n// 7\n\n",
                              "set.CAL");
        QVERIFY2(r.Ok(), qPrintable(r.Error.Text()));
        QCOMPARE(r.Entries.size(), size_t(3));
        QCOMPARE(r.Entries[0].Number, 1);
        QCOMPARE(r.Entries[0].Value, QByteArray("X1"));
        QCOMPARE(r.Entries[1].Number, 152);
        QCOMPARE(r.Entries[1].Name, QStringLiteral("DetTempPoints"));
        QCOMPARE(r.Entries[1].Value, QByteArray("1.5,2.5,3.5"));
        QCOMPARE(r.Entries[2].Line, 8);
        QCOMPARE(r.Entries[2].Value, QByteArray());
        // Blanks after the last line end carry nothing that could have been cut.
        QVERIFY(ParseTransferText("// 1 A\r\n  1 \r\n  \t", "set.CAL").Ok());
    }

    // errorText is the short text that also ends the run's state message, as "Error ParamNo " does
    // in badFileWritesNothing; line is the line the fault is on, or 0 for the whole file.
    void readerRefuses_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("errorText");
        QTest::addColumn<int>("line");
        QTest::newRow("no //") << QByteArray("// 1 A\n1\n/ 2 B\n2\n") << " Start != //  " << 3;
        QTest::newRow("number not an integer") << QByteArray("// 1x A\n1\n") << " Error ParamNo " << 1;
        // 65536 is one past the largest 16-bit number, 65535.
        QTest::newRow("number beyond 16 bits") << QByteArray("// 65536 A\n1\n") << " Error ParamNo " << 1;
        QTest::newRow("negative number") << QByteArray("// -1 A\n1\n") << " Error ParamNo " << 1;
        QTest::newRow("no value line") << QByteArray("// 1 A\n1\n// 2 B\n") << " No Param data " << 3;
        // A value of 252 characters is refused on its own line, 2.
        QTest::newRow("value too long")
            << QByteArray("// 1 A\n" + QByteArray(252, '1') + "\n") << " Param data too long " << 2;
        // An upload ends every line: a file that does not was cut, by a full disk or by hand.
        QTest::newRow("cut in mid-value")
            << QByteArray("// 1 A \r\n  1 \r\n// 2 B \r\n  -4.700e-") << " No Param data " << 4;
        // A header cut off with no line end counts as a missing value, reported at the cut line,
        // 3.
        QTest::newRow("cut in a header") << QByteArray("// 1 A \r\n  1 \r\n// 2") << " No Param data " << 3;
        QTest::newRow("last value without line end") << QByteArray("// 1 A\n  1") << " No Param data " << 2;
        // With nothing to point at, the line is 0, and Text() names only the file.
        QTest::newRow("empty file") << QByteArray() << " No Param data " << 0;
        QTest::newRow("blank lines only") << QByteArray(" \r\n\t\n\n") << " No Param data " << 0;
        // A non-ASCII or control byte falls under the same short text as a long value; only the
        // detailed Text(), checked further down, names the unprintable character.
        QTest::newRow("non-ASCII value")
            << QByteArray("// 1 A\n  1.5\xc2\xb0\n") << " Param data too long " << 2;
        QTest::newRow("control character in a value") << QByteArray("// 1 A\n  1\x01"
                                                                    "5\n")
                                                      << " Param data too long " << 2;
    }
    void readerRefuses() {
        QFETCH(QByteArray, text);
        QFETCH(QString, errorText);
        QFETCH(int, line);
        const TTransferRead r = ParseTransferText(text, "set.CAL");
        QCOMPARE(r.ErrorText, errorText);
        QCOMPARE(r.Error.Line, line);
        QVERIFY(r.Entries.empty());
        // The file name given to the parser prefixes every message, with ", line N" only when a
        // line is known.
        QVERIFY(r.Error.Text().startsWith(line > 0 ? QStringLiteral("set.CAL, line %1: ").arg(line)
                                                   : QStringLiteral("set.CAL: ")));
    }

    // What the file holds is shown with its unprintable bytes escaped, so that a zero byte cannot end
    // the message early.
    void readerMessagesEscapeUnprintableBytes_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("error");
        // The whole number token is quoted, with the zero byte written as \x00 inside it.
        QTest::newRow("zero byte in a number")
            << QByteArray("// 1") + '\0' + "2 A\n1\n"
            << "set.CAL, line 1: '1\\x002' is not a parameter number (0 to 65535)";
        QTest::newRow("zero byte in a value")
            << QByteArray("// 7 A\n  3.100e") + '\0' + "5 \n"
            << "set.CAL, line 2: the value of parameter 7 holds a character that is not printable ASCII: "
               "'3.100e\\x005'";
        // Byte 0xb0 appears as \xb0 between the printable characters around it.
        QTest::newRow("non-ASCII in a value")
            << QByteArray("// 7 A\n  20\xb0"
                          "C\n")
            << "set.CAL, line 2: the value of parameter 7 holds a character that is not printable ASCII: "
               "'20\\xb0C'";
    }
    void readerMessagesEscapeUnprintableBytes() {
        QFETCH(QByteArray, text);
        QFETCH(QString, error);
        QCOMPARE(ParseTransferText(text, "set.CAL").Error.Text(), error);
    }

    // ---- upload ----
    // Parameters the bench refuses to load with code 2 or 4 are left out; others are written as pairs.
    void uploadSkipsRefusedLoads() {
        // Bench 0, parameters 0 to 5. Loads of 2 and 4 are refused, so neither is read or written
        // to the file, while every other value is read and written as a header and value pair.
        Program p;
        prepare(p);
        p.memory[1] = "1.5,2.5";
        // The refusal code is the parameter number itself, 2 or 4, so both refused codes are
        // covered.
        p.bench = [&p](const Request& r, QByteArray* value, uint8_t* error) {
            if (r.code == 0x55 && (r.number == 2 || r.number == 4)) {
                *error = uint8_t(r.number); // refusal codes 2 and 4
                return Program::Answer::Refuse;
            }
            if (r.code == 0x49)
                *value = p.memory.count(r.number) ? p.memory[r.number] : "V" + QByteArray::number(r.number);
            return Program::Answer::Ack;
        };
        p.transfer.BenchWanted = {true, false, false, false};
        p.transfer.ParamFilePath[0] = path(QStringLiteral("up.CAL"));
        QString last = QStringLiteral("5");
        // last is both in and out: "5" sets the highest parameter uploaded.
        p.transfer.Start(TParamTransfer::Mode::Upload, &last);
        // Start disables the start control at once, before any request is answered.
        QVERIFY(!p.startEnabled);
        p.drive();
        // Loads go out for all six numbers, refused ones included; only the reads are skipped.
        QCOMPARE(p.numbers(0x55), QList<int>({0, 1, 2, 3, 4, 5}));
        // Uploaded lines end in CRLF, each value is indented two spaces with a blank before the
        // line end, and "1.5,2.5" is written back with a tab after the comma.
        QCOMPARE(ReadTestFile(p.transfer.ParamFilePath[0]),
                 QByteArray("// 0 Name0 \r\n  V0 \r\n// 1 Name1 \r\n  1.5,\t2.5 \r\n// 3 Name3 \r\n  V3 \r\n"
                            "// 5 Name5 \r\n  V5 \r\n"));
        QCOMPARE(p.states.first(), QStringLiteral("Upload in progress"));
        QCOMPARE(p.states.mid(1), QStringList({"Done 1", "Done 2", "Done 3", " Successful  Upload"}));
        QVERIFY(p.startEnabled);
        QVERIFY(!p.transfer.FilesOpen());
        const QList<QByteArray> trace = ReadTestFile(p.transfer.TracePath).split('\n');
        // Splitting on '\n' leaves the CR of each CRLF at the end of every trace line.
        QCOMPARE(trace.at(0), QByteArray("CalLoadState = eReadyForULoad \r"));
        QCOMPARE(trace.at(1),
                 QByteArray("CalLoadState = eLoadParamU, CurrentParamIndex = 0, Time =          0 \r"));
        QVERIFY(trace.contains("CalLoadState = eLoadParamUAck, SkipParamRead, Time =          0 \r"));
        QVERIFY(trace.contains("// 1 Name1, Time =          0 \r"));
        QVERIFY(trace.contains("  1.5,\t2.5, Time =          0 \r"));
        QVERIFY(trace.contains(
            "CalLoadState = eLoadParamU, CurrentParamIndex > MaxParameters, Time =          0 \r"));
    }

    // Nothing wanted: every bench is passed and the run succeeds.
    void noBenchWanted() {
        // With no bench wanted no request is sent, yet every bench is still reported done and the
        // run succeeds.
        Program p;
        prepare(p);
        p.transfer.Start(TParamTransfer::Mode::Upload);
        p.drive();
        QVERIFY(p.sent.isEmpty());
        QCOMPARE(p.states,
                 QStringList({"Upload in progress", "Done 1", "Done 2", "Done 3", " Successful  Upload"}));
        // With no last parameter given, the default highest number is 400.
        QCOMPARE(p.transfer.MaxParameters(), 400);
    }

    void lastParameterThatIsNoNumber() {
        Program p;
        prepare(p);
        QString last = QStringLiteral("abc");
        p.transfer.Start(TParamTransfer::Mode::Upload, &last);
        // A last parameter that is not a number is replaced by 400, and the string is rewritten to
        // say so.
        QCOMPARE(last, QStringLiteral("400"));
        QCOMPARE(p.transfer.MaxParameters(), 400);
    }

    // An upload replaces the file only when it completed: a cancel, a bench that refuses on and on
    // or a failed trace in mid-run leave an earlier file as it was (and no file where there was none).
    void uploadReplacesOnlyWhenComplete_data() {
        QTest::addColumn<QString>("end");
        QTest::addColumn<bool>("fileExists");
        QTest::addColumn<QString>("state");
        // Each of the three endings runs both with an earlier file and with none.
        for (const bool exists : {true, false}) {
            const char* tag = exists ? ", earlier file" : ", no file";
            QTest::newRow(qPrintable(QStringLiteral("complete") + tag))
                << "complete" << exists << " Successful  Upload";
            QTest::newRow(qPrintable(QStringLiteral("cancel") + tag))
                << "cancel" << exists << "Aborted  Upload";
            QTest::newRow(qPrintable(QStringLiteral("refusals") + tag))
                << "refusals" << exists << "Error  Upload Fail 1 Nak command $ 49 46";
        }
    }
    void uploadReplacesOnlyWhenComplete() {
        QFETCH(QString, end);
        QFETCH(bool, fileExists);
        QFETCH(QString, state);
        QTemporaryDir folder;
        Program p;
        prepare(p);
        // A single yes, so an earlier file may be overwritten.
        p.confirms = {true};
        const QString file = folder.filePath(QStringLiteral("up.CAL"));
        if (fileExists) WriteTestFile(file, "// 1 Old \r\n  1 \r\n");
        // Only the read of parameter 3 is refused, and it is refused every time, so its repeats
        // run out and the run fails after parameters 0 to 2 were already read.
        p.bench = [&](const Request& r, QByteArray* value, uint8_t* error) {
            *error = 0x46;
            if (end == QLatin1String("refusals") && r.code == 0x49 && r.number == 3)
                return Program::Answer::Refuse;
            if (r.code == 0x49) *value = "V" + QByteArray::number(r.number);
            return Program::Answer::Ack;
        };
        p.transfer.BenchWanted = {true, false, false, false};
        p.transfer.ParamFilePath[0] = file;
        QString last = QStringLiteral("5");
        p.transfer.Start(TParamTransfer::Mode::Upload, &last);
        if (end == QLatin1String("cancel")) {
            // Stepping one event at a time stops the run at parameter 3, so Cancel comes after
            // part of the file has been gathered.
            while (p.transfer.ParamIndex() < 3)
                p.drive(1);
            p.transfer.Cancel();
        }
        p.drive();
        QCOMPARE(p.states.last(), state);
        QVERIFY(!p.transfer.FilesOpen());
        // ReadTestFile gives "<missing>" for a file that does not exist.
        const QByteArray old = fileExists ? QByteArray("// 1 Old \r\n  1 \r\n") : QByteArray("<missing>");
        QCOMPARE(ReadTestFile(file), end == QLatin1String("complete") ? QByteArray("// 0 Name0 \r\n  V0 \r\n"
                                                                                   "// 1 Name1 \r\n  V1 \r\n"
                                                                                   "// 2 Name2 \r\n  V2 \r\n"
                                                                                   "// 3 Name3 \r\n  V3 \r\n"
                                                                                   "// 4 Name4 \r\n  V4 \r\n"
                                                                                   "// 5 Name5 \r\n  V5 \r\n")
                                                                      : old);
        // The folder holds exactly the final file or nothing, with no leftover from the upload
        // beside it.
        QCOMPARE(FilesIn(folder.path()),
                 QStringList(fileExists || end == QLatin1String("complete") ? QStringList{"up.CAL"}
                                                                            : QStringList{}));
    }

    // A disk that fills in mid-upload: the run ends with the file error, the earlier file is kept,
    // and the detail names the file and the system's reason.
    void uploadOnAFullDisk() {
        // The filled disk is checked first, so a setup failure cannot pass for the transfer's own
        // file error.
        FullDisk disk;
        QVERIFY(disk.Ok());
        Program p;
        p.transfer.TracePath = QStringLiteral("/dev/null"); // the trace is not what fills up here
        p.confirms = {true};
        const QString file = WriteTestFile(disk.Path(QStringLiteral("up.CAL")), "// 1 Old \r\n  1 \r\n");
        // With the disk filled, long values over parameters 0 to 200 make a write fail before the
        // end, as the ParamIndex check below confirms.
        QVERIFY(disk.Fill(4096));
        p.bench = [](const Request& r, QByteArray* value, uint8_t*) {
            if (r.code == 0x49) *value = QByteArray(60, '7');
            return Program::Answer::Ack;
        };
        p.transfer.BenchWanted = {true, false, false, false};
        p.transfer.ParamFilePath[0] = file;
        QString last = QStringLiteral("200");
        p.transfer.Start(TParamTransfer::Mode::Upload, &last);
        p.drive();
        QCOMPARE(p.states.last(), QStringLiteral("Error  Upload Fail 1 File Error "));
        QVERIFY2(p.transfer.ParamIndex() < 200, "the run ends at the failed write");
        QCOMPARE(
            p.transfer.FileErrorDetail(),
            QStringLiteral("Cannot write to %1: %2. The file was left as it was.").arg(file, disk.Reason()));
        // The detail is reported once, word for word.
        QCOMPARE(p.problems, QStringList{p.transfer.FileErrorDetail()});
        QCOMPARE(ReadTestFile(file), QByteArray("// 1 Old \r\n  1 \r\n"));
        QCOMPARE(FilesIn(disk.Path()), QStringList{"up.CAL"});
    }

    // A trace that cannot be created ends the run with its reason, as the file's own errors do.
    void traceProblemIsReported() {
        Program p;
        // A folder that does not exist, so the trace cannot be created.
        p.transfer.TracePath = path(QStringLiteral("no/such/folder/tryfile.txt"));
        p.transfer.BenchWanted = {true, false, false, false};
        p.transfer.ParamFilePath[0] = path(QStringLiteral("t.CAL"));
        p.transfer.Start(TParamTransfer::Mode::Upload);
        p.drive();
        // "Try File Error " marks the trace, not the parameter file, as the failing one.
        QCOMPARE(p.states.last(), QStringLiteral("Error  Upload Fail 1 Try File Error "));
        QCOMPARE(p.problems,
                 QStringList{"The trace file tryfile.txt cannot be created: No such file or directory"});
        // The run ends before the parameter file is created.
        QVERIFY(!QFile::exists(p.transfer.ParamFilePath[0]));
    }

    // The file for bench 1 exists and confirms is empty, so the overwrite is declined: the run
    // aborts with no request sent and the file keeps "keep".
    void overwriteDeclined() {
        Program p;
        prepare(p);
        p.transfer.BenchWanted = {false, true, false, false};
        p.transfer.ParamFilePath[1] = writeFile(QStringLiteral("exists.CAL"), "keep");
        p.transfer.Start(TParamTransfer::Mode::Upload);
        p.drive();
        QCOMPARE(p.confirmed, QStringList({p.transfer.ParamFilePath[1]}));
        QCOMPARE(p.states.last(), QStringLiteral("Aborted  Upload"));
        QCOMPARE(ReadTestFile(p.transfer.ParamFilePath[1]), QByteArray("keep"));
        QVERIFY(p.sent.isEmpty());
    }

    // ---- download ----
    void downloadWritesReadsBackAndStores() {
        // Each parameter goes through the same three steps in file order: write, read back, store.
        // Bench index 2 travels with every request.
        Program p;
        prepare(p);
        p.transfer.BenchWanted = {false, false, true, false};
        p.transfer.ParamFilePath[2] =
            writeFile(QStringLiteral("d.CAL"), "// 7 A\n  1.5,\t2.5 \n\n// 300 B\n 9 \n");
        p.transfer.Start(TParamTransfer::Mode::Download);
        p.drive();
        QList<QString> wire;
        for (const auto& r : p.sent)
            wire << QStringLiteral("%1 %2 %3 %4")
                        .arg(r.code, 2, 16)
                        .arg(r.bench)
                        .arg(r.number)
                        .arg(QString::fromLatin1(r.value));
        // The file's "1.5,\t2.5 " is sent as "1.5,2.5", because the blanks are dropped before
        // writing.
        QCOMPARE(wire, QList<QString>(
                           {"48 2 7 1.5,2.5", "49 2 7 ", "54 2 7 ", "48 2 300 9", "49 2 300 ", "54 2 300 "}));
        QCOMPARE(p.states.last(), QStringLiteral(" Successful  Download"));
        // The parameter display is cleared first and then shows each parameter as it is handled.
        QCOMPARE(p.params, QStringList({"", "7", "300"}));
    }

    // A read-back that never matches: ten rewrites, then the run ends for this bench.
    void readBackMismatch() {
        Program p;
        prepare(p);
        // Every read returns "1.4", while the file holds 1.5.
        p.bench = [](const Request& r, QByteArray* value, uint8_t*) {
            if (r.code == 0x49) *value = "1.4";
            return Program::Answer::Ack;
        };
        p.transfer.BenchWanted = {true, true, false, false};
        p.transfer.ParamFilePath[0] = writeFile(QStringLiteral("m.CAL"), "// 5 A\n1.5\n");
        p.transfer.Start(TParamTransfer::Mode::Download);
        p.drive();
        // 11 writes: the first one plus ten rewrites. No store follows, because the value never
        // matched.
        QCOMPARE(p.numbers(0x48).size(), 11);
        QVERIFY(p.numbers(0x54).isEmpty());
        // Benches 0 and 1 are wanted, but the run ends at the failure on bench 1.
        QCOMPARE(p.states.last(), QStringLiteral("Error  Download Fail 1 Param write != Param Read "));
        // The start control is enabled again after a failed run.
        QVERIFY(p.startEnabled);
    }

    // A read-back that is only the start of the value (or empty) does not confirm it.
    void partialReadBackIsNoMatch() {
        Program p;
        prepare(p);
        int reads = 0;
        // The first read returns only "1.5" of "1.5,2.5" and does not confirm the value, so it is
        // written again; the second read matches, which makes 2 writes in all.
        p.bench = [&reads](const Request& r, QByteArray* value, uint8_t*) {
            if (r.code == 0x49) *value = ++reads == 1 ? "1.5" : "1.5,2.5";
            return Program::Answer::Ack;
        };
        p.transfer.BenchWanted = {true, false, false, false};
        p.transfer.ParamFilePath[0] = writeFile(QStringLiteral("p.CAL"), "// 5 A\n1.5,2.5\n");
        p.transfer.Start(TParamTransfer::Mode::Download);
        p.drive();
        QCOMPARE(p.numbers(0x48).size(), 2);
        QCOMPARE(p.states.last(), QStringLiteral(" Successful  Download"));
    }

    // A bad pair anywhere refuses the file before the first write.
    void badFileWritesNothing() {
        Program p;
        prepare(p);
        p.transfer.BenchWanted = {true, false, false, false};
        p.transfer.ParamFilePath[0] = writeFile(QStringLiteral("bad.CAL"), "// 5 A\n1\n// x B\n2\n");
        p.transfer.Start(TParamTransfer::Mode::Download);
        p.drive();
        QVERIFY(p.sent.isEmpty());
        QCOMPARE(p.states.last(), QStringLiteral("Error  Download Fail 1 Error ParamNo "));
        QCOMPARE(p.transfer.FileErrorDetail(),
                 QStringLiteral("bad.CAL, line 3: 'x' is not a parameter number (0 to 65535)"));
        QCOMPARE(p.problems, QStringList{p.transfer.FileErrorDetail()});
        // The same detail also goes into the trace.
        QVERIFY(ReadTestFile(p.transfer.TracePath).contains("bad.CAL, line 3"));
    }

    // A download file that does not exist ends the run with a file error on bench 1.
    void missingFile() {
        Program p;
        prepare(p);
        p.transfer.BenchWanted = {true, false, false, false};
        p.transfer.ParamFilePath[0] = path(QStringLiteral("none.CAL"));
        p.transfer.Start(TParamTransfer::Mode::Download);
        p.drive();
        QCOMPARE(p.states.last(), QStringLiteral("Error  Download Fail 1 File Error "));
    }

    // Time-outs and refusals repeat the command up to ten times; the eleventh ends the run.
    void repeatsThenFailure_data() {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("state");
        QTest::newRow("time-out") << int(Program::Answer::Silent)
                                  << "Error  Download Fail 1 Timeout command $ 49";
        QTest::newRow("refusal") << int(Program::Answer::Refuse)
                                 << "Error  Download Fail 1 Nak command $ 49 46";
    }
    // 11 reads: the first one plus ten repeats. A refusal's state names the error code 46, while a
    // time-out's has none.
    void repeatsThenFailure() {
        QFETCH(int, answer);
        QFETCH(QString, state);
        Program p;
        prepare(p);
        // Only the read misbehaves; the write is acknowledged, so the repeats are all 0x49.
        p.bench = [answer](const Request& r, QByteArray*, uint8_t* error) {
            *error = 0x46;
            return r.code == 0x49 ? Program::Answer(answer) : Program::Answer::Ack;
        };
        p.transfer.BenchWanted = {true, false, false, false};
        p.transfer.ParamFilePath[0] = writeFile(QStringLiteral("t.CAL"), "// 5 A\n1\n");
        p.transfer.Start(TParamTransfer::Mode::Download);
        p.drive();
        QCOMPARE(p.numbers(0x49).size(), 11);
        QCOMPARE(p.states.last(), state);
        // Two time-outs follow each other in the trace, with the repeat line between them.
        if (answer == int(Program::Answer::Silent))
            QVERIFY(ReadTestFile(p.transfer.TracePath)
                        .contains("Timeout, repeat command Time =          0 \r\nTimeout"));
    }

    void cancelClosesTheFiles() {
        Program p;
        prepare(p);
        p.transfer.BenchWanted = {true, false, false, false};
        p.transfer.ParamFilePath[0] = path(QStringLiteral("c.CAL"));
        p.transfer.Start(TParamTransfer::Mode::Upload);
        // Five events are not enough to finish, so the run is still in progress with its files
        // open.
        p.drive(5); // mid-run
        QVERIFY(p.transfer.Running());
        QVERIFY(p.transfer.FilesOpen());
        // Cancel closes the files and ends the run at once, before any further drive.
        p.transfer.Cancel();
        QVERIFY(!p.transfer.FilesOpen());
        QCOMPARE(p.states.last(), QStringLiteral("Aborted  Upload"));
        QVERIFY(!p.transfer.Running());
        QVERIFY(p.startEnabled);
        // A reply that comes in late changes nothing.
        const qsizetype before = p.sent.size();
        // The requests still pending are answered here, yet the transfer sends nothing new.
        p.drive();
        QCOMPARE(p.sent.size(), before);
    }

    // Replies of another bench are not the transfer's.
    void otherBenchIgnored() {
        Program p;
        prepare(p);
        p.transfer.BenchWanted = {true, false, false, false};
        p.transfer.ParamFilePath[0] = writeFile(QStringLiteral("o.CAL"), "// 5 A\n1\n");
        p.transfer.Start(TParamTransfer::Mode::Download);
        // Without drive() nothing is answered, so the transfer waits in state 9 for the reply to
        // its write.
        p.transfer.Tick(); // state 7
        p.transfer.Tick(); // state 8: write sent
        QCOMPARE(p.transfer.State(), 9);
        // This run is on bench 0, so a reply for bench 1 and a time-out for bench 3 leave it still
        // waiting.
        p.transfer.Reply(1, Program::packet(0x48, {}));
        p.transfer.TimedOut(3, 0x48);
        QCOMPARE(p.transfer.State(), 9);
    }
};

// Runs the tests with a core application and no GUI.
QTEST_GUILESS_MAIN(TestParamTransfer)
#include "test_param_transfer.moc"
