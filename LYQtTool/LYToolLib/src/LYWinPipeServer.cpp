/*
 * Listens on a named pipe from construction on; the receive thread accepts one client, publishes
 * its descriptor in pipeHandle and then feeds the callback. connected turns true once listening
 * works, so until a client has come it is true while pipeHandle is still -1. A failed accept
 * clears it.
 */
#include "LYWinPipeServer.h"

#include "platform/LYObjectName.h"

#include <QDebug>

#include <climits>

using Rara::LYLocalPipe;

LYWinPipeServer::LYWinPipeServer(const wchar_t *name, std::function<void(char *, int)> callback)
    : receiveCallback(std::move(callback))
{
    waker = LYLocalPipe::makeWaker();
    if (waker >= 0 && LYLocalPipe::listen(Rara::LYObjectName::fromWide(name), &listener))
        connected = true;
    else
        qDebug().noquote() << "Create name pipe failed!---------------\n";
    if (receiveCallback)
        qDebug() << "bind recv callBack func succeed!";
    // Set before the thread starts: a failed accept clears running on that thread, and a later
    // store here would undo it.
    running = true;
    // Also after a failed creation: the thread then ends at once.
    receiveThread = std::thread(&LYWinPipeServer::recvPipeDataThread, this);
}

LYWinPipeServer::~LYWinPipeServer()
{
    running = false;
    LYLocalPipe::wake(waker);
    if (receiveThread.joinable())
        receiveThread.join();
    // The thread may be waiting on the listener or changing it in stopListening(), so it is
    // released only after the join.
    LYLocalPipe::release(&listener);
    LYLocalPipe::closeFd(pipeHandle.exchange(-1));
    LYLocalPipe::closeFd(waker);
}

int LYWinPipeServer::sendPipeData(std::string data)
{
    std::lock_guard<std::mutex> lock(sendLock);
    const int written = LYLocalPipe::sendAll(connected, pipeHandle, data);
    if (written >= 0)
        bytesWritten = static_cast<quint32>(written);
    return written;
}

void LYWinPipeServer::recvPipeDataThread()
{
    const int fd = LYLocalPipe::acceptPeer(listener, waker);
    if (fd < 0) {
        connected = false;
        running = false;
    } else {
        pipeHandle = fd;
        // One client for the object's lifetime: nobody else may connect.
        LYLocalPipe::stopListening(&listener);
    }
    qDebug() << "connected";
    if (fd >= 0)
        LYLocalPipe::receiveLoop(fd, waker, running, receiveCallback);
}
