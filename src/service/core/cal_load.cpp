/*
 * A timed state machine that writes a bench's calibration parameters from a cal file and compares
 * what the bench gives back, or, with load mode off, only loads and compares them. Start begins at
 * bench 0. Tick, Reply and Refused each run one step, in which execute carries out the current
 * state and next shows the finished state, moves on and restarts the timer. Unchecked bench
 * indices are passed over; the first checked bench is processed, and its end closes the run with a
 * TCalLoadResult sent to RunEnded. Each parameter goes through write, store, load and check, with
 * write and store only in load mode. A failed check retries the parameter or fails the run, and at
 * every step m_failed or m_aborted turns any state into CalLoadEnd.
 */
#include "cal_load.h"

#include <QFileInfo>
#include <QList>

namespace {
// These are the waits before the next step: SerialReadMs after the serial read, CommandMs after a
// write, store or load command. Reply steps at once, so they are the longest wait when no reply
// comes.
constexpr int ShortStepMs = 500;
constexpr int SerialReadMs = 2000;
constexpr int CommandMs = 4000;

QString text(const QByteArray& bytes) {
    return QString::fromLatin1(bytes);
}
} // namespace

// The read-back text is split at commas and needs at least as many pieces as expected values;
// extra pieces are ignored. Each piece is parsed, rounded to float like the expected values, and
// must lie within tolerance. For example, expected {1.5f, 0.1f} and "1.5, 0.1,7" match with
// tolerance 0, because "0.1" rounds to the same float, while "1.5" alone does not. An empty
// expected list always matches.
bool CalValuesMatch(const std::vector<float>& expected, const QByteArray& readBack, double tolerance) {
    const QList<QByteArray> pieces = readBack.split(',');
    if (qsizetype(expected.size()) > pieces.size()) return false;
    for (size_t i = 0; i < expected.size(); ++i) {
        bool ok = false;
        const double read = pieces[qsizetype(i)].trimmed().toDouble(&ok);
        if (!ok) return false;
        const double a = double(float(read));
        const double v = double(expected[i]);
        // The negated range test makes a NaN on either side fail the match.
        if (!(a - tolerance <= v && v <= a + tolerance)) return false;
    }
    return true;
}

TCalLoadMachine::TCalLoadMachine(ICalLoadOutput& output) : m_out(output) {}

// A machine destroyed in the middle of a bench still closes its trace.
TCalLoadMachine::~TCalLoadMachine() {
    if (m_traceOpen) m_out.CloseTrace();
}

QString TCalLoadMachine::StateName(int state) {
    // States outside the name table get an empty name.
    if (state < 0 || state >= int(CalLoadStateNames.size())) return {};
    const std::string_view n = CalLoadStateNames[size_t(state)];
    return QString::fromLatin1(n.data(), qsizetype(n.size()));
}

void TCalLoadMachine::SetLoadMode(bool load) {
    // Ignored while running, so a run keeps one mode from start to end.
    if (!m_running) m_loadMode = load;
}

void TCalLoadMachine::SetCalFilePath(int bench, const QString& path) {
    // Bench numbers outside 0..3 are ignored.
    if (bench >= 0 && bench < 4) m_calFilePath[size_t(bench)] = path;
}

QString TCalLoadMachine::CalFilePath(int bench) const {
    return bench >= 0 && bench < 4 ? m_calFilePath[size_t(bench)] : QString();
}

bool TCalLoadMachine::Start() {
    // A Start during a run returns false and leaves the run alone; otherwise the flags, result and
    // counters are reset and the first step runs at once for bench 0.
    if (m_running) return false;
    m_failed = m_aborted = false;
    m_fileProblem = m_traceFailed = false;
    m_result.reset();
    // A new run starts every parameter afresh, whatever the last run left (an attempt count above
    // zero would make the first block skip its read from the file).
    m_attempts = 0;
    m_coPass = 0;
    m_benchIndex = 0;
    m_state = ReadyForCalLoad;
    m_running = true;
    step(false);
    return true;
}

void TCalLoadMachine::Cancel() {
    // Idle, there is nothing to end; a stray reply must not find the machine in its last state.
    if (m_state == Idle) return;
    // Only marks the run: the next Tick, Reply or Refused runs CalLoadEnd, which reports Cancelled
    // unless the run had already failed.
    m_state = CalLoadEnd;
    m_aborted = true;
}

void TCalLoadMachine::Tick() {
    step(false);
}

// A reply is not examined here; it only advances the machine, as a timer tick would.
void TCalLoadMachine::Reply() {
    step(false);
}

void TCalLoadMachine::Refused() {
    // A refusal fails the run, and the same step goes straight to CalLoadEnd.
    step(true);
}

void TCalLoadMachine::step(bool refused) {
    // A step started while one is running is deferred and run once afterwards; several such calls
    // collapse into one, and a refusal among them wins.
    if (m_inStep) {
        m_pendingStep = refused || m_pendingStep.value_or(false);
        return;
    }
    if (!m_running) {
        // Idle: a stray tick or reply has nothing to act on.
        m_out.StopTimer();
        return;
    }
    m_inStep = true;
    if (refused) {
        m_failed = true;
        m_state = CalLoadEnd;
    } else if (m_failed || m_aborted) {
        m_state = CalLoadEnd;
    }
    // The timer stops before the state runs; every state except CalLoadEnd restarts it through
    // next.
    m_out.StopTimer();
    if (m_benchIndex >= 4) {
        // Every bench was passed over: no box was checked.
        endRun(TCalLoadResult::NoBench);
    } else if (m_state != Idle) {
        execute();
        // A trace that cannot be written ends the run now, not at the next step: the bench must not
        // be written on without a record of it.
        if (m_traceFailed && m_running) {
            m_out.StopTimer();
            m_state = CalLoadEnd;
            execute();
        }
    }
    m_inStep = false;
    // The deferred step runs only after m_inStep is cleared, so it is not deferred again.
    if (m_pendingStep) {
        const bool pendingRefused = *m_pendingStep;
        m_pendingStep.reset();
        step(pendingRefused);
    }
}

void TCalLoadMachine::next(int state, int ms) {
    // The name shown is that of the state just carried out, taken before m_state changes, so the
    // display runs one state behind the machine.
    m_out.ShowState(StateName(m_state));
    m_state = state;
    m_out.StartTimer(ms);
}

void TCalLoadMachine::trace(const QString& line) {
    // With no open trace, lines are dropped. A failed write closes the trace and fails the run as
    // a file problem, and step then ends the bench within the same step.
    if (!m_traceOpen) return;
    QString error;
    if (m_out.TraceLine(line, &error)) return;
    m_out.CloseTrace();
    m_traceOpen = false;
    m_traceFailed = true;
    fail(error, true);
}

void TCalLoadMachine::fail(const QString& problem, bool fileProblem) {
    m_failed = true;
    // m_fileProblem only turns on during a run; Start clears it. An empty problem fails the run
    // without a message box.
    m_fileProblem = m_fileProblem || fileProblem;
    if (!problem.isEmpty()) m_out.ReportProblem(problem);
}

void TCalLoadMachine::endRun(TCalLoadResult result) {
    // The machine is idle and its file data released before RunEnded, so a Start from inside
    // RunEnded is accepted.
    m_state = Idle;
    m_running = false;
    m_cal.reset();
    m_result = result;
    m_out.RunEnded(result);
}

void TCalLoadMachine::takeBlock(const TCalValues& block) {
    // Keeps the block's joined text for the write and its floats for the check, so a retry sends
    // the same text.
    m_valuesText = block.Text();
    m_blockValues = block.Values;
}

// Nothing more goes to the bench once the bench's run has failed (a trace line that could not be
// written earlier in the same step).
void TCalLoadMachine::sendRead(uint16_t number) {
    if (!m_failed) m_out.SendRead(m_benchIndex, number);
}

void TCalLoadMachine::sendStore(uint16_t number) {
    if (!m_failed) m_out.SendStore(m_benchIndex, number);
}

void TCalLoadMachine::sendLoad(uint16_t number) {
    if (!m_failed) m_out.SendLoad(m_benchIndex, number);
}

void TCalLoadMachine::write(uint16_t number, const QByteArray& value) {
    if (m_failed) return;
    // A send the output turns down fails the run, and the message gives the text's length in
    // characters.
    if (!m_out.SendWrite(m_benchIndex, number, value))
        fail(QStringLiteral("The value of parameter %1 cannot be sent to bench %2: %3 characters")
                 .arg(number)
                 .arg(m_benchIndex + 1)
                 .arg(value.size()),
             false);
}

// A match resets the attempt count and moves to pass. A mismatch raises the count; in load mode
// the retry state runs again while the count is under CalMaxAttempts, otherwise the run fails and
// the next step ends it instead of retrying. With load mode off, the first mismatch fails. A retry
// state sees a nonzero count and does not take its block again.
bool TCalLoadMachine::check(const std::vector<float>& expected, double tolerance, int retry, int pass) {
    trace(QString::asprintf("CheckValues: numVals=%d, fltVals[0]=%6.2f, strngVals=%s ", int(expected.size()),
                            expected.empty() ? 0.0 : double(expected.front()), m_paramReadText.constData()));
    if (CalValuesMatch(expected, m_paramReadText, tolerance)) {
        trace(text(m_paramReadText) + QStringLiteral(" Check %1 ").arg(m_attempts));
        m_attempts = 0;
        next(pass, ShortStepMs);
        return true;
    }
    ++m_attempts;
    if (m_loadMode && m_attempts < CalMaxAttempts) {
        trace(text(m_paramReadText) + QStringLiteral(" Check %1 ").arg(m_attempts));
    } else {
        trace(text(m_paramReadText) + QStringLiteral(" Check *** ERROR *** "));
        fail({}, false);
    }
    next(retry, ShortStepMs);
    return false;
}

void TCalLoadMachine::execute() {
    const int bench = m_benchIndex;
    const bool load = m_loadMode;
    const QString writeOrFile = load ? QStringLiteral("Write ") : QStringLiteral("File ");
    switch (m_state) {
    case ReadyForCalLoad: {
        // For an unchecked bench m_processing is false, so endOfBench moves on to the next bench
        // instead of ending the run.
        m_processing = m_out.BenchChecked(bench);
        if (!m_processing) {
            next(CalLoadEnd, ShortStepMs);
            break;
        }
        const QString path = m_calFilePath[size_t(bench)];
        QString error;
        // File problems are tested in the order path, file read, trace open, so a trace is opened
        // only for a file that parsed; a failure still goes through next, and the next step ends
        // the bench with Error.
        if (path.isEmpty()) {
            fail(QStringLiteral("No calibration file was chosen for bench %1.").arg(bench + 1), true);
        } else if (auto read = ReadCalFile(path); std::holds_alternative<TReadError>(read)) {
            fail(std::get<TReadError>(read).Text(), true);
        } else if (!m_out.OpenTrace(&error)) {
            fail(error, true);
        } else {
            m_cal = std::get<TCalFile>(std::move(read));
            m_traceOpen = true;
            trace(QStringLiteral("Started Download "));
        }
        next(m_failed ? CalLoadEnd : ReadFileSerialNum, ShortStepMs);
        break;
    }
    case ReadFileSerialNum:
        m_serialText = m_cal->Serial;
        trace(QStringLiteral("eReadFileSerialNum "));
        next(SerialNumberRead, ShortStepMs);
        break;
    case SerialNumberRead:
        // The bench's serial parameter is requested with the longer SerialReadMs wait.
        sendRead(CalSerialParameter);
        trace(QStringLiteral("eSerialNumberRead "));
        next(SerialNumberReadAck, SerialReadMs);
        break;
    case SerialNumberReadAck:
        // The three texts and three float lists each collect one column of the temperature lines;
        // they are cleared here so they are built again from point 0.
        m_tempIndex = 0;
        m_tableIndex = 0;
        m_cellTempText.clear();
        m_detTempText.clear();
        m_pressText.clear();
        m_cellTemps.clear();
        m_detTemps.clear();
        m_pressures.clear();
        trace(QStringLiteral("eSerialNumberReadAck "));
        next(ReadTemp, ShortStepMs);
        break;
    case ReadTemp: {
        if (m_tempIndex >= TCalFile::Points) {
            trace(QStringLiteral("eReadTemp CurrentTempIndex >= 4 "));
            next(ParamTempDetWrite, ShortStepMs);
            break;
        }
        const TCalValues& point = m_cal->Temperatures[size_t(m_tempIndex)];
        // Each visit handles one point and puts a comma after every point but the last, so four
        // points give "20,25,30,35". The point's span blocks follow, then the machine comes back
        // here.
        const QByteArray separator = m_tempIndex < TCalFile::Points - 1 ? QByteArray(",") : QByteArray();
        m_cellTempText += point.Tokens[0] + separator;
        m_detTempText += point.Tokens[1] + separator;
        m_pressText += point.Tokens[2] + separator;
        m_cellTemps.push_back(point.Values[0]);
        m_detTemps.push_back(point.Values[1]);
        m_pressures.push_back(point.Values[2]);
        ++m_tempIndex;
        m_blockIndex = 0;
        trace(QStringLiteral("eReadTemp CurrentTempIndex < 4 "));
        trace(text(m_detTempText) + QLatin1Char(' '));
        trace(text(m_cellTempText) + QLatin1Char(' '));
        trace(text(m_pressText) + QLatin1Char(' '));
        next(ReadSpanInterPolyCoeff, ShortStepMs);
        break;
    }
    case ReadSpanInterPolyCoeff:
        // m_blockIndex counts blocks within the current point and m_tableIndex counts them across
        // all points; both go up together after a passed check.
        if (m_blockIndex >= TCalFile::SpanBlocksPerPoint || m_tableIndex >= TCalFile::SpanBlocks) {
            trace(QStringLiteral("eReadSpanInterPolyCoeff CurrentSpanInterPolyIndex >= 9 "));
            next(ReadTemp, ShortStepMs);
            break;
        }
        trace(QStringLiteral("eReadSpanInterPolyCoeff CurrentSpanInterPolyIndex < 9 "));
        // Only a first attempt takes the block and its parameter number; a retry rewrites the same
        // block to the same parameter.
        if (m_attempts == 0) {
            takeBlock(m_cal->Span[size_t(m_tableIndex)]);
            m_paramNumber = CalSpanParameters[size_t(m_tableIndex)];
        }
        // With load mode off, write and store are skipped and the machine goes straight to load
        // and check.
        if (load) {
            write(m_paramNumber, m_valuesText);
            trace(text(m_valuesText) + QStringLiteral(" Write "));
            next(ParamStore, CommandMs);
        } else {
            trace(text(m_valuesText) + QStringLiteral(" File "));
            next(ParamLoad, ShortStepMs);
        }
        break;
    case ParamStore:
        sendStore(m_paramNumber);
        trace(QStringLiteral("%1 Store %2 ").arg(text(m_valuesText)).arg(m_paramNumber));
        next(ParamLoad, CommandMs);
        break;
    case ParamLoad:
        sendLoad(m_paramNumber);
        trace(QStringLiteral("Param %1 Load").arg(m_paramNumber));
        next(ParamCheck, CommandMs);
        break;
    case ParamCheck:
        // Retry and pass are the same state; only a pass moves the indices on, so the next visit
        // takes the next block.
        if (check(m_blockValues, 0, ReadSpanInterPolyCoeff, ReadSpanInterPolyCoeff)) {
            ++m_blockIndex;
            ++m_tableIndex;
        }
        break;

    // The detector temperature column is sent first, then the cell temperatures, then the
    // pressures, each as one text for all points.
    case ParamTempDetWrite:
        trace(QStringLiteral("Temp Det "));
        if (load) {
            write(CalDetTempParameter, m_detTempText);
            trace(text(m_detTempText) + QStringLiteral(" Write "));
            next(ParamTempDetStore, CommandMs);
        } else {
            trace(text(m_detTempText) + QStringLiteral("File "));
            next(ParamTempDetLoad, ShortStepMs);
        }
        break;
    case ParamTempDetStore:
        sendStore(CalDetTempParameter);
        trace(QStringLiteral("Store Temp Det "));
        trace(text(m_detTempText) + QStringLiteral("Store "));
        next(ParamTempDetLoad, CommandMs);
        break;
    case ParamTempDetLoad:
        sendLoad(CalDetTempParameter);
        trace(QStringLiteral("CalDetTempParam %1 Load").arg(CalDetTempParameter));
        next(ParamTempDetCheck, CommandMs);
        break;
    case ParamTempDetCheck:
        check(m_detTemps, 0, ParamTempDetWrite, ParamTempGasWrite);
        break;

    case ParamTempGasWrite:
        trace(QStringLiteral("Temp Cell "));
        if (load) write(CalCellTempParameter, m_cellTempText);
        trace(text(m_cellTempText) + writeOrFile);
        next(load ? ParamTempGasStore : ParamTempGasLoad, load ? CommandMs : ShortStepMs);
        break;
    case ParamTempGasStore:
        sendStore(CalCellTempParameter);
        trace(QStringLiteral("Store Temp Cell "));
        trace(text(m_cellTempText) + QStringLiteral("Store "));
        next(ParamTempGasLoad, CommandMs);
        break;
    case ParamTempGasLoad:
        sendLoad(CalCellTempParameter);
        next(ParamTempGasCheck, CommandMs);
        break;
    case ParamTempGasCheck:
        check(m_cellTemps, 0, ParamTempGasWrite, ParamPressWrite);
        break;

    case ParamPressWrite:
        trace(QStringLiteral("Pressure "));
        if (load) write(CalPressureParameter, m_pressText);
        trace(text(m_pressText) + writeOrFile);
        next(load ? ParamPressStore : ParamPressLoad, load ? CommandMs : ShortStepMs);
        break;
    case ParamPressStore:
        sendStore(CalPressureParameter);
        trace(QStringLiteral("Store Press "));
        trace(text(m_pressText) + QStringLiteral("Store "));
        next(ParamPressLoad, CommandMs);
        break;
    case ParamPressLoad:
        sendLoad(CalPressureParameter);
        next(ParamPressCheck, CommandMs);
        break;
    case ParamPressCheck:
        // Only pressure is compared with a tolerance, CalPressureTolerance; the other checks need
        // exact equality after rounding to float.
        check(m_pressures, CalPressureTolerance, ParamPressWrite, GetZeroTempCoeff);
        break;

    case GetZeroTempCoeff:
        if (m_attempts == 0) {
            takeBlock(m_cal->ZeroTemp);
            trace(QStringLiteral("Zero Temp Coeff "));
        }
        if (load) write(CalZeroTempParameter, m_valuesText);
        trace(text(m_valuesText) + writeOrFile);
        next(load ? ParamZeroTempCoeffStore : ParamZeroTempCoeffLoad, load ? CommandMs : ShortStepMs);
        break;
    case ParamZeroTempCoeffStore:
        sendStore(CalZeroTempParameter);
        trace(QStringLiteral("Store ZeroTempCoeff "));
        trace(text(m_valuesText) + QStringLiteral("Store "));
        next(ParamZeroTempCoeffLoad, CommandMs);
        break;
    case ParamZeroTempCoeffLoad:
        sendLoad(CalZeroTempParameter);
        next(ParamZeroTempCoeffCheck, CommandMs);
        break;
    case ParamZeroTempCoeffCheck:
        // A pass sets m_coPass to 0, so the CO blocks start with the first one.
        if (check(m_blockValues, 0, GetZeroTempCoeff, GetCOPolyCoeff)) m_coPass = 0;
        break;

    case GetCOPolyCoeff:
        // The parameter number is taken from m_coPass on every visit, retries included.
        m_paramNumber = CalCoParameters[size_t(m_coPass)];
        if (m_attempts == 0) {
            takeBlock(m_cal->Co[size_t(m_coPass)]);
            trace(QStringLiteral("CO Poly Coeff "));
        }
        if (load) write(m_paramNumber, m_valuesText);
        trace(text(m_valuesText) + writeOrFile);
        next(load ? COPolyCoeffStore : COPolyCoeffLoad, load ? CommandMs : ShortStepMs);
        break;
    case COPolyCoeffStore:
        sendStore(m_paramNumber);
        trace(QStringLiteral("Store COPolyCoeff "));
        trace(text(m_valuesText) + QStringLiteral("Store "));
        next(COPolyCoeffLoad, CommandMs);
        break;
    case COPolyCoeffLoad:
        sendLoad(m_paramNumber);
        next(COPolyCoeffCheck, CommandMs);
        break;
    case COPolyCoeffCheck:
        // The pass target is worked out before m_coPass changes. After the first CO block it is
        // GetCOPolyCoeff again, with m_coPass now 1 and the attempt count 0, so the second block
        // is taken; after the second block it is CalLoadEnd.
        if (check(m_blockValues, 0, GetCOPolyCoeff, m_coPass == 0 ? GetCOPolyCoeff : CalLoadEnd))
            m_coPass = 1;
        break;

    case CalLoadEnd:
        endOfBench();
        break;
    default:
        // Not a state of the table: end the bench rather than stop in mid-air.
        fail({}, false);
        next(CalLoadEnd, ShortStepMs);
        break;
    }
}

void TCalLoadMachine::endOfBench() {
    // The trace is closed whatever the outcome, before anything else happens.
    if (m_traceOpen) {
        m_out.CloseTrace();
        m_traceOpen = false;
    }
    m_out.ShowState(StateName(CalLoadEnd));
    const int number = m_benchIndex + 1;
    // A run that both failed and was cancelled reports Error.
    if (m_failed) {
        m_out.ShowState(QStringLiteral("Error, Bench %1").arg(number));
        endRun(TCalLoadResult::Error);
    } else if (m_aborted) {
        // Checked before the success: a cancelled run is no success, whatever bench it was on.
        endRun(TCalLoadResult::Cancelled);
    } else if (m_processing) {
        m_out.ShowState((m_loadMode ? QStringLiteral("Download Successful, X714 %1")
                                    : QStringLiteral("Check Successful, X714 %1"))
                            .arg(number));
        // A processed bench ends the whole run, so the benches after it are never visited.
        endRun(TCalLoadResult::Success);
    } else {
        // An unchecked bench restarts ReadyForCalLoad at the next index; once the index reaches 4,
        // the next step reports NoBench.
        ++m_benchIndex;
        m_state = ReadyForCalLoad;
        m_out.StartTimer(ShortStepMs);
    }
}
