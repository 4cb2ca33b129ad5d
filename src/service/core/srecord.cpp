#include "srecord.h"

#include <QFile>
#include <QFileInfo>

namespace {

// Returns -1 for a non-digit so that the caller can name the exact column that holds it.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// A CR LF line end leaves its CR here, because the text is split on LF only.
QByteArray trimmed(QByteArray line) {
    if (line.endsWith('\r')) line.chop(1);
    qsizetype begin = 0, end = line.size();
    while (begin < end && (line[begin] == ' ' || line[begin] == '\t'))
        ++begin;
    // Further CRs at the end go as well, so " S1..\t\r" becomes "S1..". A line of blanks becomes
    // empty.
    while (end > begin && (line[end - 1] == ' ' || line[end - 1] == '\t' || line[end - 1] == '\r'))
        --end;
    return line.mid(begin, end - begin);
}

// The type digit of an S-record line ('0'..'9'), or 0 for a line that is not one.
char recordType(const QByteArray& t) {
    // A lower-case 's' is accepted too. An empty or one-character line gives 0, like any line that
    // is not a record.
    if (t.size() < 2 || (t[0] != 'S' && t[0] != 's') || t[1] < '0' || t[1] > '9') return 0;
    return t[1];
}

// The bytes are usable only when problem is empty. A failed decode can leave bytes partly filled.
struct Record {
    QByteArray bytes; // count, address, data, checksum
    QString problem;
};

// Decodes the count byte and the count bytes after it, and checks the checksum.
Record decodeRecord(const QByteArray& t, int addressLength) {
    Record r;
    // Pair 0 is the byte count at columns 2 and 3, and pair n starts at column 2 + 2n. The caller
    // checks the length first, because byteAt reads without bounds. Columns are reported 1-based:
    // a bad second digit of the count (index 3) is reported as column 4.
    auto byteAt = [&](int pair, int* value) -> bool {
        const int column = 2 + 2 * pair;
        const int hi = hexValue(t[column]), lo = hexValue(t[column + 1]);
        if (hi < 0 || lo < 0) {
            const int bad = hi < 0 ? column : column + 1;
            r.problem = QStringLiteral("'%1' in column %2 is not a hexadecimal digit")
                            .arg(EscapedText(t.sliced(bad, 1)))
                            .arg(bad + 1);
            return false;
        }
        *value = hi * 16 + lo;
        return true;
    };
    // Four characters hold the 'S', the type digit and the two digits of the count; fewer than
    // that and not even the count can be read.
    if (t.size() < 4) {
        r.problem = QStringLiteral("the record has no byte count");
        return r;
    }
    int count = 0;
    if (!byteAt(0, &count)) return r;
    // The count covers the address, the data and the checksum, so it must be at least the address
    // length plus one. For S3 that is at least 5.
    if (count < addressLength + 1) {
        r.problem = QStringLiteral("the byte count %1 is too small for an S%2 record (at least %3)")
                        .arg(count)
                        .arg(QLatin1Char(t[1]))
                        .arg(addressLength + 1);
        return r;
    }
    // Every counted byte takes two characters after the first four, so an S3 record with count 5
    // needs 14 characters.
    if (t.size() < 4 + 2 * count) {
        r.problem = QStringLiteral("the record is shorter than its byte count of %1").arg(count);
        return r;
    }
    unsigned sum = 0;
    r.bytes.reserve(count + 1);
    // Pairs 0..count are read, so bytes ends up count+1 long with the checksum last. The count
    // byte, the address and the data are summed; the checksum itself is not.
    for (int pair = 0; pair <= count; ++pair) {
        int v = 0;
        if (!byteAt(pair, &v)) return r;
        r.bytes.append(char(v));
        if (pair < count) sum += unsigned(v);
    }
    // The checksum ends the record: anything after it means the line is not the record it seems.
    if (const qsizetype end = 4 + 2 * qsizetype(count); t.size() > end) {
        r.problem = QStringLiteral("the record has %1 characters after its checksum: '%2'")
                        .arg(t.size() - end)
                        .arg(EscapedText(t.sliced(end)));
        return r;
    }
    const int checksum = uint8_t(r.bytes.back());
    // The checksum must equal the ones' complement of the sum's low byte. An S3 record 05 00 00 00
    // 00 sums to 5, so it needs FA.
    const int wanted = int(~sum & 0xFF);
    // Both values are shown as two upper-case hex digits, for example "0A" and "FA".
    if (checksum != wanted)
        r.problem = QStringLiteral("the checksum is %1, the record's bytes need %2")
                        .arg(QString::number(checksum, 16).rightJustified(2, QLatin1Char('0')).toUpper(),
                             QString::number(wanted, 16).rightJustified(2, QLatin1Char('0')).toUpper());
    return r;
}

// Reads length bytes from index from, most significant first. Bytes 00 01 23 45 read from index 1
// give 0x12345. At most four bytes are read, so the value fits in 32 bits.
uint32_t bigEndian(const QByteArray& bytes, int from, int length) {
    uint32_t v = 0;
    for (int i = 0; i < length; ++i)
        v = (v << 8) | uint8_t(bytes[from + i]);
    return v;
}

// Only Error is set; the image in the result stays default.
TFirmwareReadResult failure(const QString& name, int line, const QString& reason) {
    TFirmwareReadResult r;
    r.Error = {name, line, reason};
    return r;
}

} // namespace

TFirmwareReadResult ParseFirmwareText(const QByteArray& text, const QString& name, int previousFormat) {
    QList<QByteArray> lines = text.split('\n');
    // The line end of the last line does not start another one.
    if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();

    // previousFormat decides only when the first line names none of S3, S2 or S0. Any value other
    // than S3 falls back to S2.
    int format = previousFormat == RecordFormatS3 ? RecordFormatS3 : RecordFormatS2;
    if (!lines.isEmpty()) {
        // The text is searched anywhere in the upper-cased first line, and S3 is tried before S2,
        // which is tried before S0.
        const QByteArray first = lines.front().toUpper();
        if (first.contains("S3")) {
            format = RecordFormatS3;
        } else if (first.contains("S2")) {
            format = RecordFormatS2;
        } else if (first.contains("S0")) {
            // A header says nothing of the addresses: the first data record does. S3 when none.
            format = RecordFormatS3;
            // The first S1, S2 or S3 line decides. An S1 line picks S3, so the main loop below
            // then rejects that line as a record of the wrong type.
            for (const QByteArray& line : lines) {
                const char type = recordType(trimmed(line));
                if (type == '1' || type == '2' || type == '3') {
                    format = type == '2' ? RecordFormatS2 : RecordFormatS3;
                    break;
                }
            }
        }
    }
    const char dataType = format == RecordFormatS3 ? '3' : '2';
    // Addresses are 4 bytes in S3 records and 3 bytes in S2 records.
    const int addressLength = format == RecordFormatS3 ? 4 : 3;

    TFirmwareReadResult result;
    TFirmwareImage& image = result.Image;
    image.Path = name;
    // The count excludes the dropped empty last line.
    image.LineCount = int(lines.size());
    image.RecordFormat = format;
    int dataRecords = 0; // every data record, with or without data, as a count record counts them
    for (int i = 0; i < int(lines.size()); ++i) {
        const QByteArray t = trimmed(lines[i]);
        const char type = recordType(t);
        if (type == '1' || type == '2' || type == '3') {
            // A data record of another format would be skipped and its bytes never written.
            if (type != dataType)
                return failure(name, i + 1,
                               QStringLiteral("an S%1 data record in a file of S%2 records")
                                   .arg(QLatin1Char(type))
                                   .arg(QLatin1Char(dataType)));
            const Record r = decodeRecord(t, addressLength);
            if (!r.problem.isEmpty()) return failure(name, i + 1, r.problem);
            ++dataRecords;
            // Skips the count byte and the address, and drops the checksum. An S2 record with
            // count 8 has 9 bytes: its data is 9 - 3 - 2 = 4 bytes starting at index 4.
            const QByteArray data = r.bytes.mid(1 + addressLength, r.bytes.size() - addressLength - 2);
            // A record without data still counts for S5/S6, but it is not stored.
            if (data.isEmpty()) continue;
            // The line is stored 0-based, while error messages give i + 1.
            image.Records.push_back({i, bigEndian(r.bytes, 1, addressLength), data});
            image.DataBytes += data.size();
        } else if (type == '5' || type == '6') {
            // S5 holds the count in 2 bytes and S6 in 3. decodeRecord reads that count where a
            // data record has its address.
            const int countLength = type == '5' ? 2 : 3;
            const Record r = decodeRecord(t, countLength);
            if (!r.problem.isEmpty()) return failure(name, i + 1, r.problem);
            const uint32_t said = bigEndian(r.bytes, 1, countLength);
            // The count is compared with the data records before this line only, so an early count
            // record checks a smaller number.
            if (said != uint32_t(dataRecords))
                return failure(
                    name, i + 1,
                    QStringLiteral("the count record says %1 data records, the file has %2 before it")
                        .arg(said)
                        .arg(dataRecords));
        }
    }
    if (image.Records.empty())
        return failure(name, 0,
                       QStringLiteral("the file holds no S%1 data record").arg(QLatin1Char(dataType)));
    return result;
}

TFirmwareReadResult ReadFirmwareFile(const QString& path, int previousFormat) {
    // Messages use the bare file name, or the path as given when it has no file name part.
    const QString name = QFileInfo(path).fileName().isEmpty() ? path : QFileInfo(path).fileName();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return failure(path, 0, QStringLiteral("cannot be opened: %1").arg(file.errorString()));
    // The reported size is checked before any reading. Reading stops one byte past the limit, so
    // content longer than the reported size is still caught below.
    if (file.size() > MaxFirmwareFileBytes)
        return failure(path, 0,
                       QStringLiteral("is larger than %1 MiB, too large for a firmware file")
                           .arg(MaxFirmwareFileBytes / (1024 * 1024)));
    const QByteArray text = file.read(MaxFirmwareFileBytes + 1);
    if (file.error() != QFileDevice::NoError)
        return failure(path, 0, QStringLiteral("cannot be read: %1").arg(file.errorString()));
    if (text.size() > MaxFirmwareFileBytes)
        return failure(path, 0, QStringLiteral("is too large for a firmware file"));
    TFirmwareReadResult r = ParseFirmwareText(text, name, previousFormat);
    // The parse used the short name for its messages; the image keeps the full path.
    r.Image.Path = path;
    return r;
}
