#pragma once

#include <QString>

// Where the publisher sends to, read from a URL of the form
//   mqtt://[USER@]HOST[:PORT]/PREFIX     (port 1883 unless given)
//   mqtts://[USER@]HOST[:PORT]/PREFIX    (TLS, port 8883 unless given; the certificate is always verified)
// HOST may be a name, an IPv4 address or an IPv6 address in brackets. PREFIX is the first level(s) of
// every topic: one or more levels separated by '/', without wildcards, empty levels or a leading '$'.
// USER and PREFIX may carry %XX escapes. A password never comes in the URL (it would show in the process
// list and the shell history): it comes from X714_MQTT_PASSWORD or a password file.
struct TPublishUrl {
    bool Tls = false;
    QString User; // empty: no login
    QString Host; // without brackets
    int Port = 0;
    QString Prefix;

    static constexpr int MqttPort = 1883;
    static constexpr int MqttsPort = 8883;

    // "HOST:PORT" as a message names the broker ("[::1]:1883" for an IPv6 address).
    QString HostPort() const;
};

// Parses TEXT; false with ERROR set to one line saying what is wrong (without the URL's own text, which
// the caller prints beside it).
bool ParsePublishUrl(const QString& text, TPublishUrl* url, QString* error);

// The password for the login: the first line of PASSWORDFILE when one is named (a password file wins
// over the environment), else $X714_MQTT_PASSWORD, else none (PASSWORD left null). False with ERROR
// when the file cannot be read or holds no password.
bool ReadPublishPassword(const QString& passwordFile, QString* password, QString* error);
