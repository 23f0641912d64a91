#pragma once

#include "LYToolLibGlobal.h"
#include "platform/LYLocalPipe.h"

#include <QtGlobal>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

// Client end of a named pipe: opens the server's pipe at once (there is no
// waiting for a server) and hands each chunk received to the callback on a
// receive thread of the object's own.
class LYTOOLLIB_EXPORT LYWinPipeClient
{
public:
    LYWinPipeClient(const wchar_t *name, std::function<void(char *, int)> callback);
    // Ends a pending read and joins the receive thread: the callback is never
    // called once this has returned.
    ~LYWinPipeClient();
    LYWinPipeClient(const LYWinPipeClient &) = delete;
    LYWinPipeClient &operator=(const LYWinPipeClient &) = delete;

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
    int waker = -1;
    std::mutex sendLock;
    std::thread receiveThread;
};
