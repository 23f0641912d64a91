/*
 * Holds one pipe connection from construction to destruction: the constructor connects and starts
 * a receive thread that feeds the callback, while senders write to the same descriptor from their
 * own threads. If connecting or making the waker fails, no thread starts, pipeHandle stays -1 and
 * connected stays false.
 */
#include "LYWinPipeClient.h"

#include "platform/LYObjectName.h"

#include <QDebug>

#include <climits>

using Rara::LYLocalPipe;

LYWinPipeClient::LYWinPipeClient(const wchar_t *name, std::function<void(char *, int)> callback)
{
    const int fd = LYLocalPipe::connectTo(Rara::LYObjectName::fromWide(name));
    if (fd < 0) {
        qDebug().noquote() << "Create name pipe failed!-------------------\n";
        return;
    }
    waker = LYLocalPipe::makeWaker();
    if (waker < 0) {
        LYLocalPipe::closeFd(fd);
        qDebug().noquote() << "Create name pipe failed!-------------------\n";
        return;
    }
    pipeHandle = fd;
    connected = true;
    qDebug() << "Connected!";
    receiveCallback = std::move(callback);
    if (receiveCallback)
        qDebug() << "bind recv callBack func succeed!";
    // Callback, descriptors and running are set before the thread starts, as it reads them without
    // a lock.
    running = true;
    receiveThread = std::thread(&LYWinPipeClient::recvPipeDataThread, this);
}

LYWinPipeClient::~LYWinPipeClient()
{
    running = false;
    LYLocalPipe::wake(waker);
    if (receiveThread.joinable())
        receiveThread.join();
    // Closed only after the join, since the receive loop uses both descriptors until it returns.
    LYLocalPipe::closeFd(pipeHandle.exchange(-1));
    LYLocalPipe::closeFd(waker);
}

int LYWinPipeClient::sendPipeData(std::string data)
{
    std::lock_guard<std::mutex> lock(sendLock);
    const int written = LYLocalPipe::sendAll(connected, pipeHandle, data);
    if (written >= 0)
        bytesWritten = static_cast<quint32>(written);
    return written;
}

void LYWinPipeClient::recvPipeDataThread()
{
    LYLocalPipe::receiveLoop(pipeHandle, waker, running, receiveCallback);
}
