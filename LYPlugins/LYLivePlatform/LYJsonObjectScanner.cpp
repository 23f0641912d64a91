/*
 * Runs a byte-by-byte state machine whose state, depth and gathered bytes outlive each feed, so an
 * object may be cut anywhere between reads. Each byte either waits for a "{", decides whether that
 * brace was noise, or extends the object until its depth returns to zero.
 */
#include "LYJsonObjectScanner.h"

namespace Rara {

namespace {
bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
} // namespace

LYJsonObjectScanner::LYJsonObjectScanner(ObjectSink objects, ErrorSink errors, int maxObjectSize)
    : m_objects(std::move(objects))
    , m_errors(std::move(errors))
    , m_maxObjectSize(maxObjectSize)
{
}

void LYJsonObjectScanner::reset()
{
    m_pending.clear();
    m_state = State::Outside;
    m_depth = 0;
    m_halted = false;
    ++m_generation;
}

void LYJsonObjectScanner::halt()
{
    m_pending.clear();
    m_state = State::Outside;
    m_depth = 0;
    m_halted = true;
    ++m_generation;
}

void LYJsonObjectScanner::dropObject()
{
    m_pending.clear();
    m_state = State::Outside;
    m_depth = 0;
}

void LYJsonObjectScanner::feed(const char *data, int size)
{
    if (m_halted || !data || size <= 0)
        return;
    // A sink's reset() leaves m_halted false, so the flag alone would not show it. The changed
    // generation does, and the rest of this read is then discarded.
    const quint64 generation = m_generation;
    for (int i = 0; i < size; ++i) {
        if (!step(data[i]) || generation != m_generation)
            return;
    }
}

bool LYJsonObjectScanner::step(char c)
{
    if (m_state == State::Outside) {
        if (c == '{') {
            m_pending.append(c);
            m_state = State::Opening;
        }
        return true;
    }
    if (c == '\0') {
        // Objects carry no zero byte: whatever was gathered is not one.
        dropObject();
        return true;
    }
    if (m_state == State::Opening) {
        if (isBlank(c)) {
            m_pending.append(c);
            return true;
        }
        if (c != '"' && c != '}') {
            // The "{" was a noise byte; this byte may open the next object.
            dropObject();
            // The state is Outside again, so this recursion goes one level deep at most. In
            // {{"a":1} the first brace is dropped and the second starts the object.
            return step(c);
        }
        m_state = State::Inside;
        m_depth = 1;
        // Falls through to take c as the object's first member byte.
    }
    // Tested before appending, so an object of exactly the maximum size still passes; with a limit
    // of 8, {"a":1} has 7 bytes and fits.
    if (m_pending.size() >= m_maxObjectSize) {
        halt();
        if (m_errors)
            m_errors();
        return false;
    }
    m_pending.append(c);
    switch (m_state) {
    case State::InString:
        if (c == '\\')
            m_state = State::Escaped;
        else if (c == '"')
            m_state = State::Inside;
        return true;
    case State::Escaped:
        // Whatever follows the backslash is skipped, so an escaped quote does not end the string.
        m_state = State::InString;
        return true;
    case State::Inside:
        if (c == '"') {
            m_state = State::InString;
        } else if (c == '{') {
            ++m_depth;
        } else if (c == '}' && --m_depth == 0) {
            // Holds the bytes while the scanner is cleared before the sink runs, so a reset() or
            // halt() from the sink cannot invalidate them.
            const QByteArray object = m_pending;
            dropObject();
            if (m_objects)
                m_objects(object.constData(), object.size());
        }
        return true;
    case State::Outside:
    case State::Opening:
        break;
    }
    return true;
}

} // namespace Rara
