#pragma once

#include <QByteArray>
#include <QString>

// The secret that shows a connection to the room hub comes from the user who
// serves it, or from a program that user runs: the serving program makes a
// fresh one, keeps it in a file only that user can read,
// <app-data>/Deveruv/hub-<port>.key (mode 0600), and the hub lets in only the
// connections whose first packet carries it (ILiveHubDoor). The secret never
// reaches a log.
class ILiveHubKey
{
public:
    // 32 random bytes from the system's generator, as 64 hex digits.
    static QByteArray make();
    // The key file of the hub on port.
    static QString path(quint16 port);
    // Writes key as the key file of the hub on port, in place of any there:
    // the file is made 0600 under a name of its own in the same folder, and
    // then renamed, so that no other user can ever open it and a reader sees
    // the old key or the new one, never a part. False, with *error set, when
    // it could not be written.
    static bool write(quint16 port, const QByteArray &key, QString *error = nullptr);
    // The key in the hub's key file; empty when there is none, or it is no
    // key of ours.
    static QByteArray read(quint16 port);
    // Whether two keys are the same, in a time that does not tell how much of
    // them matched.
    static bool same(const QByteArray &a, const QByteArray &b);
};
