#pragma once

#include "LYToolLibGlobal.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <curl/curl.h>

#include <cstddef>
#include <functional>
#include <string>

// One blocking HTTP(S) request per call through libcurl's easy interface.
// Callers run it on worker threads; one object serves one thread at a time.
//
// Every request: the proxy of debug.ini "ENV"/"proxy" when set; a connect and
// a total time-out (services.ini [Limits] "http.connectTimeoutMs" and
// "http.totalTimeoutMs"); http and https only; certificate checks on, with the
// CA bundle of services.ini [TLS] "caFile" when set; redirects not followed; a
// body larger than [Limits] "http.maxBodyBytes" fails the request
// (CURLE_FILESIZE_EXCEEDED).
// A failed transfer gives an empty body (the get operations and curlSimple) or
// leaves the caller's response untouched (the post operations), and lastError()
// tells why.
class LYTOOLLIB_EXPORT LYCurlSimple
{
public:
    // The cookie buffer size assumed when a caller gives none: the smallest
    // buffer callers pass. Give the size of any other buffer.
    static constexpr std::size_t kDefaultCookiesOutSize = 256;

    LYCurlSimple();

    // cookie: a Cookie header value, sent when not empty. cookiesOut: null, or
    // a buffer of cookiesOutSize bytes that receives the cookies the response
    // set (each as a tab-separated cookie line followed by ';'),
    // NUL-terminated. Cookies are never cut: when they do not fit with their
    // terminator the request fails (lastError() CURLE_WRITE_ERROR, no body)
    // and the buffer is left empty, as after any failed transfer.
    QString GetSimple(QString url, std::string cookie, char *cookiesOut,
                      std::size_t cookiesOutSize = kDefaultCookiesOutSize);
    QByteArray GetSimpleForBrowser(QString url, std::string cookie, char *cookiesOut,
                                   std::size_t cookiesOutSize = kDefaultCookiesOutSize);
    QByteArray GetSimpleForByteArray(QString url, std::string cookie, char *cookiesOut,
                                     std::size_t cookiesOutSize = kDefaultCookiesOutSize);

    // errorBuffer: null or CURL_ERROR_SIZE bytes for libcurl's message (or
    // why cookies did not fit). The body is appended to response on success
    // only.
    CURLcode PostJson(std::string url, std::string postData, char *errorBuffer, std::string &response,
                      std::string cookie, char *cookiesOut, std::size_t cookiesOutSize = kDefaultCookiesOutSize);
    CURLcode PostSimple(std::string url, std::string postData, char *errorBuffer, std::string &response,
                        std::string cookie, char *cookiesOut, std::size_t cookiesOutSize = kDefaultCookiesOutSize);
    // With the headers of a page on the Huomao web host (services.ini "huomao.web").
    CURLcode PostSimpleWithHeader(std::string url, std::string postData, char *errorBuffer, std::string &response,
                                  std::string cookie, char *cookiesOut,
                                  std::size_t cookiesOutSize = kDefaultCookiesOutSize);

    // items: JSON texts {"opt": "OPT_<name>", "val": "<text>"}, applied in
    // order; unknown names and options that take no text are skipped.
    QString curlSimple(QStringList items);

    // The total time-out of each later request of this object, connect
    // included; 0 (the default) keeps services.ini's limits.
    void setTotalTimeoutMs(int ms) { m_totalTimeoutMs = ms; }
    // Asked before a request and every tenth of a second while it runs:
    // true ends it at once with CURLE_ABORTED_BY_CALLBACK. Called on the
    // requesting thread.
    void setAbortCheck(std::function<bool()> check) { m_abortCheck = std::move(check); }
    // A check that every request made on the calling thread asks besides
    // its object's own, until it is replaced or cleared (an empty function):
    // Rara::LYThreadAbort's. It also ends a name look-up under way.
    static void setThreadAbortCheck(std::function<bool()> check);

    // The outcome of the last request of this object (CURLE_OK on success).
    CURLcode lastError() const { return m_lastCode; }
    QString lastErrorString() const { return m_lastError; }

private:
    enum class Headers { None, Browser, OctetStream, Form, Platform };
    QByteArray get(const QString &url, const std::string &cookie, Headers headers, char *cookiesOut,
                   std::size_t cookiesOutSize, const char *caller);
    CURLcode post(const std::string &url, const std::string &postData, char *errorBuffer, std::string &response,
                  const std::string &cookie, char *cookiesOut, std::size_t cookiesOutSize, Headers headers);
    // The common guards, then this object's own limits.
    void guard(CURL *h);
    // This object's abort check and the thread's together; empty when
    // there is neither.
    std::function<bool()> abortChecks() const;
    // Keeps code and message for lastError(); returns code.
    CURLcode recordOutcome(CURLcode code, const char *errorBuffer);
    void setOutcome(CURLcode code, const QString &message);
    // Records the failure and returns its message.
    QString cookiesDidNotFit(std::size_t length, std::size_t size);

    std::string m_contentType;
    QString m_lastTextResponse;
    QByteArray m_lastByteResponse;
    QMap<QString, int> m_optionNames;
    int m_totalTimeoutMs = 0;
    std::function<bool()> m_abortCheck;
    CURLcode m_lastCode = CURLE_OK;
    QString m_lastError;
};
