/*
 * Routes each incoming BiDi message. Events go to the handler with their params, or an empty
 * object when params are missing, and then wake the pump. Replies with an integer id settle that
 * pending command. Unparseable messages, and replies without an integer id, are dropped.
 */
#include "automation/browser/bidi/bidi_connection.h"

namespace quorvik::browser::bidi {

void BidiConnection::on_message(const QByteArray& text) {
    Json message;
    if (!parse_object(text, message)) return;
    const std::string type = message.value("type", std::string());
    if (type == "event") {
        static const Json kEmpty = Json::object();
        const auto params = message.find("params");
        if (m_handler)
            m_handler(message.value("method", std::string()),
                      params != message.end() ? *params : kEmpty);
        pump().notify();
        return;
    }
    const auto id = message.find("id");
    if (id == message.end() || !id->is_number_integer()) return;
    if (type == "error") {
        std::string error = message.value("error", std::string("unknown error"));
        const std::string detail = message.value("message", std::string());
        // An error "no such frame" with message "x" settles as "no such frame: x".
        if (!detail.empty()) error += ": " + detail;
        settle(id->get<int>(), Json(), std::move(error));
    } else {
        settle(id->get<int>(), message.value("result", Json::object()));
    }
}

}  // namespace quorvik::browser::bidi
