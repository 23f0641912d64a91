#pragma once

#include <QObject>
#include <QString>

// Plays one speech file at a time for the speech client. Every play ends
// with exactly one finished(), unless stop() comes first.
class LYSpeechPlayer : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // path is a local file.
    virtual void play(const QString &path) = 0;
    // Ends the current play without finished().
    virtual void stop() = 0;

signals:
    // played: the file was played to its end; false when it could not be.
    void finished(bool played);
};
