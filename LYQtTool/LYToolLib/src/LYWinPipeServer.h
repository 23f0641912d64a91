#pragma once

#include "LYToolLibGlobal.h"
#include "platform/LYLocalPipe.h"

#include <QtGlobal>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

// Server end of a named pipe: bytes both ways with one client. Each chunk
// received goes to the callback on a receive thread of the object's own.
// Serves exactly one client: once it has gone the end stays quiet.
//
// Linux form: see platform/LYLocalPipe.h (a private Unix socket; the client
// must run as the same user).
class LYTOOLLIB_EXPORT LYWinPipeServer
{
public:
    LYWinPipeServer(const wchar_t *name, std::function<void(char *, int)> callback);
    // Ends a pending read and joins the receive thread: the callback is never
    // called once this has returned.
    ~LYWinPipeServer();
    LYWinPipeServer(const LYWinPipeServer &) = delete;
    LYWinPipeServer &operator=(const LYWinPipeServer &) = delete;

    // Writes all of data; the count written, -1 when the pipe was never
    // opened, -2 when the write fails. From any thread, one call at a time.
    int sendPipeData(std::string data);

private:
    void recvPipeDataThread();

    std::atomic<int> pipeHandle{-1};
    quint32 bytesWritten = 0;
    std::atomic<bool> connected{false};
    std::atomic<bool> running{false};
    std::function<void(char *, int)> receiveCallback;
    Rara::LYLocalPipe::Listener listener;
    int waker = -1;
    std::mutex sendLock;
    std::thread receiveThread;
};
