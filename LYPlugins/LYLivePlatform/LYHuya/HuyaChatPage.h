#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

class QWebChannel;
class QWebEnginePage;
class QWebEngineProfile;
class QWebEngineView;

namespace Rara {

// The object the chat page reaches as "DMHuya": one method, nothing else of
// the plug-in.
class HuyaPageBridge : public QObject
{
    Q_OBJECT
public:
    // session: the host's number of the chat session the post belongs to.
    using Sink = std::function<void(const QString &text, quint64 session)>;
    explicit HuyaPageBridge(Sink sink, QObject *parent = nullptr)
        : QObject(parent)
        , m_sink(std::move(sink))
    {
    }

    // The page's post of one record, marked with its session (a whole
    // number as the page writes it); returning acknowledges it.
    Q_INVOKABLE void reciveDMMsg(const QString &text, double session)
    {
        if (m_sink)
            m_sink(text, session >= 0 && session < 9007199254740992.0 ? quint64(session) : 0);
    }

private:
    Sink m_sink;
};

// The chat page in a view that is never shown, in an off-the-record profile
// of its own. It shows only its own page: navigation elsewhere, new windows
// and script dialogs are refused, and the page's console lines go to the
// debug log.
class HuyaChatPage : public QObject
{
    Q_OBJECT
public:
    explicit HuyaChatPage(HuyaPageBridge::Sink sink, QObject *parent = nullptr);
    ~HuyaChatPage() override;

    static QUrl pageUrl() { return QUrl(QStringLiteral("qrc:/LYHuya/index.html")); }

    void runScript(const QString &script);
    QWebEnginePage *page() const;

signals:
    void loadFinished(bool ok);

private:
    QWebEngineProfile *m_profile;
    QWebEngineView *m_view;
    QWebChannel *m_channel;
    HuyaPageBridge *m_bridge;
};

} // namespace Rara
