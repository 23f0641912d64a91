/*
 * The constructor does all the setup, and a failed listen() does not stop it but shows in
 * isListening().
 */
#include "LYBodyLimitServer.h"

namespace LYTest {

LYBodyLimitServer::LYBodyLimitServer(int limit, int length, bool chunked)
    : m_body(length, 'b')
    , m_listening(m_server.listen())
{
    m_appData.writeServices({}, {{QStringLiteral("http.maxBodyBytes"), limit}});
    // Both forms carry the same m_body, so body() is what to compare with.
    m_server.setDefaultAnswer(chunked ? LYHttpAnswer::makeChunked(200, m_body, 300)
                                      : LYHttpAnswer::make(200, m_body));
}

} // namespace LYTest
