/*
 * Turns one table row into one publish row per bench. For each of the four benches it takes the
 * cells of every column group that bench has, paired with the group's trimmed header names. When
 * averaging is by standard deviation, the cells of DEVIATIONROW fill Deviations under the same
 * names. CellNumber parses each cell, giving NaN for anything unparsable so that the column is
 * still sent.
 */
#include "table_rows.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace {

// Column names by group, as the header row shows them without padding.
const std::array<QStringList, ColumnGroupCount>& groupNames() {
    // Built on the first call only; the headers are trimmed so that the header row's padding never
    // reaches the names.
    static const std::array<QStringList, ColumnGroupCount> names = [] {
        std::array<QStringList, ColumnGroupCount> n;
        for (int g = 0; g < ColumnGroupCount; ++g)
            for (const QString& header : TDataTable::GroupHeaders(static_cast<TColumnGroup>(g)))
                n[size_t(g)] << header.trimmed();
        return n;
    }();
    return names;
}

TPublishAveraging averagingOf(int mode) {
    switch (mode) {
    case Items::AverageMean:
        return TPublishAveraging::Mean;
    case Items::AverageStdev:
        return TPublishAveraging::Stdev;
    default:
        return TPublishAveraging::None;
    }
}

} // namespace

// A comma counts as a decimal point and the whole trimmed text must parse: " 3,25 " gives 3.25,
// while "", "3.2x" and "inf" give NaN.
double CellNumber(const QString& cell) {
    QByteArray text = cell.trimmed().toLatin1();
    text.replace(',', '.');
    double value = 0;
    const char* end = text.constData() + text.size();
    const auto result = std::from_chars(text.constData(), end, value);
    if (text.isEmpty() || result.ec != std::errc() || result.ptr != end || !std::isfinite(value))
        return std::numeric_limits<double>::quiet_NaN();
    return value;
}

QVector<TPublishRow> PublishRowsOf(const TDataTable& table, int valuesRow, int deviationRow,
                                   const TAveraging& averaging, const std::array<QString, 4>& ports,
                                   const QDateTime& time) {
    const auto& names = groupNames();
    const TPublishAveraging mode = averagingOf(averaging.Mode);
    const bool deviations = mode == TPublishAveraging::Stdev;
    QVector<TPublishRow> rows;
    for (int bench = 0; bench < 4; ++bench) {
        TPublishRow row;
        for (int g = 0; g < ColumnGroupCount; ++g) {
            // A negative start means this bench has no columns of group g, so it adds nothing.
            const int start = table.GroupStart[size_t(g)][size_t(bench)];
            if (start < 0) continue;
            const QStringList& groupColumns = names[size_t(g)];
            for (int c = 0; c < groupColumns.size(); ++c) {
                row.Values.append({groupColumns.at(c), CellNumber(table.Cell(valuesRow, start + c))});
                if (deviations)
                    row.Deviations.append(
                        {groupColumns.at(c), CellNumber(table.Cell(deviationRow, start + c))});
            }
        }
        // A bench without any group columns yields no row, even if it has an Accept or RTime cell.
        if (row.Values.isEmpty()) continue;
        const struct {
            int column;
            const char* name;
        } singles[] = {{table.AcceptColumn, "Accept"}, {table.RelTimeColumn, "RTime"}};
        // AT advances after each insert, so Accept comes first and RTime second, both ahead of the
        // group values; when Accept is absent, RTime takes index 0.
        int at = 0;
        for (const auto& single : singles)
            if (single.column >= 0)
                row.Values.insert(at++, {QString::fromLatin1(single.name),
                                         CellNumber(table.Cell(valuesRow, single.column))});
        row.Bench = bench + 1;
        row.Port = ports[size_t(bench)];
        row.Time = time;
        row.Averaging = mode;
        row.Samples = mode == TPublishAveraging::None ? 1 : averaging.SamplesPerMean;
        rows.append(row);
    }
    return rows;
}
