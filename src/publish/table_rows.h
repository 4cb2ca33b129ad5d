#pragma once

#include "data_table.h"
#include "publish_message.h"

#include <QDateTime>
#include <QString>
#include <QVector>
#include <array>

// The rows to publish for a row the data table completed: one per bench that has columns in it, in
// bench order, with the values of its columns by name (the header text without its padding, e.g.
// "CO2 [%]", "Dem CO2", "Min Ref"), the accept count ("Accept") and relative time ("RTime") in every
// bench's row when they are shown, and with Mean+STDEV the deviation row's values by the same names.
// The time stamp column is not a number: TIME stands for it. A cell that is not a number ("n/a" of a
// one-sample block) is NaN.
//
// VALUESROW is the row offered to the log (MeanRow) and DEVIATIONROW its deviations (StatRow, read before
// a manual accept copies the logged row over it; ignored without Stdev averaging). PORTS name the benches'
// ports ("COM1", ...).
QVector<TPublishRow> PublishRowsOf(const TDataTable& table, int valuesRow, int deviationRow,
                                   const TAveraging& averaging, const std::array<QString, 4>& ports,
                                   const QDateTime& time);

// A cell's number: padding ignored, a decimal comma read as a point; NaN when the cell holds no number.
double CellNumber(const QString& cell);
