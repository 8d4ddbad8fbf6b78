/*
 * Carries DevTools messages over one transport. send attaches the session id to a call; wait_reply
 * waits for that call's reply and also ends the wait when the call's session is marked gone.
 * on_message sorts incoming text into replies, which are settled by id, and events, which go to
 * the handler. Gone sessions are kept in one set, fed both by detach events and by CdpCore.
 */
#include "automation/browser/cdp/cdp_connection.h"

namespace quorvik::browser::cdp {

int CdpConnection::send(const std::string& method, const Json& params,
                        const std::string& session_id) {
    Json extra = Json::object();
    if (!session_id.empty()) extra["sessionId"] = session_id;
    return send_call(method, params, extra, session_id);
}

Json CdpConnection::wait_reply(int id, const QDeadlineTimer& deadline) {
    const std::string session = call_scope(id);
    std::function<bool()> gone;
    // Only session-scoped calls get a gone check; browser-level calls wait for their reply or
    // their deadline.
    if (!session.empty()) gone = [this, session] { return is_session_gone(session); };
    return wait_for(id, deadline, gone);
}

void CdpConnection::mark_session_gone(const std::string& session_id) {
    if (m_gone_sessions.insert(session_id).second) pump().notify();
}

void CdpConnection::on_message(const QByteArray& text) {
    Json message;
    if (!parse_object(text, message)) return;
    const auto id = message.find("id");
    if (id != message.end() && id->is_number_integer()) {
        // A reply nobody waits for is dropped by settle().
        if (const auto error = message.find("error"); error != message.end()) {
            std::string reason = error->value("message", std::string("unknown error"));
            // A string data field is appended, so the message 'Invalid parameters' with data 'x'
            // reads 'Invalid parameters (x)'.
            if (const auto data = error->find("data"); data != error->end() && data->is_string())
                reason += " (" + data->get<std::string>() + ")";
            settle(id->get<int>(), Json(), std::move(reason));
        } else {
            settle(id->get<int>(), message.value("result", Json::object()));
        }
        return;
    }
    const std::string method = message.value("method", std::string());
    if (method.empty()) return;
    const std::string session = message.value("sessionId", std::string());
    static const Json kEmpty = Json::object();
    const auto params = message.find("params");
    const Json& p = params != message.end() ? *params : kEmpty;
    // Detach events mark the session gone before the handler runs, so the page's own checks
    // already see it as gone.
    if (method == "Target.detachedFromTarget")
        mark_session_gone(p.value("sessionId", std::string()));
    if (method == "Inspector.detached" && !session.empty()) mark_session_gone(session);
    if (m_handler) m_handler(method, p, session);
    pump().notify();
}

}  // namespace quorvik::browser::cdp
