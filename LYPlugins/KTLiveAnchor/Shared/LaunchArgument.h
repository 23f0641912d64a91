#pragma once

#include <QByteArray>
#include <QString>

// The one command-line argument the main program starts a lottery program
// with: Base64 of a UTF-8 JSON object. Decoding never fails; garbage gives a
// text in which every key reads empty.
class LaunchArgument
{
public:
    LaunchArgument() = default;
    explicit LaunchArgument(const QString &text) : m_text(text) {}

    // Base64 (characters outside the alphabet skipped) to UTF-8 text.
    static QString decode(const QByteArray &base64);

    // Decodes argv[1] (an empty argument when there is none) and then
    // overwrites that argument in place: it carries a password and a token,
    // and the process list shows the arguments to every user of the machine.
    // Call before the application object reads the command line.
    static LaunchArgument takeFromCommandLine(int argc, char **argv);

    QString text() const { return m_text; }
    bool isEmpty() const { return m_text.isEmpty(); }

    // A string value of the JSON object; empty when missing, of another type,
    // or when the text is no JSON object.
    QString value(const QString &key) const;

    QString id() const { return value(QStringLiteral("id")); }
    QString username() const { return value(QStringLiteral("username")); }
    QString password() const { return value(QStringLiteral("password")); }
    QString token() const { return value(QStringLiteral("token")); }
    QString nickname() const { return value(QStringLiteral("nickname")); }
    QString image() const { return value(QStringLiteral("image")); }
    QString winid() const { return value(QStringLiteral("winid")); }
    QString booth() const { return value(QStringLiteral("booth")); }

private:
    QString m_text;
};
