/*
 * Counts, lists and fills page elements by running one injected script with a mode argument and
 * turning its JSON reply into values, BrowserError or TimeoutError. script_call embeds kScript
 * with quoted arguments, and the protocol's ScriptRunner evaluates it and returns the parsed
 * result. fill loops on the backoff_ms schedule and runs "prepare" until the element is ready,
 * treating some states as fatal and retrying the rest. A date or time input finishes inside the
 * script. Any other field is then typed into by the Typist and read back with "value".
 */
#include "automation/browser/actionability.h"

#include <algorithm>

#include "automation/browser/event_pump.h"

namespace quorvik::browser::actionability {

// Checks run in a fixed order: missing, hidden, not fillable, disabled, read-only, unfocused. The
// first failing check names the state. The selector is first tried on an empty fragment so that
// bad syntax becomes 'invalid' before any walk. Every outcome, a thrown exception included, comes
// back as JSON text.
const char* const kScript = R"JS((selector, nth, mode, text) => {
  const deepActive = () => {
    let a = document.activeElement;
    while (a && a.shadowRoot && a.shadowRoot.activeElement) a = a.shadowRoot.activeElement;
    return a;
  };
  const run = () => {
    if (mode === 'value') {
      const a = deepActive();
      if (!a) return { state: 'ok', value: '' };
      if (typeof a.value === 'string') return { state: 'ok', value: a.value };
      return { state: 'ok', value: a.isContentEditable ? a.innerText : '' };
    }
    if (mode === 'blur') {
      const a = deepActive();
      if (a && a !== document.body && typeof a.blur === 'function') a.blur();
      return { state: 'ok' };
    }
    try {
      document.createDocumentFragment().querySelector(selector);
    } catch (e) {
      return { state: 'invalid', message: String((e && e.message) || e) };
    }
    // Document order, open shadow roots included.
    const matches = [];
    const visit = (root) => {
      const walker = document.createTreeWalker(root, NodeFilter.SHOW_ELEMENT);
      for (let n = walker.nextNode(); n; n = walker.nextNode()) {
        if (n.matches(selector)) matches.push(n);
        if (n.shadowRoot) visit(n.shadowRoot);
      }
    };
    visit(document);
    if (mode === 'count') return { state: 'ok', count: matches.length };

    const kNotTypeable = ['checkbox', 'radio', 'button', 'submit', 'reset', 'file', 'image',
                          'hidden', 'range', 'color'];
    const kSetValue = ['date', 'time', 'datetime-local', 'month', 'week'];
    const inputType = (el) => (el.localName === 'input' ? String(el.type || 'text').toLowerCase() : '');
    const kindOf = (el) => {
      if (el.localName === 'input') {
        const t = inputType(el);
        return kNotTypeable.includes(t) ? 'none' : kSetValue.includes(t) ? 'value' : 'type';
      }
      if (el.localName === 'textarea' || el.isContentEditable) return 'type';
      return 'none';
    };
    const isVisible = (el) => {
      if (typeof el.checkVisibility === 'function' && !el.checkVisibility()) return false;
      const r = el.getBoundingClientRect();
      if (!(r.width > 0 && r.height > 0)) return false;
      return getComputedStyle(el).visibility === 'visible';
    };
    const isEnabled = (el) => !el.matches(':disabled') && !el.closest('[aria-disabled="true" i]');
    const isReadOnly = (el) =>
      el.readOnly === true || String(el.getAttribute('aria-readonly')).toLowerCase() === 'true';

    if (mode === 'list') {
      return {
        state: 'ok',
        elements: matches.map((el, index) => {
          const visible = isVisible(el), enabled = isEnabled(el);
          return {
            index, tag: el.localName, type: inputType(el),
            name: el.getAttribute('name') || '', id: el.id || '',
            placeholder: el.getAttribute('placeholder') || '',
            visible, enabled,
            editable: kindOf(el) !== 'none' && enabled && !isReadOnly(el),
          };
        }),
      };
    }

    // prepare
    if (nth >= matches.length) return { state: 'missing' };
    const el = matches[nth];
    if (!el.isConnected) return { state: 'missing' };
    if (!isVisible(el)) return { state: 'hidden' };
    const kind = kindOf(el);
    if (kind === 'none') {
      const what = el.localName === 'input' ? 'an input of type "' + inputType(el) + '"'
                                            : 'a <' + el.localName + '> element';
      return { state: 'not-fillable', message: what + ' cannot be filled' };
    }
    if (!isEnabled(el)) return { state: 'disabled' };
    if (isReadOnly(el)) return { state: 'readonly' };
    const r = el.getBoundingClientRect();
    if (r.top < 0 || r.left < 0 || r.bottom > innerHeight || r.right > innerWidth)
      el.scrollIntoView({ block: 'center', inline: 'center', behavior: 'instant' });
    el.focus({ preventScroll: true });
    if (deepActive() !== el) return { state: 'unfocused' };
    if (kind === 'value') {
      // Date and time pickers take no typing; set the value as a picker would.
      el.value = text;
      if (el.value !== text) return { state: 'not-fillable', message: 'the value "' + text + '" does not fit an input of type "' + inputType(el) + '"' };
      el.dispatchEvent(new Event('input', { bubbles: true, composed: true }));
      el.dispatchEvent(new Event('change', { bubbles: true }));
      return { state: 'done', value: el.value };
    }
    if (el.localName === 'input' || el.localName === 'textarea') {
      el.select();
    } else {
      const range = document.createRange();
      range.selectNodeContents(el);
      const selection = getSelection();
      selection.removeAllRanges();
      selection.addRange(range);
    }
    return { state: 'ok', multiline: el.localName !== 'input' };
  };
  try {
    return JSON.stringify(run());
  } catch (e) {
    return JSON.stringify({ state: 'error', message: String((e && e.message) || e) });
  }
})JS";

namespace {

// The dump includes the surrounding quotes, so the result drops straight into the call as a string
// argument; an empty string becomes "".
QString js_string(const QString& s) {
    // JSON text is a valid script literal; escaping everything outside ASCII
    // keeps U+2028 and friends harmless too.
    return QString::fromStdString(Json(s.toStdString()).dump(-1, ' ', true));
}

// Turns a not-ready state into the reason a time-out message ends with; an unknown state such as
// "foo" gives "the element is not ready (foo)".
QString describe(const QString& state) {
    if (state == "missing") return "no element matches the selector";
    if (state == "hidden") return "the element is not visible";
    if (state == "disabled") return "the element is disabled";
    if (state == "readonly") return "the element is read-only";
    if (state == "unfocused") return "the element does not take focus";
    return "the element is not ready (" + state + ")";
}

// Always throws. Only "invalid" and "not-fillable" get their own wording; "error" and any
// unexpected state use the generic query message, with an empty message when the script sent none.
[[noreturn]] void raise_script_error(const QString& selector, const Json& result) {
    const QString state = qs(result.value("state", std::string()));
    const QString message = qs(result.value("message", std::string()));
    if (state == "invalid")
        throw BrowserError(QString("The selector \"%1\" is not valid: %2").arg(selector, message));
    if (state == "not-fillable")
        throw BrowserError(QString("Cannot fill \"%1\": %2.").arg(selector, message));
    throw BrowserError(
        QString("The page failed to run the query \"%1\": %2").arg(selector, message));
}

}  // namespace

// Wraps the script in parentheses and calls it at once, with nth as a plain number; for example
// "#a", 0, "count" gives (script)("#a", 0, "count", "").
QString script_call(const QString& selector, int nth, const QString& mode, const QString& text) {
    return QString("(%1)(%2, %3, %4, %5)")
        .arg(QString::fromUtf8(kScript), js_string(selector), QString::number(nth), js_string(mode),
             js_string(text));
}

int backoff_ms(int attempt) {
    static constexpr int kSteps[] = {0, 20, 100, 100, 500};
    constexpr int n = sizeof kSteps / sizeof kSteps[0];
    // Clamping keeps the index in the table: a negative attempt waits 0, and attempt 7 reads the
    // last step, 500.
    return kSteps[std::clamp(attempt, 0, n - 1)];
}

// The runner already carries the selector; here it serves only the error message. A reply without
// "count" gives 0.
int count(const QString& selector, const ScriptRunner& run) {
    const Json result = run("count", QDeadlineTimer(kDefaultNavigationTimeoutMs));
    if (result.value("state", std::string()) != "ok") raise_script_error(selector, result);
    return result.value("count", 0);
}

std::vector<ElementInfo> query_all(const QString& selector, const ScriptRunner& run) {
    const Json result = run("list", QDeadlineTimer(kDefaultNavigationTimeoutMs));
    if (result.value("state", std::string()) != "ok") raise_script_error(selector, result);
    std::vector<ElementInfo> elements;
    // Fields the script left out fall back to empty text, false or 0; index is the element's place
    // in the document-order match list.
    for (const Json& e : result.value("elements", Json::array())) {
        ElementInfo info;
        info.index = e.value("index", 0);
        info.tag = qs(e.value("tag", std::string()));
        info.type = qs(e.value("type", std::string()));
        info.name = qs(e.value("name", std::string()));
        info.id = qs(e.value("id", std::string()));
        info.placeholder = qs(e.value("placeholder", std::string()));
        info.visible = e.value("visible", false);
        info.enabled = e.value("enabled", false);
        info.editable = e.value("editable", false);
        elements.push_back(std::move(info));
    }
    return elements;
}

QString fill(Pump& pump, const QString& selector, const QString& text, int timeout_ms,
             const ScriptRunner& run, const Typist& type) {
    // A negative time-out counts as 0. Attempt 0 has no wait and skips the deadline checks, so
    // even a zero time-out gets one "prepare".
    const QDeadlineTimer deadline(std::max(0, timeout_ms), Qt::PreciseTimer);
    // Set before the first try so a time-out with no reply yet still gives a reason.
    QString reason = describe("missing");
    bool multiline = false;
    // The lambda reads reason when it is thrown, so the message names the latest state seen.
    auto timed_out = [&] {
        return TimeoutError(QString("Timed out after %1 ms waiting to fill \"%2\": %3.")
                                .arg(timeout_ms)
                                .arg(selector, reason));
    };
    for (int attempt = 0;; ++attempt) {
        if (const int wait = backoff_ms(attempt); wait > 0) {
            if (deadline.hasExpired()) throw timed_out();
            // The step is capped by the time left: a 500 ms step with 120 ms remaining waits 120
            // ms.
            const QDeadlineTimer step(std::min<qint64>(wait, deadline.remainingTime()),
                                      Qt::PreciseTimer);
            // The predicate is never true, so this call serves only as a wait bounded by step.
            pump.wait_until([] { return false; }, step);
            // Checked again after the wait so that no "prepare" starts past the deadline.
            if (deadline.hasExpired()) throw timed_out();
        }
        Json result;
        try {
            result = run("prepare", deadline);
        } catch (const TimeoutError&) {
            // The runner's own time-out is replaced by fill's message, which names the selector
            // and the last reason.
            throw timed_out();
        } catch (const BrowserClosedError&) {
            // This handler comes before the BrowserError handler, so a closed browser ends the
            // fill and is not retried as a navigation.
            throw;
        } catch (const BrowserError&) {
            // The document went away under the script: a navigation. The
            // next attempt runs in the new one.
            reason = "the page was navigating";
            continue;
        }
        const std::string state = result.value("state", std::string());
        if (state == "ok") {
            multiline = result.value("multiline", false);
            break;
        }
        // A date or time input was set inside the script, so its value returns without typing.
        if (state == "done") return qs(result.value("value", std::string()));
        // These states will not change on retry, so they end the loop at once.
        if (state == "invalid" || state == "not-fillable" || state == "error")
            raise_script_error(selector, result);
        // Any other state is a not-ready one: keep its reason and try again after the next
        // back-off.
        reason = describe(qs(state));
    }
    // The element is focused and selected; typing is not cut short by the
    // time-out, which bounds only the wait for the element.
    type(text, multiline);
    // The read-back has its own 10-second deadline, apart from timeout_ms. Its state is not
    // checked, and a reply without a value gives empty text.
    const Json value = run("value", QDeadlineTimer(10000));
    return qs(value.value("value", std::string()));
}

}  // namespace quorvik::browser::actionability
