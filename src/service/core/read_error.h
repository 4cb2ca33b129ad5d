#pragma once

#include <QByteArrayView>
#include <QString>

// Why a file could not be read: the file, the line (1-based; 0 when the problem is the file as a
// whole) and the reason, as one message for the operator.
struct TReadError {
    QString File;
    int Line = 0;
    QString Reason;

    QString Text() const {
        return Line > 0 ? QStringLiteral("%1, line %2: %3").arg(File).arg(Line).arg(Reason)
                        : QStringLiteral("%1: %2").arg(File, Reason);
    }
};

// Bytes of a file as a message shows them: printable ASCII as it is, any other byte as \xNN, so that
// a zero byte or a control character can neither end the message early nor garble it.
inline QString EscapedText(QByteArrayView bytes) {
    QString text;
    text.reserve(bytes.size());
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x20 && b <= 0x7E)
            text += QLatin1Char(c);
        else
            text += QStringLiteral("\\x%1").arg(b, 2, 16, QLatin1Char('0'));
    }
    return text;
}
