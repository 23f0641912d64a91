#include "platform/LYWindowProperties.h"

#include <QByteArray>
#include <QLibrary>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace Rara {

LYWindowProperties::~LYWindowProperties() = default;

// Only the xcb types come from the header: the library is resolved at run
// time, so the tool library needs no X11 at link or load time.
struct LYX11WindowProperties::Connection
{
    QLibrary lib{QStringLiteral("xcb"), 1};
    decltype(&xcb_connect) connect = nullptr;
    decltype(&xcb_disconnect) disconnect = nullptr;
    decltype(&xcb_connection_has_error) hasError = nullptr;
    decltype(&xcb_intern_atom) internAtom = nullptr;
    decltype(&xcb_intern_atom_reply) internAtomReply = nullptr;
    decltype(&xcb_get_property) getProperty = nullptr;
    decltype(&xcb_get_property_reply) getPropertyReply = nullptr;
    decltype(&xcb_get_property_value) propertyValue = nullptr;
    decltype(&xcb_get_property_value_length) propertyValueLength = nullptr;
    xcb_connection_t *c = nullptr;
    bool tried = false;

    template<typename F>
    bool resolve(F &f, const char *name)
    {
        f = reinterpret_cast<F>(lib.resolve(name));
        return f != nullptr;
    }

    bool open()
    {
        if (tried)
            return c != nullptr;
        tried = true;
        if (qEnvironmentVariableIsEmpty("DISPLAY") || !lib.load())
            return false;
        if (!(resolve(connect, "xcb_connect") && resolve(disconnect, "xcb_disconnect")
              && resolve(hasError, "xcb_connection_has_error") && resolve(internAtom, "xcb_intern_atom")
              && resolve(internAtomReply, "xcb_intern_atom_reply") && resolve(getProperty, "xcb_get_property")
              && resolve(getPropertyReply, "xcb_get_property_reply") && resolve(propertyValue, "xcb_get_property_value")
              && resolve(propertyValueLength, "xcb_get_property_value_length")))
            return false;
        xcb_connection_t *conn = connect(nullptr, nullptr);
        if (!conn || hasError(conn)) {
            if (conn)
                disconnect(conn);
            return false;
        }
        c = conn;
        return true;
    }

    ~Connection()
    {
        if (c)
            disconnect(c);
    }
};

LYX11WindowProperties::LYX11WindowProperties() : m_x(new Connection) {}

LYX11WindowProperties::~LYX11WindowProperties() = default;

qint64 LYX11WindowProperties::value(quintptr window, const QString &name)
{
    if (!window || name.isEmpty() || !m_x->open())
        return 0;
    const QByteArray atomName = name.toUtf8();
    xcb_intern_atom_reply_t *atom
        = m_x->internAtomReply(m_x->c, m_x->internAtom(m_x->c, 1, quint16(atomName.size()), atomName.constData()), nullptr);
    if (!atom)
        return 0;
    const xcb_atom_t property = atom->atom;
    std::free(atom);
    if (property == XCB_ATOM_NONE)
        return 0;
    xcb_get_property_reply_t *reply = m_x->getPropertyReply(
        m_x->c, m_x->getProperty(m_x->c, 0, xcb_window_t(window), property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1), nullptr);
    if (!reply)
        return 0;
    qint64 result = 0;
    if (reply->format == 32 && m_x->propertyValueLength(reply) >= 1) {
        qint32 v = 0;
        std::memcpy(&v, m_x->propertyValue(reply), sizeof v);
        result = v;
    }
    std::free(reply);
    return result;
}

} // namespace Rara
