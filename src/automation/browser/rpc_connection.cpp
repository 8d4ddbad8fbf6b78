/*
 * Sends numbered JSON calls over one transport and matches replies through a map keyed by id.
 * send_call registers a Pending entry, and the subclass's on_message parses each message and calls
 * settle, which marks the entry done and notifies the pump. wait_for runs the pump until the entry
 * is done, removes it and turns it into a result or an exception. A transport disconnect closes
 * the pump, so every wait then throws BrowserClosedError.
 */
#include "automation/browser/rpc_connection.h"

#include "automation/browser/browser.h"

namespace quorvik::browser {

RpcConnection::RpcConnection(std::unique_ptr<Transport> transport, Pump& pump)
    : m_transport(std::move(transport)), m_pump(pump) {
    connect(m_transport.get(), &Transport::message, this,
            [this](const QByteArray& text) { on_message(text); });
    connect(m_transport.get(), &Transport::disconnected, this,
            [this] { m_pump.close(kClosedText); });
}

RpcConnection::~RpcConnection() {
    // The transport may still signal as it closes, after the protocol's
    // half of this object is gone.
    disconnect(m_transport.get(), nullptr, this, nullptr);
}

int RpcConnection::send_call(const std::string& method, const Json& params, const Json& extra,
                             const std::string& scope) {
    // Ids start at 1 and only increase, so each call of this connection has its own.
    const int id = m_next_id++;
    Json message = {{"id", id}, {"method", method}, {"params", params}};
    // Members of extra are merged in and replace any of the same name.
    if (extra.is_object()) message.update(extra);
    Pending& pending = m_pending[id];
    pending.method = method;
    pending.scope = scope;
    m_transport->send(
        QByteArray::fromStdString(message.dump(-1, ' ', false, Json::error_handler_t::replace)));
    return id;
}

std::string RpcConnection::call_scope(int id) const {
    const auto it = m_pending.find(id);
    return it == m_pending.end() ? std::string() : it->second.scope;
}

Json RpcConnection::wait_for(int id, const QDeadlineTimer& deadline,
                             const std::function<bool()>& gone) {
    if (m_pending.find(id) == m_pending.end())
        throw BrowserError("Internal error: no such browser call.");
    try {
        m_pump.wait_until([&] { return m_pending[id].done || (gone && gone()); }, deadline);
    } catch (...) {
        m_pending.erase(id);
        throw;
    }
    Pending pending = std::move(m_pending[id]);
    m_pending.erase(id);
    if (!pending.done) {
        // A gone page is reported as closed in preference to a time-out.
        if (gone && gone()) throw BrowserClosedError(kClosedText);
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

bool RpcConnection::settle(int id, Json result, std::string error) {
    const auto it = m_pending.find(id);
    // A reply for a discarded, finished or unknown id is ignored.
    if (it == m_pending.end()) return false;
    it->second.done = true;
    it->second.result = std::move(result);
    it->second.error = std::move(error);
    m_pump.notify();
    return true;
}

bool RpcConnection::parse_object(const QByteArray& text, Json& out) {
    // With exceptions off, bad JSON parses to a discarded value, which is not an object, so the
    // result is false.
    out = Json::parse(text.constBegin(), text.constEnd(), nullptr, false);
    return out.is_object();
}

}  // namespace quorvik::browser
