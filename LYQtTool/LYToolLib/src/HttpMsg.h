#pragma once

#include <QString>

#include <functional>

// One request of the request queue (LYRequestsThread), copied into it.
//
// How a caller learns the outcome (both callbacks run on the queue's worker
// thread, each at most once per message; either may be empty):
//   callback(text)        the response body; the empty text when the request
//                         failed, so an error message never passes for a body.
//   onResult(ok, text)    ok true: the response body; ok false: why the
//                         request failed (libcurl's message).
// A message whose method is neither GET nor POST sends nothing and calls
// neither.
struct HttpMsg
{
    enum Method { Get = 0, Post = 1 };

    QString url;
    QString cookie; // Cookie header value; empty sends none
    QString data;   // POST body; ignored for GET
    int method = Get;
    std::function<void(QString)> callback;
    std::function<void(bool, QString)> onResult;
};
