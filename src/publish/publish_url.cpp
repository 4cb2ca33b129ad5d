/*
 * Turns the broker URL given to the publisher into a TPublishUrl and finds the login password,
 * rejecting bad input with one line of text. ParsePublishUrl takes the text apart left to right:
 * scheme, user, host and port, then the topic prefix. Each check returns at once through fail(),
 * and *url is written only when every check passed. ReadPublishPassword is separate and takes the
 * password from a file or the environment, never from the URL.
 */
#include "publish_url.h"

#include <QFile>
#include <QUrl>

QString TPublishUrl::HostPort() const {
    // Only an IPv6 address can hold ':' here, because plain host names with ':' are rejected by
    // the parser, so only IPv6 addresses get brackets.
    const QString host = Host.contains(QLatin1Char(':')) ? QLatin1Char('[') + Host + QLatin1Char(']') : Host;
    return host + QLatin1Char(':') + QString::number(Port);
}

namespace {

// Returns false so that callers can write "return fail(...)"; ERROR may be null when the caller
// wants no text.
bool fail(QString* error, const QString& text) {
    if (error) *error = text;
    return false;
}

bool isHexDigit(QChar c) {
    return c.isDigit() || (c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f'));
}

// A %XX-escaped part of the URL, decoded; false when a '%' is not followed by two hex digits.
bool decodePart(const QString& part, QString* decoded) {
    for (qsizetype i = 0; i < part.size(); ++i) {
        if (part.at(i) != QLatin1Char('%')) continue;
        // Every '%' is checked before anything is decoded. "a%41" passes and decodes to "aA";
        // "a%4" and "a%G1" fail.
        if (i + 2 >= part.size() || !isHexDigit(part.at(i + 1)) || !isHexDigit(part.at(i + 2))) return false;
        i += 2;
    }
    *decoded = QUrl::fromPercentEncoding(part.toUtf8());
    return true;
}

// Letters, digits, '-', '.' and '_' only. This is what stops an IPv6 address without brackets:
// "::1" splits at its last ':' into host ":", which fails here.
bool validHostName(const QString& host) {
    for (QChar c : host) {
        const bool ok = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                        (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                        (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-') ||
                        c == QLatin1Char('.') || c == QLatin1Char('_');
        if (!ok) return false;
    }
    return true;
}

} // namespace

bool ParsePublishUrl(const QString& text, TPublishUrl* url, QString* error) {
    TPublishUrl u;
    const qsizetype schemeEnd = text.indexOf(QStringLiteral("://"));
    if (schemeEnd < 0)
        return fail(error,
                    QStringLiteral("not a broker URL: mqtt://[USER@]HOST[:PORT]/PREFIX or mqtts://..."));
    const QString scheme = text.left(schemeEnd).toLower();
    if (scheme == QLatin1String("mqtt")) {
        u.Port = TPublishUrl::MqttPort;
    } else if (scheme == QLatin1String("mqtts")) {
        u.Tls = true;
        u.Port = TPublishUrl::MqttsPort;
    } else {
        return fail(error, QStringLiteral("unknown scheme '%1' (mqtt:// or mqtts://)").arg(scheme));
    }
    // Everything after "://". A '?' or '#' anywhere in it fails, including a '#' meant as a
    // wildcard in the prefix.
    const QString rest = text.mid(schemeEnd + 3);
    if (rest.contains(QLatin1Char('?')) || rest.contains(QLatin1Char('#')))
        return fail(error,
                    QStringLiteral("a broker URL takes no query and the prefix no wildcard ('?', '#')"));
    const qsizetype slash = rest.indexOf(QLatin1Char('/'));
    QString authority = slash < 0 ? rest : rest.left(slash);
    const QString path = slash < 0 ? QString() : rest.mid(slash + 1);

    // The last '@' ends the user part, so "a@b@host" gives user "a@b".
    const qsizetype at = authority.lastIndexOf(QLatin1Char('@'));
    if (at >= 0) {
        const QString userInfo = authority.left(at);
        authority = authority.mid(at + 1);
        if (userInfo.contains(QLatin1Char(':')))
            return fail(error, QStringLiteral("the password does not belong in the URL: give it in "
                                              "X714_MQTT_PASSWORD or a password file"));
        if (userInfo.isEmpty()) return fail(error, QStringLiteral("empty user name before '@'"));
        if (!decodePart(userInfo, &u.User))
            return fail(error, QStringLiteral("bad %-escape in the user name"));
    }

    QString portText;
    if (authority.startsWith(QLatin1Char('['))) {
        const qsizetype close = authority.indexOf(QLatin1Char(']'));
        if (close < 0) return fail(error, QStringLiteral("unclosed '[' in the host"));
        u.Host = authority.mid(1, close - 1);
        const QString after = authority.mid(close + 1);
        if (!after.isEmpty()) {
            if (!after.startsWith(QLatin1Char(':'))) return fail(error, QStringLiteral("bad text after ']'"));
            portText = after.mid(1);
            if (portText.isEmpty()) return fail(error, QStringLiteral("empty port after ':'"));
        }
        // Accepts hex digits, ':' and '.' so that IPv4-mapped forms pass. An empty "[]" fails
        // because the flag starts false.
        bool hexOrColon = !u.Host.isEmpty();
        for (QChar c : u.Host)
            if (!(isHexDigit(c) || c == QLatin1Char(':') || c == QLatin1Char('.'))) hexOrColon = false;
        if (!hexOrColon) return fail(error, QStringLiteral("not an IPv6 address in '[...]'"));
    } else {
        const qsizetype colon = authority.lastIndexOf(QLatin1Char(':'));
        u.Host = colon < 0 ? authority : authority.left(colon);
        if (colon >= 0) {
            portText = authority.mid(colon + 1);
            if (portText.isEmpty()) return fail(error, QStringLiteral("empty port after ':'"));
        }
        if (u.Host.isEmpty()) return fail(error, QStringLiteral("no broker host"));
        if (!validHostName(u.Host))
            return fail(
                error,
                QStringLiteral("'%1' is not a host name (an IPv6 address goes in '[...]')").arg(u.Host));
    }
    if (!portText.isEmpty()) {
        bool ok = false;
        const int port = portText.toInt(&ok);
        // toInt alone would also accept a sign or spaces, so every character must also be a digit:
        // "+80" and " 80" fail.
        bool digits = true;
        for (QChar c : portText)
            digits = digits && c.isDigit();
        if (!ok || !digits || port < 1 || port > 65535)
            return fail(error, QStringLiteral("port '%1' is not a number from 1 to 65535").arg(portText));
        u.Port = port;
    }

    QString prefix = path;
    // Trailing slashes are dropped, so "plant/" and "plant" give the same prefix. A leading '/' is
    // kept and then fails as an empty level.
    while (prefix.endsWith(QLatin1Char('/')))
        prefix.chop(1);
    if (prefix.isEmpty())
        return fail(error,
                    QStringLiteral("no topic prefix: mqtt://HOST/PREFIX (e.g. mqtt://broker/plant/line1)"));
    if (!decodePart(prefix, &u.Prefix)) return fail(error, QStringLiteral("bad %-escape in the prefix"));
    if (u.Prefix.contains(QLatin1Char('+')) || u.Prefix.contains(QLatin1Char('#')))
        return fail(error, QStringLiteral("the prefix holds a wildcard ('+' or '#')"));
    if (u.Prefix.startsWith(QLatin1Char('$')))
        return fail(error, QStringLiteral("the prefix starts with '$' (topics the broker keeps for itself)"));
    // A NUL can only come from a "%00" escape. The split catches "a//b" and a leading or trailing
    // empty level that is still left after decoding.
    if (u.Prefix.contains(QLatin1Char('\0')) || u.Prefix.split(QLatin1Char('/')).contains(QString()))
        return fail(error, QStringLiteral("the prefix has an empty level ('//')"));
    // The limit counts UTF-8 bytes after decoding, not characters.
    if (u.Prefix.toUtf8().size() > 1000)
        return fail(error, QStringLiteral("the prefix is longer than 1000 bytes"));
    *url = u;
    return true;
}

bool ReadPublishPassword(const QString& passwordFile, QString* password, QString* error) {
    *password = QString();
    if (passwordFile.isEmpty()) {
        const QByteArray env = qgetenv("X714_MQTT_PASSWORD");
        // A variable that is set but empty counts as no password.
        if (!env.isEmpty()) *password = QString::fromUtf8(env);
        return true;
    }
    QFile f(passwordFile);
    if (!f.open(QIODevice::ReadOnly))
        return fail(
            error, QStringLiteral("cannot read the password file %1: %2").arg(passwordFile, f.errorString()));
    // One line; what follows a first line break is not part of the password.
    const QByteArray bytes = f.read(4096);
    if (f.error() != QFileDevice::NoError)
        return fail(
            error, QStringLiteral("cannot read the password file %1: %2").arg(passwordFile, f.errorString()));
    // Example: a file holding "secret\r\nnext" gives "secret". Only the first 4096 bytes are
    // looked at.
    QByteArray line = bytes.left(bytes.indexOf('\n') < 0 ? bytes.size() : bytes.indexOf('\n'));
    if (line.endsWith('\r')) line.chop(1);
    if (line.isEmpty())
        return fail(error, QStringLiteral("the password file %1 holds no password").arg(passwordFile));
    *password = QString::fromUtf8(line);
    return true;
}
