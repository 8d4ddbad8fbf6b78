#include "automation/browser/bidi/bidi_connection.h"

#include "automation/browser/browser.h"

namespace quorvik::browser::bidi {

BidiConnection::BidiConnection(std::unique_ptr<Transport> transport, Pump& pump)
    : m_transport(std::move(transport)), m_pump(pump) {
    connect(m_transport.get(), &Transport::message, this, &BidiConnection::on_message);
    connect(m_transport.get(), &Transport::disconnected, this,
            [this] { m_pump.close(kClosedText); });
}

BidiConnection::~BidiConnection() {
    disconnect(m_transport.get(), nullptr, this, nullptr);
}

int BidiConnection::send(const std::string& method, const Json& params) {
    const int id = m_next_id++;
    const Json message = {{"id", id}, {"method", method}, {"params", params}};
    m_pending[id].method = method;
    m_transport->send(
        QByteArray::fromStdString(message.dump(-1, ' ', false, Json::error_handler_t::replace)));
    return id;
}

Json BidiConnection::wait_reply(int id, const QDeadlineTimer& deadline,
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

void BidiConnection::on_message(const QByteArray& text) {
    const Json message = Json::parse(text.constBegin(), text.constEnd(), nullptr, false);
    if (!message.is_object()) return;
    const std::string type = message.value("type", std::string());
    if (type == "event") {
        static const Json kEmpty = Json::object();
        const auto params = message.find("params");
        if (m_handler)
            m_handler(message.value("method", std::string()),
                      params != message.end() ? *params : kEmpty);
        m_pump.notify();
        return;
    }
    const auto id = message.find("id");
    if (id == message.end() || !id->is_number_integer()) return;
    const auto it = m_pending.find(id->get<int>());
    if (it == m_pending.end()) return;
    it->second.done = true;
    if (type == "error") {
        it->second.error = message.value("error", std::string("unknown error"));
        const std::string detail = message.value("message", std::string());
        if (!detail.empty()) it->second.error += ": " + detail;
    } else {
        it->second.result = message.value("result", Json::object());
    }
    m_pump.notify();
}

}  // namespace quorvik::browser::bidi
