#pragma once

// A folder on a disk that fills up, for the tests of what the writers do then. Where this process may
// mount (root with the right to), a small tmpfs is mounted on a temporary folder and Fill leaves only
// the room asked for; elsewhere the folder is an ordinary temporary one and Fill puts a file-size
// limit on the process (inherited by the programs it starts), so that every file stops at the room
// asked for. The system's reason differs between the two: Reason() gives the one to expect, Kind()
// names the way taken, and the test prints it.
#include "file_size_limit.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QtDebug>
#include <cerrno>
#include <cstring>
#include <memory>
#include <sys/mount.h>
#include <sys/statvfs.h>

class FullDisk {
public:
    static constexpr qint64 DiskSize = 1024 * 1024;

    FullDisk() {
        const QByteArray options = "size=" + QByteArray::number(DiskSize) + ",mode=0777";
        m_mounted = m_dir.isValid() && ::mount("x714-full-disk", QFile::encodeName(m_dir.path()).constData(),
                                               "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) == 0;
        qInfo("full disk: %s", Kind());
    }
    ~FullDisk() {
        m_limit.reset();
        if (m_mounted) ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    bool Ok() const { return m_dir.isValid(); }
    const char* Kind() const { return m_mounted ? "a 1 MiB tmpfs" : "a file-size limit"; }
    QString Path(const QString& name = {}) const {
        return name.isEmpty() ? m_dir.path() : m_dir.filePath(name);
    }
    // What the system says when a write finds no room.
    QString Reason() const { return QString::fromLocal8Bit(std::strerror(m_mounted ? ENOSPC : EFBIG)); }

    // From now on at most `room` more bytes fit: on the tmpfs in all files together (rounded up to
    // whole pages), under the limit in each file. False when the disk could not be filled.
    bool Fill(qint64 room) {
        if (!m_mounted) {
            m_limit.reset(); // the earlier limit restores what it found first
            m_limit = std::make_unique<FileSizeLimit>(rlim_t(room));
            return m_limit->Ok();
        }
        struct statvfs fs {};
        if (::statvfs(QFile::encodeName(m_dir.path()).constData(), &fs) != 0) return false;
        const qint64 page = qint64(fs.f_bsize);
        const qint64 free = qint64(fs.f_bavail) * page;
        const qint64 keep = (room + page - 1) / page * page;
        QFile filler(m_dir.filePath(QStringLiteral(".filler")));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Append)) return false;
        const QByteArray chunk(int(page), '\0');
        for (qint64 left = free - keep; left > 0; left -= page)
            if (filler.write(chunk) != chunk.size()) return false;
        return filler.flush();
    }

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
    std::unique_ptr<FileSizeLimit> m_limit;
};
