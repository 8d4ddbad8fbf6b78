#pragma once

#include <functional>
#include <memory>
#include <string>

#include "automation/browser/rpc_connection.h"

namespace quorvik::browser::bidi {

// WebDriver BiDi over one WebSocket: numbered commands with a map of pending
// replies, and events handed to one handler in arrival order.
class BidiConnection : public RpcConnection {
  public:
    using EventHandler = std::function<void(const std::string& method, const Json& params)>;

    BidiConnection(std::unique_ptr<Transport> transport, Pump& pump)
        : RpcConnection(std::move(transport), pump) {}

    int send(const std::string& method, const Json& params = Json::object()) {
        return send_call(method, params);
    }
    void post(const std::string& method, const Json& params = Json::object()) {
        discard(send(method, params));
    }

    // Waits for the reply to id. gone(), when given, ends the wait with
    // BrowserClosedError (the command's tab went away). Raises TimeoutError
    // after the deadline and BrowserError for an error reply.
    Json wait_reply(int id, const QDeadlineTimer& deadline,
                    const std::function<bool()>& gone = {}) {
        return wait_for(id, deadline, gone);
    }

    Json call(const std::string& method, const Json& params, const QDeadlineTimer& deadline,
              const std::function<bool()>& gone = {}) {
        return wait_reply(send(method, params), deadline, gone);
    }

    void set_event_handler(EventHandler handler) { m_handler = std::move(handler); }

  private:
    void on_message(const QByteArray& text) override;

    EventHandler m_handler;
};

}  // namespace quorvik::browser::bidi
