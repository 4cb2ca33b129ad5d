// x714ctl params: the parameter transfer screen's upload and download for one bench, without a window,
// and a comparison of a bench's parameters with a file. The same reader, writer and state machine as
// the screen; progress on standard error, the result on standard output.
#include "bench.h"
#include "cli_bench.h"
#include "cli_command.h"
#include "clock.h"
#include "form_timer.h"
#include "param_list.h"
#include "param_transfer.h"
#include "signal_watcher.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <cstdio>
#include <map>
#include <memory>

namespace {

// Printed by CliMessages for usage errors and handed to the command registration, so the help and
// the error text are the same.
const char* const Usage =
    "params upload|download|diff PORT FILE [--last N] [--pace MS] [--force] [--baud B]\n"
    "      upload: loads every parameter 0..N (default 500) of the bench on PORT from flash, reads it and\n"
    "      writes the pairs \"// NUMBER NAME\" / \"  VALUE\" to FILE (names from ParamLst.c in the working\n"
    "      directory; parameters the bench refuses to load with code 2 or 4 are left out); an existing\n"
    "      FILE needs --force. download: writes every\n"
    "      parameter of FILE, reads it back until it matches (ten rewrites at most) and stores it to\n"
    "      flash; FILE is checked whole first. diff: reads the bench's parameters of FILE's numbers and\n"
    "      lists those that differ (number, name, file value, bench value). --pace: pause between steps\n"
    "      (default 100 ms). An upload replaces FILE only once it is complete: a run that fails or is\n"
    "      stopped leaves an earlier FILE as it was. Progress on standard error. Exit 0 on success (diff:\n"
    "      nothing differs), 1 on a bench failure, ten time-outs or refusals, or differences, 2 on bad\n"
    "      arguments, a bad FILE, a FILE that cannot be written or a port that cannot be opened.";

// The transfer screen is "visible". A load's acknowledgement is answered by reading the parameter
// back, as the parameter screen does.
class ParamsHost : public CliBenchHost {
public:
    // Both pointers are null until the Session constructor sets them, which happens before any
    // callback can run.
    TParamTransfer* transfer = nullptr;
    TFormTimer* timer = nullptr;
    // Set by SetCurrentParam, then read back by ParamLoadAck; the bench argument is ignored
    // because only bench 0 is used.
    int currentParam = 0;

    bool ParamTransferVisible() const override { return true; }
    int ParamTransferState() const override { return transfer->State(); }
    void ParamTransferStopTimer() override { timer->Stop(); }
    void ParamTransferReply(int bench, const TRxPacket& packet) override { transfer->Reply(bench, packet); }
    void ParamTransferNak(int bench, uint8_t code, uint8_t error) override {
        transfer->Refused(bench, code, error);
    }
    void ParamTransferTimeout(int bench, uint8_t code) override { transfer->TimedOut(bench, code); }
    void SetCurrentParam(int, int parameter) override { currentParam = parameter; }
    // When the transfer's state is zero or below, a late acknowledgement sends nothing, so no read
    // request follows once the run is over.
    void ParamLoadAck(int) override {
        if (transfer->State() > 0) Link().Bench().SendReadFlashParameter(uint16_t(currentParam));
    }
};

// Connects the transfer to the bench and the timer: parameter commands go out through the bench
// set, steps are paced by the shared form timer, the last state text is kept, and progress goes to
// standard error.
class ParamsOutput : public IParamTransferOutput {
public:
    ParamsOutput(TBenchSet& benches, TFormTimer& timer) : m_benches(benches), m_timer(timer) {}
    TParamTransfer* transfer = nullptr;
    bool quiet = false;
    // Reset by Session::run at the start of each run; the elapsed time in the progress line is
    // measured from here.
    qint64 startMs = 0;
    // runParams treats a run as successful only when this text starts with " Successful", leading
    // space included.
    QString lastState;

    void LoadParameter(int b, uint16_t n) override { m_benches[b].SendLoadFlashParameter(n); }
    void ReadParameter(int b, uint16_t n) override { m_benches[b].SendReadFlashParameter(n); }
    bool WriteParameter(int b, uint16_t n, const QByteArray& v) override {
        return m_benches[b].SendWriteFlashParameter(n, v);
    }
    void StoreParameter(int b, uint16_t n) override { m_benches[b].SendStoreFlashParameter(n); }
    void StartTimer(int ms) override {
        m_timer.SetInterval(ms);
        m_timer.Start();
    }
    void StopTimer() override { m_timer.Stop(); }
    void ShowState(const QString& text) override { lastState = text; }
    void ShowParam(const QString& text) override {
        if (quiet || text.isEmpty()) return;
        const qint64 now = Clock().Milliseconds();
        // Prints at most one progress line per second; calls within 1000 ms of the last printed
        // line are dropped.
        if (now - m_lastReportMs < 1000) return;
        m_lastReportMs = now;
        const bool upload = transfer->CurrentMode() == TParamTransfer::Mode::Upload;
        // An upload counts parameters 0 through MaxParameters inclusive, so a maximum of 500 gives
        // a total of 501. A download counts the file's entries, with done taken as the entry index
        // less one.
        const int total = upload ? transfer->MaxParameters() + 1 : transfer->EntryCount();
        const int done = upload ? transfer->ParamIndex() : transfer->EntryIndex() - 1;
        const qint64 elapsed = now - startMs;
        std::fprintf(stderr, "Parameter %s: %d/%d, %s\n", qPrintable(text), done, total,
                     qPrintable(ProgressFigures(done, total, elapsed, elapsed)));
        std::fflush(stderr);
    }
    void SetStartEnabled(bool) override {}
    // The tool never asks: an existing file was refused (or --force given) before the start.
    bool ConfirmOverwrite(const QString&) override { return true; }
    // Gives an empty name for numbers not in the list, including every number when the list file
    // could not be read.
    QString ParameterName(int number) const override {
        const TParameterItem* item = names.Item(number);
        return item ? item->Name : QString();
    }
    void ReportProblem(const QString&) override {} // told with the result line
    TParameterList names;

private:
    TBenchSet& m_benches;
    TFormTimer& m_timer;
    qint64 m_lastReportMs = 0;
};

// How a run of the transfer ended.
enum class RunEnd { Rested, Stopped, Lost };

// Members are built in declaration order, so output receives the bench set and the timer after
// both exist, and transfer receives output after it. Reordering them would hand out references to
// objects not yet built.
struct Session {
    ParamsHost host;
    CliBench link;
    TFormTimer timer{TParamTransfer::StepIntervalMs};
    ParamsOutput output{link.Benches(), timer};
    TParamTransfer transfer{output};

    explicit Session(const CliMessages& messages) : link(messages, host) {
        output.transfer = &transfer;
        host.transfer = &transfer;
        host.timer = &timer;
        // Each timer timeout advances the transfer by one step; StartTimer sets the pace through
        // SetInterval.
        QObject::connect(&timer, &TFormTimer::Timeout, [this] { transfer.Tick(); });
        // Only the first bench is wanted, which matches the use of ParamFilePath[0] and
        // Link().Bench().
        transfer.BenchWanted = {true, false, false, false};
    }

    // Runs until the transfer rests, a signal stops it or the device goes away; the time-out scan
    // runs every second as the main window's does.
    RunEnd run(TParamTransfer::Mode mode, QString* last) {
        output.startMs = Clock().Milliseconds();
        QEventLoop loop;
        RunEnd end = RunEnd::Rested;
        // Cancels the transfer and leaves the loop, recording why; if a second stop comes later,
        // its reason replaces the first.
        auto stop = [&](RunEnd why) {
            end = why;
            transfer.Cancel();
            loop.quit();
        };
        QTimer scan;
        QObject::connect(&scan, &QTimer::timeout, [this] { link.Benches().CheckTimeouts(); });
        QTimer done;
        // Polled every 20 ms: once the transfer no longer runs, the loop quits and end stays
        // Rested.
        QObject::connect(&done, &QTimer::timeout, [&] {
            if (!transfer.Running()) loop.quit();
        });
        SignalWatcher stopOnSignal([&] { stop(RunEnd::Stopped); });
        // The handler captures locals by reference, so it is cleared after the loop; a loss
        // reported later would otherwise reach a frame that has returned.
        link.OnLost = [&] { stop(RunEnd::Lost); };
        transfer.Start(mode, last);
        // If Start leaves the transfer not running, the loop is skipped and Rested is returned;
        // the caller then judges the run by lastState.
        if (transfer.Running()) {
            scan.start(1000);
            done.start(20);
            loop.exec();
        }
        link.OnLost = nullptr;
        return end;
    }
};

int runParams(const QStringList& args) {
    QTextStream out(stdout);
    QTextStream err(stderr);
    const CliMessages messages("params", Usage);
    QString last = QStringLiteral("500");
    int pace = TParamTransfer::StepIntervalMs, baud = DefaultBaud;
    bool force = false;
    // The value is stored before it is checked; the range 0 to 65535 fits the 16-bit parameter
    // numbers sent to the bench.
    const CliOption lastOption{
        QStringLiteral("--last"), QStringLiteral("--last needs a number"), [&](const QString& value) {
            last = value;
            bool ok = false;
            const int n = value.toInt(&ok);
            if (!ok || n < 0 || n > 65535)
                return QStringLiteral("--last must be 0 to 65535, not '%1'").arg(value);
            return QString();
        }};
    const CliOption paceOption{
        QStringLiteral("--pace"), QStringLiteral("--pace needs milliseconds"), [&](const QString& value) {
            bool ok = false;
            pace = value.toInt(&ok);
            if (!ok || pace < 0 || pace > 10000)
                return QStringLiteral("--pace must be 0 to 10000 ms, not '%1'").arg(value);
            return QString();
        }};
    const std::optional<QStringList> parsed = ParseCliArguments(
        args, {FlagOption(QStringLiteral("--force"), &force), lastOption, paceOption, BaudOption(&baud)},
        messages);
    // ParseCliArguments has already printed its message.
    if (!parsed) return ExitUsage;
    const QStringList& positional = *parsed;
    if (positional.size() != 3)
        return messages.UsageError(QStringLiteral("an action, PORT and FILE are required"));
    const QString action = positional.at(0), file = positional.at(2);
    if (action != QLatin1String("upload") && action != QLatin1String("download") &&
        action != QLatin1String("diff"))
        return messages.UsageError(
            QStringLiteral("the action must be upload, download or diff, not '%1'").arg(action));

    TTransferRead wanted;
    // Download and diff read and check the whole file before the port is opened, so a bad file
    // sends nothing to the bench.
    if (action != QLatin1String("upload")) {
        wanted = ReadTransferFile(file);
        if (!wanted.Ok()) {
            messages.Error(wanted.Error.Text() + QStringLiteral("\nNothing was sent to the bench."));
            return ExitUsage;
        }
    } else if (QFileInfo::exists(file) && !force) {
        messages.Error(QStringLiteral("%1 exists; give --force to overwrite it").arg(file));
        return ExitUsage;
    }

    // The names of an upload come from the parameter list in the working directory, as the screen's.
    const TParameterListRead list = ReadParameterListFile(QString::fromLatin1(ParameterListFileName));
    // A missing or bad list is only a warning: the run goes on with empty names.
    if (list.Error) messages.Error(list.Error->Text() + QStringLiteral("; the parameters have no names"));

    Session s(messages);
    s.output.names = list.List;
    s.transfer.StepMs = pace;
    if (!s.link.Open(positional.at(1), baud)) return ExitUsage;

    // Stays at 1 unless a path below sets success or a file error.
    int rc = ExitBenchFailure;
    if (action == QLatin1String("diff")) {
        // The bench's values come from an upload of the file's numbers into a scratch file.
        QTemporaryDir scratch;
        // Entries 3, 17 and 5 give "17", so the upload covers 0 through 17; an empty file gives
        // "0".
        int highest = 0;
        for (const TTransferEntry& e : wanted.Entries)
            highest = std::max(highest, e.Number);
        QString upTo = QString::number(highest);
        // The scratch file sits in a temporary directory that is removed when scratch leaves this
        // block.
        s.transfer.ParamFilePath[0] = scratch.filePath(QStringLiteral("bench.CAL"));
        s.output.quiet = false;
        const RunEnd end = s.run(TParamTransfer::Mode::Upload, &upTo);
        if (end != RunEnd::Rested || !s.output.lastState.startsWith(QLatin1String(" Successful"))) {
            out << s.output.lastState.trimmed() << "\n";
        } else {
            const TTransferRead bench = ReadTransferFile(s.transfer.ParamFilePath[0]);
            std::map<int, QByteArray> values;
            for (const TTransferEntry& e : bench.Entries)
                values[e.Number] = e.Value;
            int differ = 0;
            for (const TTransferEntry& e : wanted.Entries) {
                const auto it = values.find(e.Number);
                // A number the bench left out of the upload, for example one it refused, counts as
                // a difference shown as "(not loaded)".
                const QByteArray benchValue = it == values.end() ? QByteArray("(not loaded)") : it->second;
                // The values are compared as raw bytes, so "1.0" and "1" count as different.
                if (it != values.end() && benchValue == e.Value) continue;
                ++differ;
                out << e.Number << " " << (e.Name.isEmpty() ? QStringLiteral("-") : e.Name) << " "
                    << QString::fromLatin1(e.Value) << " " << QString::fromLatin1(benchValue) << "\n";
            }
            // The count goes to standard error and the list to standard output, so the list can be
            // piped on its own.
            err << "x714ctl params: " << differ << " of " << wanted.Entries.size() << " parameters differ\n";
            rc = differ == 0 ? ExitOk : ExitBenchFailure;
        }
    } else {
        const bool upload = action == QLatin1String("upload");
        s.transfer.ParamFilePath[0] = file;
        const RunEnd end =
            s.run(upload ? TParamTransfer::Mode::Upload : TParamTransfer::Mode::Download, &last);
        const QString state = s.output.lastState.trimmed();
        if (end == RunEnd::Rested && s.output.lastState.startsWith(QLatin1String(" Successful"))) {
            rc = ExitOk;
            out << state << ": " << s.transfer.Transferred() << " parameters "
                << (upload ? QStringLiteral("written to %1").arg(file)
                           : QStringLiteral("written, read back and stored"))
                << "\n";
        } else {
            out << (end == RunEnd::Rested    ? state
                    : end == RunEnd::Stopped ? QStringLiteral("Cancelled")
                                             : QStringLiteral("Device lost"))
                << "\n";
            // A file error changes the exit code to 2 whatever ended the run, as the usage text
            // promises for a FILE that cannot be written.
            if (!s.transfer.FileErrorDetail().isEmpty()) {
                err << "x714ctl params: " << s.transfer.FileErrorDetail() << "\n";
                rc = ExitUsage;
            }
        }
    }
    out.flush();
    return rc;
}

// Built during static initialisation, before main runs.
const CliCommandRegistration registration({"params", Usage, runParams});

} // namespace
