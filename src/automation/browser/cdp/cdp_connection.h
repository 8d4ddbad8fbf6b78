#pragma once

#include <QDeadlineTimer>
#include <QObject>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>

#include "automation/browser/event_pump.h"
#include "automation/browser/transport.h"
#include "core/json_text.h"

namespace quorvik::browser::cdp {

// The DevTools protocol over one transport: numbered calls with a map of
// pending replies, flat sessions (every page command carries its sessionId),
// and events handed to one handler in arrival order.
class CdpConnection : public QObject {
    Q_OBJECT
  public:
    using EventHandler = std::function<void(const std::string& method, const Json& params,
                                            const std::string& session_id)>;

    CdpConnection(std::unique_ptr<Transport> transport, Pump& pump);
    ~CdpConnection() override;

    // Sends without waiting; the reply, when it comes, is dropped unless
    // wait_reply() asks for it.
    int send(const std::string& method, const Json& params = Json::object(),
             const std::string& session_id = {});

    // Sends; any reply is dropped.
    void post(const std::string& method, const Json& params = Json::object(),
              const std::string& session_id = {});

    // Forgets a call whose reply nobody will wait for.
    void discard(int id) { m_pending.erase(id); }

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

    Transport& transport() { return *m_transport; }
    Pump& pump() { return m_pump; }

  private:
    struct Pending {
        std::string method;
        std::string session_id;
        bool done = false;
        Json result;
        std::string error;
    };

    void on_message(const QByteArray& text);

    std::unique_ptr<Transport> m_transport;
    Pump& m_pump;
    EventHandler m_handler;
    int m_next_id = 1;
    std::unordered_map<int, Pending> m_pending;
    std::set<std::string> m_gone_sessions;
};

}  // namespace quorvik::browser::cdp
