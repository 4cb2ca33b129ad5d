/*
 * Reads and writes parameter transfer files and drives TParamTransfer, the per-bench upload and
 * download state machine. Start, Cancel, Tick, Reply, Refused and TimedOut all end in run(). run()
 * stops the form timer, sends a failed or cancelled run to state 14 and calls step(). Each step
 * either sends one bench request and waits for its answer, or rearms the timer through again().
 * The reply handlers leave their decision in m_repeat, m_skip and m_attemptCount for the next step
 * to act on. finishBench() commits or drops the upload file, closes the files, and moves on to the
 * next bench or ends the run.
 */
#include "param_transfer.h"

#include "clock.h"

#include <QFileInfo>
#include <algorithm>

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Masks to one byte, pads to two digits and upper-cases: 5 gives "05", 0x1AB gives "AB".
QString hex2(int v) {
    return QStringLiteral("%1").arg(v & 0xFF, 2, 16, QLatin1Char('0')).toUpper();
}

// The bench's value text: up to its terminating zero byte, without a line end.
QByteArray replyValue(const TRxPacket& packet) {
    QByteArray text = packet.Bytes();
    const qsizetype zero = text.indexOf('\0');
    if (zero >= 0) text.truncate(zero);
    // Example: the bytes "12,3\r\n\0..." become "12,3": the cut at the zero byte comes first, then
    // the cut at the line feed, then trailing carriage returns are chopped.
    const qsizetype lf = text.indexOf('\n');
    if (lf >= 0) text.truncate(lf);
    while (text.endsWith('\r'))
        text.chop(1);
    return text;
}

} // namespace

// ------------------------------------------------------------------ the file

TTransferRead ParseTransferText(const QByteArray& text, const QString& name) {
    TTransferRead r;
    // A refused read always carries no entries, so a caller can never write part of a bad file.
    auto refuse = [&](int line, const char* errorText, const QString& reason) {
        r.Entries.clear();
        r.ErrorText = QString::fromLatin1(errorText);
        r.Error = {name, line, reason};
        return r;
    };
    QList<QByteArray> lines = text.split('\n');
    // Splitting "a\nb\n" gives "a", "b" and an empty element; dropping the empty one keeps exactly
    // one element per real line.
    if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
    // An upload ends every line it writes: a last line without its line end is what is left of a
    // file cut short (by a full disk, or by hand), and its parameter is not whole.
    const int cutLine = !text.isEmpty() && !text.endsWith('\n') ? int(lines.size()) - 1 : -1;
    // For "// 5 x\n  1" there are two lines and cutLine is 1, so parameter 5's value line is
    // refused. refuseCut takes the 0-based index and reports it 1-based.
    auto refuseCut = [&](int line) {
        return refuse(line + 1, " No Param data ",
                      QStringLiteral("the file ends in this line without a line end: it was cut short"));
    };
    for (int i = 0; i < int(lines.size()); ++i) {
        const QByteArray& line = lines[i];
        // Lines of only blanks, tabs or a CR from a CRLF file separate pairs. A blank-only
        // unfinished last line is skipped before the cut check.
        if (std::all_of(line.begin(), line.end(), isBlank)) continue;
        if (i == cutLine) return refuseCut(i);
        if (!line.startsWith("// "))
            return refuse(i + 1, " Start != //  ", QStringLiteral("a parameter must begin with \"// \""));
        // The number runs from the fourth character to the first blank; the rest of the line is
        // the name.
        qsizetype end = 3;
        while (end < line.size() && !isBlank(line[end]))
            ++end;
        const QByteArray numberText = line.mid(3, end - 3);
        // An empty number passes this filter, but toInt then fails, so "// " with no number is
        // refused too. Text like "+-1" is refused the same way.
        bool ok = std::all_of(numberText.begin(), numberText.end(),
                              [](char c) { return (c >= '0' && c <= '9') || c == '+' || c == '-'; });
        const int number = ok ? numberText.toInt(&ok) : 0;
        // Only the low 16 bits go to the bench: a larger number would write another parameter.
        if (!ok || number < 0 || number > 0xFFFF)
            return refuse(
                i + 1, " Error ParamNo ",
                QStringLiteral("'%1' is not a parameter number (0 to 65535)").arg(EscapedText(numberText)));
        // A header on the last line has no value line to pair with.
        if (i + 1 >= int(lines.size()))
            return refuse(i + 1, " No Param data ",
                          QStringLiteral("parameter %1 has no value line").arg(number));
        if (i + 1 == cutLine) return refuseCut(i + 1);
        QByteArray value;
        // Every blank inside the value is dropped as well, so the tab an upload puts after each
        // comma ("1,\t2") reads back as "1,2".
        for (char c : lines[i + 1])
            if (!isBlank(c)) value.append(c);
        // The length limit applies to the value after blanks are removed.
        if (value.size() > MaxTransferValueLength)
            return refuse(i + 2, " Param data too long ",
                          QStringLiteral("the value of parameter %1 is longer than %2 characters")
                              .arg(number)
                              .arg(MaxTransferValueLength));
        // The bench takes the value as ASCII text; any other byte would arrive as another value.
        if (!std::all_of(value.begin(), value.end(), [](char c) { return c >= 0x20 && c <= 0x7E; }))
            return refuse(i + 2, " Param data too long ",
                          QStringLiteral("the value of parameter %1 holds a character that is not printable "
                                         "ASCII: '%2'")
                              .arg(number)
                              .arg(EscapedText(value)));
        TTransferEntry e;
        e.Line = i + 1;
        e.Number = number;
        e.Name = QString::fromLatin1(line.mid(end)).trimmed();
        e.Value = value;
        r.Entries.push_back(e);
        // Skips the value line; together with the loop's own increment, the next pass starts after
        // the pair.
        ++i;
    }
    if (r.Entries.empty()) return refuse(0, " No Param data ", QStringLiteral("the file holds no parameter"));
    return r;
}

TTransferRead ReadTransferFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        TTransferRead r;
        r.ErrorText = QStringLiteral(" File Error ");
        r.Error = {path, 0, QStringLiteral("cannot be opened: %1").arg(file.errorString())};
        return r;
    }
    // Parse errors name only the file, not its directory.
    return ParseTransferText(file.readAll(), QFileInfo(path).fileName());
}

QByteArray UploadValueLine(const QByteArray& value) {
    // Example: "1,2" becomes "  1,\t2 ".
    QByteArray line("  ");
    for (char c : value) {
        line.append(c);
        if (c == ',') line.append('\t');
    }
    return line + ' ';
}

QByteArray UploadHeaderLine(int number, const QString& name) {
    // Example: 5 and "Gain" give "// 5 Gain ", which ParseTransferText reads back as number 5,
    // name "Gain".
    return "// " + QByteArray::number(number) + ' ' + name.toLatin1() + ' ';
}

// ------------------------------------------------------------------ the state machine

TParamTransfer::~TParamTransfer() {
    // Cancels an upload that was not committed and closes the trace.
    closeFiles();
}

void TParamTransfer::showState(const QString& text) {
    m_stateText = text;
    m_out.ShowState(text);
}

QString TParamTransfer::time() const {
    // Seconds since Start, right-aligned in ten characters.
    return QStringLiteral("%1").arg(Clock().Seconds() - m_runStart, 10);
}

void TParamTransfer::trace(const QString& line) {
    // Nothing is traced before openTrace() or after the trace is closed.
    if (!m_trace || !m_trace->IsOpen()) return;
    // A trace that stops being written ends the run like one that cannot be created.
    QString error;
    if (m_trace->WriteLine(line, &error)) return;
    // Only the first failure's detail is kept, matching fail(), which keeps the first reason.
    if (!m_failed) m_fileError = error;
    fail(QStringLiteral(" Try File Error "));
}

bool TParamTransfer::openTrace() {
    // A new trace object per bench, so each bench's trace file is created anew.
    m_trace = std::make_unique<TTraceFile>(TracePath);
    QString error;
    if (m_trace->Open(&error)) return true;
    m_fileError = error;
    return false;
}

void TParamTransfer::fail(const QString& reason) {
    if (m_failed) return;
    m_failed = true;
    m_errorText = reason;
}

void TParamTransfer::closeFiles() {
    m_upload.Cancel();
    if (m_trace) m_trace->Close();
}

void TParamTransfer::uploadFailed(const char* what) {
    m_fileError = QStringLiteral("Cannot %1 %2: %3. The file was left as it was.")
                      .arg(QLatin1String(what), m_upload.Path(), m_upload.Reason());
    m_upload.Cancel();
    fail(QStringLiteral(" File Error "));
    // With m_failed set, finishBench() will not commit the file, and state 14 ends the bench at
    // the next step.
    m_state = 14;
}

void TParamTransfer::Start(Mode mode, QString* lastParameter) {
    // Ignored while a run is going on.
    if (m_state > 0) return;
    m_mode = mode;
    m_failed = m_aborted = false;
    m_errorText.clear();
    m_benchIndex = 0;
    m_attemptCount = 0;
    m_skip = m_repeat = false;
    m_fileError.clear();
    m_out.ShowParam(QString());
    m_runStart = Clock().Seconds();
    if (mode == Mode::Download) {
        m_state = 6;
        showState(QStringLiteral("Download in progress"));
    } else {
        bool ok = false;
        // "  250 " gives 250. "abc" or "70000" gives 400 and rewrites the edit box; a null pointer
        // gives 400 without writing. The bound is inclusive, so the default asks for parameters 0
        // to 400.
        const int last = lastParameter ? lastParameter->trimmed().toInt(&ok) : 0;
        if (ok && last >= 0 && last <= 0xFFFF) {
            m_maxParameters = last;
        } else {
            m_maxParameters = DefaultMaxParameters;
            if (lastParameter) *lastParameter = QStringLiteral("400");
        }
        showState(QStringLiteral("Upload in progress"));
        m_paramIndex = 0;
        m_state = 1;
    }
    // Start stays disabled until the state returns to 0.
    m_out.SetStartEnabled(false);
    // The first step is taken at once, not after a tick.
    run();
}

void TParamTransfer::Cancel() {
    // run() turns the flag into state 14 at once, so the bench in hand ends as aborted without
    // waiting for its answer.
    m_aborted = true;
    run();
}

void TParamTransfer::Tick() {
    run();
}

void TParamTransfer::Reply(int bench, const TRxPacket& packet) {
    // Answers from another bench, or while idle, are dropped.
    if (m_state <= 0 || bench != m_benchIndex) return;
    // Only a read ($49) answer carries a value; the other answers only advance the machine.
    if (packet.Code == 0x49) m_replyText = replyValue(packet);
    run();
}

void TParamTransfer::Refused(int bench, uint8_t code, uint8_t errorCode) {
    if (m_state <= 0 || bench != m_benchIndex) return;
    // A load refused with error 2 or 4 skips that parameter without counting an attempt. Other
    // refusals count: from 0, the eleventh one fails the bench.
    if (code == 0x55 && (errorCode == 4 || errorCode == 2)) {
        m_skip = true;
    } else if (++m_attemptCount > MaxAttempts) {
        fail(QStringLiteral(" Nak command $ ") + hex2(code) + QLatin1Char(' ') + hex2(errorCode));
    } else {
        m_repeat = true;
    }
    run();
}

void TParamTransfer::TimedOut(int bench, uint8_t code) {
    if (m_state <= 0 || bench != m_benchIndex) return;
    // Timeouts share the refusal count.
    if (++m_attemptCount > MaxAttempts) {
        trace(QStringLiteral("Timeout error "));
        fail(QStringLiteral(" Timeout command $ ") + hex2(code));
    } else {
        m_repeat = true;
        trace(QStringLiteral("Timeout, repeat command Time = %1 ").arg(time()));
    }
    run();
}

void TParamTransfer::run() {
    // Stopping the timer first means a reply and a pending tick cannot both take a step.
    m_out.StopTimer();
    if (m_failed || m_aborted) m_state = 14;
    // After the last bench the index stays at 4, so later events only re-enable Start.
    if (m_benchIndex >= 4) {
        m_state = 0;
        m_out.SetStartEnabled(true);
        return;
    }
    if (m_state == 0) return;
    step();
}

void TParamTransfer::step() {
    const int b = m_benchIndex;
    // Keeps the low 16 bits; both the upload limit and file numbers are already held to 0..65535.
    const auto number = [](int n) { return uint16_t(n & 0xFFFF); };
    switch (m_state) {
    // ---------------------------------------------------------------- upload
    case 1: {
        // An unchecked bench goes straight to the end of the bench and counts as done, not failed.
        if (!BenchWanted[size_t(b)]) {
            m_state = 14;
            return again();
        }
        const QString& path = ParamFilePath[size_t(b)];
        // Declining to overwrite aborts the whole run, not only this bench.
        if (QFileInfo::exists(path) && !m_out.ConfirmOverwrite(path)) {
            m_aborted = true;
            m_state = 14;
            return again();
        }
        if (!m_upload.Open(path)) {
            uploadFailed("create");
            return again();
        }
        if (!openTrace()) {
            m_upload.Cancel();
            fail(QStringLiteral(" Try File Error "));
            m_state = 14;
            return again();
        }
        trace(QStringLiteral("CalLoadState = eReadyForULoad "));
        m_attemptCount = 0;
        m_paramIndex = 0;
        m_transferred = 0;
        m_skip = m_repeat = false;
        // The first trace line may already have failed and set m_failed.
        m_state = m_failed ? 14 : 2;
        return again();
    }
    case 2:
    case 4: {
        const QString name = m_state == 2 ? QStringLiteral("eLoadParamU") : QStringLiteral("eReadParamU");
        // Passing the highest number ends the bench normally.
        if (m_paramIndex > m_maxParameters) {
            trace(QStringLiteral("CalLoadState = %1, CurrentParamIndex > MaxParameters, Time = %2 ")
                      .arg(name, time()));
            m_state = 14;
            return again();
        }
        trace(QStringLiteral("CalLoadState = %1, CurrentParamIndex = %2, Time = %3 ")
                  .arg(name)
                  .arg(m_paramIndex)
                  .arg(time()));
        // A failed trace write has set m_failed; run() sends the machine to state 14.
        if (m_failed) return run();
        m_out.ShowParam(QString::number(m_paramIndex));
        if (m_state == 2) {
            // The state moves to its answer state before the request goes out, so an answer
            // handled during the call finds it.
            m_state = 3;
            m_out.LoadParameter(b, number(m_paramIndex));
        } else {
            m_state = 5;
            m_out.ReadParameter(b, number(m_paramIndex));
        }
        // No timer is armed; only Reply, Refused or TimedOut moves the machine on.
        return;
    }
    case 3:
        if (m_repeat) {
            trace(QStringLiteral("CalLoadState = eLoadParamUAck, RepeatCommand, Time = %1 ").arg(time()));
            m_repeat = false;
            m_state = 2;
        } else if (m_skip) {
            trace(QStringLiteral("CalLoadState = eLoadParamUAck, SkipParamRead, Time = %1 ").arg(time()));
            m_skip = false;
            ++m_paramIndex;
            // A skipped parameter does not reset the attempt count.
            m_state = 2;
        } else {
            trace(QStringLiteral("CalLoadState = eLoadParamUAck, go to eReadParamU, Time = %1 ").arg(time()));
            m_attemptCount = 0;
            m_state = 4;
        }
        return again();
    case 5: {
        if (m_repeat) {
            trace(QStringLiteral("CalLoadState = eReadParamUAck, RepeatCommand, Time = %1 ").arg(time()));
            m_repeat = false;
            m_state = 4;
            return again();
        }
        const QString name = m_out.ParameterName(m_paramIndex);
        const QByteArray header = UploadHeaderLine(m_paramIndex, name);
        const QByteArray value = UploadValueLine(m_replyText);
        // Example: parameter 5 "Gain" with reply "1,2" writes "// 5 Gain \r\n  1,\t2 \r\n".
        const QByteArray lines = header + "\r\n" + value + "\r\n";
        if (!m_upload.Write(lines)) {
            uploadFailed("write to");
            return again();
        }
        ++m_transferred;
        trace(QStringLiteral("CalLoadState = eReadParamUAck, Time = %1").arg(time()));
        // chopped(1) removes the trailing blank for the trace.
        trace(QStringLiteral("%1, Time = %2 ").arg(QString::fromLatin1(header.chopped(1)), time()));
        trace(QStringLiteral("%1, Time = %2 ").arg(QString::fromLatin1(value.chopped(1)), time()));
        m_attemptCount = 0;
        ++m_paramIndex;
        m_state = 2;
        return again();
    }
    // ---------------------------------------------------------------- download
    case 6: {
        if (!BenchWanted[size_t(b)]) {
            m_state = 14;
            return again();
        }
        const QString& path = ParamFilePath[size_t(b)];
        // The whole file is read and checked first, so a bad pair cannot leave a bench half written.
        const TTransferRead file =
            path.isEmpty() || !QFileInfo(path).isFile()
                ? TTransferRead{{}, QStringLiteral(" File Error "), path, 0, QStringLiteral("does not exist")}
                : ReadTransferFile(path);
        // A missing or unopenable file fails before the trace is created. A file the reader
        // refuses is traced first, below.
        if (file.ErrorText == QLatin1String(" File Error ")) {
            m_fileError = file.Error.Text();
            fail(file.ErrorText);
            m_state = 14;
            return again();
        }
        if (!openTrace()) {
            fail(QStringLiteral(" Try File Error "));
            m_state = 14;
            return again();
        }
        if (!file.Ok()) {
            m_fileError = file.Error.Text();
            trace(QStringLiteral("Download file refused: %1").arg(m_fileError));
            fail(file.ErrorText);
            m_state = 14;
            return again();
        }
        // Every pair is checked before the first write.
        m_entries = file.Entries;
        m_next = 0;
        m_transferred = 0;
        m_repeat = false;
        m_attemptCount = 0;
        m_state = 7;
        return again();
    }
    case 7:
        // All entries stored means the bench is done.
        if (m_next >= m_entries.size()) {
            m_state = 14;
            return again();
        }
        m_fileParam = m_entries[m_next].Number;
        m_valueText = m_entries[m_next].Value;
        ++m_next;
        m_attemptCount = 0;
        m_state = 8;
        return again();
    case 8:
        m_state = 9;
        m_out.ShowParam(QString::number(m_fileParam));
        if (!m_out.WriteParameter(b, number(m_fileParam), m_valueText)) {
            fail(QStringLiteral(" Param data too long "));
            // run() sees m_failed and ends the bench at once.
            return run();
        }
        return;
    case 9:
        // A refused or timed-out write is sent again; an acknowledged one goes on to the
        // read-back.
        m_state = m_repeat ? 8 : 10;
        m_repeat = false;
        return again();
    case 10:
        m_state = 11;
        m_out.ReadParameter(b, number(m_fileParam));
        return;
    case 11:
        if (m_repeat) {
            m_repeat = false;
            m_state = 10;
        } else if (m_replyText == m_valueText) {
            // The whole read-back must equal the value: a shorter or empty one is no confirmation.
            m_attemptCount = 0;
            m_state = 12;
        } else if (++m_attemptCount <= MaxAttempts) {
            m_state = 8;
        } else {
            fail(QStringLiteral(" Param write != Param Read "));
            m_state = 14;
        }
        return again();
    case 12:
        m_state = 13;
        m_out.StoreParameter(b, number(m_fileParam));
        return;
    case 13:
        if (m_repeat) {
            m_repeat = false;
            m_state = 12;
        } else {
            ++m_transferred;
            // Stored: go on to the next entry.
            m_state = 7;
        }
        return again();
    case 14:
        return finishBench();
    default:
        // Any other state returns to idle.
        m_state = 0;
        return;
    }
}

void TParamTransfer::finishBench() {
    // The bench's upload is whole: only now does it take the file's name.
    if (m_upload.IsOpen() && !m_failed && !m_aborted && !m_upload.Commit()) uploadFailed("write to");
    closeFiles();
    const QString mode = m_mode == Mode::Download ? QStringLiteral(" Download") : QStringLiteral(" Upload");
    if (m_failed) {
        // Example: "Error  Upload Fail 2 File Error ".
        showState(QStringLiteral("Error ") + mode + QStringLiteral(" Fail ") +
                  QString::number(m_benchIndex + 1) + m_errorText);
        m_state = 0;
        m_out.SetStartEnabled(true);
        // The file detail goes to the operator only once the run has stopped.
        if (!m_fileError.isEmpty()) m_out.ReportProblem(m_fileError);
        return;
    }
    if (m_aborted) {
        showState(QStringLiteral("Aborted ") + mode);
        m_state = 0;
        m_out.SetStartEnabled(true);
        return;
    }
    if (++m_benchIndex >= 4) {
        showState(QStringLiteral(" Successful ") + mode);
        m_state = 0;
        m_out.SetStartEnabled(true);
        return;
    }
    // After bench 1 this shows "Done 1"; the next bench starts from its mode's first state.
    showState(QStringLiteral("Done ") + QString::number(m_benchIndex));
    m_state = m_mode == Mode::Upload ? 1 : 6;
    again();
}
