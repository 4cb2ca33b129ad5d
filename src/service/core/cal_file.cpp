/*
 * Parses a calibration file's text into a TCalFile, or into a TReadError that names the file, the
 * physical line and the reason. A Reader walks the bytes line by line and skips comment and
 * section lines. In fixed order it takes a serial number, then for each temperature point a
 * three-value temperature line and that point's span blocks, then the zero temperature block and
 * two CO blocks. Each value keeps its token text next to its float, with the ZeroTokens spellings
 * in blocks becoming "0", and each block's comma-joined text must fit one parameter write.
 * ReadCalFile checks the file before the parse, and the first error ends the read.
 */
#include "cal_file.h"

#include "bench.h"

#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <limits>
#include <optional>

namespace {

// Files over 16 MiB are refused before readAll loads them into memory.
constexpr qint64 MaxFileSize = 16 * 1024 * 1024;

// Zero written in the exponent forms of the factory's tools; the bench is sent a plain 0 instead.
constexpr const char* ZeroTokens[] = {"0.000E0", "0.00e+00", "0.000e+00", "0.0000e+00", "0.00000e+00"};

// Only space and tab separate tokens; a comma stays part of its token, so "1,5" fails as a number.
bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// A decimal number: optional sign, digits with an optional point, optional exponent.
std::optional<double> parseNumber(const QByteArray& t) {
    qsizetype i = 0;
    const qsizetype n = t.size();
    if (i < n && (t[i] == '+' || t[i] == '-')) ++i;
    int digits = 0;
    while (i < n && t[i] >= '0' && t[i] <= '9')
        ++i, ++digits;
    if (i < n && t[i] == '.') {
        ++i;
        while (i < n && t[i] >= '0' && t[i] <= '9')
            ++i, ++digits;
    }
    // A token with no mantissa digit, such as ".", "-" or "e5", is no number.
    if (digits == 0) return std::nullopt;
    if (i < n && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < n && (t[i] == '+' || t[i] == '-')) ++i;
        int exponentDigits = 0;
        while (i < n && t[i] >= '0' && t[i] <= '9')
            ++i, ++exponentDigits;
        if (exponentDigits == 0) return std::nullopt;
    }
    // Any leftover character, as in "1.5x", rejects the token; "1e999" passes the grammar but is
    // rejected below, either through ok or through isfinite.
    if (i != n) return std::nullopt;
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

// One value line: its physical line number for messages and its blank-separated tokens.
struct ValueLine {
    int line = 0;
    QList<QByteArray> tokens;
};

// Keeps a reference to the text, which must outlive the Reader. m_at, m_line and m_error hold the
// read state; every helper calls fail and returns false or nullopt on error, and Run then returns
// the stored error.
class Reader {
public:
    Reader(const QByteArray& text, QString fileName) : m_text(text), m_file(std::move(fileName)) {}

    std::variant<TCalFile, TReadError> Run() {
        TCalFile cal;
        const std::optional<ValueLine> serial = nextValueLine();
        if (m_error) return *m_error;
        if (!serial) return fail(0, QStringLiteral("holds no serial number and no values"));
        // The serial is the first token of the first value line, cut to MaxSerialLength
        // characters; further tokens on that line are ignored.
        cal.Serial = serial->tokens.value(0).left(TCalFile::MaxSerialLength);
        // Span blocks are stored flat: block b of point p is Span[p * SpanBlocksPerPoint + b].
        for (int p = 0; p < TCalFile::Points; ++p) {
            if (!readTemperatures(p, cal.Temperatures[size_t(p)])) return *m_error;
            for (int b = 0; b < TCalFile::SpanBlocksPerPoint; ++b) {
                const QString what =
                    QStringLiteral("span block %1 of temperature point %2").arg(b + 1).arg(p + 1);
                if (!readBlock(what, CalSpanLines, CalSpanValuesPerLine,
                               cal.Span[size_t(p * TCalFile::SpanBlocksPerPoint + b)]))
                    return *m_error;
            }
        }
        if (!readBlock(QStringLiteral("the zero temperature block"), CalZeroLines, CalZeroValuesPerLine,
                       cal.ZeroTemp))
            return *m_error;
        for (int c = 0; c < 2; ++c)
            if (!readBlock(QStringLiteral("CO block %1").arg(c + 1), CalCoLines, CalCoValuesPerLine,
                           cal.Co[size_t(c)]))
                return *m_error;
        return cal;
    }

private:
    // Returns the error it records, so a caller can return fail(...) directly.
    TReadError fail(int line, const QString& reason) {
        m_error = TReadError{m_file, line, reason};
        return *m_error;
    }

    // The next line that is not ignored, cut at its comment, split into tokens; nullopt at the end of
    // the file or on a line too long (m_error set).
    std::optional<ValueLine> nextValueLine() {
        // m_line counts every physical line, skipped ones included, so messages point at the line
        // in the file; a final newline adds no empty line because m_at then equals the size.
        while (m_at < m_text.size()) {
            qsizetype end = m_text.indexOf('\n', m_at);
            if (end < 0) end = m_text.size();
            QByteArrayView line = QByteArrayView(m_text).sliced(m_at, end - m_at);
            m_at = end + 1;
            ++m_line;
            // The CR of a CRLF line is removed before the length check, so it does not count
            // toward CalMaxLineLength.
            if (line.endsWith('\r')) line.chop(1);
            if (line.size() > CalMaxLineLength) {
                fail(m_line, QStringLiteral("the line is longer than %1 characters").arg(CalMaxLineLength));
                return std::nullopt;
            }
            qsizetype first = 0;
            while (first < line.size() && isBlank(line[first]))
                ++first;
            // Lines that are blank, start with ';' in their first column, or have '/' or '[' as
            // their first non-blank character are skipped; a ';' after leading blanks becomes a
            // token.
            if (first == line.size() || line.startsWith(';') || line[first] == '/' || line[first] == '[')
                continue;
            // Everything from the first '/' on is a comment; because the first non-blank character
            // is not '/', at least one token remains.
            if (const qsizetype slash = line.indexOf('/'); slash >= 0) line.truncate(slash);
            ValueLine v;
            v.line = m_line;
            qsizetype i = first;
            while (i < line.size()) {
                while (i < line.size() && isBlank(line[i]))
                    ++i;
                const qsizetype start = i;
                while (i < line.size() && !isBlank(line[i]))
                    ++i;
                if (i > start) v.tokens.append(line.sliced(start, i - start).toByteArray());
            }
            return v;
        }
        return std::nullopt;
    }

    // True when no value line follows (the position is kept).
    bool atLastValueLine() {
        // Position, line count and error are restored, so the look-ahead has no effect: a too-long
        // line ahead only counts as the end here and is reported when it is really read.
        const qsizetype at = m_at;
        const int line = m_line;
        const std::optional<TReadError> error = m_error;
        const bool last = !nextValueLine();
        m_at = at;
        m_line = line;
        m_error = error;
        return last;
    }

    // The checks run in the order length, number grammar, float range; a value above float's
    // largest value, e.g. "1e39", fails here instead of becoming infinity when stored as a float.
    bool takeValue(const QByteArray& token, int line, bool zeroReplace, TCalValues& into) {
        if (token.size() > CalMaxTokenLength) {
            fail(line, QStringLiteral("the value '%1' is longer than %2 characters")
                           .arg(EscapedText(token))
                           .arg(CalMaxTokenLength));
            return false;
        }
        const std::optional<double> v = parseNumber(token);
        if (!v) {
            fail(line, QStringLiteral("'%1' is not a number").arg(EscapedText(token)));
            return false;
        }
        if (std::fabs(*v) > double(std::numeric_limits<float>::max())) {
            fail(line, QStringLiteral("the value '%1' is out of range").arg(EscapedText(token)));
            return false;
        }
        bool zero = false;
        // Only the exact spellings in ZeroTokens are replaced; other zeros, such as "0.0" or
        // "0.0e+00", keep their text.
        if (zeroReplace)
            for (const char* z : ZeroTokens)
                zero = zero || token == z;
        into.Tokens.append(zero ? QByteArray("0") : token);
        into.Values.push_back(float(*v));
        // A block's line is the line of its first value, which checkLength uses to place a length
        // error.
        if (into.Line == 0) into.Line = line;
        return true;
    }

    bool readTemperatures(int point, TCalValues& into) {
        const std::optional<ValueLine> v = nextValueLine();
        if (m_error) return false;
        if (!v) {
            fail(m_line,
                 QStringLiteral("the file ends before the temperature line of point %1").arg(point + 1));
            return false;
        }
        if (v->tokens.size() < 3) {
            fail(v->line, QStringLiteral("the temperature line of point %1 needs 3 values, it has %2")
                              .arg(point + 1)
                              .arg(v->tokens.size()));
            return false;
        }
        for (int i = 0; i < 3; ++i)
            if (!takeValue(v->tokens[i], v->line, false, into)) return false;
        return true;
    }

    // Reads up to a given number of value lines and takes the first perLine tokens of each. A
    // short line passes only as the file's last value line, and an end of file after at least one
    // line ends the block early. Either way no later block or temperature line can be read, so
    // only the final CO block can be short in an accepted file.
    bool readBlock(const QString& what, int lines, int perLine, TCalValues& into) {
        for (int l = 0; l < lines; ++l) {
            const std::optional<ValueLine> v = nextValueLine();
            if (m_error) return false;
            if (!v) {
                if (l > 0) return checkLength(what, into); // cut short by the end of the file
                fail(m_line, QStringLiteral("the file ends before %1").arg(what));
                return false;
            }
            const bool last = atLastValueLine();
            if (v->tokens.size() < perLine && !last) {
                fail(v->line, QStringLiteral("a line of %1 needs %2 values, it has %3")
                                  .arg(what)
                                  .arg(perLine)
                                  .arg(v->tokens.size()));
                return false;
            }
            for (int i = 0; i < perLine && i < v->tokens.size(); ++i)
                if (!takeValue(v->tokens[i], v->line, true, into)) return false;
            if (last) break;
        }
        return checkLength(what, into);
    }

    // The block's text must fit one parameter write.
    bool checkLength(const QString& what, const TCalValues& block) {
        // Text() joins the kept tokens with commas: the tokens "1.5", "0.000E0" and "2" become
        // "1.5,0,2", and its length of 7 is compared with MaxParamValueLength.
        const qsizetype length = block.Text().size();
        if (length <= TBench::MaxParamValueLength) return true;
        fail(block.Line, QStringLiteral("the values of %1 make a text of %2 characters, more than the %3 "
                                        "a parameter can be sent")
                             .arg(what)
                             .arg(length)
                             .arg(TBench::MaxParamValueLength));
        return false;
    }

    const QByteArray& m_text;
    QString m_file;
    qsizetype m_at = 0;
    int m_line = 0;
    std::optional<TReadError> m_error;
};

} // namespace

// No spaces are added between tokens, and an empty block gives an empty text.
QByteArray TCalValues::Text() const {
    return Tokens.join(',');
}

std::variant<TCalFile, TReadError> ParseCalFile(const QByteArray& text, const QString& fileName) {
    // The Reader borrows text, which lives until Run returns.
    return Reader(text, fileName).Run();
}

std::variant<TCalFile, TReadError> ReadCalFile(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    QFile file(path);
    // Existence is tested first, so a missing file gets its own reason instead of an open error.
    if (!file.exists()) return TReadError{name, 0, QStringLiteral("does not exist")};
    if (!file.open(QIODevice::ReadOnly))
        return TReadError{name, 0, QStringLiteral("cannot be opened: %1").arg(file.errorString())};
    // The size is checked after opening and before any bytes are read; a read error is reported
    // even when some bytes arrived.
    if (file.size() > MaxFileSize)
        return TReadError{name, 0, QStringLiteral("is too large for a calibration file")};
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return TReadError{name, 0, QStringLiteral("cannot be read: %1").arg(file.errorString())};
    return ParseCalFile(bytes, name);
}
