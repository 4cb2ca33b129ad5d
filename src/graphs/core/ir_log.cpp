#include "ir_log.h"

#include "clock.h"
#include "locale_setup.h"
#include "util.h"

#include <QFileInfo>

TIrLog::~TIrLog() {
    Close();
}

QString TIrLog::HeaderLine(const QString& fullPath) {
    return QStringLiteral("DataLogfile ") + fullPath + QStringLiteral(" created ") + Clock().ShortDate() +
           QLatin1Char(' ') + Clock().LongTime();
}

QString TIrLog::FormatLine(const std::array<int, 4>& s) {
    return Printf("%+4d  %+4d  %+4d  %+4d ", s[0], s[1], s[2], s[3]);
}

bool TIrLog::Open(const QString& path) {
    Close();
    m_error.clear();
    m_lines = 0;
    m_pending.clear();
    m_pendingLines = m_goodLines = 0;
    m_goodSize = 0;
    m_file.setFileName(path);
    // Unbuffered: the lines go to the system in one checked write at each flush, so that a write
    // that stops short is known, with its reason, and never counted.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        m_error = m_file.errorString();
        return false;
    }
    m_header = HeaderLine(QFileInfo(path).absoluteFilePath());
    WriteLine(m_header);
    return Flush();
}

void TIrLog::Close() {
    if (!m_file.isOpen()) return;
    if (Flush()) closeFile();
}

void TIrLog::closeFile() {
    const QString name = m_file.fileName();
    m_file.close();
    // Only a file of our own making: a device such as /dev/full is left alone.
    if (!QFileInfo(name).isFile()) return;
    if (m_goodLines <= 1)
        QFile::remove(name);
    else
        QFile::resize(name, m_goodSize);
}

void TIrLog::fail(const QString& reason) {
    m_error = reason;
    m_pending.clear();
    m_pendingLines = 0;
    // What reached the file after the last good flush may end in the middle of a line: the log ends
    // with the last lines that were handed on whole.
    closeFile();
}

TIrLog::LineResult TIrLog::WriteLine(const QString& line) {
    if (!m_file.isOpen()) return LineResult::Failed;
    ++m_lines;
    if (m_lines > LineLimit) return m_lines == LineLimit + 1 ? LineResult::FullNow : LineResult::Full;
    m_pending += TextLineBytes(line);
    ++m_pendingLines;
    return LineResult::Written;
}

bool TIrLog::Flush() {
    if (!m_file.isOpen()) return false;
    QString reason;
    if (!WriteAllBytes(m_file, m_pending, nullptr, &reason)) {
        fail(reason);
        return false;
    }
    m_goodSize += m_pending.size();
    m_goodLines += m_pendingLines;
    m_pending.clear();
    m_pendingLines = 0;
    return true;
}

int CollectedIrLinesToDrop(int count, int adding) {
    // One by one, a list above the limit drops a line for each line it gains, and a list at or below
    // it only grows, up to one line over the limit.
    if (adding <= 0) return 0;
    if (count > CollectedIrKeep) return adding;
    const int room = CollectedIrKeep + 1 - count;
    return adding > room ? adding - room : 0;
}
