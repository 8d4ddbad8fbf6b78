#pragma once

#include <functional>
#include <memory>
#include <set>
#include <string>

#include "automation/browser/rpc_connection.h"

namespace quorvik::browser::cdp {

// The DevTools protocol over one transport: numbered calls with a map of
// pending replies, flat sessions (every page command carries its sessionId),
// and events handed to one handler in arrival order.
class CdpConnection : public RpcConnection {
  public:
    using EventHandler = std::function<void(const std::string& method, const Json& params,
                                            const std::string& session_id)>;

    CdpConnection(std::unique_ptr<Transport> transport, Pump& pump)
        : RpcConnection(std::move(transport), pump) {}

    // Sends without waiting; the reply, when it comes, is dropped unless
    // wait_reply() asks for it.
    int send(const std::string& method, const Json& params = Json::object(),
             const std::string& session_id = {});

    // Sends; any reply is dropped.
    void post(const std::string& method, const Json& params = Json::object(),
              const std::string& session_id = {}) {
        discard(send(method, params, session_id));
    }

    // Waits for the reply to id. Raises BrowserClosedError when the browser
    // or the session goes away, TimeoutError after the deadline, BrowserError
    // for a protocol error.
    Json wait_reply(int id, const QDeadlineTimer& deadline);

    Json call(const std::string& method, const Json& params, const std::string& session_id,
              const QDeadlineTimer& deadline) {
        return wait_reply(send(method, params, session_id), deadline);
    }

    void set_event_handler(EventHandler handler) { m_handler = std::move(handler); }

    // A session whose target went away: its pending and later calls fail.
    void mark_session_gone(const std::string& session_id);
    bool is_session_gone(const std::string& session_id) const {
        return m_gone_sessions.count(session_id) > 0;
    }

  private:
    void on_message(const QByteArray& text) override;

    EventHandler m_handler;
    std::set<std::string> m_gone_sessions;
};

}  // namespace quorvik::browser::cdp
