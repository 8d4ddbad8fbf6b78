#pragma once

#include <QDeadlineTimer>
#include <QObject>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

#include "automation/browser/event_pump.h"
#include "automation/browser/transport.h"
#include "core/json_text.h"

namespace quorvik::browser::bidi {

// WebDriver BiDi over one WebSocket: numbered commands with a map of pending
// replies, and events handed to one handler in arrival order.
class BidiConnection : public QObject {
    Q_OBJECT
  public:
    using EventHandler = std::function<void(const std::string& method, const Json& params)>;

    BidiConnection(std::unique_ptr<Transport> transport, Pump& pump);
    ~BidiConnection() override;

    int send(const std::string& method, const Json& params = Json::object());
    void post(const std::string& method, const Json& params = Json::object()) {
        discard(send(method, params));
    }
    void discard(int id) { m_pending.erase(id); }

    // Waits for the reply to id. gone(), when given, ends the wait with
    // BrowserClosedError (the command's tab went away). Raises TimeoutError
    // after the deadline and BrowserError for an error reply.
    Json wait_reply(int id, const QDeadlineTimer& deadline, const std::function<bool()>& gone = {});

    Json call(const std::string& method, const Json& params, const QDeadlineTimer& deadline,
              const std::function<bool()>& gone = {}) {
        return wait_reply(send(method, params), deadline, gone);
    }

    void set_event_handler(EventHandler handler) { m_handler = std::move(handler); }
    Transport& transport() { return *m_transport; }

  private:
    struct Pending {
        std::string method;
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
};

}  // namespace quorvik::browser::bidi
