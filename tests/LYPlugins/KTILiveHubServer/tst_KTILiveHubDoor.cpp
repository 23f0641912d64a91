// Only the programs of the user who serves the room hub reach it: a
// connection first shows the hub's key, which the serving program keeps in
// a file only that user can read. A connection that cannot is closed, having
// cost the hub a few KiB and got nothing, and the members go on untouched.

#include "ILiveBackend.h"
#include "ILiveFakeHub.h"
#include "ILiveHubDoor.h"
#include "ILiveHubKey.h"
#include "ILiveHubServer.h"
#include "ILiveHubWire.h"
#include "ILiveRemoteClient.h"
#include "LotteryServices.h"
#include "LYHubCalls.h"
#include "LYHubMember.h"
#include "LYHubPeer.h"
#include "LYLogCapture.h"
#include "LYHubStranger.h"
#include "LYTempAppData.h"
#include "LYUmask.h"
#include "LYTestMain.h"
#include "LYWaitFor.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QMessageAuthenticationCode>
#include <QProcess>
#include <QScopeGuard>
#include <QTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <numeric>
#include <optional>
#include <memory>
#include <thread>
#include <vector>

using LYTest::LYHubPeer;
using LYTest::LYHubStranger;
using LYTest::finishEntry;
using LYTest::freePort;
using LYTest::LYRawCrowd;
using LYTest::packets;
using LYTest::readDoorPacket;
using LYTest::seatIn;
using LYTest::waitFor;

namespace {

int openDescriptors()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System).size());
}

mode_t fileMode(const QString &path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return st.st_mode & 07777;
}

QString octal(mode_t mode)
{
    return QString::number(mode, 8);
}

// The user the tests give files to that are not the user's own.
constexpr uid_t kNobody = 65534;

bool giveToNobody(const QString &path)
{
    return ::lchown(QFile::encodeName(path).constData(), kNobody, kNobody) == 0;
}

uid_t ownerOf(const QString &path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return uid_t(-1);
    return st.st_uid;
}

// Reads the key of the hub on port on a thread of its own, so that a read
// caught in a FIFO's open fails the row rather than hanging the test: after
// the watchdog's wait a writer opens the FIFO and lets the read go. False
// when the read had not returned by then.
bool readWithoutHanging(quint16 port, QByteArray *key)
{
    std::atomic<bool> done{false};
    QByteArray got;
    const QByteArray path = QFile::encodeName(ILiveHubKey::path(port));
    std::thread reader([&] {
        got = ILiveHubKey::read(port);
        done = true;
    });
    const bool returned = waitFor([&] { return done.load(); }, 30000);
    while (!done) {
        const int fd = ::open(path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0)
            ::close(fd);
        QTest::qWait(10);
    }
    reader.join();
    *key = got;
    return returned;
}

// The names in a folder, hidden ones, FIFOs and dangling links too.
QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

bool writeText(const QString &path, const QByteArray &text, mode_t mode)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size()
           && file.flush() && ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

// What a squatter received after its door let a program in: the "op" of
// each packet, in order.
QStringList operations(const QByteArray &received)
{
    ILiveHubWire::Reader reader;
    reader.append(received);
    QStringList ops;
    while (auto p = reader.next())
        ops << p->header.value(QStringLiteral("op")).toString();
    if (reader.buffered() > 0)
        ops << QStringLiteral("(%1 bytes more)").arg(reader.buffered());
    return ops;
}

} // namespace

class TestKTILiveHubDoor : public QObject, private LYTest::LYHubOnLoopback
{
    Q_OBJECT

private slots:
    void init() { QVERIFY(open(30)); }
    void cleanup() { close(); }

    // Two strangers of each shape come back as soon as they are closed, as
    // an attacker would, so that they stand at the door all along. Each of
    // their connections is closed, the hub took at most a few KiB of it and
    // sent it nothing but its challenge to a hello, and meanwhile a member that reads everything keeps its
    // seat and its pictures and has its calls answered.
    void strangerIsClosedAndMembersGoOn_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("waits");
        QTest::addColumn<bool>("challenged");
        QTest::newRow("a call, no key") << int(LYHubStranger::PlainCall) << false << false;
        QTest::newRow("a hello and a proof without the key") << int(LYHubStranger::WrongKey) << false << true;
        QTest::newRow("the 8-byte head of a packet of 33 MB") << int(LYHubStranger::HugeHead) << false << false;
        QTest::newRow("half the head of a hello") << int(LYHubStranger::HalfHead) << true << false;
        QTest::newRow("half a hello") << int(LYHubStranger::HalfHello) << true << false;
        QTest::newRow("a hello, then nothing") << int(LYHubStranger::HelloOnly) << true << true;
        QTest::newRow("64 KiB of garbage") << int(LYHubStranger::Garbage) << false << false;
        QTest::newRow("nothing at all") << int(LYHubStranger::Silent) << true << false;
    }
    void strangerIsClosedAndMembersGoOn()
    {
        QFETCH(int, kind);
        QFETCH(bool, waits);
        QFETCH(bool, challenged);
        // Strangers that wait are closed sooner than the real wait would.
        server->setDoorWaitMs(1000);
        constexpr int room = 50;
        LYTest::LYHubMember owner(hub.get(), "owner", room, true);
        QVERIFY(owner.ready() && owner.openCamera(640, 480));
        LYHubPeer reader(server->port(), server->key(), {"reader", room});
        QVERIFY(waitFor([&] { return reader.welcomed() && reader.seated() && reader.pictures() >= 3; }, 60000));

        std::vector<std::unique_ptr<LYHubStranger>> strangers;
        for (int i = 0; i < 2; ++i)
            strangers.push_back(std::make_unique<LYHubStranger>(server->port(), LYHubStranger::Kind(kind), true));
        const auto each = [&](const std::function<bool(const LYHubStranger &)> &holds) {
            return std::all_of(strangers.begin(), strangers.end(), [&](const auto &s) { return holds(*s); });
        };
        // The attack stands: both sent what they send and were closed for
        // it, and came back; those that wait are both at the door at once.
        QVERIFY2(waitFor([&] { return each([](const LYHubStranger &s) { return s.closedAfterSending() >= 2; }); }, 60000),
                 "the strangers were not closed");
        if (waits) {
            QVERIFY2(waitFor([&] { return server->atTheDoor() == 2 && each([](const LYHubStranger &s) { return s.sent(); }); },
                             60000),
                     "the strangers were not both waiting at the door");
        }

        // The member, while they keep coming: calls answered one after
        // another, and pictures, over at least two more of their connections.
        const int pictures0 = reader.pictures();
        std::vector<int> closed0;
        for (const auto &s : strangers)
            closed0.push_back(s->closed());
        const auto moreClosed = [&] {
            for (size_t i = 0; i < strangers.size(); ++i)
                if (strangers[i]->closed() < closed0[i] + 2)
                    return false;
            return true;
        };
        int answered = 0;
        reader.send(reader.call("getCameraList"));
        int req = reader.lastReq();
        QVERIFY(waitFor([&] {
            if (reader.answeredUs(req) >= 0) {
                ++answered;
                reader.send(reader.call("getCameraList"));
                req = reader.lastReq();
            }
            return (answered >= 20 && reader.pictures() >= pictures0 + 10 && moreClosed()) || !reader.connected();
        }, 120000));
        QVERIFY2(reader.connected(), "the member was dropped");
        QCOMPARE(reader.failures(), 0);
        QVERIFY(hub->members(room).contains("reader"));

        for (const auto &s : strangers)
            s->stay();
        QVERIFY(waitFor([&] { return each([](const LYHubStranger &s) { return s.gone(); }); }, 60000));
        // A hello gets the hub's challenge, and nothing else does: none of
        // them got more.
        for (const auto &s : strangers) {
            if (!challenged)
                QCOMPARE(s->got(), qint64(0));
            else
                QVERIFY2(s->got() <= qint64(s->connections()) * LYHubStranger::challengeBytes(),
                         qPrintable(QStringLiteral("%1 bytes over %2 connections").arg(s->got()).arg(s->connections())));
        }
        QVERIFY2(server->mostTakenAtTheDoor() <= ILiveHubLimits::kMostBytesAtTheDoor, qPrintable(QString::number(server->mostTakenAtTheDoor())));
        // The strangers made no member, room or seat.
        QCOMPARE(hub->rooms(), QList<std::uint32_t>{room});
        QCOMPARE(hub->members(room).size(), 2);
        QVERIFY(waitFor([&] { return server->atTheDoor() == 0; }, 20000));
    }

    // The hub lets in the connection that proves it holds the key, however
    // the bytes come, and welcomes it before anything else; anything else is
    // closed, having got nothing but the challenge to a hello.
    void keyLetsInOnlyItsHolder_data()
    {
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<bool>("byteByByte");
        QTest::addColumn<bool>("in");
        QTest::addColumn<bool>("challenged");
        // Made with the hub's key, which each run makes afresh.
        QTest::newRow("the hub's key") << QByteArray("proof") << false << true << true;
        QTest::newRow("the hub's key, a byte at a time") << QByteArray("proof") << true << true << true;
        // A program on a machine under load.
        QTest::newRow("the hub's key, the proof 1.5 s after the challenge") << QByteArray("late proof") << false << true << true;
        QTest::newRow("a proof made with the key of another hub") << QByteArray("another") << false << false << true;
        QTest::newRow("the proof of another connection, replayed") << QByteArray("replayed") << false << false << true;
        // The hub's nonce is fresh for each connection too.
        QTest::newRow("the hello and the proof of another connection, replayed") << QByteArray("replayed exchange") << false << false << true;
        QTest::newRow("the key itself, in a hello") << QByteArray("plain key") << false << false << false;
        QTest::newRow("a hello without a nonce") << QByteArray("nonceless") << false << false << false;
        QTest::newRow("a hello with a payload") << QByteArray("payload") << false << false << false;
        QTest::newRow("a call before the hello") << QByteArray("late") << false << false << false;
        QTest::newRow("a header of 1 KiB past what a hello may be") << QByteArray("long") << false << false << false;
    }
    void keyLetsInOnlyItsHolder()
    {
        QFETCH(QByteArray, first);
        QFETCH(bool, byteByByte);
        QFETCH(bool, in);
        QFETCH(bool, challenged);
        const QByteArray nonce = ILiveHubKey::make();
        const QByteArray hello = ILiveHubWire::encode({{"op", "hello"}, {"nonce", QString::fromLatin1(nonce)}});
        QByteArray bytes;
        if (first == "proof" || first == "late proof" || first == "another" || first == "replayed")
            bytes = hello;
        else if (first == "plain key")
            bytes = ILiveHubWire::encode({{"op", "hello"}, {"key", QString::fromLatin1(server->key())}});
        else if (first == "nonceless")
            bytes = ILiveHubWire::encode({{"op", "hello"}});
        else if (first == "payload")
            bytes = ILiveHubWire::encode({{"op", "hello"}, {"nonce", QString::fromLatin1(nonce)}}, "x");
        else if (first == "late")
            bytes = ILiveHubWire::encode({{"op", "getCameraList"}, {"req", 9}}) + hello;
        else
            bytes = ILiveHubWire::encode({{"op", "hello"},
                                          {"nonce", QString::fromLatin1(nonce)},
                                          {"pad", QString(ILiveHubLimits::kMaxDoorHeader, 'p')}});
        // A proof taken from a connection that did get in.
        QByteArray replayed;
        const bool replays = first == "replayed" || first == "replayed exchange";
        if (replays) {
            QTcpSocket other;
            other.connectToHost(QHostAddress::LocalHost, server->port());
            ILiveHubDoor::Knock knock(server->key());
            QVERIFY(other.waitForConnected(20000));
            other.write(knock.hello());
            ILiveHubWire::Reader r;
            QVERIFY(waitFor([&] {
                r.append(other.readAll());
                if (auto p = r.next())
                    return knock.take(p->header) == ILiveHubDoor::Knock::Answer;
                return false;
            }, 20000));
            replayed = knock.answer();
            if (first == "replayed exchange")
                bytes = knock.hello();
        }

        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, server->port());
        QVERIFY(socket.waitForConnected(20000));
        // A byte at a time, each read by the hub on its own as far as the
        // system lets it.
        const auto write = [&](const QByteArray &b) {
            if (!byteByByte) {
                socket.write(b);
                return;
            }
            for (char c : b) {
                socket.write(&c, 1);
                socket.flush();
                QCoreApplication::processEvents();
            }
        };
        write(bytes);
        ILiveHubWire::Reader reader;
        QList<QJsonObject> got;
        const auto read = [&] {
            reader.append(socket.readAll());
            while (auto p = reader.next())
                got.append(p->header);
        };
        if (challenged) {
            QVERIFY(waitFor([&] {
                read();
                return !got.isEmpty();
            }, 20000));
            QCOMPARE(got.first().value("ev"), "challenge");
            const QByteArray theirs = got.first().value("nonce").toString().toLatin1();
            QByteArray proof;
            if (first == "late proof")
                QTest::qWait(1500);
            if (first == "proof" || first == "late proof")
                proof = QMessageAuthenticationCode::hash("program\n" + theirs + '\n' + nonce, server->key(), QCryptographicHash::Sha256).toHex();
            else if (first == "another")
                proof = QMessageAuthenticationCode::hash("program\n" + theirs + '\n' + nonce, ILiveHubKey::make(), QCryptographicHash::Sha256).toHex();
            write(replays ? replayed
                                      : ILiveHubWire::encode({{"op", "proof"}, {"proof", QString::fromLatin1(proof)}}));
        }
        socket.write(packets(seatIn("comer", "createRoom", 60)));
        if (in) {
            QVERIFY(waitFor([&] {
                read();
                return hub->members(60).contains("comer") && got.size() >= 5;
            }, 20000));
            QVERIFY(ILiveHubDoor::isWelcome(got.at(1)));
            QCOMPARE(got.at(4).value("req"), 3);
            QCOMPARE(socket.state(), QAbstractSocket::ConnectedState);
        } else {
            QVERIFY(waitFor([&] { return socket.state() == QAbstractSocket::UnconnectedState; }, 20000));
            read();
            QCOMPARE(got.size(), challenged ? 1 : 0);
            QVERIFY(hub->rooms().isEmpty());
        }
    }

    // A program is told whether the hub let it in: with the key it is
    // welcomed and its calls are answered; with another, the hub does not
    // prove that it holds it, and the program says so and goes no further.
    void programIsToldWhetherItWasLetIn()
    {
        ILiveRemoteClient in;
        QVERIFY(in.connectToHub(server->port(), server->key()));
        QCOMPARE(in.iLiveInit(1400, 1, 1), 0);
        QVERIFY(!in.refused() && !in.notTheHub());

        ILiveRemoteClient out;
        QVERIFY(!out.connectToHub(server->port(), ILiveHubKey::make()));
        QVERIFY(out.notTheHub());
        QVERIFY2(out.errorString().contains(QLatin1String("did not prove that it holds the key")), qPrintable(out.errorString()));
        QVERIFY(!out.isConnected());
        QCOMPARE(out.iLiveInit(1400, 1, 1), int(ILiveRemoteClient::HubUnreachable));

        ILiveRemoteClient nobody;
        QVERIFY(!nobody.connectToHub(freePort(), server->key(), 20000));
        QVERIFY(!nobody.refused() && !nobody.notTheHub());
        QVERIFY2(nobody.errorString().contains(QLatin1String("no room hub answers")), qPrintable(nobody.errorString()));
    }

    // The program that serves the hub writes its key, fresh for each hub, in
    // a file only its user can read; a program of that user reads it there
    // and is let in. The key reaches no log.
    void keyFileIsPrivateAndFreshForEachServe()
    {
        LYTest::LYLogCapture log;
        LYTest::LYTempAppData appData;
        QByteArray keys[2];
        for (QByteArray &key : keys) {
            const quint16 port = freePort();
            appData.writeServices({{LotteryServices::hubKey(), QStringLiteral("tcp://127.0.0.1:%1").arg(port)}});
            QString error;
            std::unique_ptr<ilive::ILiveSdk> sdk = ILiveBackend::open(&error);
            QVERIFY2(sdk, qPrintable(error));
            QVERIFY(dynamic_cast<ILiveFakeClient *>(sdk.get()));
            const QString file = appData.path() + QStringLiteral("/Deveruv/hub/hub-%1.key").arg(port);
            QCOMPARE(ILiveHubKey::path(port), file);
            QCOMPARE(fileMode(file), mode_t(0600));
            key = ILiveHubKey::read(port);
            QCOMPARE(key.size(), 64);

            ILiveRemoteClient program;
            QVERIFY2(program.connectToHub(port, key), qPrintable(program.errorString()));
            QCOMPARE(program.iLiveInit(1400, 1, 1), 0);
            ILiveRemoteClient stranger;
            QVERIFY(!stranger.connectToHub(port, ILiveHubKey::make()));
        }
        QVERIFY(keys[0] != keys[1]);
        QVERIFY(ILiveHubServer(hub.get()).key() != server->key());
        for (const QByteArray &key : keys)
            QVERIFY2(log.count(QString::fromLatin1(key)) == 0, qPrintable(log.text()));
        QCOMPARE(log.count(QString::fromLatin1(server->key())), 0);
    }

    // A key file that a hub gone away left does not keep a new program from
    // serving: it writes its own over it.
    void staleKeyFileIsOverwritten()
    {
        LYTest::LYTempAppData appData;
        const quint16 port = freePort();
        appData.writeServices({{LotteryServices::hubKey(), QStringLiteral("tcp://127.0.0.1:%1").arg(port)}});
        const QByteArray stale = ILiveHubKey::make();
        QVERIFY(ILiveHubKey::write(port, stale));
        QString error;
        std::unique_ptr<ilive::ILiveSdk> sdk = ILiveBackend::open(&error);
        QVERIFY2(sdk, qPrintable(error));
        QVERIFY(dynamic_cast<ILiveFakeClient *>(sdk.get()));
        const QByteArray key = ILiveHubKey::read(port);
        QCOMPARE(key.size(), 64);
        QVERIFY(key != stale);
        QCOMPARE(fileMode(ILiveHubKey::path(port)), mode_t(0600));
        ILiveRemoteClient old;
        QVERIFY(!old.connectToHub(port, stale));
        ILiveRemoteClient program;
        QVERIFY(program.connectToHub(port, key));
    }

    // A program finds the hub a program of an earlier run still serves, with
    // the key in its file; one that read the file just before the hub's
    // program wrote it reads it again and is let in; and one that loses the
    // race for the port never writes a key of its own over the winner's.
    void programFindsTheServingHubAndLeavesItsKey_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("its key in the file") << QStringLiteral("hub");
        QTest::newRow("its key written just after the program read the file") << QStringLiteral("late");
        QTest::newRow("another key in the file, for good") << QStringLiteral("other");
    }
    void programFindsTheServingHubAndLeavesItsKey()
    {
        QFETCH(QString, file);
        LYTest::LYTempAppData appData;
        appData.writeServices({{LotteryServices::hubKey(), QStringLiteral("tcp://127.0.0.1:%1").arg(server->port())}});
        const QByteArray other = ILiveHubKey::make();
        QVERIFY(ILiveHubKey::write(server->port(), file == "hub" ? server->key() : other));
        LYTest::LYLogCapture log;
        // The hub's program writes its key as the program finds that the hub
        // does not prove the key it read before.
        bool written = false;
        if (file == "late") {
            log.setOnLine([&](const QString &line) {
                if (!written && line.contains(QLatin1String("did not prove that it holds the key")))
                    written = ILiveHubKey::write(server->port(), server->key());
            });
        }
        QString error;
        std::unique_ptr<ilive::ILiveSdk> sdk = ILiveBackend::open(&error);
        log.setOnLine(nullptr);
        if (file == "other") {
            QVERIFY(!sdk);
            QVERIFY2(error.contains(QLatin1String("did not prove that it holds the key")), qPrintable(error));
            QCOMPARE(ILiveHubKey::read(server->port()), other);
        } else {
            QVERIFY2(sdk, qPrintable(error));
            auto *client = dynamic_cast<ILiveRemoteClient *>(sdk.get());
            QVERIFY(client && client->isConnected());
            QCOMPARE(client->iLiveInit(1400, 1, 1), 0);
            QCOMPARE(ILiveHubKey::read(server->port()), server->key());
            QCOMPARE(written, file == "late");
        }
        QCOMPARE(log.count(QString::fromLatin1(server->key())) + log.count(QString::fromLatin1(other)), 0);
    }

    // Something of another user holds the hub's address before the user's
    // first program starts: it welcomes any hello, closes at once, says
    // nothing, or sends a challenge it cannot prove. Whatever the key file
    // holds (nothing, or the key of a hub gone away), the program sends it
    // nothing but a hello, which carries no key, goes no further, and says
    // what it met: only what answered without the hub's proof is taken for
    // something other than the user's hub, and only then is it warned of.
    void standInOnTheHubsAddressGetsNothing_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("staleKey");
        QTest::addColumn<QString>("says");
        const QString other = QStringLiteral("something other than this user's room hub holds its address");
        const QString noKey = QStringLiteral("could not be read");
        QTest::newRow("welcomes any hello, no key file") << "welcome" << false << noKey;
        QTest::newRow("welcomes any hello, a stale key file") << "welcome" << true << other;
        QTest::newRow("closes at once, a stale key file") << "close" << true
                                                          << QStringLiteral("closed the connection before it proved");
        QTest::newRow("says nothing, a stale key file") << "silence" << true << QStringLiteral("did not answer");
        QTest::newRow("a challenge it cannot prove, a stale key file") << "challenge" << true << other;
        QTest::newRow("a challenge proved with an empty key, no key file") << "empty-key challenge" << false << noKey;
    }
    void standInOnTheHubsAddressGetsNothing()
    {
        QFETCH(QString, answer);
        QFETCH(bool, staleKey);
        QFETCH(QString, says);
        QTcpServer standIn;
        QVERIFY(standIn.listen(QHostAddress::LocalHost));
        const quint16 port = standIn.serverPort();
        QByteArray received;
        int connections = 0;
        std::vector<std::unique_ptr<QTcpSocket>> sockets;
        connect(&standIn, &QTcpServer::newConnection, &standIn, [&] {
            while (QTcpSocket *s = standIn.nextPendingConnection()) {
                ++connections;
                sockets.emplace_back(s);
                if (answer == "close") {
                    s->abort();
                    continue;
                }
                connect(s, &QTcpSocket::readyRead, s, [&, s] {
                    const bool first = s->property("answered").isNull();
                    received += s->readAll();
                    if (!first)
                        return;
                    s->setProperty("answered", true);
                    if (answer == "silence")
                        return;
                    if (answer == "welcome") {
                        s->write(ILiveHubDoor::welcome());
                        return;
                    }
                    const QByteArray ours = ILiveHubKey::make();
                    QByteArray proof = ILiveHubKey::make();
                    ILiveHubWire::Reader hello;
                    hello.append(received);
                    if (const auto p = hello.next(); p && answer == "empty-key challenge")
                        proof = QMessageAuthenticationCode::hash("hub\n" + p->header.value("nonce").toString().toLatin1() + '\n' + ours,
                                                                 QByteArray(), QCryptographicHash::Sha256)
                                    .toHex();
                    s->write(ILiveHubWire::encode({{"ev", "challenge"},
                                                   {"nonce", QString::fromLatin1(ours)},
                                                   {"proof", QString::fromLatin1(proof)}}));
                });
            }
        });
        LYTest::LYTempAppData appData;
        appData.writeServices({{LotteryServices::hubKey(), QStringLiteral("tcp://127.0.0.1:%1").arg(port)}});
        const QByteArray stale = ILiveHubKey::make();
        if (staleKey)
            QVERIFY(ILiveHubKey::write(port, stale));

        LYTest::LYLogCapture log;
        QString error;
        // Silence costs the program its whole wait.
        std::unique_ptr<ilive::ILiveSdk> sdk = ILiveBackend::open(&error, answer == "silence" ? 1000 : 3000);
        // What a program goes on to do once it takes something for its hub.
        if (sdk && !ILiveBackend::servesHub()) {
            sdk->iLiveInit(1400, 1, 1);
            sdk->iLiveLogin("anchor", "sig", nullptr, nullptr, nullptr);
            QTest::qWait(200);
        }
        QVERIFY2(connections > 0, "the program did not try the address");
        for (const auto &s : sockets) {
            if (s->isOpen())
                received += s->readAll();
        }
        ILiveHubWire::Reader reader;
        reader.append(received);
        int hellos = 0;
        while (auto p = reader.next()) {
            QVERIFY2(p->header.keys() == (QStringList{"nonce", "op"}) && p->header.value("op") == "hello" && p->size > 0,
                     qPrintable("the stand-in received " + QJsonDocument(p->header).toJson(QJsonDocument::Compact)));
            ++hellos;
        }
        QVERIFY(reader.buffered() == 0);
        QVERIFY2(!received.contains(stale), "the stand-in received the key of the key file");
        QVERIFY2(!sdk, "the program took the stand-in for its hub");
        QVERIFY2(error.contains(says), qPrintable(error));
        const bool other = says.startsWith(QLatin1String("something other"));
        QVERIFY2((log.count(QStringLiteral("something other than this user's room hub")) > 0) == other, qPrintable(log.text()));
        // A program without a key sends nothing at all.
        QCOMPARE(hellos, answer == "close" || !staleKey ? 0 : connections);
    }

    // Another user floods the hub with connections that cannot prove the
    // key, 1,500 a second, in each shape it may send, and as fast as its
    // process can: the serving program, at the usual limit of 1,024
    // descriptors, holds at most the door's few of them for the flood, its
    // own file opens never fail, and the programs of the user that start
    // meanwhile all get in.
    void floodOfStrangersCostsTheServingProgramFewDescriptors_data()
    {
        QTest::addColumn<QString>("shape");
        QTest::addColumn<int>("perSecond");
        QTest::newRow("silent") << QStringLiteral("silent") << 1500;
        QTest::newRow("well-formed hellos") << QStringLiteral("hello") << 1500;
        QTest::newRow("hellos a byte at a time") << QStringLiteral("trickle") << 1500;
        QTest::newRow("a mix") << QStringLiteral("mix") << 1500;
        // Far past what one process makes: it connects as fast as it can.
        QTest::newRow("a mix, as fast as one process can") << QStringLiteral("mix") << 10000000;
    }
    void floodOfStrangersCostsTheServingProgramFewDescriptors()
    {
        QFETCH(QString, shape);
        QFETCH(int, perSecond);
        rlimit saved{};
        QVERIFY(::getrlimit(RLIMIT_NOFILE, &saved) == 0);
        if (saved.rlim_max < 1024)
            QSKIP("the descriptor limit is below the usual desktop limit");
        const int before = openDescriptors();
        QVERIFY(before < 512);
        rlimit limit = saved;
        limit.rlim_cur = 1024;
        QVERIFY(::setrlimit(RLIMIT_NOFILE, &limit) == 0);
        const auto restore = qScopeGuard([&] { ::setrlimit(RLIMIT_NOFILE, &saved); });
        // The hub serving now takes the limit into account, as a program
        // started under it does.
        close();
        QVERIFY(open(30));
        const int cap = ILiveHubDoor::mostWaiting();
        QCOMPARE(cap, 64);
        LYTest::LYTempAppData appData;
        QVERIFY(ILiveHubKey::write(server->port(), server->key()));

        QProcess flood;
        // It lasts 4 s, and until the members are done (its input closes),
        // whatever the machine's pace; a few minutes at most.
        flood.start(QStringLiteral(KT_HUB_FLOOD), {QString::number(server->port()), QString::number(perSecond), "300", shape});
        QVERIFY(flood.waitForStarted());
        QElapsedTimer flooding;
        flooding.start();
        int most = before;
        int mostAtTheDoor = 0;
        int opens = 0;
        int failed = 0;
        const QString file = appData.path() + "/own-file";
        QFile(file).open(QIODevice::WriteOnly);
        QTimer sample;
        connect(&sample, &QTimer::timeout, &sample, [&] {
            most = std::max(most, openDescriptors());
            mostAtTheDoor = std::max(mostAtTheDoor, server->atTheDoor());
            for (int i = 0; i < 2; ++i) {
                ++opens;
                const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
                if (fd < 0)
                    ++failed;
                else
                    ::close(fd);
            }
        });
        sample.start(10);
        // The attack stands: the door is full.
        QVERIFY2(waitFor([&] { return server->atTheDoor() >= cap || flood.state() == QProcess::NotRunning; }, 20000)
                     && flood.state() == QProcess::Running,
                 "the flood did not fill the door");
        // Programs of the user start one after another while it lasts, each
        // leaving once it is in; each gets in at its first connection. They
        // wait a minute for the hub, whose pace under the flood is the
        // machine's: the row judges the door, which must not close them.
        constexpr int kMembers = 20;
        constexpr int kMemberWaitMs = 60000;
        QStringList turnedAway;
        for (int i = 0; i < kMembers; ++i) {
            ILiveRemoteClient member;
            member.setReplyTimeoutMs(kMemberWaitMs);
            if (!member.connectToHub(server->port(), ILiveHubKey::read(server->port()), kMemberWaitMs))
                turnedAway << member.errorString();
            else if (member.iLiveInit(1400, 1, 1) != 0)
                turnedAway << QStringLiteral("iLiveInit failed");
        }
        const bool floodStillOn = flood.state() == QProcess::Running;
        waitFor([&] { return flooding.hasExpired(4000) || flood.state() == QProcess::NotRunning; }, 60000);
        flood.closeWriteChannel();
        QVERIFY(waitFor([&] { return flood.state() == QProcess::NotRunning; }, 60000));
        sample.stop();
        const QList<QByteArray> counts = flood.readAllStandardOutput().trimmed().split(' ');
        QCOMPARE(counts.size(), 4);
        // It made its connections, and the hub closed many times the door's
        // room of them, whatever the machine's pace.
        QVERIFY2(counts.at(1).toInt() >= 4 * cap && counts.at(3).toInt() >= 4 * cap,
                 qPrintable(QStringLiteral("the flood made %1 connections, the hub closed %2")
                                .arg(QString::fromLatin1(counts.at(1)), QString::fromLatin1(counts.at(3)))));
        qInfo().noquote() << QStringLiteral("flood: %1 connections, %2 closed by the hub; at the door at most %3; descriptors %4 "
                                            "before, %5 at most; %6 of %7 file opens failed")
                                 .arg(QString::fromLatin1(counts.value(1)), QString::fromLatin1(counts.value(3)))
                                 .arg(mostAtTheDoor).arg(before).arg(most).arg(failed).arg(opens);
        QVERIFY2(turnedAway.isEmpty(), qPrintable(QStringLiteral("%1 of %2 programs were turned away: %3")
                                                       .arg(turnedAway.size()).arg(kMembers).arg(turnedAway.value(0))));
        QVERIFY2(floodStillOn, "the members got in only after the flood");
        QVERIFY2(mostAtTheDoor <= cap, qPrintable(QString::number(mostAtTheDoor)));
        QVERIFY2(most - before <= cap + 16,
                 qPrintable(QStringLiteral("descriptors: %1 before, %2 at most").arg(before).arg(most)));
        QVERIFY2(failed == 0, qPrintable(QStringLiteral("%1 of %2 file opens failed").arg(failed).arg(opens)));
    }

    // The door is full of strangers when a program connects, and another
    // stranger is taken in the same turn as the program, after it: the
    // program's hello has arrived, though the hub has not read it yet, so
    // the one closed to make room is a stranger, and the program gets in.
    void programAmongAFullDoorOfStrangersGetsIn_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("strangers that said hello") << int(LYHubStranger::HelloOnly);
        QTest::newRow("strangers that sent half a hello") << int(LYHubStranger::HalfHello);
        QTest::newRow("silent strangers") << int(LYHubStranger::Silent);
    }
    void programAmongAFullDoorOfStrangersGetsIn()
    {
        QFETCH(int, kind);
        // Only the door's room decides here, never its wait.
        server->setDoorWaitMs(600000);
        const int cap = ILiveHubDoor::mostWaiting();
        std::vector<std::unique_ptr<LYHubStranger>> strangers;
        for (int i = 0; i < cap; ++i)
            strangers.push_back(std::make_unique<LYHubStranger>(server->port(), LYHubStranger::Kind(kind)));
        const bool hello = kind == LYHubStranger::HelloOnly;
        QVERIFY2(waitFor([&] {
            return server->atTheDoor() == cap && std::all_of(strangers.begin(), strangers.end(), [&](const auto &s) {
                       return s->sent() && (!hello || s->got() > 0);
                   });
        }, 60000),
                 qPrintable(QStringLiteral("the door does not hold the %1 strangers: %2").arg(cap).arg(server->atTheDoor())));

        // Both connections wait to be taken, with what they sent, before the
        // hub's event loop turns again.
        QTcpSocket program;
        program.connectToHost(QHostAddress::LocalHost, server->port());
        QVERIFY(program.waitForConnected(20000));
        ILiveHubDoor::Knock knock(server->key());
        program.write(knock.hello());
        QVERIFY(program.waitForBytesWritten(20000));
        QTcpSocket late;
        late.connectToHost(QHostAddress::LocalHost, server->port());
        QVERIFY(late.waitForConnected(20000));
        const QByteArray lateBytes = LYHubStranger::bytes(LYHubStranger::Kind(kind));
        if (!lateBytes.isEmpty()) {
            late.write(lateBytes);
            QVERIFY(late.waitForBytesWritten(20000));
        }

        const QString entry = finishEntry(program, knock);
        QVERIFY2(entry.isEmpty(), qPrintable(QStringLiteral("the program was %1").arg(entry)));
        // The attack stood: a stranger made room for the late one.
        const int closed = std::accumulate(strangers.begin(), strangers.end(), 0, [](int n, const auto &s) { return n + s->closed(); });
        QVERIFY2(closed >= 1, "no stranger was closed to make room");
        QCOMPARE(late.state(), QAbstractSocket::ConnectedState);
    }

    // The program was taken before it said hello, and the strangers at the
    // full door said theirs after it came, so it has waited longest since
    // its last step; its hello then arrives in the same turn as one more
    // stranger. The hub has not read that hello, but it has arrived: a
    // stranger is closed for the newcomer, and the program gets in.
    void programWhoseHelloArrivedUnreadKeepsItsPlace()
    {
        server->setDoorWaitMs(600000);
        const int cap = ILiveHubDoor::mostWaiting();
        std::vector<std::unique_ptr<QTcpSocket>> strangers;
        for (int i = 0; i < cap; ++i) {
            strangers.push_back(std::make_unique<QTcpSocket>());
            strangers.back()->connectToHost(QHostAddress::LocalHost, server->port());
        }
        QVERIFY2(waitFor([&] {
            return server->atTheDoor() == cap && std::all_of(strangers.begin(), strangers.end(), [](const auto &s) {
                       return s->state() == QAbstractSocket::ConnectedState;
                   });
        }, 60000),
                 qPrintable(QStringLiteral("the door does not hold the %1 strangers: %2").arg(cap).arg(server->atTheDoor())));
        const auto open = [&] {
            return int(std::count_if(strangers.begin(), strangers.end(),
                                     [](const auto &s) { return s->state() == QAbstractSocket::ConnectedState; }));
        };
        QTcpSocket program;
        program.connectToHost(QHostAddress::LocalHost, server->port());
        QVERIFY(program.waitForConnected(20000));
        QVERIFY2(waitFor([&] { return open() == cap - 1; }, 60000), "the program was not taken at the door");
        // The strangers left say hello now, after the program came.
        for (const auto &s : strangers) {
            if (s->state() == QAbstractSocket::ConnectedState)
                s->write(LYHubStranger::bytes(LYHubStranger::HelloOnly));
        }
        QVERIFY2(waitFor([&] {
            return std::all_of(strangers.begin(), strangers.end(), [](const auto &s) {
                return s->state() != QAbstractSocket::ConnectedState || s->bytesAvailable() > 0;
            });
        }, 60000),
                 "the strangers were not challenged");
        QCOMPARE(open(), cap - 1);

        // Both wait for the hub, before its event loop turns again: the
        // program's hello in its socket, the newcomer to be taken.
        ILiveHubDoor::Knock knock(server->key());
        program.write(knock.hello());
        QVERIFY(program.waitForBytesWritten(20000));
        QTcpSocket late;
        late.connectToHost(QHostAddress::LocalHost, server->port());
        QVERIFY(late.waitForConnected(20000));
        late.write(LYHubStranger::bytes(LYHubStranger::HelloOnly));
        QVERIFY(late.waitForBytesWritten(20000));

        const QString entry = finishEntry(program, knock);
        QVERIFY2(entry.isEmpty(),
                 qPrintable(QStringLiteral("the program, whose hello had arrived, was %1 (to make room for a newcomer)").arg(entry)));
        // The attack stood: a stranger made room for the newcomer.
        QVERIFY2(waitFor([&] { return open() == cap - 2; }, 60000), qPrintable(QString::number(open())));
        QCOMPARE(late.state(), QAbstractSocket::ConnectedState);
    }

    // A program connects as a crowd of strangers does, all of them waiting
    // to be taken at once: the program says hello once its own connection is
    // up, which it learns only when the event loop it shares with the hub
    // turns. The hub takes so few connections a turn that the program's
    // hello arrives before half the door's room came after it, and the
    // program gets in; taken all in one turn, the crowd made it a silent
    // connection that waited long, and it was closed.
    void programTakenAmongACrowdInOneTurnSaysHelloInTime()
    {
        server->setDoorWaitMs(600000);
        const int cap = ILiveHubDoor::mostWaiting();
        std::vector<std::unique_ptr<LYHubStranger>> strangers;
        for (int i = 0; i < cap; ++i)
            strangers.push_back(std::make_unique<LYHubStranger>(server->port(), LYHubStranger::HelloOnly));
        QVERIFY2(waitFor([&] {
            return server->atTheDoor() == cap
                   && std::all_of(strangers.begin(), strangers.end(), [](const auto &s) { return s->got() > 0; });
        }, 60000),
                 qPrintable(QStringLiteral("the door does not hold the %1 strangers: %2").arg(cap).arg(server->atTheDoor())));

        // The program's connection, then the crowd's, wait in the hub's
        // listening socket; the program's hello waits for its connected().
        ILiveHubDoor::Knock knock(server->key());
        QTcpSocket program;
        connect(&program, &QTcpSocket::connected, &program, [&] {
            program.write(knock.hello());
            program.flush();
        });
        program.connectToHost(QHostAddress::LocalHost, server->port());
        // What the listening socket holds, less the program's own.
        const int crowd = std::min(ILiveHubLimits::kListenBacklog, cap) - 1;
        QVERIFY2(crowd > cap / 2, "the listening socket holds too few for the row");
        LYRawCrowd raw(server->port());
        const QByteArray hello = LYHubStranger::bytes(LYHubStranger::HelloOnly);
        for (int i = 0; i < crowd; ++i)
            QVERIFY(raw.add(true, hello));

        const QString entry = finishEntry(program, knock);
        QVERIFY2(entry.isEmpty(), qPrintable(QStringLiteral("the program, taken among a crowd of %1, was %2").arg(crowd).arg(entry)));
        // The attack stood: the crowd came after the program, and strangers
        // were closed to make room for it.
        const int closed = std::accumulate(strangers.begin(), strangers.end(), 0, [](int n, const auto &s) { return n + s->closed(); });
        QVERIFY2(closed >= cap / 2, qPrintable(QString::number(closed)));
    }

    // A burst of the user's own programs, more than the door has room for,
    // connect at once; each says hello once its connection is up and answers
    // the challenge at once, sharing the event loop with the hub: none is
    // closed at the door, and every one takes its seat.
    void aBurstOfTheUsersProgramsAllGetIn()
    {
        server->setDoorWaitMs(600000);
        const int burst = 3 * ILiveHubDoor::mostWaiting() / 2;
        std::vector<std::unique_ptr<LYHubPeer>> programs;
        for (int i = 0; i < burst; ++i) {
            programs.push_back(std::make_unique<LYHubPeer>(server->port(), server->key(),
                                                           LYHubPeer::Options{QByteArray("program-") + QByteArray::number(i),
                                                                              300 + i, true}));
        }
        const auto count = [&](const std::function<bool(const LYHubPeer &)> &holds) {
            return int(std::count_if(programs.begin(), programs.end(), [&](const auto &p) { return holds(*p); }));
        };
        const auto gone = [](const LYHubPeer &p) { return p.closed(); };
        waitFor([&] { return count([](const LYHubPeer &p) { return p.seated(); }) == burst || count(gone) > 0; }, 60000);
        QVERIFY2(count(gone) == 0, qPrintable(QStringLiteral("%1 of a burst of %2 programs were closed at the door")
                                                  .arg(count(gone))
                                                  .arg(burst)));
        QCOMPARE(count([](const LYHubPeer &p) { return p.seated(); }), burst);
    }

    // While the hub is busy, the system holds a crowd's connections for it,
    // and a program's behind them, until the hub takes them in turn: none is
    // dropped, to come back only at the system's own pace of retries (a
    // flood faster than a loaded machine's hub kept a program out so).
    void programBehindACrowdTheHubHasNotTakenIsHeldForIt()
    {
        server->setDoorWaitMs(600000);
        constexpr int kCrowd = 200;
        // The hub's thread takes no events meanwhile: it has taken none.
        LYRawCrowd crowd(server->port());
        for (int i = 0; i < kCrowd; ++i)
            QVERIFY(crowd.add(false));
        QTcpSocket program;
        program.connectToHost(QHostAddress::LocalHost, server->port());
        const bool held = program.waitForConnected(5000);
        QCOMPARE(server->atTheDoor(), 0);
        QVERIFY2(held, "the system dropped the program's connection behind a crowd the hub had not taken yet");
        ILiveHubDoor::Knock knock(server->key());
        program.write(knock.hello());
        const QString entry = finishEntry(program, knock);
        QVERIFY2(entry.isEmpty(), qPrintable(QStringLiteral("the program, behind a crowd of %1, was %2").arg(kCrowd).arg(entry)));
    }

    // A program that said hello and was challenged outlasts a crowd of
    // silent strangers that came after it: they are closed first, however
    // long the program takes to prove the key.
    void programThatSaidHelloOutlastsSilentStrangers()
    {
        server->setDoorWaitMs(600000);
        const int cap = ILiveHubDoor::mostWaiting();
        QTcpSocket program;
        program.connectToHost(QHostAddress::LocalHost, server->port());
        QVERIFY(program.waitForConnected(20000));
        ILiveHubDoor::Knock knock(server->key());
        program.write(knock.hello());
        std::optional<ILiveHubWire::Packet> challenge;
        QVERIFY(waitFor([&] { return bool(challenge = readDoorPacket(program)); }, 60000));
        QCOMPARE(knock.take(challenge->header), ILiveHubDoor::Knock::Answer);

        constexpr int kPast = 8;
        std::vector<std::unique_ptr<LYHubStranger>> strangers;
        for (int i = 0; i < cap + kPast; ++i)
            strangers.push_back(std::make_unique<LYHubStranger>(server->port(), LYHubStranger::Silent));
        const auto closed = [&] {
            return std::accumulate(strangers.begin(), strangers.end(), 0, [](int n, const auto &s) { return n + s->closed(); });
        };
        // The attack stands: each stranger past the door's room closed one.
        QVERIFY2(waitFor([&] { return closed() + (program.state() != QAbstractSocket::ConnectedState) >= kPast + 1; }, 60000),
                 qPrintable(QStringLiteral("%1 closed, at the door %2").arg(closed()).arg(server->atTheDoor())));
        QVERIFY2(program.state() == QAbstractSocket::ConnectedState, "the program was closed for the silent strangers");
        program.write(knock.answer());
        const auto welcome = LYTest::awaitDoorPacket(program);
        QVERIFY2(welcome && ILiveHubDoor::isWelcome(welcome->header), "the program was not welcomed");
    }

    // The door holds a sixteenth of the descriptors the process may have, at
    // least a few and at most kMostWaiting: strangers never take a larger
    // share of a hub started under a low limit.
    void doorHoldsASixteenthOfTheDescriptorLimit_data()
    {
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("most");
        QTest::newRow("32") << 32 << 4;
        QTest::newRow("256") << 256 << 16;
        QTest::newRow("1,024") << 1024 << 64;
        QTest::newRow("16,384") << 16384 << 64;
    }
    void doorHoldsASixteenthOfTheDescriptorLimit()
    {
        QFETCH(int, limit);
        QFETCH(int, most);
        rlimit saved{};
        QVERIFY(::getrlimit(RLIMIT_NOFILE, &saved) == 0);
        if (saved.rlim_max < rlim_t(limit))
            QSKIP("the hard descriptor limit is lower");
        rlimit lowered = saved;
        lowered.rlim_cur = rlim_t(limit);
        QVERIFY(::setrlimit(RLIMIT_NOFILE, &lowered) == 0);
        const int got = ILiveHubDoor::mostWaiting();
        ::setrlimit(RLIMIT_NOFILE, &saved);
        QCOMPARE(got, most);
    }

    // A program without a key takes nothing for its hub: not even a
    // challenge proved with an empty key.
    void knockWithoutAKeyTakesNoChallenge()
    {
        ILiveHubDoor::Knock knock{QByteArray()};
        ILiveHubWire::Reader reader;
        reader.append(knock.hello());
        const auto hello = reader.next();
        QVERIFY(hello);
        const QByteArray theirs = hello->header.value("nonce").toString().toLatin1();
        const QByteArray ours = ILiveHubKey::make();
        const QByteArray proof = QMessageAuthenticationCode::hash("hub\n" + theirs + '\n' + ours, QByteArray(), QCryptographicHash::Sha256).toHex();
        QCOMPARE(knock.take({{"ev", "challenge"}, {"nonce", QString::fromLatin1(ours)}, {"proof", QString::fromLatin1(proof)}}),
                 ILiveHubDoor::Knock::NotTheHub);
        QVERIFY(knock.answer().isEmpty());
    }

    // A program that read no key yet, because the hub's program had not
    // written it, tries again and gets in once it is there.
    void reachTriesAgainUntilTheKeyIsWritten()
    {
        LYTest::LYTempAppData appData;
        QVERIFY(ILiveHubKey::read(server->port()).isEmpty());
        // Written as soon as the event loop turns: after the program read
        // the file for its first try.
        QTimer::singleShot(0, server.get(), [&] { ILiveHubKey::write(server->port(), server->key()); });
        LYTest::LYLogCapture log;
        QString error;
        std::unique_ptr<ilive::ILiveSdk> program = ILiveBackend::reach(server->port(), &error);
        QVERIFY2(program, qPrintable(error));
        QCOMPARE(program->iLiveInit(1400, 1, 1), 0);
        // A program of a start of several, which read the file before the
        // winner wrote it: its own hub is not "something other".
        QVERIFY2(log.count(QStringLiteral("something other than this user's room hub")) == 0, qPrintable(log.text()));
    }

    // For a second and a half the hub's address closes every connection, as
    // a hub does whose door is crowded or that is out of descriptors; then
    // the hub serves there. A program that started meanwhile still gets in,
    // and warns of nothing.
    void programGetsInThroughACrowdOfASecondOrTwo()
    {
        LYTest::LYTempAppData appData;
        const quint16 port = freePort();
        QTcpServer crowded;
        QVERIFY(crowded.listen(QHostAddress::LocalHost, port));
        int closed = 0;
        QElapsedTimer since;
        connect(&crowded, &QTcpServer::newConnection, &crowded, [&] {
            while (QTcpSocket *s = crowded.nextPendingConnection()) {
                ++closed;
                s->abort();
                s->deleteLater();
            }
            if (!since.isValid())
                since.start();
        });
        // The hub takes the port over within one turn of the event loop, so
        // that no try finds it closed.
        close();
        hub = std::make_unique<ILiveFakeHub>();
        bool served = false;
        QTimer takeOver;
        connect(&takeOver, &QTimer::timeout, &takeOver, [&] {
            if (!since.isValid() || !since.hasExpired(1500))
                return;
            takeOver.stop();
            crowded.close();
            server = std::make_unique<ILiveHubServer>(hub.get());
            served = server->listen(port) && ILiveHubKey::write(port, server->key());
        });
        takeOver.start(10);
        QVERIFY(ILiveHubKey::write(port, ILiveHubKey::make()));
        LYTest::LYLogCapture log;
        QString error;
        std::unique_ptr<ilive::ILiveSdk> program = ILiveBackend::reach(port, &error);
        QVERIFY2(closed > 0, "the crowd did not stand");
        QVERIFY2(program, qPrintable(QStringLiteral("%1 (closed %2 times)").arg(error).arg(closed)));
        QVERIFY2(served, "the hub did not take the address over");
        QCOMPARE(program->iLiveInit(1400, 1, 1), 0);
        QCOMPARE(log.count(QStringLiteral("something other than this user's room hub")), 0);
    }

    // Six programs of the user start at once with nobody serving: one serves
    // the hub, the others join it, and none takes it for something else.
    void programsStartedTogetherAllGetInAndWarnOfNothing()
    {
        LYTest::LYTempAppData appData;
        const quint16 port = freePort();
        appData.writeServices({{LotteryServices::hubKey(), QStringLiteral("tcp://127.0.0.1:%1").arg(port)}});
        constexpr int kPrograms = 6;
        std::vector<std::unique_ptr<QProcess>> programs;
        for (int i = 0; i < kPrograms; ++i) {
            programs.push_back(std::make_unique<QProcess>());
            programs.back()->start(QStringLiteral(KT_HUB_OPENER), QStringList());
        }
        const auto cleanup = qScopeGuard([&] {
            for (const auto &p : programs) {
                p->closeWriteChannel();
                if (!p->waitForFinished(30000))
                    p->kill();
            }
        });
        QStringList said;
        QVERIFY2(waitFor([&] {
            return std::all_of(programs.begin(), programs.end(), [](const auto &p) {
                return p->canReadLine() || p->state() == QProcess::NotRunning;
            });
        }, 120000),
                 "not every program opened the room service");
        QString warnings;
        for (const auto &p : programs) {
            said << QString::fromUtf8(p->readLine().trimmed());
            p->closeWriteChannel();
        }
        for (const auto &p : programs) {
            QVERIFY(p->waitForFinished(30000));
            warnings += QString::fromUtf8(p->readAllStandardError());
        }
        QCOMPARE(said.count(QStringLiteral("serves")), 1);
        QVERIFY2(said.count(QStringLiteral("joined")) == kPrograms - 1, qPrintable(said.join(" | ")));
        QVERIFY2(!warnings.contains(QLatin1String("something other than this user's room hub")), qPrintable(warnings));
    }

    // The key's folder is the user's alone whatever the umask, so that no
    // other user lists which hubs there are and since when; and the folder
    // the serving program makes on the way to it is not writable by others,
    // who could move the key folder away while the hub serves and put one of
    // their own in its place.
    void keyFolderIsTheUsersAloneWhateverTheUmask_data()
    {
        QTest::addColumn<int>("mask");
        QTest::newRow("umask 000") << 0;
        QTest::newRow("umask 002") << 02;
        QTest::newRow("umask 022") << 022;
    }
    void keyFolderIsTheUsersAloneWhateverTheUmask()
    {
        QFETCH(int, mask);
        LYTest::LYTempAppData appData;
        const quint16 port = freePort();
        const QByteArray key = ILiveHubKey::make();
        {
            const LYTest::LYUmask masked{mode_t(mask)};
            QString error;
            QVERIFY2(ILiveHubKey::write(port, key, &error), qPrintable(error));
        }
        const QString folder = QFileInfo(ILiveHubKey::path(port)).absolutePath();
        QCOMPARE(octal(fileMode(folder)), QStringLiteral("700"));
        QCOMPARE(folder, appData.path() + QStringLiteral("/Deveruv/hub"));
        const QString programs = appData.path() + QStringLiteral("/Deveruv");
        QCOMPARE(octal(fileMode(programs) & 022), QStringLiteral("0"));
        QCOMPARE(octal(fileMode(ILiveHubKey::path(port))), QStringLiteral("600"));
        QCOMPARE(ILiveHubKey::read(port), key);
    }

    // A key folder of the user's that is open to others is shut before a
    // key goes into it; the folder around it, which holds other programs'
    // files, keeps its mode.
    void looserKeyFolderOfOursIsTightenedByWrite_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("0755") << 0755;
        QTest::newRow("0777") << 0777;
        QTest::newRow("0710") << 0710;
    }
    void looserKeyFolderOfOursIsTightenedByWrite()
    {
        QFETCH(int, mode);
        LYTest::LYTempAppData appData;
        const quint16 port = freePort();
        const QString programs = appData.path() + QStringLiteral("/Deveruv");
        const QString folder = QFileInfo(ILiveHubKey::path(port)).absolutePath();
        QVERIFY(QDir().mkpath(folder));
        QCOMPARE(::chmod(QFile::encodeName(programs).constData(), 0755), 0);
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), mode_t(mode)), 0);
        QCOMPARE(octal(fileMode(folder)), octal(mode_t(mode)));

        const QByteArray key = ILiveHubKey::make();
        QString error;
        QVERIFY2(ILiveHubKey::write(port, key, &error), qPrintable(error));
        QCOMPARE(octal(fileMode(folder)), QStringLiteral("700"));
        QCOMPARE(ILiveHubKey::read(port), key);
        QCOMPARE(octal(fileMode(programs)), QStringLiteral("755"));
    }

    // Only a regular file of the user's with one link that no one else may
    // read or write, in a folder only the user can enter, holds a key: a
    // FIFO planted at the key's path neither holds the reader in its open
    // nor gives a key, and a file or folder of another user, a folder others
    // can enter, a second link or a key file others may use give none
    // either.
    void onlyTheUsersOwnKeyFileIsRead_data()
    {
        QTest::addColumn<QString>("shape");
        QTest::addColumn<bool>("isKey");
        QTest::newRow("the user's own key file") << QStringLiteral("own") << true;
        QTest::newRow("a FIFO at the key's path") << QStringLiteral("fifo") << false;
        QTest::newRow("a file of another user at the key's path") << QStringLiteral("foreign file") << false;
        QTest::newRow("the key in a folder of another user") << QStringLiteral("foreign folder") << false;
        QTest::newRow("the key in a folder others can write") << QStringLiteral("0777") << false;
        QTest::newRow("the key in a folder others can list") << QStringLiteral("0755") << false;
        // Another user may have hard-linked a file of the user's that it may
        // write into the folder while it was open.
        QTest::newRow("a second link to the key file elsewhere") << QStringLiteral("link") << false;
        QTest::newRow("a key file others may read") << QStringLiteral("file 0604") << false;
        QTest::newRow("a key file its group may read") << QStringLiteral("file 0640") << false;
        QTest::newRow("a key file others may write") << QStringLiteral("file 0602") << false;
        QTest::newRow("a key file its group may write") << QStringLiteral("file 0620") << false;
    }
    void onlyTheUsersOwnKeyFileIsRead()
    {
        QFETCH(QString, shape);
        QFETCH(bool, isKey);
        if (shape.startsWith(QLatin1String("foreign")) && ::geteuid() != 0)
            QSKIP("only root can give a file to another user");
        LYTest::LYTempAppData appData;
        const quint16 port = freePort();
        const QString file = ILiveHubKey::path(port);
        const QString folder = QFileInfo(file).absolutePath();
        const QByteArray key = ILiveHubKey::make();
        QString error;
        QVERIFY2(ILiveHubKey::write(port, key, &error), qPrintable(error));
        const QByteArray path = QFile::encodeName(file);
        struct stat st {};
        if (shape == "fifo") {
            QCOMPARE(::unlink(path.constData()), 0);
            QCOMPARE(::mkfifo(path.constData(), 0600), 0);
            QCOMPARE(::lstat(path.constData(), &st), 0);
            QVERIFY(S_ISFIFO(st.st_mode));
        } else if (shape == "foreign file") {
            QVERIFY(giveToNobody(file));
            QCOMPARE(ownerOf(file), kNobody);
        } else if (shape == "foreign folder") {
            QVERIFY(giveToNobody(folder));
            QCOMPARE(ownerOf(folder), kNobody);
        } else if (shape == "link" || shape.startsWith(QLatin1String("file "))) {
            const QString mode = shape.mid(5);
            if (shape == "link")
                QCOMPARE(::link(path.constData(), QFile::encodeName(appData.path() + "/elsewhere").constData()), 0);
            else
                QCOMPARE(::chmod(path.constData(), mode_t(mode.toInt(nullptr, 8))), 0);
            // The shape stands: a regular file of the user's, with the links
            // and mode of the row.
            QCOMPARE(::lstat(path.constData(), &st), 0);
            QVERIFY(S_ISREG(st.st_mode) && st.st_uid == ::geteuid());
            QCOMPARE(int(st.st_nlink), shape == "link" ? 2 : 1);
            QCOMPARE(octal(st.st_mode & 07777), shape == "link" ? QStringLiteral("600") : mode.mid(1));
        } else if (shape != "own") {
            QCOMPARE(::chmod(QFile::encodeName(folder).constData(), mode_t(shape.toInt(nullptr, 8))), 0);
            QCOMPARE(octal(fileMode(folder)), shape.mid(1));
        }
        if (shape != "fifo") {
            QFile text(file);
            QVERIFY(text.open(QIODevice::ReadOnly));
            QCOMPARE(text.readAll().trimmed(), key);
        }

        QByteArray got;
        QVERIFY2(readWithoutHanging(port, &got), "the read of the key file blocked");
        QCOMPARE(got, isKey ? key : QByteArray());
    }

    // A key goes only into a real folder of the user's own: with a link, a
    // file or another user's folder at the key folder's path, write says why
    // it refuses and puts no key anywhere.
    void writeRefusesAKeyFolderNotTheUsersOwn_data()
    {
        QTest::addColumn<QString>("shape");
        QTest::addColumn<QString>("why");
        QTest::newRow("a link to a folder of the user's") << QStringLiteral("link") << QStringLiteral("is not a folder");
        QTest::newRow("a file") << QStringLiteral("file") << QStringLiteral("is not a folder");
        QTest::newRow("a folder of another user") << QStringLiteral("foreign") << QStringLiteral("belongs to another user");
    }
    void writeRefusesAKeyFolderNotTheUsersOwn()
    {
        QFETCH(QString, shape);
        QFETCH(QString, why);
        if (shape == "foreign" && ::geteuid() != 0)
            QSKIP("only root can give a folder to another user");
        LYTest::LYTempAppData appData;
        const quint16 port = freePort();
        const QString folder = QFileInfo(ILiveHubKey::path(port)).absolutePath();
        QVERIFY(QDir().mkpath(QFileInfo(folder).absolutePath()));
        QTemporaryDir elsewhere;
        QVERIFY(elsewhere.isValid());
        QCOMPARE(::chmod(QFile::encodeName(elsewhere.path()).constData(), 0700), 0);
        struct stat st {};
        const QByteArray path = QFile::encodeName(folder);
        if (shape == "link") {
            QVERIFY(QFile::link(elsewhere.path(), folder));
            QCOMPARE(::lstat(path.constData(), &st), 0);
            QVERIFY(S_ISLNK(st.st_mode));
        } else if (shape == "file") {
            QFile file(folder);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.close();
            QCOMPARE(::lstat(path.constData(), &st), 0);
            QVERIFY(S_ISREG(st.st_mode));
        } else {
            QVERIFY(QDir().mkpath(folder));
            QCOMPARE(::chmod(path.constData(), 0700), 0);
            QVERIFY(giveToNobody(folder));
            QCOMPARE(ownerOf(folder), kNobody);
        }

        QString error;
        QVERIFY(!ILiveHubKey::write(port, ILiveHubKey::make(), &error));
        QVERIFY2(error.contains(why), qPrintable(error));
        QVERIFY(QDir(elsewhere.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
        if (shape == "foreign")
            QVERIFY(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
        QCOMPARE(ILiveHubKey::read(port), QByteArray());
    }

    // Where the key folder was open to others before a serve (a folder of
    // the user's at 0777), another user may have planted things in it for a
    // port the user names later. The serve that shuts the folder leaves
    // nothing of them in it, and the user's own files they pointed at stay.
    void keyFolderShutToOthersKeepsNothingPlanted_data()
    {
        QTest::addColumn<QString>("planted");
        QTest::newRow("a hard link to a file of the user's that others may write") << QStringLiteral("hard link");
        QTest::newRow("a symbolic link to a file of the user's") << QStringLiteral("symbolic link");
        QTest::newRow("a FIFO of another user") << QStringLiteral("fifo");
        QTest::newRow("a file of another user") << QStringLiteral("file");
        QTest::newRow("a folder of another user with a file in it") << QStringLiteral("folder");
    }
    void keyFolderShutToOthersKeepsNothingPlanted()
    {
        QFETCH(QString, planted);
        const bool foreign = planted == "fifo" || planted == "file" || planted == "folder";
        if (foreign && ::geteuid() != 0)
            QSKIP("only root can give a file to another user");
        LYTest::LYTempAppData appData;
        const quint16 served = freePort();
        const quint16 later = served == 65535 ? served - 1 : served + 1;
        const QString folder = QFileInfo(ILiveHubKey::path(served)).absolutePath();
        QVERIFY(QDir().mkpath(folder));
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
        const QByteArray theirs = ILiveHubKey::make();
        const QString at = ILiveHubKey::path(later);
        const QByteArray atPath = QFile::encodeName(at);
        const QString mine = appData.path() + QStringLiteral("/notes");
        if (planted == "hard link") {
            QVERIFY(writeText(mine, theirs + '\n', 0666));
            QCOMPARE(::link(QFile::encodeName(mine).constData(), atPath.constData()), 0);
        } else if (planted == "symbolic link") {
            QVERIFY(writeText(mine, theirs + '\n', 0600));
            QVERIFY(QFile::link(mine, at));
        } else if (planted == "fifo") {
            QCOMPARE(::mkfifo(atPath.constData(), 0666), 0);
            QVERIFY(giveToNobody(at));
        } else if (planted == "file") {
            QVERIFY(writeText(at, theirs + '\n', 0600));
            QVERIFY(giveToNobody(at));
        } else {
            QVERIFY(QDir().mkpath(at + "/inner"));
            QVERIFY(writeText(at + "/inner/file", theirs, 0600));
            QVERIFY(giveToNobody(at + "/inner/file") && giveToNobody(at + "/inner") && giveToNobody(at));
        }
        // The attack stands: the planted thing is at the key's path of the
        // later port.
        struct stat st {};
        QCOMPARE(::lstat(atPath.constData(), &st), 0);
        QCOMPARE(entriesOf(folder), QStringList{QFileInfo(at).fileName()});

        const QByteArray key = ILiveHubKey::make();
        QString error;
        QVERIFY2(ILiveHubKey::write(served, key, &error), qPrintable(error));
        QCOMPARE(octal(fileMode(folder)), QStringLiteral("700"));
        QCOMPARE(entriesOf(folder), QStringList{QFileInfo(ILiveHubKey::path(served)).fileName()});
        QCOMPARE(ILiveHubKey::read(served), key);
        QByteArray got;
        QVERIFY2(readWithoutHanging(later, &got), "the read of the key file blocked");
        QCOMPARE(got, QByteArray());
        if (planted.endsWith(QLatin1String("link"))) {
            QFile notes(mine);
            QVERIFY(notes.open(QIODevice::ReadOnly));
            QCOMPARE(notes.readAll().trimmed(), theirs);
        }
    }

    // Whatever is at the key's path is replaced by the serve's key, a folder
    // as a file: planted there while the key folder was open, neither keeps
    // the user's programs from their hub.
    void somethingAtTheKeysPathIsReplacedByTheKey_data()
    {
        QTest::addColumn<QString>("there");
        QTest::newRow("a file") << QStringLiteral("file");
        QTest::newRow("an empty folder") << QStringLiteral("empty folder");
        QTest::newRow("a folder with folders and files in it") << QStringLiteral("full folder");
        QTest::newRow("a folder of another user with a file in it") << QStringLiteral("foreign folder");
    }
    void somethingAtTheKeysPathIsReplacedByTheKey()
    {
        QFETCH(QString, there);
        if (there.startsWith(QLatin1String("foreign")) && ::geteuid() != 0)
            QSKIP("only root can give a folder to another user");
        LYTest::LYTempAppData appData;
        const quint16 port = freePort();
        const QString at = ILiveHubKey::path(port);
        QVERIFY(ILiveHubKey::write(port, ILiveHubKey::make()));
        QCOMPARE(octal(fileMode(QFileInfo(at).absolutePath())), QStringLiteral("700"));
        QVERIFY(QFile::remove(at));
        if (there == "file") {
            QVERIFY(writeText(at, ILiveHubKey::make() + '\n', 0600));
        } else {
            QVERIFY(QDir().mkpath(at));
            if (there != "empty folder") {
                QVERIFY(QDir().mkpath(at + "/a/b"));
                QVERIFY(writeText(at + "/a/b/c", "c", 0600));
                QVERIFY(writeText(at + "/d", "d", 0644));
            }
            if (there == "foreign folder") {
                for (const QString &p : {at + "/a/b/c", at + "/a/b", at + "/a", at + "/d", at})
                    QVERIFY(giveToNobody(p));
            }
            QVERIFY(QFileInfo(at).isDir());
        }

        const QByteArray key = ILiveHubKey::make();
        QString error;
        QVERIFY2(ILiveHubKey::write(port, key, &error), qPrintable(error));
        QCOMPARE(octal(fileMode(at)), QStringLiteral("600"));
        QCOMPARE(ILiveHubKey::read(port), key);
        QCOMPARE(entriesOf(QFileInfo(at).absolutePath()), QStringList{QFileInfo(at).fileName()});
    }

    // Another user's process holds a port the user names later, with a key
    // it planted for it: a hard link to a file of the user's that it may
    // write into, left in the key folder that was open to others before the
    // first serve shut it. It proves that key at a door of the hub's own,
    // and still the program sends it nothing past the door and does not
    // take it for its hub.
    void squatterWithAPlantedKeyGetsNoCall()
    {
        LYTest::LYTempAppData appData;
        const QByteArray theirs = ILiveHubKey::make();
        QTcpServer squatter;
        QVERIFY(squatter.listen(QHostAddress::LocalHost));
        const quint16 port = squatter.serverPort();
        int connections = 0;
        int admitted = 0;
        QByteArray received;
        auto totals = std::make_shared<ILiveHubDoor::Totals>();
        connect(&squatter, &QTcpServer::newConnection, &squatter, [&] {
            while (QTcpSocket *s = squatter.nextPendingConnection()) {
                ++connections;
                new ILiveHubDoor(s, theirs, [&](QTcpSocket *in) {
                    ++admitted;
                    in->setParent(&squatter);
                    connect(in, &QTcpSocket::readyRead, in, [&received, in] { received += in->readAll(); });
                    received += in->readAll();
                }, totals, &squatter);
            }
        });
        const QString folder = appData.path() + QStringLiteral("/Deveruv/hub");
        QVERIFY(QDir().mkpath(folder));
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
        const QString mine = appData.path() + QStringLiteral("/notes");
        QVERIFY(writeText(mine, theirs + '\n', 0666));
        const QByteArray at = QFile::encodeName(ILiveHubKey::path(port));
        QCOMPARE(::link(QFile::encodeName(mine).constData(), at.constData()), 0);
        // The first serve, on another port, shuts the folder to others.
        QVERIFY(ILiveHubKey::write(freePort(), ILiveHubKey::make()));
        QCOMPARE(octal(fileMode(folder)), QStringLiteral("700"));

        appData.writeServices({{LotteryServices::hubKey(), QStringLiteral("tcp://127.0.0.1:%1").arg(port)}});
        QString error;
        std::unique_ptr<ilive::ILiveSdk> sdk = ILiveBackend::open(&error);
        // What a program goes on to do once it takes something for its hub.
        if (sdk && !ILiveBackend::servesHub()) {
            if (auto *client = dynamic_cast<ILiveRemoteClient *>(sdk.get()))
                client->setReplyTimeoutMs(1000);
            sdk->iLiveInit(1400, 1, 1);
            sdk->iLiveLogin("anchor", "sig", nullptr, nullptr, nullptr);
            QTest::qWait(200);
        }
        QVERIFY2(connections > 0, "the program did not try the address");
        qInfo().noquote() << QStringLiteral("the squatter let the program in %1 times and received: %2")
                                 .arg(admitted)
                                 .arg(operations(received).join(QStringLiteral(", ")));
        QVERIFY2(received.isEmpty() && admitted == 0,
                 qPrintable(QStringLiteral("the squatter received %1 from the program it let in")
                                .arg(operations(received).join(QStringLiteral(", ")))));
        QVERIFY2(!sdk, "the program took the squatter for its hub");
        // The planted link went with the folder's narrowing: there is no key.
        QVERIFY2(error.contains(QLatin1String("could not be read")), qPrintable(error));
    }

    // Until what answers at the hub's address has proved that it holds the
    // key, the program takes no more from it than a packet of the door: a
    // squatter that sends a packet as large as the hub may send, or a
    // picture in parts, has the connection closed before the program took
    // it all, and the program says what answered.
    void programTakesADoorPacketAtMostBeforeTheProof_data()
    {
        QTest::addColumn<QString>("sent");
        QTest::newRow("a packet of 33 MB") << QStringLiteral("packet");
        QTest::newRow("32 MiB of picture parts") << QStringLiteral("parts");
    }
    void programTakesADoorPacketAtMostBeforeTheProof()
    {
        QFETCH(QString, sent);
        QByteArray bytes;
        if (sent == "packet") {
            const QString pad(int(ILiveHubWire::kMaxHeader) - 64, QLatin1Char('x'));
            bytes = ILiveHubWire::encode({{"ev", "challenge"}, {"pad", pad}}, QByteArray(int(ILiveHubWire::kMaxPayload), 'p'));
        } else {
            const int size = int(ILiveHubWire::kMaxPayload);
            const QByteArray part(ILiveHubWire::kPartBytes, 'p');
            for (int at = 0; at < size; at += ILiveHubWire::kPartBytes)
                bytes += ILiveHubWire::encode({{"ev", "frame"}, {"at", at}, {"size", size}, {"width", 4096}, {"height", 2048}},
                                              part);
        }
        QTcpServer squatter;
        QVERIFY(squatter.listen(QHostAddress::LocalHost));
        std::unique_ptr<QTcpSocket> theirs;
        qint64 taken = 0;
        bool closed = false;
        connect(&squatter, &QTcpServer::newConnection, &squatter, [&] {
            while (QTcpSocket *s = squatter.nextPendingConnection()) {
                if (theirs) {
                    delete s;
                    continue;
                }
                theirs.reset(s);
                connect(s, &QTcpSocket::bytesWritten, s, [&](qint64 n) { taken += n; });
                connect(s, &QTcpSocket::disconnected, s, [&] { closed = true; });
                connect(s, &QTcpSocket::errorOccurred, s, [&] { closed = true; });
                s->write(bytes);
            }
        });
        ILiveRemoteClient program;
        QVERIFY(!program.connectToHub(squatter.serverPort(), ILiveHubKey::make(), 120000));
        QVERIFY2(program.notTheHub(), qPrintable(program.errorString()));
        QVERIFY(theirs);
        QVERIFY2(waitFor([&] { return closed; }, 60000), "the squatter's connection was not closed");
        qInfo().noquote() << QStringLiteral("the squatter handed %1 of %2 bytes to the system before the program closed")
                                 .arg(taken)
                                 .arg(bytes.size());
        QVERIFY2(taken < bytes.size(),
                 qPrintable(QStringLiteral("the program took all %1 bytes before it closed the connection").arg(bytes.size())));
    }
};

LY_TEST_MAIN(TestKTILiveHubDoor)
#include "tst_KTILiveHubDoor.moc"
