/*
 * Implements TAtomicFile on top of QSaveFile. Open creates the temporary file unbuffered, Write
 * pushes each block through WriteAllBytes and a flush, and Commit repeats the error checks before
 * renaming. The first failure is latched in m_failed and m_reason, so later writes return false
 * and Commit cancels instead of renaming. A Forwarder device sends writers that need a QIODevice
 * through the same Write, and SaveWholeFile chains Open, Write and Commit for one buffer.
 */
#include "atomic_file.h"

#include "util.h"

#include <QSaveFile>

// Hands every write to the file's Write, so that a short or failed write is never taken for a whole
// one, whoever writes.
class TAtomicFile::Forwarder : public QIODevice {
public:
    explicit Forwarder(TAtomicFile& file) : m_file(file) {}

protected:
    // The device is write-only: every read fails.
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 length) override {
        // fromRawData wraps the caller's buffer without copying it; a Write that fails becomes -1
        // for the writer using the device.
        return m_file.Write(QByteArray::fromRawData(data, qsizetype(length))) ? length : -1;
    }

private:
    TAtomicFile& m_file;
};

TAtomicFile::TAtomicFile() : m_device(std::make_unique<Forwarder>(*this)) {}

TAtomicFile::~TAtomicFile() {
    Cancel();
}

bool TAtomicFile::Open(const QString& path) {
    // Cancel first drops any earlier temporary file, so reopening leaves none behind.
    Cancel();
    m_path = path;
    m_reason.clear();
    m_written = 0;
    m_failed = false;
    m_file = std::make_unique<QSaveFile>(path);
    // Unbuffered, a write that stops short says so at once and the next one gives the system's
    // reason; a buffered one fails later, at a flush that has no reason to give.
    if (path.isEmpty()) {
        failWith(QStringLiteral("no file name was given"));
    } else if (!m_file->open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        failWith(m_file->errorString());
    } else {
        // The forwarding device is opened only after the temporary file is, so it is open just
        // while the file is.
        m_device->open(QIODevice::WriteOnly | QIODevice::Unbuffered);
        return true;
    }
    m_file.reset();
    return false;
}

bool TAtomicFile::IsOpen() const {
    return m_file && m_file->isOpen();
}

void TAtomicFile::failWith(const QString& reason) {
    // Only the first failure is kept, so Reason names the cause and not a later symptom.
    if (m_failed) return;
    m_failed = true;
    m_reason = reason.isEmpty() ? QStringLiteral("the file took no more data") : reason;
}

bool TAtomicFile::Write(const QByteArray& bytes) {
    if (!IsOpen()) {
        failWith(QStringLiteral("the file is not open"));
        return false;
    }
    if (m_failed) return false;
    qint64 written = 0;
    QString reason;
    if (!WriteAllBytes(*m_file, bytes, &written, &reason)) {
        // Bytes that reached the file before the failure still count in Written.
        m_written += written;
        failWith(reason);
        return false;
    }
    if (!m_file->flush()) {
        failWith(m_file->errorString());
        return false;
    }
    m_written += written;
    return true;
}

QIODevice& TAtomicFile::Device() {
    return *m_device;
}

bool TAtomicFile::Commit() {
    if (!IsOpen()) {
        failWith(QStringLiteral("the file is not open"));
        return false;
    }
    // The errors are checked before and after the last flush, so a failure the file recorded
    // outside Write still stops the rename.
    if (!m_failed && m_file->error() != QFileDevice::NoError) failWith(m_file->errorString());
    if (!m_failed && !m_file->flush()) failWith(m_file->errorString());
    if (!m_failed && m_file->error() != QFileDevice::NoError) failWith(m_file->errorString());
    if (m_failed) {
        Cancel();
        return false;
    }
    // The device closes before the rename, so no write through it can land after the file is in
    // place.
    m_device->close();
    const bool renamed = m_file->commit();
    if (!renamed) failWith(m_file->errorString());
    // After this the QSaveFile is gone whether or not the rename worked, so IsOpen is false and a
    // second Commit fails with "the file is not open".
    m_file.reset();
    return renamed;
}

void TAtomicFile::Cancel() {
    m_device->close();
    if (!m_file) return;
    m_file->cancelWriting();
    m_file.reset();
}

bool SaveWholeFile(const QString& path, const QByteArray& bytes, QString* reason) {
    TAtomicFile file;
    if (file.Open(path) && file.Write(bytes) && file.Commit()) return true;
    if (reason) *reason = file.Reason();
    return false;
}
