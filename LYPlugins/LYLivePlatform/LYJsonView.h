#pragma once

#include "LYJsonText.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QLatin1String>
#include <QString>
#include <QVarLengthArray>

#include <utility>

// Chat messages read in place. A chat message is one small JSON object of
// which a record writer wants a handful of members; Qt's parser builds the
// whole of it (every number goes through a locale-aware conversion) and
// costs more than the record. The view reads such a text where it lies, in
// one pass that checks it, and finds members by walking their keys.
//
// The view reads only the plain form chat servers send: keys without
// escapes, strings of valid UTF-8 without raw control characters, escapes
// of the common kinds (no surrogate written as an escape), numbers without
// an exponent, up to 19 digits, and objects nested no deeper than
// kMaxDepth. Qt's parser takes every such text, with the same values. For
// anything else read() answers false without judging it: such texts go to
// LYJsonText::parseObject, which decides. withObject() does that choice.
//
// Objects, arrays and values offer the part of Qt's JSON classes that the
// record writers use, with the same answers, so one writer's code serves
// both.
class LYJsonView
{
public:
    static constexpr int kMaxDepth = 32;

    class Object;
    class Array;

    class Value
    {
    public:
        Value() = default; // undefined

        bool isUndefined() const { return !m_view; }
        bool isNull() const { return type() == Null; }
        bool isBool() const { return type() == False || type() == True; }
        bool isDouble() const { return type() == Integer || type() == Decimal; }
        bool isString() const { return type() == String || type() == EscapedString; }
        bool isObject() const { return type() == ObjectType; }
        bool isArray() const { return type() == ArrayType; }

        // As QJsonValue's: a string's text (else a null text), a number
        // (else defaultValue), ...
        QString toString() const;
        double toDouble(double defaultValue = 0) const;
        bool toBool(bool defaultValue = false) const;
        Object toObject() const;
        Array toArray() const;
        // The value as Qt's parser gives it.
        QJsonValue toJsonValue() const;

    private:
        friend class LYJsonView;
        Value(const LYJsonView *view, int index) : m_view(view), m_index(index) {}
        int type() const;
        qint64 wholeNumber() const;

        const LYJsonView *m_view = nullptr;
        int m_index = -1;
    };

    class Object
    {
    public:
        Object() = default; // empty
        // Undefined when the object has no such member.
        Value value(QLatin1String key) const;
        Value operator[](QLatin1String key) const { return value(key); }
        int size() const;
        bool isEmpty() const { return size() == 0; }
        // The object as Qt's parser gives it (parsing its text again).
        QJsonObject toQtObject() const;

    private:
        friend class LYJsonView;
        Object(const LYJsonView *view, int index) : m_view(view), m_index(index) {}

        const LYJsonView *m_view = nullptr;
        int m_index = -1;
    };

    class Array
    {
    public:
        Array() = default; // empty
        int size() const;
        bool isEmpty() const { return size() == 0; }
        // Undefined beyond the end.
        Value at(int i) const;

        class const_iterator
        {
        public:
            Value operator*() const { return Value(m_view, m_index); }
            const_iterator &operator++();
            bool operator!=(const const_iterator &other) const { return m_index != other.m_index; }

        private:
            friend class Array;
            const_iterator(const LYJsonView *view, int index) : m_view(view), m_index(index) {}
            const LYJsonView *m_view;
            int m_index;
        };
        const_iterator begin() const;
        const_iterator end() const;

    private:
        friend class LYJsonView;
        Array(const LYJsonView *view, int index) : m_view(view), m_index(index) {}

        const LYJsonView *m_view = nullptr;
        int m_index = -1;
    };

    // True when the text (size bytes, which must stay where they are while
    // the view is used) is one JSON object of the plain form, in which no
    // object names a key twice and no key is one LYJsonText::refusedKey()
    // refuses; false for anything else, which Qt's parser may or may not
    // take.
    bool read(const char *json, int size);
    // The same for bytes the view keeps (shared): a view read so can be
    // copied and kept.
    bool read(const QByteArray &json);
    // The object read; empty before a successful read().
    Object object() const { return m_nodes.isEmpty() ? Object() : Object(this, 0); }

    // The object read, as Qt's parser gives it (parsing the text again).
    QJsonObject toQtObject() const;

    // Calls f once with the text's object, as an Object of a view or, for a
    // text the view does not read, as the QJsonObject of
    // LYJsonText::parseObject, when that would take the text; false, and no
    // call, when it would not. f is called during the call only.
    template <typename F>
    static bool withObject(const char *json, int size, F &&f)
    {
        LYJsonView view;
        if (view.read(json, size)) {
            std::forward<F>(f)(view.object());
            return true;
        }
        QJsonObject object;
        if (!view.parsedByQt(json, size, &object))
            return false;
        std::forward<F>(f)(qAsConst(object));
        return true;
    }

private:
    friend class LYJsonMessage;
    enum Type : unsigned char { Null, False, True, Integer, Decimal, String, EscapedString, ObjectType, ArrayType };
    struct Node
    {
        Type type;
        int begin; // the value's text (a string's without its quotes)
        int end;
        int keyBegin; // the member's key, without quotes (members only)
        int keyEnd;
        int next; // the node after this value and all it holds
        int count; // members or elements
    };
    class Reader;

    // LYJsonText::parseObject of a text this view refused. One refused for
    // naming a key twice, or for a key LYJsonText::refusedKey() refuses, is
    // refused again without a second walk.
    bool parsedByQt(const char *json, int size, QJsonObject *out) const;
    const Node &node(int index) const { return m_nodes[index]; }
    // The member of that object with that key; -1 when it has none.
    int memberIndex(int object, QLatin1String key) const;

    const char *m_text = nullptr;
    // Whether the last read() met a key named twice or one refused alone.
    bool m_keyRefused = false;
    QByteArray m_kept;
    QVarLengthArray<Node, 48> m_nodes;
};

// A chat message's one JSON object as a codec hands it on: a view of its
// text, valid during the codec's call only, or, for a text the view leaves
// to Qt's parser, Qt's object. Record writers read it through visit(), with
// the same code for both; it converts to a QJsonObject for whoever wants
// Qt's (parsing the text again), so a sink taking a QJsonObject still fits.
class LYJsonMessage
{
public:
    LYJsonMessage() = default; // an empty object
    explicit LYJsonMessage(const LYJsonView *view) : m_view(view) {}
    explicit LYJsonMessage(const QJsonObject &object) : m_object(object) {}

    QJsonObject toObject() const { return m_view ? m_view->toQtObject() : m_object; }
    operator QJsonObject() const { return toObject(); }

    // f(object), object being an LYJsonView::Object or a QJsonObject.
    template <typename F>
    void visit(F &&f) const
    {
        if (m_view)
            f(m_view->object());
        else
            f(m_object);
    }

    // Calls f once with the text's message when LYJsonText::parseObject
    // would take the text; false, and no call, when it would not.
    template <typename F>
    static bool read(const char *json, int size, F &&f)
    {
        LYJsonView view;
        if (view.read(json, size)) {
            f(LYJsonMessage(&view));
            return true;
        }
        QJsonObject object;
        if (!view.parsedByQt(json, size, &object))
            return false;
        f(LYJsonMessage(object));
        return true;
    }

private:
    const LYJsonView *m_view = nullptr;
    QJsonObject m_object;
};

// The value's text in the way of LYJsonText (see there), for values of a view.
namespace LYJsonText {
QString text(const LYJsonView::Value &value, int significantDigits = 6);
inline QString text(const LYJsonView::Object &object, const char *key, int significantDigits = 6)
{
    return text(object.value(QLatin1String(key)), significantDigits);
}
qint64 integer(const LYJsonView::Value &value);
double number(const LYJsonView::Value &value);
// The value as Qt's parser gives it, for code that reads both kinds.
inline const QJsonValue &qtValue(const QJsonValue &value)
{
    return value;
}
inline QJsonValue qtValue(const LYJsonView::Value &value)
{
    return value.toJsonValue();
}
} // namespace LYJsonText
