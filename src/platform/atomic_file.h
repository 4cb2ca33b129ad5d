#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <memory>

class QSaveFile;

// A file that takes its name only when it is whole. The bytes go to a temporary file beside the
// target; every write is checked and flushed, and Commit checks once more before it renames the
// temporary file over the target. Until then, and whenever anything failed, the target keeps what it
// held (or stays absent). A file that is not committed is dropped, also when this object ends.
//
// QSaveFile alone is not enough: its commit() renames a file whose buffered write failed, and reports
// success, when the disk is full.
class TAtomicFile {
public:
    TAtomicFile();
    ~TAtomicFile();
    TAtomicFile(const TAtomicFile&) = delete;
    TAtomicFile& operator=(const TAtomicFile&) = delete;

    // Starts a new file for `path`, dropping one that was open. False, with Reason() set, when the
    // temporary file cannot be created (no such folder, no right to write there).
    bool Open(const QString& path);
    bool IsOpen() const;
    const QString& Path() const { return m_path; }

    // Writes every byte and hands them to the system. False, with Reason() set, when not all of them
    // reached the file; after a failure every further write is refused and Commit fails.
    bool Write(const QByteArray& bytes);
    // For writers that take a device (an image encoder, a line writer): a device open while the file
    // is, whose every write goes through Write.
    QIODevice& Device();

    // Flushes, checks and renames the file into place; false, with Reason() set and the target as it
    // was, when anything failed since Open. The file is closed either way.
    bool Commit();
    // Drops the file; the target keeps what it held.
    void Cancel();

    // Bytes written through Write that reached the file.
    qint64 Written() const { return m_written; }
    // The system's reason for the first failure ("No space left on device"); empty while none.
    const QString& Reason() const { return m_reason; }

private:
    class Forwarder;
    void failWith(const QString& reason);

    std::unique_ptr<QSaveFile> m_file;
    std::unique_ptr<Forwarder> m_device;
    QString m_path;
    QString m_reason;
    qint64 m_written = 0;
    bool m_failed = false;
};

// Replaces (or creates) the file at `path` with `bytes` through a TAtomicFile: true once all of them
// are in place; false with the system's reason in *reason, the file as it was.
bool SaveWholeFile(const QString& path, const QByteArray& bytes, QString* reason = nullptr);
