/*
 * Posts JSON requests to the business server and hands the outcome to a callback, and shows error
 * boxes. request() packs the program, callback and user data into a RequestContext that travels
 * with the transfer as a bare pointer; onReply() takes it back, sorts timeout, network failure and
 * finished reply apart, and lets readReply() split a finished body into code, text and data. The
 * program value chooses the text table and whether a log line is written.
 */
#include "SxbServerHelper.h"

#include "KTCenterTranslation.h"
#include "KTTranslation.h"
#include "LYJsonText.h"
#include "LotteryServices.h"
#include "LYSessionLog.h"
#include "NetworkHelper.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QTimer>
#include <QUrl>

#include <memory>

namespace {

// One request's own record, freed after the single report.
struct RequestContext
{
    // Kept with the request because onReply() needs it to pick the table for its error texts.
    LotteryProgram program;
    SxbServerHelper::Callback callback;
    // Passed back to the callback as it came; it is not freed here, so the caller keeps it valid
    // until the report.
    void *userData;
};

// These are lookup keys, not texts to show; their spelling must stay the same as in the text
// tables.
const char *kTimeoutKey = "Not received reply unitl timeout.";
const char *kNetworkKey = "Network reply error.";
const char *kParseKey = "Josn parse error.";

void onReply(int status, const QByteArray &body, void *context, QString)
{
    // Takes ownership before anything else, so the record is freed on every way out, also when
    // there is no callback.
    std::unique_ptr<RequestContext> ctx(static_cast<RequestContext *>(context));
    if (!ctx->callback)
        return;
    switch (status) {
    case NetworkHelper::TimedOut:
        ctx->callback(SxbServerHelper::Timeout, SxbServerHelper::tableText(ctx->program, QLatin1String(kTimeoutKey)),
                      QVariantMap(), ctx->userData);
        break;
    case NetworkHelper::Failed:
        ctx->callback(SxbServerHelper::NetworkError,
                      SxbServerHelper::tableText(ctx->program, QLatin1String(kNetworkKey)), QVariantMap(), ctx->userData);
        break;
    case NetworkHelper::Finished: {
        int code = 0;
        QString info;
        QVariantMap data;
        SxbServerHelper::readReply(ctx->program, body, &code, &info, &data);
        ctx->callback(code, info, data, ctx->userData);
        break;
    }
    default:
        break;
    }
}

} // namespace

QString SxbServerHelper::tableText(LotteryProgram program, const QString &key)
{
    return program == LotteryProgram::Console ? KTTranslation::instance()->getTranlation(key)
                                              : KTCenter::LYTranslation::instance()->getTranlation(key);
}

QString SxbServerHelper::bodyText(const QVariantMap &body)
{
    return QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(body)).toJson(QJsonDocument::Indented));
}

void SxbServerHelper::request(LotteryProgram program, const QVariantMap &body, const QString &svc, const QString &cmd,
                              Callback callback, void *userData, int timeoutMs)
{
    const QString text = bodyText(body);
    // Logs the length of the body, not its content.
    if (program == LotteryProgram::Centre)
        LY_SLOG << QStringLiteral("business server request svc=%1 cmd=%2, body length %3").arg(svc, cmd).arg(text.size());
    // Owned by onReply() from here on; request() must not touch or free it after handing it over.
    auto *ctx = new RequestContext{program, callback, userData};
    QString error;
    const QUrl url = LotteryServices::businessUrl(svc, cmd, &error);
    if (!url.isValid()) {
        qWarning().noquote() << "business server:" << error;
        // Reported like a failed transfer, from the event loop.
        QTimer::singleShot(0, QCoreApplication::instance(), [ctx] { onReply(NetworkHelper::Failed, QByteArray(), ctx, QString()); });
        return;
    }
    NetworkHelper::post(url.toString(QUrl::FullyEncoded), text, &onReply, ctx, QString(), timeoutMs);
}

void SxbServerHelper::readReply(LotteryProgram program, const QByteArray &reply, int *errorCode, QString *errorInfo,
                                QVariantMap *data)
{
    const QJsonDocument doc = LYJsonText::read(reply);
    // Catches an empty body and broken JSON, and also valid JSON whose top level is an array.
    if (!doc.isObject()) {
        *errorCode = ParseError;
        *errorInfo = tableText(program, QLatin1String(kParseKey));
        *data = QVariantMap();
        return;
    }
    const QJsonObject o = doc.object();
    // A number 0 stays 0, while the string "0", a fraction such as 1.5 or a missing code becomes
    // ParseError. A missing text or data object leaves the other outputs empty without changing
    // the code.
    const QJsonValue code = o.value(QStringLiteral("errorCode"));
    // A code of another type is no success.
    *errorCode = code.isDouble() ? code.toInt(ParseError) : int(ParseError);
    *errorInfo = o.value(QStringLiteral("errorInfo")).toString();
    *data = o.value(QStringLiteral("data")).toObject().toVariantMap();
}

QString SxbServerHelper::errorCodeMessage(LotteryProgram program, int code, const QString &text)
{
    // The console shows text as it stands; the draw centre treats it as a key and looks it up in
    // its table.
    if (program == LotteryProgram::Console)
        return QStringLiteral("错误码:   %1\n错误信息: %2").arg(code).arg(text);
    return QStringLiteral("错误码: %1\n错误信息: %2").arg(code).arg(tableText(program, text));
}

void SxbServerHelper::showErrorCodeBox(LotteryProgram program, int code, const QString &text, QWidget *parent,
                                       const QString &title)
{
    const QString message = errorCodeMessage(program, code, text);
    // Logged before the box opens, because critical() returns only once the user has closed it.
    if (program == LotteryProgram::Centre)
        LY_SLOG << QStringLiteral("Error! ") + title + QStringLiteral(", ") + message;
    QMessageBox::critical(parent, title, message, QMessageBox::Ok);
}

void SxbServerHelper::showErrorBox(const QString &text, QWidget *parent)
{
    QMessageBox::critical(parent, QStringLiteral("Error"), text, QMessageBox::Ok);
}
