#include "automation/browser/cdp/cdp_connection.h"

#include "automation/browser/browser.h"

namespace quorvik::browser::cdp {

CdpConnection::CdpConnection(std::unique_ptr<Transport> transport, Pump& pump)
    : m_transport(std::move(transport)), m_pump(pump) {
    connect(m_transport.get(), &Transport::message, this, &CdpConnection::on_message);
    connect(m_transport.get(), &Transport::disconnected, this,
            [this] { m_pump.close(kClosedText); });
}

CdpConnection::~CdpConnection() {
    disconnect(m_transport.get(), nullptr, this, nullptr);
}

int CdpConnection::send(const std::string& method, const Json& params,
                        const std::string& session_id) {
    const int id = m_next_id++;
    Json message = {{"id", id}, {"method", method}, {"params", params}};
    if (!session_id.empty()) message["sessionId"] = session_id;
    Pending& pending = m_pending[id];
    pending.method = method;
    pending.session_id = session_id;
    m_transport->send(
        QByteArray::fromStdString(message.dump(-1, ' ', false, Json::error_handler_t::replace)));
    return id;
}

void CdpConnection::post(const std::string& method, const Json& params,
                         const std::string& session_id) {
    discard(send(method, params, session_id));
}

Json CdpConnection::wait_reply(int id, const QDeadlineTimer& deadline) {
    auto it = m_pending.find(id);
    if (it == m_pending.end()) throw BrowserError("Internal error: no such browser call.");
    const std::string session = it->second.session_id;
    try {
        m_pump.wait_until(
            [&] {
                const auto found = m_pending.find(id);
                return found->second.done || (!session.empty() && is_session_gone(session));
            },
            deadline);
    } catch (...) {
        m_pending.erase(id);
        throw;
    }
    Pending pending = std::move(m_pending[id]);
    m_pending.erase(id);
    if (!pending.done) {
        if (!session.empty() && is_session_gone(session)) throw BrowserClosedError(kClosedText);
        throw TimeoutError(QString("The browser did not answer %1 in time.")
                               .arg(QString::fromStdString(pending.method)));
    }
    if (!pending.error.empty()) {
        throw BrowserError(QString("The browser refused %1: %2")
                               .arg(QString::fromStdString(pending.method),
                                    QString::fromStdString(pending.error)));
    }
    return std::move(pending.result);
}

void CdpConnection::mark_session_gone(const std::string& session_id) {
    if (m_gone_sessions.insert(session_id).second) m_pump.notify();
}

void CdpConnection::on_message(const QByteArray& text) {
    const Json message = Json::parse(text.constBegin(), text.constEnd(), nullptr, false);
    if (!message.is_object()) return;
    const auto id = message.find("id");
    if (id != message.end() && id->is_number_integer()) {
        const auto it = m_pending.find(id->get<int>());
        if (it == m_pending.end()) return;  // a reply nobody waits for
        it->second.done = true;
        if (const auto error = message.find("error"); error != message.end()) {
            it->second.error = error->value("message", std::string("unknown error"));
            if (const auto data = error->find("data"); data != error->end() && data->is_string())
                it->second.error += " (" + data->get<std::string>() + ")";
        } else {
            it->second.result = message.value("result", Json::object());
        }
        m_pump.notify();
        return;
    }
    const std::string method = message.value("method", std::string());
    if (method.empty()) return;
    const std::string session = message.value("sessionId", std::string());
    static const Json kEmpty = Json::object();
    const auto params = message.find("params");
    const Json& p = params != message.end() ? *params : kEmpty;
    if (method == "Target.detachedFromTarget")
        mark_session_gone(p.value("sessionId", std::string()));
    if (method == "Inspector.detached" && !session.empty()) mark_session_gone(session);
    if (m_handler) m_handler(method, p, session);
    m_pump.notify();
}

}  // namespace quorvik::browser::cdp
