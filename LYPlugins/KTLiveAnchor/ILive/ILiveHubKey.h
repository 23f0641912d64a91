#pragma once

#include <QByteArray>
#include <QString>

// The secret that shows a connection to the room hub comes from the user who
// serves it, or from a program that user runs: the serving program makes a
// fresh one, keeps it in a file only that user can read,
// <app-data>/Deveruv/hub/hub-<port>.key (mode 0600, in a folder of mode 0700,
// so that no other user even lists which hubs there are), and the hub lets in
// only the connections whose first packet carries it (ILiveHubDoor). The
// secret never reaches a log.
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
    // the old key or the new one, never a part; a folder there goes as a file
    // would. The key folder is made 0700 whatever the umask, and shut to
    // others when it was open to them, keeping nothing that was in it then.
    // False, with *error set, when it could not be written, or when the key
    // folder is a link, a file or another user's.
    static bool write(quint16 port, const QByteArray &key, QString *error = nullptr);
    // The key in the hub's key file; empty when there is none, or it is no
    // key of ours: not a regular file of the user's with one link that no
    // one else may read or write, in a key folder of the user's that no one
    // else may enter. Never blocks, whatever is there.
    static QByteArray read(quint16 port);
    // Whether two keys are the same, in a time that does not tell how much of
    // them matched.
    static bool same(const QByteArray &a, const QByteArray &b);
};
