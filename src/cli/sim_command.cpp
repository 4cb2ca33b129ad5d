// x714ctl sim: simulated benches on pseudo-terminals, linked as <drive C>/dev/COM1..COMn, until
// SIGINT or SIGTERM.
#include "atomic_file.h"
#include "cli_command.h"
#include "signal_watcher.h"
#include "sim_params.h"
#include "simulator.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTextStream>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

const char* const Usage =
    "sim [--benches N] [--rate HZ] [--time-scale F] [--ready] [--seed S] [--param-list FILE]\n"
    "      [--refuse B:CODE:NAK] [--silence B[:CODE]] [--corrupt B:N] [--noise B:N[:any]]\n"
    "      [--short B:N] [--delay B:MS] [--status B:BYTE:VALUE] [--refuse-param B:NUMBER[:NAK]]\n"
    "      [--corrupt-param B:NUMBER] [--flash-dump B:FILE] [--stats]\n"
    "      N (1-4, default 4) simulated benches on pseudo-terminals, linked as <drive C>/dev/COM1..COMn;\n"
    "      prints \"COMn DEVICE\" per bench and serves until SIGINT or SIGTERM, then removes the links.\n"
    "      --rate: stream packets per second, 0.1 to 1000 (default 5); --time-scale: model time\n"
    "      factor, 0.001 to 100000 (default 1); --ready: skip the start-up phase and the zero request;\n"
    "      --seed: seed of the random generators, 1 to 2147483647 (bench n gets S+n-1; default a\n"
    "      fixed seed per bench); --param-list: also write the simulator's parameter list file.\n"
    "      Faults (B = bench 1-N or all, CODE = hex code or all, NAK = hex refusal code): refuse CODE\n"
    "      with NAK; answer nothing (for CODE); a wrong checksum on the next N replies; N random noise\n"
    "      bytes before every reply (never 06 or 15 hex; with :any, any byte value); every reply N data\n"
    "      bytes short; every reply MS milliseconds late; the bits of VALUE (hex) set in status byte\n"
    "      BYTE (0-15) of every report, e.g. 1:0:C0 a system fault; refuse every command for parameter\n"
    "      NUMBER (0-400, NAK default 01); store parameter NUMBER wrong whenever it is written.\n"
    "      --flash-dump: at exit, writes what firmware downloads put into bench B's flash since its last\n"
    "      erase to FILE as S3 records. --stats: at the end, print \"COMn sent N dropped D\" per\n"
    "      bench: the replies it sent, and those of them its line dropped because the host did not read\n"
    "      them in time.";

// One fault option after parsing. What code and value mean depends on kind. For --refuse and
// --silence, code is the command code. For --status it is the status byte index, and for the
// parameter options the parameter number. value holds the NAK code, a count of replies or bytes,
// milliseconds, or the status bits.
struct Fault {
    QString kind;
    int bench = -1; // -1: every bench
    int code = -1;  // -1: every code
    int value = 0;
    SimNoiseBytes noiseBytes = SimNoiseBytes::NoKindBytes;
};

// A finite number from lo to hi ("nan", "inf" and text are not).
bool parseNumber(const QString& text, double lo, double hi, double* out) {
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (!ok || !std::isfinite(v) || v < lo || v > hi) return false;
    *out = v;
    return true;
}

// Takes "all" as -1, or a hex byte with an optional "$" or "0x" prefix. For example, "$1B" gives
// 27 and "0x15" gives 21. Callers that need a real byte, such as a NAK code, refuse the -1
// themselves.
bool parseHexCode(const QString& text, int* out) {
    QString t = text.trimmed();
    if (t.compare(QLatin1String("all"), Qt::CaseInsensitive) == 0) {
        *out = -1;
        return true;
    }
    if (t.startsWith(QLatin1Char('$')))
        t.remove(0, 1);
    else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        t.remove(0, 2);
    bool ok = false;
    const int v = t.toInt(&ok, 16);
    // The isEmpty test refuses a bare prefix such as "$". The range test refuses anything above
    // one byte, for example "100" (256).
    if (!ok || v < 0 || v > 0xFF || t.isEmpty()) return false;
    *out = v;
    return true;
}

// Turns the 1-based bench of the command line into a 0-based index, so "2" gives 1. "all" gives
// -1, which applyFault's caller matches against every bench.
bool parseBench(const QString& text, int benches, int* out) {
    if (text.compare(QLatin1String("all"), Qt::CaseInsensitive) == 0) {
        *out = -1;
        return true;
    }
    bool ok = false;
    const int b = text.toInt(&ok);
    if (!ok || b < 1 || b > benches) return false;
    *out = b - 1;
    return true;
}

// Parses one fault option after the bench count is known; returns an error text or an empty one.
QString parseFault(const QString& option, const QString& value, int benches, Fault* f) {
    // An empty value still splits into one empty part, so the bench check below reports it rather
    // than the parts.at(0) access failing.
    const QStringList parts = value.split(QLatin1Char(':'));
    f->kind = option;
    if (parts.isEmpty() || !parseBench(parts.at(0), benches, &f->bench))
        return QStringLiteral("%1: bench must be 1 to %2 or all in '%3'").arg(option).arg(benches).arg(value);
    bool ok = true;
    if (option == QLatin1String("--refuse")) {
        // CODE may be "all". The NAK may not, since "all" parses to -1 and is refused by f->value
        // < 0.
        if (parts.size() != 3 || !parseHexCode(parts.at(1), &f->code) ||
            !parseHexCode(parts.at(2), &f->value) || f->value < 0)
            return QStringLiteral("--refuse needs B:CODE:NAK (hexadecimal codes), not '%1'").arg(value);
    } else if (option == QLatin1String("--status")) {
        // The status byte is decimal while the value is hex. For example, "1:0:C0" gives bench 0,
        // byte 0 and bits 0xC0. With the wrong part count, ok stays true, but the size test below
        // still refuses it.
        if (parts.size() == 3) f->code = parts.at(1).toInt(&ok);
        if (parts.size() != 3 || !ok || f->code < 0 || f->code > 15 ||
            !parseHexCode(parts.at(2), &f->value) || f->value < 0)
            return QStringLiteral("--status needs B:BYTE:VALUE (byte 0 to 15, hexadecimal value), not '%1'")
                .arg(value);
    } else if (option == QLatin1String("--refuse-param") || option == QLatin1String("--corrupt-param")) {
        const bool refuse = option == QLatin1String("--refuse-param");
        // parts.value(1) is empty when NUMBER is missing, so toInt fails. The NAK defaults to 01.
        // Only --refuse-param may have a third part, and --corrupt-param is refused at more than
        // two.
        f->code = parts.value(1).toInt(&ok);
        f->value = 0x01;
        if (!ok || f->code < 0 || f->code > 400 || parts.size() > (refuse ? 3 : 2) ||
            (parts.size() == 3 && (!parseHexCode(parts.at(2), &f->value) || f->value < 0)))
            return QStringLiteral("%1 needs B:NUMBER%2 with NUMBER 0 to 400, not '%3'")
                .arg(option, refuse ? QStringLiteral("[:NAK]") : QString(), value);
    } else if (option == QLatin1String("--silence")) {
        // Without a CODE, f->code stays -1 and the bench answers no code at all.
        if (parts.size() > 2 || (parts.size() == 2 && !parseHexCode(parts.at(1), &f->code)))
            return QStringLiteral("--silence needs B or B:CODE (hexadecimal code), not '%1'").arg(value);
    } else if (option == QLatin1String("--noise")) {
        // f->noiseBytes changes from its default only when the third part is "any". Any other
        // third part sets ok to false and returns the error.
        if (parts.size() != 2 && parts.size() != 3) ok = false;
        if (ok) f->value = parts.at(1).toInt(&ok);
        if (ok && parts.size() == 3) {
            ok = parts.at(2).compare(QLatin1String("any"), Qt::CaseInsensitive) == 0;
            f->noiseBytes = SimNoiseBytes::AnyByte;
        }
        if (!ok || f->value < 1 || f->value > 100000)
            return QStringLiteral("--noise needs B:N or B:N:any with N from 1 to 100000, not '%1'")
                .arg(value);
    } else {
        // Covers --corrupt, --short and --delay. Each takes one decimal number, a count of replies
        // or bytes or a delay in milliseconds.
        if (parts.size() != 2) ok = false;
        if (ok) f->value = parts.at(1).toInt(&ok);
        if (!ok || f->value < 1 || f->value > 100000)
            return QStringLiteral("%1 needs B:N with N from 1 to 100000, not '%2'").arg(option, value);
    }
    // An empty text tells the caller that f is complete.
    return {};
}

// Each kind maps to one SimBench call. The count of 1 << 30 is what noise and shortening receive
// as their number of replies. Kinds not listed here change nothing, and runSim only collects the
// listed ones.
void applyFault(SimBench& b, const Fault& f) {
    if (f.kind == QLatin1String("--refuse"))
        b.RefuseCode(f.code, uint8_t(f.value));
    else if (f.kind == QLatin1String("--silence"))
        b.SilenceCode(f.code);
    else if (f.kind == QLatin1String("--corrupt"))
        b.CorruptNextReplies(f.value);
    else if (f.kind == QLatin1String("--noise"))
        b.InjectRandomNoise(f.value, 1 << 30, f.noiseBytes);
    else if (f.kind == QLatin1String("--short"))
        b.ShortenNextReplies(1 << 30, f.value);
    else if (f.kind == QLatin1String("--delay"))
        b.SetReplyDelayMs(f.value);
    else if (f.kind == QLatin1String("--status"))
        b.SetForcedStatusBits(f.code, uint8_t(f.value));
    else if (f.kind == QLatin1String("--refuse-param"))
        b.RefuseParam(f.code, uint8_t(f.value));
    else if (f.kind == QLatin1String("--corrupt-param"))
        b.CorruptParam(f.code);
}

int runSim(const QStringList& args) {
    QTextStream err(stderr);
    // Every command-line error prints its message and the full usage, then returns ExitUsage
    // before anything is started.
    auto usageError = [&](const QString& message) {
        err << "x714ctl sim: " << message << "\nusage: x714ctl " << Usage << "\n";
        err.flush();
        return ExitUsage;
    };
    int benches = 4;
    double rate = 5.0, timeScale = 1.0;
    bool ready = false;
    bool stats = false;
    // --seed never accepts 0, so 0 is what SetSeed receives when no seed was given.
    uint32_t seed = 0;
    QString paramList;
    QList<QPair<int, QString>> flashDumps; // bench (0-based), file
    QList<QPair<QString, QString>> faultOptions;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args.at(i);
        const bool hasValue = i + 1 < args.size();
        // Advances i past the value it returns, so the loop does not read that value again as an
        // option. It is only called after hasValue was checked.
        auto value = [&] { return args.at(++i); };
        bool ok = false;
        if (a == QLatin1String("--ready")) {
            ready = true;
        } else if (a == QLatin1String("--stats")) {
            stats = true;
        } else if (a == QLatin1String("--benches")) {
            if (!hasValue) return usageError(QStringLiteral("--benches needs a number"));
            const QString v = value();
            benches = v.toInt(&ok);
            if (!ok || benches < 1 || benches > Simulator::MaxBenches)
                return usageError(QStringLiteral("--benches must be 1 to 4, not '%1'").arg(v));
        } else if (a == QLatin1String("--rate")) {
            if (!hasValue) return usageError(QStringLiteral("--rate needs a number"));
            const QString v = value();
            if (!parseNumber(v, 0.1, 1000, &rate))
                return usageError(
                    QStringLiteral("--rate must be 0.1 to 1000 packets per second, not '%1'").arg(v));
        } else if (a == QLatin1String("--time-scale")) {
            if (!hasValue) return usageError(QStringLiteral("--time-scale needs a number"));
            const QString v = value();
            if (!parseNumber(v, 0.001, 100000, &timeScale))
                return usageError(QStringLiteral("--time-scale must be 0.001 to 100000, not '%1'").arg(v));
        } else if (a == QLatin1String("--seed")) {
            if (!hasValue) return usageError(QStringLiteral("--seed needs a number"));
            const QString v = value();
            // toInt fails for anything above the int range, which keeps the seed from 1 to
            // 2147483647.
            const int s = v.toInt(&ok);
            if (!ok || s < 1)
                return usageError(QStringLiteral("--seed must be 1 to 2147483647, not '%1'").arg(v));
            seed = uint32_t(s);
        } else if (a == QLatin1String("--baud")) {
            // Accepted like every command takes it; a pseudo-terminal has no line speed.
            if (!hasValue) return usageError(QStringLiteral("--baud needs a number"));
            // The value is consumed and dropped so that it is not taken for the next option.
            value();
        } else if (a == QLatin1String("--param-list")) {
            if (!hasValue) return usageError(QStringLiteral("--param-list needs a file name"));
            paramList = value();
        } else if (a == QLatin1String("--flash-dump")) {
            if (!hasValue) return usageError(QStringLiteral("--flash-dump needs B:FILE"));
            const QString v = value();
            // Splits at the first colon only, so the file name may contain colons. For example,
            // "2:C:/out.s3" gives bench 1 and "C:/out.s3". A colon first or last is refused.
            const qsizetype colon = v.indexOf(QLatin1Char(':'));
            const int b = colon > 0 ? v.left(colon).toInt(&ok) : 0;
            if (colon <= 0 || !ok || b < 1 || b > Simulator::MaxBenches || colon + 1 >= v.size())
                return usageError(QStringLiteral("--flash-dump needs B:FILE with B 1 to 4, not '%1'").arg(v));
            flashDumps.append({b - 1, v.mid(colon + 1)});
        } else if (a == QLatin1String("--refuse") || a == QLatin1String("--silence") ||
                   a == QLatin1String("--corrupt") || a == QLatin1String("--noise") ||
                   a == QLatin1String("--short") || a == QLatin1String("--delay") ||
                   a == QLatin1String("--status") || a == QLatin1String("--refuse-param") ||
                   a == QLatin1String("--corrupt-param")) {
            if (!hasValue) return usageError(QStringLiteral("%1 needs a value").arg(a));
            // The raw text is kept here and parsed only after the loop, because a later --benches
            // can change the valid range of B.
            faultOptions.append({a, value()});
        } else {
            return usageError(QStringLiteral("unknown argument '%1'").arg(a));
        }
    }
    QList<Fault> faults;
    for (const auto& [option, v] : faultOptions) {
        Fault f;
        const QString problem = parseFault(option, v, benches, &f);
        if (!problem.isEmpty()) return usageError(problem);
        faults << f;
    }
    // The loop above only checked B against MaxBenches. Here it is checked against the bench count
    // that was finally chosen.
    for (const auto& dump : flashDumps)
        if (dump.first >= benches)
            return usageError(QStringLiteral("--flash-dump: there is no bench %1").arg(dump.first + 1));
    // The parameter list is written before any bench starts. A failure here ends the command with
    // no pseudo-terminal created.
    if (!paramList.isEmpty()) {
        QString error;
        if (!WriteSimParameterList(paramList, &error)) {
            err << "x714ctl sim: " << error << "\n";
            return ExitUsage;
        }
    }

    // The callback ends the event loop, so exec below returns and the statistics, warnings, dumps
    // and Stop after it run on SIGINT or SIGTERM too.
    SignalWatcher signalWatcher([] { QCoreApplication::quit(); });
    if (!signalWatcher.Ok()) {
        err << "x714ctl sim: cannot create the signal pipe\n";
        return ExitUsage;
    }

    Simulator sim;
    // Rate, time scale and seed are set before Start, which creates the benches.
    sim.SetStreamRate(rate);
    sim.SetTimeScale(timeScale);
    sim.SetSeed(seed);
    QString error;
    // The short-circuit creates the COM links only when Start succeeded. One error text serves
    // both steps.
    if (!sim.Start(benches, &error) || !sim.CreateComLinks(&error)) {
        // Like a port that cannot be opened.
        err << "x714ctl sim: " << error << "\n";
        return ExitUsage;
    }
    // --ready and the faults act only on benches that exist, so they come after Start. A fault
    // with bench -1 goes to each bench. Faults are applied in command-line order, so a later one
    // of the same kind comes after an earlier one.
    for (int i = 0; i < benches; ++i) {
        SimBench& b = sim.Bench(i);
        if (ready) b.SkipStartUp();
        for (const Fault& f : faults)
            if (f.bench < 0 || f.bench == i) applyFault(b, f);
    }
    // The device lines are printed only once every bench is configured. The flush makes them
    // visible to a process reading a pipe without waiting for exit.
    for (int i = 0; i < benches; ++i)
        std::printf("COM%d %s\n", i + 1, qPrintable(sim.DevicePath(i)));
    std::fflush(stdout);

    // A non-zero result of the event loop becomes ExitBenchFailure. rc can still become
    // ExitBenchFailure later through a failed dump.
    int rc = QCoreApplication::exec() == 0 ? ExitOk : ExitBenchFailure;
    if (stats) {
        // Lets a benchmark or a test compare what the host decoded with what was sent.
        for (int i = 0; i < benches; ++i)
            std::printf("COM%d sent %d dropped %d\n", i + 1, sim.Bench(i).RepliesSent(),
                        sim.DroppedPackets(i));
        std::fflush(stdout);
    }
    // The host did not read some output in time (see the README): say so, as the host cannot tell
    // these losses from its own.
    for (int i = 0; i < benches; ++i)
        if (sim.DroppedPackets(i) > 0)
            err << "x714ctl sim: COM" << (i + 1) << ": " << sim.DroppedPackets(i)
                << " packets dropped: the host did not read them in time\n";
    // Dumps are written after the loop ends, so they hold every download of the run. A failed dump
    // does not stop the remaining ones.
    for (const auto& [b, path] : flashDumps) {
        QString reason;
        if (!SaveWholeFile(path, sim.Bench(b).WrittenFlashSRecords(), &reason)) {
            err << "x714ctl sim: cannot write " << path << ": " << reason << "\n";
            rc = ExitBenchFailure;
        }
    }
    err.flush();
    // Stop comes last because the statistics, the drop counts and the flash contents above are all
    // read from the running simulator.
    sim.Stop();
    return rc;
}

// A namespace-scope object, so the "sim" command is registered during static initialisation,
// before main runs.
const CliCommandRegistration registration({"sim", Usage, runSim});

} // namespace
