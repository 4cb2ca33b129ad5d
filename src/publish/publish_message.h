#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVector>
#include <array>
#include <utility>

// What the publisher takes in: a row of one bench and a bench's state, as plain values. Acquisition
// never sees these; the program that owns both turns what acquisition emits into them.

// How a row was averaged, by the words of x714ctl acquire --average.
enum class TPublishAveraging { None, Mean, Stdev };
inline constexpr std::array<const char*, 3> PublishAveragingNames{"none", "mean", "stdev"};

struct TPublishRow {
    int Bench = 1;  // 1..4
    QString Port;   // "COM2"
    QDateTime Time; // when the row was made (sent as UTC)
    // The row's values by column name, in column order; a value that is not a number is NaN (sent as
    // null). With Stdev averaging, Deviations holds the deviation row's values by the same names.
    QVector<std::pair<QString, double>> Values;
    QVector<std::pair<QString, double>> Deviations;
    TPublishAveraging Averaging = TPublishAveraging::None;
    int Samples = 1; // samples per mean (1 without averaging)
};

// The state of a bench's data stream, as its acknowledgement line shows it.
enum class TBenchStream { Live, Stale, Lost };
inline constexpr std::array<const char*, 3> BenchStreamNames{"live", "stale", "lost"};

struct TPublishBenchState {
    int Bench = 1;
    QString Port;
    QDateTime Time;
    TBenchStream State = TBenchStream::Live;
    QString Text; // the acknowledgement text ("Reconnected", "Device lost: ...")
};

// Topics under PREFIX.
QByteArray RowTopic(const QString& prefix, int bench);        // PREFIX/bench/N/row
QByteArray BenchStateTopic(const QString& prefix, int bench); // PREFIX/bench/N/state (retained)
QByteArray StationStateTopic(const QString& prefix);          // PREFIX/state: "online" / "offline" (retained)

// What every message of a run carries: the station's name and when the run began (UTC), so that
// (station, run, bench, seq) names a row uniquely across restarts of the program.
struct TPublishRun {
    QString Station;
    QDateTime Start;
};

// One JSON object on one line:
// {"time":"2026-02-01T12:34:56.250Z","station":"...","run":"...","bench":2,"port":"COM2","seq":17,
//  "averaging":"mean","samples":4,"values":{"CO2 [%]":12.34,...},"stdev":{...}}   ("stdev" with Stdev only)
QByteArray RowPayload(const TPublishRow& row, const TPublishRun& run, qint64 seq);
// {"time":...,"station":...,"run":...,"bench":2,"port":"COM2","state":"lost","text":"Device lost: ..."}
QByteArray BenchStatePayload(const TPublishBenchState& state, const TPublishRun& run);

// JSON pieces, shared with the tests that read payloads back: a string with its quotes and escapes,
// a number (shortest form that reads back as the same double; null when not finite), a time in ISO 8601
// UTC with milliseconds.
void AppendJsonString(QByteArray& out, const QString& text);
void AppendJsonNumber(QByteArray& out, double value);
QByteArray IsoUtcMs(const QDateTime& time);
