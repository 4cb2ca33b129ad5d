/*
 * Writes a trace file of Latin-1 lines, each ending in CR LF. Open truncates the file and opens it
 * unbuffered. Open closes any earlier handle first, so calling it again starts a fresh file; the
 * destructor closes it too. Failures come back as a sentence naming the file.
 */
#include "trace_file.h"

#include "util.h"

#include <QFileInfo>

TTraceFile::TTraceFile(QString path) : m_path(std::move(path)) {}

TTraceFile::~TTraceFile() {
    Close();
}

bool TTraceFile::Open(QString* error) {
    Close();
    m_file.setFileName(m_path);
    // Unbuffered: each line goes to the system as it is written, not into a Qt buffer.
    if (m_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) return true;
    if (error)
        *error = QStringLiteral("The trace file %1 cannot be created: %2")
                     .arg(QFileInfo(m_path).fileName(), m_file.errorString());
    return false;
}

bool TTraceFile::WriteLine(const QString& line, QString* error) {
    // toLatin1 turns characters outside Latin-1 into '?'.
    QByteArray bytes = line.toLatin1();
    bytes.append("\r\n");
    // A write that stops short is tried on, so that the failure carries the system's reason.
    QString reason = QStringLiteral("it is not open");
    // If the file is not open, WriteAllBytes is not called and reason keeps the text set above.
    if (m_file.isOpen() && WriteAllBytes(m_file, bytes, nullptr, &reason)) return true;
    if (error)
        *error = QStringLiteral("The trace file %1 cannot be written: %2")
                     .arg(QFileInfo(m_path).fileName(), reason);
    return false;
}

void TTraceFile::Close() {
    if (m_file.isOpen()) m_file.close();
}
