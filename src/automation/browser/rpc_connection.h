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

namespace quorvik::browser {

// Numbered JSON calls over one transport, with a map of pending replies: what
// the DevTools and BiDi connections share. Each protocol reads its own
// messages and settles replies here. Owning thread only.
class RpcConnection : public QObject {
  public:
    RpcConnection(std::unique_ptr<Transport> transport, Pump& pump);
    ~RpcConnection() override;

    // Forgets a call whose reply nobody will wait for.
    void discard(int id) { m_pending.erase(id); }

    Transport& transport() { return *m_transport; }
    Pump& pump() { return m_pump; }

  protected:
    // Sends {"id", "method", "params"} plus the members of `extra`. `scope`
    // stays with the call for the protocol's own use (CDP's session).
    int send_call(const std::string& method, const Json& params, const Json& extra = {},
                  const std::string& scope = {});
    // The scope the call was sent with; empty for an unknown call.
    std::string call_scope(int id) const;

    // Waits for the reply to id. gone(), when given, ends the wait with
    // BrowserClosedError. Raises TimeoutError after the deadline and
    // BrowserError for an error reply.
    Json wait_for(int id, const QDeadlineTimer& deadline, const std::function<bool()>& gone);

    // Records the reply to id (an error when `error` is not empty). Returns
    // false, changing nothing, when no call waits for it.
    bool settle(int id, Json result, std::string error = {});

    // Parses one message; false when it is not a JSON object.
    static bool parse_object(const QByteArray& text, Json& out);

    virtual void on_message(const QByteArray& text) = 0;

  private:
    struct Pending {
        std::string method;
        std::string scope;
        bool done = false;
        Json result;
        std::string error;
    };

    std::unique_ptr<Transport> m_transport;
    Pump& m_pump;
    int m_next_id = 1;
    std::unordered_map<int, Pending> m_pending;
};

}  // namespace quorvik::browser
