/*
 * Performs blocking HTTP requests through libcurl with a new easy handle per call, so no cookie or
 * option carries over to the next. The three GetSimple methods go through get(), the Post methods
 * through post(), and curlSimple builds a transfer from named options. Each path sets the shared
 * guards before its own options, then runs performInto, which picks a plain or an abortable
 * transfer, and hands the result to recordOutcome, which keeps code and message in the object. A
 * body is delivered only when the whole transfer succeeded and, if the caller asked for cookies,
 * these fit the buffer.
 */
#include "LYCurlSimple.h"

#include "LYConfig.h"
#include "LYHttpBodyLimit.h"
#include "LYResolveJson.h"
#include "LYServiceConfig.h"
#include "LYThreadAbort.h"
#include "SessionLogFile.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QUrl>

#include <cstring>
#include <list>
#include <mutex>

namespace {

// Fallbacks of services.ini [Limits]; libcurl alone would wait 300 s to
// connect and for ever on the transfer.
constexpr int kConnectTimeoutMs = 10000;
// Covers the whole transfer, so the time spent connecting is part of it.
constexpr int kTotalTimeoutMs = 60000;

// Option names a caller may give to curlSimple, with libcurl's numbers for
// them (earlier libcurl names included).
struct OptionName
{
    const char *name;
    int number;
};
// libcurl adds a base to each number that tells the kind of value: none for plain numbers, 10000
// for pointers and texts, 20000 for callbacks. OPT_URL is thus 10000 + 2. Two names may share a
// number, as OPT_FTPASCII and OPT_TRANSFERTEXT do.
const OptionName kOptionNames[] = {
    {"OPT_NOTHING", 0},
    {"OPT_FILE", 10001},
    {"OPT_URL", 10002},
    {"OPT_PORT", 3},
    {"OPT_PROXY", 10004},
    {"OPT_USERPWD", 10005},
    {"OPT_PROXYUSERPWD", 10006},
    {"OPT_RANGE", 10007},
    {"OPT_INFILE", 10009},
    {"OPT_ERRORBUFFER", 10010},
    {"OPT_WRITEFUNCTION", 20011},
    {"OPT_READFUNCTION", 20012},
    {"OPT_TIMEOUT", 13},
    {"OPT_INFILESIZE", 14},
    {"OPT_POSTFIELDS", 10015},
    {"OPT_REFERER", 10016},
    {"OPT_FTPPORT", 10017},
    {"OPT_USERAGENT", 10018},
    {"OPT_LOW_SPEED_LIMIT", 19},
    {"OPT_LOW_SPEED_TIME", 20},
    {"OPT_RESUME_FROM", 21},
    {"OPT_COOKIE", 10022},
    {"OPT_HTTPHEADER", 10023},
    {"OPT_HTTPPOST", 10024},
    {"OPT_SSLCERT", 10025},
    {"OPT_SSLCERTPASSWD", 10026},
    {"OPT_SSLKEYPASSWD", 10026},
    {"OPT_CRLF", 27},
    {"OPT_QUOTE", 10028},
    {"OPT_WRITEHEADER", 10029},
    {"OPT_COOKIEFILE", 10031},
    {"OPT_SSLVERSION", 32},
    {"OPT_TIMECONDITION", 33},
    {"OPT_TIMEVALUE", 34},
    {"OPT_HTTPREQUEST", 10035},
    {"OPT_CUSTOMREQUEST", 10036},
    {"OPT_STDERR", 10037},
    {"OPT_POSTQUOTE", 10039},
    {"OPT_WRITEINFO", 10040},
    {"OPT_VERBOSE", 41},
    {"OPT_HEADER", 42},
    {"OPT_NOPROGRESS", 43},
    {"OPT_NOBODY", 44},
    {"OPT_FAILONERROR", 45},
    {"OPT_UPLOAD", 46},
    {"OPT_POST", 47},
    {"OPT_FTPLISTONLY", 48},
    {"OPT_FTPAPPEND", 50},
    {"OPT_NETRC", 51},
    {"OPT_FOLLOWLOCATION", 52},
    {"OPT_FTPASCII", 53},
    {"OPT_TRANSFERTEXT", 53},
    {"OPT_PUT", 54},
    {"OPT_MUTE", 55},
    {"OPT_PROGRESSFUNCTION", 20056},
    {"OPT_PROGRESSDATA", 10057},
    {"OPT_AUTOREFERER", 58},
    {"OPT_PROXYPORT", 59},
    {"OPT_POSTFIELDSIZE", 60},
    {"OPT_HTTPPROXYTUNNEL", 61},
    {"OPT_INTERFACE", 10062},
    {"OPT_KRB4LEVEL", 10063},
    {"OPT_SSL_VERIFYPEER", 64},
    {"OPT_CAINFO", 10065},
    {"OPT_PASSWDFUNCTION", 20066},
    {"OPT_PASSWDDATA", 10067},
    {"OPT_MAXREDIRS", 68},
    {"OPT_FILETIME", 10069},
    {"OPT_TELNETOPTIONS", 10070},
    {"OPT_MAXCONNECTS", 71},
    {"OPT_CLOSEPOLICY", 72},
    {"OPT_CLOSEFUNCTION", 20073},
    {"OPT_FRESH_CONNECT", 74},
    {"OPT_FORBID_REUSE", 75},
    {"OPT_RANDOM_FILE", 10076},
    {"OPT_EGDSOCKET", 10077},
    {"OPT_CONNECTTIMEOUT", 78},
    {"OPT_HEADERFUNCTION", 20079},
    {"OPT_HTTPGET", 80},
    {"OPT_SSL_VERIFYHOST", 81},
    {"OPT_COOKIEJAR", 10082},
    {"OPT_SSL_CIPHER_LIST", 10083},
    {"OPT_HTTP_VERSION", 84},
    {"OPT_FTP_USE_EPSV", 85},
    {"OPT_SSLCERTTYPE", 10086},
    {"OPT_SSLKEY", 10087},
    {"OPT_SSLKEYTYPE", 10088},
    {"OPT_SSLENGINE", 10089},
    {"OPT_SSLENGINE_DEFAULT", 90},
    {"OPT_DNS_USE_GLOBAL_CACHE", 91},
    {"OPT_DNS_CACHE_TIMEOUT", 92},
    {"OPT_PREQUOTE", 10093},
};
static_assert(sizeof kOptionNames / sizeof kOptionNames[0] == 92, "one entry per option name");

// Names whose number says "text" but whose value is a handle, list or number.
const char *const kNotText[] = {
    "OPT_FILE", "OPT_INFILE", "OPT_ERRORBUFFER", "OPT_HTTPHEADER", "OPT_HTTPPOST", "OPT_QUOTE", "OPT_WRITEHEADER",
    "OPT_STDERR", "OPT_POSTQUOTE", "OPT_PROGRESSDATA", "OPT_PASSWDDATA", "OPT_FILETIME", "OPT_TELNETOPTIONS",
    "OPT_PREQUOTE",
};

// Keeps a text from reaching an option where libcurl reads a number or follows another kind of
// pointer. OPT_TIMEOUT (13) and OPT_WRITEFUNCTION (20011) fail the range test, OPT_FILE (10001)
// passes it but is refused by name, and OPT_URL (10002) is accepted.
bool takesText(const QString &name, int number)
{
    if (number < 10000 || number >= 20000)
        return false;
    for (const char *n : kNotText) {
        if (name == QLatin1String(n))
            return false;
    }
    return true;
}

const char *const kBrowserHeaders[] = {
    "Content-Type:application/x-www-form-urlencoded",
    "x-requested-with:Keep-Alive",
    ("User-Agent: Mozilla/4.0 (compatible; MSIE 8.0; Windows NT 6.1; WOW64; Trident/5.0; SLCC2; .NET CLR 2.0.50727; "
     ".NET CLR 3.5.30729; .NET CLR 3.0.30729; Media Center PC 6.0; InfoPath.2; .NET4.0C; .NET4.0E)"),
    "Cache-Control:no-cache",
};

const char *const kOctetStreamHeaders[] = {
    "User-Agent: ",
    "Content-Type: application/octet-stream",
    "accept-encoding: gzip, deflate",
};

// The global set-up has to be complete before the first handle is made. The once flag makes
// threads that start their first request together wait for a single set-up.
void initCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}


// Where a transfer's body goes, up to services.ini's body limit.
struct BodySink
{
    QByteArray bytes;
    // Taken when the sink is built, so the limit cannot change in the middle of a transfer.
    qint64 maxBytes = Rara::LYHttpBodyLimit::maxBytes();
    // Tells a body over the limit from other write failures, which libcurl reports with the same
    // code.
    bool overflow = false;
};

size_t appendToBody(char *data, size_t size, size_t count, void *target)
{
    auto *sink = static_cast<BodySink *>(target);
    const size_t n = size * count;
    // Checked before appending, so the stored body never exceeds the limit. With a limit of 1000
    // and 900 bytes stored, a piece of 100 still fits, while one of 200 is refused whole and sets
    // overflow.
    if (qint64(sink->bytes.size()) + qint64(n) > sink->maxBytes) {
        sink->overflow = true;
        return 0; // libcurl ends the transfer
    }
    sink->bytes.append(data, int(n));
    return n;
}

// A length announced beyond the limit fails before the body is read; one
// that is not announced fails when it grows past it.
void collectBody(CURL *h, BodySink *sink)
{
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &appendToBody);
    // libcurl keeps only the pointer, so the sink has to live until the transfer has ended.
    curl_easy_setopt(h, CURLOPT_WRITEDATA, sink);
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(sink->maxBytes));
}

// How long a watched transfer waits on its sockets before it asks its abort
// checks again.
constexpr int kAbortCheckMs = 100;

// The transfer under the abort check: libcurl's own progress callback comes
// only about once a second while nothing moves, so the transfer runs in a
// multi handle whose waits are short.
CURLcode performWatched(CURL *h, const std::function<bool()> &abort)
{
    // Asked before anything is set up, so a stop that was requested earlier sends nothing.
    if (abort())
        return CURLE_ABORTED_BY_CALLBACK;
    CURLM *multi = curl_multi_init();
    if (!multi)
        return CURLE_OUT_OF_MEMORY;
    CURLcode code = CURLE_OK;
    if (curl_multi_add_handle(multi, h) != CURLM_OK) {
        curl_multi_cleanup(multi);
        return CURLE_OUT_OF_MEMORY;
    }
    for (;;) {
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            code = CURLE_OUT_OF_MEMORY;
            break;
        }
        // Comes before the abort check: a transfer that has just finished keeps its result even if
        // a stop arrived meanwhile.
        if (running == 0) {
            int left = 0;
            code = CURLE_RECV_ERROR; // unless libcurl says how it ended
            // The return value of curl_multi_perform speaks only for the multi handle; how the
            // transfer itself ended is found in its DONE message.
            while (CURLMsg *message = curl_multi_info_read(multi, &left)) {
                if (message->msg == CURLMSG_DONE && message->easy_handle == h)
                    code = message->data.result;
            }
            break;
        }
        if (abort()) {
            code = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        // Returns early when a socket has something to do, so the wait slows no transfer down; an
        // idle one gets its next abort check after about 100 ms.
        if (curl_multi_poll(multi, nullptr, 0, kAbortCheckMs, nullptr) != CURLM_OK) {
            code = CURLE_OUT_OF_MEMORY;
            break;
        }
    }
    // The easy handle has to leave the multi handle before the multi handle is freed. It stays
    // usable, and cookieText still reads from it after a success.
    curl_multi_remove_handle(multi, h);
    curl_multi_cleanup(multi);
    return code;
}

// Runs the transfer. A body too large fails with one code and one message,
// whether its length was announced or not.
CURLcode performInto(CURL *h, const BodySink &body, char *errorBuffer, const std::function<bool()> &abort)
{
    // An empty abort function means that nothing can ask for a stop, so the plain blocking call is
    // enough.
    const CURLcode code = abort ? performWatched(h, abort) : curl_easy_perform(h);
    // An announced length over the limit ends in CURLE_FILESIZE_EXCEEDED, a body that grows past
    // it in CURLE_WRITE_ERROR with overflow set. A write error without overflow has another cause
    // and is passed on unchanged.
    if (code != CURLE_FILESIZE_EXCEEDED && !(code == CURLE_WRITE_ERROR && body.overflow))
        return code;
    const QByteArray why = "the response body is larger than " + QByteArray::number(body.maxBytes)
        + " bytes (http.maxBodyBytes)";
    std::strncpy(errorBuffer, why.constData(), CURL_ERROR_SIZE - 1);
    // strncpy writes no terminator when the text fills the space it is given.
    errorBuffer[CURL_ERROR_SIZE - 1] = '\0';
    return CURLE_FILESIZE_EXCEEDED;
}

QString proxySetting()
{
    return Rara::debugConfig().getConfigStr(QStringLiteral("ENV"), QStringLiteral("proxy"));
}

int positiveLimit(const char *key, int fallback)
{
    const int v = Rara::LYServiceConfig::limit(QLatin1String(key), fallback);
    return v > 0 ? v : fallback; // 0 would mean "no limit" to libcurl
}

// Every handle gets the same guards, before the operation's own options.
void setGuards(CURL *h)
{
    // Keeps libcurl from using signals for its time-outs, which do not mix with requests running
    // on several threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
#if LIBCURL_VERSION_NUM >= 0x075700
    // A transfer given up while its name look-up still waits on a silent
    // name server leaves the look-up's thread behind instead of joining it:
    // a stop does not wait for the resolver's own time-out. That thread runs
    // on in libcurl, which therefore stays loaded.
    static const bool pinned = [] {
        Rara::LYThreadAbort::keepLoaded(reinterpret_cast<const void *>(&curl_easy_init));
        return true;
    }();
    Q_UNUSED(pinned)
    curl_easy_setopt(h, CURLOPT_QUICK_EXIT, 1L);
#endif
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, long(positiveLimit("http.connectTimeoutMs", kConnectTimeoutMs)));
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, long(positiveLimit("http.totalTimeoutMs", kTotalTimeoutMs)));
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // encodeName gives the path in the encoding the file system expects. An empty path leaves
    // libcurl with its default certificate authorities.
    const QByteArray caFile = QFile::encodeName(Rara::LYServiceConfig::caFile());
    if (!caFile.isEmpty())
        curl_easy_setopt(h, CURLOPT_CAINFO, caFile.constData()); // libcurl copies it
}

// Proxy from debug.ini; the text is copied by libcurl.
void setProxy(CURL *h)
{
    // With no proxy configured the option is not set, and libcurl still follows its usual proxy
    // environment variables.
    const QByteArray proxy = proxySetting().toUtf8();
    if (!proxy.isEmpty())
        curl_easy_setopt(h, CURLOPT_PROXY, proxy.constData());
}

// The cookies the response set, as one text: each cookie line followed by ';'.
QByteArray cookieText(CURL *h)
{
    QByteArray text;
    struct curl_slist *list = nullptr;
    // Each entry is a line in the Netscape cookie file format, with fields separated by tabs, not
    // a ready Cookie header value.
    if (curl_easy_getinfo(h, CURLINFO_COOKIELIST, &list) == CURLE_OK) {
        for (struct curl_slist *e = list; e; e = e->next) {
            text += e->data;
            text += ';';
        }
    }
    // The list from curl_easy_getinfo belongs to the caller. It is still null when the call failed
    // or there were no cookies, which the free function accepts.
    curl_slist_free_all(list);
    return text;
}

// Empties the caller's buffer, so a failed request never leaves old cookies.
void clearCookies(char *out, std::size_t size)
{
    if (out && size > 0)
        out[0] = '\0';
}

// The whole cookie text and its terminator, or nothing: a cut cookie would
// pass for a valid one.
bool deliverCookies(const QByteArray &text, char *out, std::size_t size)
{
    // No buffer means that the caller does not want the cookies, which is not a failure.
    if (!out)
        return true;
    // An equal length is already too long because of the terminator: 63 bytes fit a 64-byte
    // buffer, 64 do not. A buffer of size 0 fails even when there are no cookies.
    if (std::size_t(text.size()) >= size)
        return false;
    std::memcpy(out, text.constData(), std::size_t(text.size()));
    out[text.size()] = '\0';
    return true;
}

QString cookiesTooLong(std::size_t length, std::size_t size)
{
    return QStringLiteral("the response's cookies (%1 bytes) do not fit the %2-byte cookie buffer")
        .arg(length)
        .arg(size);
}

// Owns the lines given to CURLOPT_HTTPHEADER. libcurl reads them during the transfer without
// copying them, so the object has to stay in scope until it is over.
struct HeaderList
{
    curl_slist *list = nullptr;
    ~HeaderList() { curl_slist_free_all(list); }
    void add(const QByteArray &line)
    {
        // On failure libcurl keeps the old list; keep it too, so it is freed.
        if (curl_slist *longer = curl_slist_append(list, line.constData()))
            list = longer;
    }
};

// Platform headers of the Huomao room form; empty when the host is not configured.
bool addPlatformHeaders(HeaderList *headers)
{
    const QUrl web(Rara::LYServiceConfig::address(QStringLiteral("huomao.web")));
    if (!web.isValid() || web.host().isEmpty())
        return false;
    const QByteArray scheme = web.scheme().isEmpty() ? QByteArray("https") : web.scheme().toUtf8();
    // An international host name goes out in its ASCII form. port() is -1 when the address names
    // no port and the host then stays bare; port 8443 would append :8443 to both Host and Origin.
    QByteArray host = QUrl::toAce(web.host());
    if (web.port() >= 0)
        host += ':' + QByteArray::number(web.port());
    const QByteArray origin = scheme + "://" + host;
    headers->add("Accept: */*");
    headers->add("Accept-Encoding: gzip, deflate, br");
    headers->add("Accept-Language: zh-CN,zh;q=0.9");
    headers->add("Connection: keep-alive");
    headers->add("Host: " + host);
    headers->add("Origin: " + origin);
    headers->add("Referer: " + origin + "/myroom/roominfo");
    headers->add("Content-Type: application/x-www-form-urlencoded");
    headers->add("X-Requested-With: XMLHttpRequest");
    headers->add("User-Agent: Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
                 "Chrome/63.0.3236.0 Safari/537.36");
    return true;
}

// Frees the easy handle on every way out of a request. The comma expression in the constructor
// runs the global set-up before curl_easy_init; h is null when libcurl could not make a handle, so
// users test it first.
struct Handle
{
    CURL *h;
    Handle() : h((initCurlOnce(), curl_easy_init())) {}
    ~Handle()
    {
        if (h)
            curl_easy_cleanup(h);
    }
};

} // namespace

LYCurlSimple::LYCurlSimple()
    : m_contentType("application/x-www-form-urlencoded")
{
}

// Changes no member: the check goes to LYThreadAbort, where abortChecks() looks it up again for
// each transfer.
void LYCurlSimple::setThreadAbortCheck(std::function<bool()> check)
{
    Rara::LYThreadAbort::set(std::move(check));
}

std::function<bool()> LYCurlSimple::abortChecks() const
{
    const std::function<bool()> &own = m_abortCheck;
    const std::function<bool()> &thread = Rara::LYThreadAbort::check();
    // The returned function holds copies of both checks, so it does not depend on the originals
    // staying as they are. The thread's check is asked only while the object's own one says no.
    if (own && thread)
        return [own, thread] { return own() || thread(); };
    // With neither set the result is empty, which makes performInto use the plain call.
    return own ? own : thread;
}

void LYCurlSimple::guard(CURL *h)
{
    setGuards(h);
    // Has to follow setGuards, because the later value replaces the configured one. Zero or less
    // keeps the configured limit.
    if (m_totalTimeoutMs > 0)
        curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, long(m_totalTimeoutMs));
}

void LYCurlSimple::setOutcome(CURLcode code, const QString &message)
{
    m_lastCode = code;
    m_lastError = message;
}

CURLcode LYCurlSimple::recordOutcome(CURLcode code, const char *errorBuffer)
{
    // Success means that the transfer completed, not that the server agreed: a 404 or a redirect
    // arrives here as CURLE_OK too, since no option set here makes libcurl fail on it or follow
    // it.
    if (code == CURLE_OK) {
        setOutcome(CURLE_OK, QString());
        return code;
    }
    // libcurl does not write a detailed text for every failure. When performWatched stops a
    // transfer before it starts, for instance, the buffer is empty and the general text for the
    // code is used.
    const QString message = errorBuffer[0] ? QString::fromUtf8(errorBuffer)
                                            : QString::fromUtf8(curl_easy_strerror(code));
    setOutcome(code, message);
    // libcurl's own text for the code: it never holds the address or cookies.
    LY_TRACE(QStringLiteral("transfer failed: %1 (%2)").arg(int(code)).arg(QString::fromUtf8(curl_easy_strerror(code))));
    return code;
}

// Runs after recordOutcome has already noted a success, and replaces that entry: to the caller, an
// answer whose cookies are lost is a failed request.
QString LYCurlSimple::cookiesDidNotFit(std::size_t length, std::size_t size)
{
    const QString message = cookiesTooLong(length, size);
    setOutcome(CURLE_WRITE_ERROR, message);
    LY_TRACE(message); // lengths only, never the cookies
    return message;
}

// Returns an empty array for a failure as well as for an empty answer; m_lastCode and m_lastError
// tell the two apart. The caller name is used only for the trace line, and null leaves that line
// out.
QByteArray LYCurlSimple::get(const QString &url, const std::string &cookie, Headers headers, char *cookiesOut,
                             std::size_t cookiesOutSize, const char *caller)
{
    clearCookies(cookiesOut, cookiesOutSize);
    Handle handle;
    if (!handle.h) {
        setOutcome(CURLE_FAILED_INIT, QStringLiteral("no libcurl handle"));
        return QByteArray();
    }
    CURL *h = handle.h;
    guard(h);
    if (caller && !cookie.empty())
        SessionLogFile::debugTrace(__FILE__, caller, __LINE__, QStringLiteral("request with a cookie of %1 bytes").arg(cookie.size()));

    HeaderList list;
    if (headers == Headers::Browser) {
        for (const char *line : kBrowserHeaders)
            list.add(line);
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, list.list);
    }
    const QByteArray urlBytes = url.toUtf8();
    curl_easy_setopt(h, CURLOPT_URL, urlBytes.constData());
    if (!cookie.empty())
        curl_easy_setopt(h, CURLOPT_COOKIE, cookie.c_str());
    setProxy(h);
    curl_easy_setopt(h, CURLOPT_COOKIEFILE, "");
    BodySink body;
    collectBody(h, &body);
    curl_easy_setopt(h, CURLOPT_SSL_ENABLE_ALPN, 0L);
    char error[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error);

    // The transfer runs while the arguments are evaluated, so the error buffer is filled by the
    // time recordOutcome reads it.
    if (recordOutcome(performInto(h, body, error, abortChecks()), error) != CURLE_OK)
        return QByteArray(); // never a partial body as if it were the answer
    // Has to be read before the handle goes out of scope, because the cookies are freed with it.
    const QByteArray cookies = cookieText(h);
    if (!deliverCookies(cookies, cookiesOut, cookiesOutSize)) {
        cookiesDidNotFit(std::size_t(cookies.size()), cookiesOutSize);
        return QByteArray();
    }
    return body.bytes;
}

QString LYCurlSimple::GetSimple(QString url, std::string cookie, char *cookiesOut, std::size_t cookiesOutSize)
{
    const QByteArray body = get(url, cookie, Headers::None, cookiesOut, cookiesOutSize, nullptr);
    // Text ends at the first NUL byte.
    m_lastTextResponse = QString::fromUtf8(body.constData(), int(qstrnlen(body.constData(), uint(body.size()))));
    return m_lastTextResponse;
}

QByteArray LYCurlSimple::GetSimpleForBrowser(QString url, std::string cookie, char *cookiesOut,
                                             std::size_t cookiesOutSize)
{
    // A failed request stores an empty array here, so the previous answer does not linger as the
    // last one.
    m_lastByteResponse = get(url, cookie, Headers::Browser, cookiesOut, cookiesOutSize, Q_FUNC_INFO);
    return m_lastByteResponse;
}

QByteArray LYCurlSimple::GetSimpleForByteArray(QString url, std::string cookie, char *cookiesOut,
                                               std::size_t cookiesOutSize)
{
    m_lastByteResponse = get(url, cookie, Headers::None, cookiesOut, cookiesOutSize, Q_FUNC_INFO);
    return m_lastByteResponse;
}

// On success the body is appended to what response already holds, so a caller that reuses the text
// has to clear it first; on failure it is left untouched. An errorBuffer, when given, is handed to
// libcurl and needs room for CURL_ERROR_SIZE bytes.
CURLcode LYCurlSimple::post(const std::string &url, const std::string &postData, char *errorBuffer,
                            std::string &response, const std::string &cookie, char *cookiesOut,
                            std::size_t cookiesOutSize, Headers headers)
{
    clearCookies(cookiesOut, cookiesOutSize);
    char ownError[CURL_ERROR_SIZE] = {0};
    char *error = errorBuffer ? errorBuffer : ownError;
    error[0] = '\0';

    HeaderList list;
    if (headers == Headers::OctetStream) {
        for (const char *line : kOctetStreamHeaders)
            list.add(line);
    } else if (headers == Headers::Form) {
        list.add("User-Agent: ");
        // With no type given, libcurl adds its default for posted fields, which is the urlencoded
        // form type.
        if (!m_contentType.empty())
            list.add(QByteArray("Content-Type: ") + m_contentType.c_str());
    } else if (headers == Headers::Platform && !addPlatformHeaders(&list)) {
        // The condition above has filled the list as a side effect; this branch runs only when no
        // host was available. It returns before a handle is made, so nothing is sent.
        const char message[] = "huomao.web address is not configured";
        std::strncpy(error, message, CURL_ERROR_SIZE - 1);
        error[CURL_ERROR_SIZE - 1] = '\0';
        setOutcome(CURLE_FAILED_INIT, QString::fromLatin1(message));
        return CURLE_FAILED_INIT;
    }

    Handle handle;
    if (!handle.h) {
        setOutcome(CURLE_FAILED_INIT, QStringLiteral("no libcurl handle"));
        return CURLE_FAILED_INIT;
    }
    CURL *h = handle.h;
    guard(h);
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    if (!cookie.empty())
        curl_easy_setopt(h, CURLOPT_COOKIE, cookie.c_str());
    setProxy(h);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, list.list);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error);
    BodySink body;
    collectBody(h, &body);
    curl_easy_setopt(h, CURLOPT_COOKIEFILE, "");
    curl_easy_setopt(h, CURLOPT_SSL_ENABLE_ALPN, 0L);
    // Also turns the request into a POST. libcurl keeps the pointer rather than a copy, so
    // postData must stay unchanged until the transfer is over.
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, postData.c_str());

    const CURLcode code = recordOutcome(performInto(h, body, error, abortChecks()), error);
    if (code != CURLE_OK)
        return code;
    const QByteArray cookies = cookieText(h);
    if (!deliverCookies(cookies, cookiesOut, cookiesOutSize)) {
        // The transfer itself succeeded, so libcurl has left no message for this failure; it is
        // copied into the caller's buffer here, cut to fit if needed.
        const QByteArray message = cookiesDidNotFit(std::size_t(cookies.size()), cookiesOutSize).toUtf8();
        std::strncpy(error, message.constData(), CURL_ERROR_SIZE - 1);
        error[CURL_ERROR_SIZE - 1] = '\0';
        return CURLE_WRITE_ERROR;
    }
    response.append(body.bytes.constData(), std::size_t(body.bytes.size()));
    return code;
}

// Sends the data with the octet-stream headers and neither checks nor announces it as JSON.
CURLcode LYCurlSimple::PostJson(std::string url, std::string postData, char *errorBuffer, std::string &response,
                                std::string cookie, char *cookiesOut, std::size_t cookiesOutSize)
{
    return post(url, postData, errorBuffer, response, cookie, cookiesOut, cookiesOutSize, Headers::OctetStream);
}

// The Content-Type comes from m_contentType, which the constructor sets to the urlencoded form
// type.
CURLcode LYCurlSimple::PostSimple(std::string url, std::string postData, char *errorBuffer, std::string &response,
                                  std::string cookie, char *cookiesOut, std::size_t cookiesOutSize)
{
    return post(url, postData, errorBuffer, response, cookie, cookiesOut, cookiesOutSize, Headers::Form);
}

CURLcode LYCurlSimple::PostSimpleWithHeader(std::string url, std::string postData, char *errorBuffer,
                                            std::string &response, std::string cookie, char *cookiesOut,
                                            std::size_t cookiesOutSize)
{
    return post(url, postData, errorBuffer, response, cookie, cookiesOut, cookiesOutSize, Headers::Platform);
}

// Each item is a JSON text with the keys "opt" and "val". An item with an unknown name, or one
// whose option takes no text, is skipped without a report. Items apply in order, so the last of
// two with the same option wins.
QString LYCurlSimple::curlSimple(QStringList items)
{
    if (m_optionNames.isEmpty()) {
        for (const OptionName &o : kOptionNames)
            m_optionNames.insert(QLatin1String(o.name), o.number);
    }
    // Cleared first, so that a failure returns the empty text instead of the previous answer.
    m_lastTextResponse.clear();
    Handle handle;
    if (!handle.h) {
        setOutcome(CURLE_FAILED_INIT, QStringLiteral("no libcurl handle"));
        return m_lastTextResponse;
    }
    CURL *h = handle.h;
    guard(h);
    // Set before the items, so an OPT_PROXY item replaces the proxy from debug.ini.
    setProxy(h);

    const LYResolveJson json;
    std::list<QByteArray> values; // libcurl keeps some option texts by pointer (POSTFIELDS)
    for (const QString &item : items) {
        const QString name = json.getString(item, QStringLiteral("opt"));
        const auto it = m_optionNames.constFind(name);
        if (it == m_optionNames.constEnd() || !takesText(name, *it))
            continue;
        // Each value gets its own list element, which stays in place while others are added and
        // lives until the function returns, so a pointer kept by libcurl remains valid through the
        // transfer.
        values.push_back(json.getString(item, QStringLiteral("val")).toUtf8());
        curl_easy_setopt(h, CURLoption(*it), values.back().constData());
    }
    BodySink body;
    collectBody(h, &body);
    char error[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error);

    if (recordOutcome(performInto(h, body, error, abortChecks()), error) == CURLE_OK)
        m_lastTextResponse = QString::fromUtf8(body.bytes.constData(),
                                               int(qstrnlen(body.bytes.constData(), uint(body.bytes.size()))));
    return m_lastTextResponse;
}
