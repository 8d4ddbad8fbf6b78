#pragma once

#include <QDeadlineTimer>
#include <QString>
#include <functional>
#include <vector>

#include "automation/browser/browser.h"
#include "core/json_text.h"

namespace quorvik::browser {

class Pump;

// The page side of count, list and fill, shared by both protocols. One
// script does every job; each protocol only runs it and types the text.
namespace actionability {

// The script: a function (selector, nth, mode, text) that returns a JSON
// text. Modes: "count", "list", "prepare" (check the nth match, focus and
// select it), "value" (the focused field's value), "blur".
extern const char* const kScript;

// The same as an expression with its arguments in place (for protocols that
// evaluate expressions).
QString script_call(const QString& selector, int nth, const QString& mode,
                    const QString& text = {});

// Wait before attempt number attempt (0-based): 0, 20, 100, 100, 500, 500...
int backoff_ms(int attempt);

// Runs the script in the page: mode, deadline -> the script's parsed result.
using ScriptRunner = std::function<Json(const QString& mode, const QDeadlineTimer& deadline)>;
// Inserts text into the focused, selected field as trusted input. multiline
// is false for single-line inputs, where a typed Enter would submit the form.
using Typist = std::function<void(const QString& text, bool multiline)>;

// Raises BrowserError when the script reports an invalid selector or an error.
int count(const QString& selector, const ScriptRunner& run);
std::vector<ElementInfo> query_all(const QString& selector, const ScriptRunner& run);

// Retries "prepare" on the back-off until the element is ready or the
// time-out passes, then types and reads the value back.
QString fill(Pump& pump, const QString& selector, const QString& text, int timeout_ms,
             const ScriptRunner& run, const Typist& type);

}  // namespace actionability
}  // namespace quorvik::browser
