/*
 * Turns a bench's raw gas readings into chart values and point labels, checks typed limits, and
 * reads and writes the two charts' settings files. Loading opens the file and hands it to a
 * reader. Each reader builds a LineReader, which takes the whole file into memory and rejects it
 * when it is too big or holds an overlong line. The reader then checks the separator flag on the
 * first line and pulls the values one line at a time. Saving formats every line into a TAtomicFile
 * that is committed only when all of them went in.
 */
#include "gas_graphs.h"

#include "atomic_file.h"
#include "bench.h"
#include "locale_setup.h"
#include "util.h"

#include <QBuffer>
#include <QFile>
#include <QLocale>
#include <QStringList>
#include <cmath>

// The aggregate order follows the members of TGasReadings: Co2, Co, Hc, O2, NO.
TGasReadings ReadingsOf(const TBench& bench) {
    return {bench.Co2, bench.Co, bench.Hc, bench.O2, bench.NO};
}

// Raw units become plotted ones: CO2 1450 (0.01 %) gives 14.5, CO 500 (0.001 %) gives 0.5, and HC
// 2500 ppm gives 25 with the divisor or 2500 without; NO stays in ppm.
std::array<double, GasCount> ScaleReadings(const TGasReadings& r, bool hcDivisor100) {
    std::array<double, GasCount> v{};
    v[size_t(Gas::Co2)] = r.Co2 / 100.0;
    v[size_t(Gas::Co)] = r.Co / 1000.0;
    v[size_t(Gas::O2)] = r.O2 / 100.0;
    v[size_t(Gas::Ethanol)] = hcDivisor100 ? r.Hc / 100.0 : double(r.Hc);
    v[size_t(Gas::NO)] = double(r.NO);
    return v;
}

// Right-aligned in ten characters, so 42 seconds reads as eight spaces then 42; the cast matches
// %lld where int64_t is not long long.
QString PointLabelText(int64_t seconds) {
    return Printf("%10lld", static_cast<long long>(seconds));
}

// Uses the default QLocale, so the separator follows the application's locale; a text that does
// not parse, such as "abc", gives 0.0.
double ParseLimit(const QString& text) {
    bool ok = false;
    const double v = QLocale().toDouble(text.trimmed(), &ok);
    return ok ? v : 0.0;
}

// Equal limits fail as well: "5" and "5" are refused, while "0" and "20" pass.
bool LimitsAreSound(const QString& min, const QString& max) {
    // A number beyond the range parses as infinite without being taken: it is no limit either.
    const auto finite = [](const QString& text) { return std::isfinite(QLocale().toDouble(text.trimmed())); };
    return finite(min) && finite(max) && ParseLimit(min) < ParseLimit(max);
}

namespace {

// Settings files are a few short lines; anything this big is not one of ours.
constexpr qint64 MaxSettingsFileSize = 64 * 1024;

// Reads the lines of a settings file after checking its separator flag; a file that ends early or
// holds a line longer than any value could be is not one of ours.
struct LineReader {
    // An in-memory copy of what was read, so next() never touches the device again.
    QBuffer file;
    int line = 0;
    QString error;

    explicit LineReader(QIODevice& device) {
        // One byte over the limit is asked for, so that a file of exactly 64 KiB can be told from
        // a larger one.
        const QByteArray bytes = device.read(MaxSettingsFileSize + 1);
        file.setData(bytes);
        file.open(QIODevice::ReadOnly);
        if (bytes.size() > MaxSettingsFileSize) {
            error = QStringLiteral("too big for a settings file");
            return;
        }
        // A line of a piece's length or more would be read in pieces, each taken for a line.
        int from = 0;
        // n counts lines from 1, so Line points at the long one; a final newline ends the scan
        // without counting an empty line after it.
        for (int n = 1; from < bytes.size(); ++n) {
            int end = int(bytes.indexOf('\n', from));
            if (end < 0) end = int(bytes.size());
            int length = end - from;
            // The carriage return of a CRLF line is not counted in its length.
            if (length > 0 && bytes.at(end - 1) == '\r') --length;
            if (length >= MaxTextLinePiece) {
                error = QStringLiteral("line too long");
                line = n;
                return;
            }
            from = end + 1;
        }
    }

    std::optional<QString> next() {
        if (!error.isEmpty()) return std::nullopt;
        QString text;
        // Counted before reading, so on failure Line is the 1-based line that was missing.
        ++line;
        if (ReadTextLine(file, text) < 0) {
            error = QStringLiteral("the file ends early");
            return std::nullopt;
        }
        return text;
    }

    bool separatorMatches(bool decimalPointIsDot) {
        const std::optional<QString> flag = next();
        if (!flag) return false;
        // The flag must be exactly "1" or "0"; a file written under the other separator, or with
        // any other first line, stops here.
        if (*flag != QLatin1String(decimalPointIsDot ? "1" : "0")) {
            error = QStringLiteral("written under another decimal separator");
            return false;
        }
        return true;
    }
};

template <typename T> TSettingsRead<T> failed(const LineReader& r) {
    TSettingsRead<T> result;
    result.Error = r.error;
    result.Line = r.line;
    return result;
}

QString flagText(bool on) {
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

bool writeLines(QIODevice& file, const QStringList& lines) {
    for (const QString& line : lines)
        if (!WriteTextLine(file, line)) return false;
    return true;
}

template <typename T>
TSettingsRead<T> load(const QString& path, bool dot, TSettingsRead<T> (*read)(QIODevice&, bool)) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        TSettingsRead<T> result;
        result.Error = file.errorString();
        return result;
    }
    return read(file, dot);
}

template <typename T>
bool save(const QString& path, const T& settings, bool dot, bool (*write)(QIODevice&, const T&, bool),
          QString* error) {
    TAtomicFile file;
    // Short-circuit order: nothing is written when Open fails, and Commit runs only after every
    // line went in; on any failure Cancel leaves the previous file in place.
    if (!file.Open(path) || !write(file.Device(), settings, dot) || !file.Commit()) {
        if (error) *error = path + QStringLiteral(": ") + file.Reason();
        file.Cancel();
        return false;
    }
    return true;
}

} // namespace

// Ten lines: the separator flag, five channel flags in the chart's subset order, then left Min and
// Max, then right Min and Max; lines after them are not read.
TSettingsRead<TGraph1Settings> ReadGraph1Settings(QIODevice& file, bool decimalPointIsDot) {
    LineReader r(file);
    if (!r.separatorMatches(decimalPointIsDot)) return failed<TGraph1Settings>(r);
    TGraph1Settings s;
    for (bool& channel : s.Channels) {
        const auto text = r.next();
        if (!text) return failed<TGraph1Settings>(r);
        // Only "1" turns a channel on; any other text turns it off.
        channel = *text == QLatin1String("1");
    }
    // Each pair holds pointers into s, so the loop writes the limit texts of both axes in place.
    for (auto [min, max] : {std::pair(&s.LeftMin, &s.LeftMax), std::pair(&s.RightMin, &s.RightMax)}) {
        const auto minText = r.next();
        if (!minText) return failed<TGraph1Settings>(r);
        const auto maxText = r.next();
        if (!maxText) return failed<TGraph1Settings>(r);
        // The members of the pair in `s` still hold the defaults.
        if (LimitsAreSound(*minText, *maxText)) {
            *min = *minText;
            *max = *maxText;
        }
    }
    TSettingsRead<TGraph1Settings> result;
    result.Settings = s;
    return result;
}

// Sixteen lines: the separator flag, then the flag, Min and Max of each gas in the second chart's
// subset order.
TSettingsRead<TGraph2Settings> ReadGraph2Settings(QIODevice& file, bool decimalPointIsDot) {
    LineReader r(file);
    if (!r.separatorMatches(decimalPointIsDot)) return failed<TGraph2Settings>(r);
    TGraph2Settings s;
    for (TGraph2Settings::Channel& gas : s.Gases) {
        const auto flag = r.next();
        if (!flag) return failed<TGraph2Settings>(r);
        const auto min = r.next();
        if (!min) return failed<TGraph2Settings>(r);
        const auto max = r.next();
        if (!max) return failed<TGraph2Settings>(r);
        // The flag is taken even when the pair of limits that follows it is refused.
        gas.Checked = *flag == QLatin1String("1");
        // A pair that fails the checks of typed limits keeps the gas's defaults.
        if (LimitsAreSound(*min, *max)) {
            gas.Min = *min;
            gas.Max = *max;
        }
    }
    TSettingsRead<TGraph2Settings> result;
    result.Settings = s;
    return result;
}

// Limits go out as typed texts, so the flag on the first line records the notation they were typed
// in.
bool WriteGraph1Settings(QIODevice& file, const TGraph1Settings& s, bool decimalPointIsDot) {
    QStringList lines{flagText(decimalPointIsDot)};
    for (bool channel : s.Channels)
        lines << flagText(channel);
    lines << s.LeftMin << s.LeftMax << s.RightMin << s.RightMax;
    return writeLines(file, lines);
}

bool WriteGraph2Settings(QIODevice& file, const TGraph2Settings& s, bool decimalPointIsDot) {
    QStringList lines{flagText(decimalPointIsDot)};
    for (const TGraph2Settings::Channel& gas : s.Gases)
        lines << flagText(gas.Checked) << gas.Min << gas.Max;
    return writeLines(file, lines);
}

TSettingsRead<TGraph1Settings> LoadGraph1Settings(const QString& path, bool decimalPointIsDot) {
    return load<TGraph1Settings>(path, decimalPointIsDot, &ReadGraph1Settings);
}

TSettingsRead<TGraph2Settings> LoadGraph2Settings(const QString& path, bool decimalPointIsDot) {
    return load<TGraph2Settings>(path, decimalPointIsDot, &ReadGraph2Settings);
}

bool SaveGraph1Settings(const QString& path, const TGraph1Settings& settings, bool decimalPointIsDot,
                        QString* error) {
    return save<TGraph1Settings>(path, settings, decimalPointIsDot, &WriteGraph1Settings, error);
}

bool SaveGraph2Settings(const QString& path, const TGraph2Settings& settings, bool decimalPointIsDot,
                        QString* error) {
    return save<TGraph2Settings>(path, settings, decimalPointIsDot, &WriteGraph2Settings, error);
}
