/*
 * Lists the top-level windows of an X11 session and reads their properties through xcb functions
 * looked up at run time. The public methods first call Connection::open(), which loads the
 * library, resolves the functions and connects on its first call, and afterwards just repeats that
 * outcome. Names then become atoms, property() fetches raw bytes, words() turns them into 32-bit
 * values, and the public methods build their results from these. One Connection, and so at most
 * one X connection, serves the object for its whole life.
 */
#include "platform/LYX11TopLevelWindows.h"

#include <QByteArray>
#include <QFileInfo>
#include <QLibrary>

#include <xcb/xcb.h>

#include <cstdlib>
#include <unistd.h>

namespace Rara {

// Only the xcb types come from the header: the library itself is resolved at
// run time, so the tool library needs no X11 at link or load time.
struct LYX11TopLevelWindows::Connection
{
    QLibrary lib{QStringLiteral("xcb"), 1};
    decltype(&xcb_connect) connect = nullptr;
    decltype(&xcb_disconnect) disconnect = nullptr;
    decltype(&xcb_connection_has_error) hasError = nullptr;
    decltype(&xcb_get_setup) getSetup = nullptr;
    decltype(&xcb_setup_roots_iterator) rootsIterator = nullptr;
    decltype(&xcb_screen_next) screenNext = nullptr;
    decltype(&xcb_intern_atom) internAtom = nullptr;
    decltype(&xcb_intern_atom_reply) internAtomReply = nullptr;
    decltype(&xcb_get_property) getProperty = nullptr;
    decltype(&xcb_get_property_reply) getPropertyReply = nullptr;
    decltype(&xcb_get_property_value) propertyValue = nullptr;
    decltype(&xcb_get_property_value_length) propertyValueLength = nullptr;

    // Set only once open() has fully succeeded, so a non-null pointer also means that every
    // function above is resolved and root is valid.
    xcb_connection_t *c = nullptr;
    xcb_window_t root = 0;
    bool tried = false;

    template<typename F>
    bool resolve(F &f, const char *name)
    {
        f = reinterpret_cast<F>(lib.resolve(name));
        return f != nullptr;
    }

    // Must return true before atom(), property() or words() is called, since they use the function
    // pointers and c unchecked.
    bool open()
    {
        if (tried)
            return c != nullptr;
        // Set before the first attempt, so a failure is remembered too: a display that appears
        // later is not picked up by this object.
        tried = true;
        if (qEnvironmentVariableIsEmpty("DISPLAY") || !lib.load())
            return false;
        if (!(resolve(connect, "xcb_connect") && resolve(disconnect, "xcb_disconnect")
              && resolve(hasError, "xcb_connection_has_error") && resolve(getSetup, "xcb_get_setup")
              && resolve(rootsIterator, "xcb_setup_roots_iterator") && resolve(screenNext, "xcb_screen_next")
              && resolve(internAtom, "xcb_intern_atom") && resolve(internAtomReply, "xcb_intern_atom_reply")
              && resolve(getProperty, "xcb_get_property") && resolve(getPropertyReply, "xcb_get_property_reply")
              && resolve(propertyValue, "xcb_get_property_value")
              && resolve(propertyValueLength, "xcb_get_property_value_length")))
            return false;
        int screen = 0;
        xcb_connection_t *conn = connect(nullptr, &screen);
        // xcb_connect reports failure through an error state on a non-null connection, and even
        // such a connection has to be released with xcb_disconnect.
        if (!conn || hasError(conn)) {
            if (conn)
                disconnect(conn);
            return false;
        }
        // The display string selects the screen: with ":0.1" the number is 1 and the loop steps
        // once, to the second screen. Running out of screens leaves rem at 0, which counts as a
        // failed open.
        xcb_screen_iterator_t it = rootsIterator(getSetup(conn));
        for (int i = 0; i < screen && it.rem; ++i)
            screenNext(&it);
        if (!it.rem) {
            disconnect(conn);
            return false;
        }
        c = conn;
        root = it.data->root;
        return true;
    }

    ~Connection()
    {
        if (c)
            disconnect(c);
    }

    xcb_atom_t atom(const char *name)
    {
        // The 1 asks for existing atoms only, so a name that nobody has registered gives
        // XCB_ATOM_NONE instead of creating an atom. The reply belongs to the caller and is
        // released with free.
        xcb_intern_atom_reply_t *r = internAtomReply(c, internAtom(c, 1, uint16_t(qstrlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(r);
        return a;
    }

    // The property's bytes, or empty when missing; format gets 8, 16 or 32.
    QByteArray property(xcb_window_t w, xcb_atom_t prop, xcb_atom_t type, int *format = nullptr)
    {
        if (prop == XCB_ATOM_NONE)
            return {};
        // The length counts 4-byte units, so at most 65536 * 4 = 262144 bytes are read and a
        // longer property is cut there. The 0 after the connection leaves the property in place.
        xcb_get_property_reply_t *r =
            getPropertyReply(c, getProperty(c, 0, w, prop, type, 0, 1 << 16), nullptr);
        // The reply is null on an error, for instance when the window was destroyed after it was
        // listed.
        if (!r)
            return {};
        // Copies the bytes, because the value lies inside the reply that is freed below.
        QByteArray bytes(static_cast<const char *>(propertyValue(r)), propertyValueLength(r));
        if (format)
            *format = r->format;
        std::free(r);
        return bytes;
    }

    QVector<quint32> words(xcb_window_t w, xcb_atom_t prop, xcb_atom_t type)
    {
        // property() leaves the format untouched when it finds nothing to read, so starting from 0
        // makes that case fail the test for 32.
        int format = 0;
        const QByteArray b = property(w, prop, type, &format);
        QVector<quint32> out;
        if (format != 32)
            return out;
        // Takes whole values only: 12 bytes give three values, and a remainder shorter than 4
        // bytes would be dropped.
        for (int i = 0; i + 4 <= b.size(); i += 4)
            out.append(*reinterpret_cast<const quint32 *>(b.constData() + i));
        return out;
    }
};

// Makes an unconnected Connection; nothing is loaded until a method needs the display.
LYX11TopLevelWindows::LYX11TopLevelWindows()
    : m_x(new Connection)
{
}

// Defined here because the unique_ptr needs the complete Connection type to delete it, and the
// header only declares that type.
LYX11TopLevelWindows::~LYX11TopLevelWindows() = default;

QVector<quint32> LYX11TopLevelWindows::propertyWords(quintptr window, const QString &name)
{
    if (!window || name.isEmpty() || !m_x->open())
        return {};
    return m_x->words(xcb_window_t(window), m_x->atom(name.toUtf8().constData()), XCB_GET_PROPERTY_TYPE_ANY);
}

QVector<quintptr> LYX11TopLevelWindows::windows()
{
    QVector<quintptr> out;
    if (!m_x->open())
        return out;
    // The stacking list runs bottom to top; the plain list has no order to keep.
    QVector<quint32> list = m_x->words(m_x->root, m_x->atom("_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW);
    // An empty stacking list, not just a missing one, also leads to the plain list.
    if (list.isEmpty())
        list = m_x->words(m_x->root, m_x->atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW);
    // Reversed so that the topmost window comes first: a stacking list of 5, 7, 9 is returned as
    // 9, 7, 5.
    for (int i = list.size() - 1; i >= 0; --i)
        out.append(list.at(i));
    return out;
}

LYTopLevelWindows::Info LYX11TopLevelWindows::info(quintptr window)
{
    Info info;
    if (!m_x->open() || window == 0)
        return info;
    const xcb_window_t w = xcb_window_t(window);

    // WM_CLASS holds the instance name then the class name, each ending in NUL.
    const QList<QByteArray> cls = m_x->property(w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING).split('\0');
    // "xterm\0XTerm\0" splits into "xterm", "XTerm" and an empty part, so index 1 is the class. A
    // missing property splits into a single empty part and leaves className unset.
    if (cls.size() >= 2)
        info.className = QString::fromLocal8Bit(cls.at(1));

    const QByteArray name = m_x->property(w, m_x->atom("_NET_WM_NAME"), m_x->atom("UTF8_STRING"));
    info.title = !name.isEmpty() ? QString::fromUtf8(name)
                                 : QString::fromLocal8Bit(m_x->property(w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING));

    const QVector<quint32> pid = m_x->words(w, m_x->atom("_NET_WM_PID"), XCB_ATOM_CARDINAL);
    if (!pid.isEmpty() && pid.first() == quint32(::getpid())) {
        // A window of this very process is marked by an empty image name, which differs from the
        // "unknown" given when the process or its executable cannot be determined.
        info.imageName = QString();
    } else {
        const QString exe = pid.isEmpty() ? QString()
                                          : QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid.first())).symLinkTarget();
        info.imageName = exe.isEmpty() ? QStringLiteral("unknown") : exe;
    }

    const QVector<quint32> types = m_x->words(w, m_x->atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM);
    const xcb_atom_t utility = m_x->atom("_NET_WM_WINDOW_TYPE_UTILITY");
    const xcb_atom_t toolbar = m_x->atom("_NET_WM_WINDOW_TYPE_TOOLBAR");
    for (quint32 t : types) {
        // The property may list several types, and one match is enough. The test against
        // XCB_ATOM_NONE keeps a zero entry from matching a type atom that does not exist on this
        // display.
        if (t != XCB_ATOM_NONE && (t == utility || t == toolbar))
            info.toolWindow = true;
    }
    // Windows a window manager lists are never children of another window.
    info.childWindow = false;
    return info;
}

} // namespace Rara
