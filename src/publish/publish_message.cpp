/*
 * Builds topic names and single-line JSON payloads for the publisher by appending text to a
 * QByteArray by hand. Each payload starts with appendCommon's fields (time, station, run start,
 * bench, port) and then closes its own object. RowPayload adds the sequence number, averaging,
 * sample count and value maps, while BenchStatePayload adds the stream state and its text. Strings
 * go through AppendJsonString and numbers through AppendJsonNumber, so a non-finite value becomes
 * null.
 */
#include "publish_message.h"

#include <charconv>
#include <cmath>

QByteArray RowTopic(const QString& prefix, int bench) {
    return prefix.toUtf8() + "/bench/" + QByteArray::number(bench) + "/row";
}

QByteArray BenchStateTopic(const QString& prefix, int bench) {
    return prefix.toUtf8() + "/bench/" + QByteArray::number(bench) + "/state";
}

QByteArray StationStateTopic(const QString& prefix) {
    return prefix.toUtf8() + "/state";
}

void AppendJsonString(QByteArray& out, const QString& text) {
    static const char hex[] = "0123456789abcdef";
    out += '"';
    // Escaping works on UTF-8 bytes: bytes of multi-byte characters are 0x80 or above and pass
    // through unchanged, so only ASCII quotes, backslashes and control bytes are escaped.
    for (char c : text.toUtf8()) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (u < 0x20) {
            out += "\\u00";
            out += hex[u >> 4];
            out += hex[u & 0xF];
        } else {
            out += c;
        }
    }
    out += '"';
}

void AppendJsonNumber(QByteArray& out, double value) {
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    // Shortest text that reads back as the same double: "12.3", "-0.5", "123456", "1e-07".
    char buffer[32];
    // 32 bytes are more than the longest shortest-form double needs.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr - buffer);
}

QByteArray IsoUtcMs(const QDateTime& time) {
    // The time is converted to UTC first, so the text ends in Z.
    return time.toUTC().toString(Qt::ISODateWithMs).toLatin1();
}

namespace {

void appendCommon(QByteArray& out, const QDateTime& time, const TPublishRun& run, int bench,
                  const QString& port) {
    // Leaves the object open so that each payload appends its own fields and the closing brace.
    out += "{\"time\":\"";
    out += IsoUtcMs(time);
    out += "\",\"station\":";
    AppendJsonString(out, run.Station);
    out += ",\"run\":\"";
    out += IsoUtcMs(run.Start);
    out += "\",\"bench\":";
    out += QByteArray::number(bench);
    out += ",\"port\":";
    AppendJsonString(out, port);
}

void appendValues(QByteArray& out, const char* key, const QVector<std::pair<QString, double>>& values) {
    out += ",\"";
    out += key;
    out += "\":{";
    // first puts commas only between pairs; an empty vector gives {}.
    bool first = true;
    for (const auto& [name, value] : values) {
        if (!first) out += ',';
        first = false;
        AppendJsonString(out, name);
        out += ':';
        AppendJsonNumber(out, value);
    }
    out += '}';
}

} // namespace

QByteArray RowPayload(const TPublishRow& row, const TPublishRun& run, qint64 seq) {
    QByteArray out;
    // The capacity is an estimate: 200 bytes for the fixed fields plus 24 per value, doubled when
    // there are deviations; the buffer still grows past it when needed.
    out.reserve(200 + 24 * row.Values.size() * (row.Deviations.isEmpty() ? 1 : 2));
    appendCommon(out, row.Time, run, row.Bench, row.Port);
    out += ",\"seq\":";
    out += QByteArray::number(seq);
    out += ",\"averaging\":\"";
    // The enum value indexes the name table, so the table's order must follow TPublishAveraging.
    out += PublishAveragingNames[size_t(row.Averaging)];
    out += "\",\"samples\":";
    out += QByteArray::number(row.Samples);
    appendValues(out, "values", row.Values);
    // The stdev object appears only with Stdev averaging, whatever Deviations holds otherwise.
    if (row.Averaging == TPublishAveraging::Stdev) appendValues(out, "stdev", row.Deviations);
    out += '}';
    return out;
}

QByteArray BenchStatePayload(const TPublishBenchState& state, const TPublishRun& run) {
    QByteArray out;
    appendCommon(out, state.Time, run, state.Bench, state.Port);
    out += ",\"state\":\"";
    out += BenchStreamNames[size_t(state.State)];
    out += "\",\"text\":";
    AppendJsonString(out, state.Text);
    out += '}';
    return out;
}
