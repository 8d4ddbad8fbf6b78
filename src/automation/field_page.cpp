/*
 * Collects the page's fillable boxes and reads their values back. collect_fields runs one script
 * in the page that walks the document and every open shadow root, gives each input and textarea a
 * numeric key, and records its label, visibility and state. The same script turns the row and link
 * selectors into lists of those keys. The result comes back as a JSON string and becomes a
 * PageSnapshot. read_values finds boxes again by the data-quorvik-field attribute, so it reads
 * only boxes a collect has tagged. The key counter lives on window, so a box keeps its key across
 * collects while its document lives.
 */
#include "automation/field_page.h"

#include "core/json_text.h"

namespace quorvik::fields {

namespace {

// Takes two selector arrays and returns one JSON string. A box's unseen reason is 'hidden', 'off
// the page', 'clipped' or '' when a person can see it. The step flag is worked out only for
// 'hidden' boxes. A selector that throws in matches() gives null for its list instead of failing
// the whole collect. The key is kept both as an element property and as an attribute, and the
// attribute is written again if the page changed it.
const char* const kCollectScript = R"JS((rowSelectors, linkSelectors) => {
  const all = [];
  const visit = (root) => {
    const walker = document.createTreeWalker(root, NodeFilter.SHOW_ELEMENT);
    for (let n = walker.nextNode(); n; n = walker.nextNode()) {
      if (n.localName === 'input' || n.localName === 'textarea') all.push(n);
      if (n.shadowRoot) visit(n.shadowRoot);
    }
  };
  visit(document);
  const state = window.__quorvikFields || (window.__quorvikFields = { next: 1 });
  const noTyping = ['hidden', 'checkbox', 'radio', 'button', 'submit', 'reset', 'file', 'image',
                    'range', 'color', 'date', 'time', 'datetime-local', 'month', 'week'];
  const root = document.documentElement;
  const body = document.body || root;
  const pageW = Math.max(root.scrollWidth, body.scrollWidth, innerWidth);
  const pageH = Math.max(root.scrollHeight, body.scrollHeight, innerHeight);
  const parentOf = (a) => a.parentElement || (a.getRootNode() && a.getRootNode().host) || null;
  const clipRect = (s) => {
    const m = /^rect\(([^)]*)\)/.exec(s.clip || '');
    if (!m || (s.position !== 'absolute' && s.position !== 'fixed')) return null;
    const v = m[1].split(/[ ,]+/).map(parseFloat);
    return v.length === 4 && v.every((x) => !isNaN(x)) ? v : null;
  };
  const shown = (el) => typeof el.checkVisibility !== 'function' ||
      el.checkVisibility({ opacityProperty: true, visibilityProperty: true });
  // Why a person would not see the field, or '' when it can be seen.
  const unseen = (el) => {
    if (!shown(el)) return 'hidden';
    const r = el.getBoundingClientRect();
    if (!(r.width > 1 && r.height > 1)) return 'hidden';
    if (getComputedStyle(el).visibility !== 'visible') return 'hidden';
    const left = r.left + scrollX, top = r.top + scrollY;
    if (left + r.width <= 0 || top + r.height <= 0 || left >= pageW || top >= pageH)
      return 'off the page';
    let box = { l: r.left, t: r.top, r: r.right, b: r.bottom };
    for (let a = el; a && a.nodeType === 1; a = parentOf(a)) {
      const s = getComputedStyle(a);
      if (parseFloat(s.opacity) === 0) return 'hidden';
      if (a.getAttribute('aria-hidden') === 'true') return 'hidden';
      if (/inset\(\s*50%/.test(s.clipPath || '')) return 'clipped';
      const c = clipRect(s);
      if (c && (c[2] - c[0] <= 1 || c[1] - c[3] <= 1)) return 'clipped';
      if (a !== el && (/hidden|clip/.test(s.overflowX) || /hidden|clip/.test(s.overflowY))) {
        const ar = a.getBoundingClientRect();
        if (/hidden|clip/.test(s.overflowX)) { box.l = Math.max(box.l, ar.left); box.r = Math.min(box.r, ar.right); }
        if (/hidden|clip/.test(s.overflowY)) { box.t = Math.max(box.t, ar.top); box.b = Math.min(box.b, ar.bottom); }
        if (box.r - box.l <= 1 || box.b - box.t <= 1) return 'clipped';
      }
    }
    return '';
  };
  const text = (t) => String(t || '').replace(/\s+/g, ' ').trim().slice(0, 120);
  const boxesIn = (n) => [...n.querySelectorAll('input, textarea, select')]
      .filter((c) => c.type !== 'hidden');
  const bare = (n) => {
    const c = n.cloneNode(true);
    c.querySelectorAll('input, select, textarea, option, script, style, button, noscript')
        .forEach((x) => x.remove());
    return c.textContent;
  };
  const duplicated = (id) => !!id && document.querySelectorAll('[id="' + CSS.escape(id) + '"]').length > 1;
  // The widest row, list item or field wrapper that holds this box and no other.
  const wrapperOf = (el) => {
    let node = null;
    for (let a = el.parentElement; a && a !== body && a.localName !== 'form'; a = a.parentElement) {
      if (boxesIn(a).some((c) => c !== el)) break;
      node = a;
    }
    return node;
  };
  const byIds = (ids) => String(ids || '').split(/\s+/).filter(Boolean)
      .map((id) => { const n = document.getElementById(id); return n ? bare(n) : ''; }).join(' ');
  // What a person reads as the box's label: the labels that name or wrap it
  // (a "for" naming a shared id is ambiguous and ignored), its aria-label or
  // aria-labelledby, else the label or text it sits beside.
  const labelOf = (el) => {
    let t = '';
    if (el.labels && el.labels.length) {
      const shared = duplicated(el.id);
      t = [...el.labels].filter((l) => !shared || l.contains(el)).map(bare).join(' ');
    }
    if (!text(t)) t = el.getAttribute('aria-label') || '';
    if (!text(t)) t = byIds(el.getAttribute('aria-labelledby'));
    if (!text(t)) {
      const w = wrapperOf(el);
      if (w) {
        const labels = [...w.querySelectorAll('label')];
        t = labels.length ? labels.map(bare).join(' ') : bare(w);
      }
    }
    return text(t);
  };
  // A box hidden together with other boxes sits on a step not shown yet.
  const onHiddenStep = (el) => {
    let top = null;
    for (let a = el.parentElement; a && a !== body; a = a.parentElement) {
      if (!shown(a)) top = a; else break;
    }
    return !!top && boxesIn(top).length > 1;
  };
  const keyOf = (el) => {
    if (!el.__quorvikKey) el.__quorvikKey = state.next++;
    if (el.getAttribute('data-quorvik-field') !== String(el.__quorvikKey))
      el.setAttribute('data-quorvik-field', String(el.__quorvikKey));
    return el.__quorvikKey;
  };
  const fields = all.map((el) => {
    const type = el.localName === 'input' ? String(el.type || 'text').toLowerCase() : '';
    const why = unseen(el);
    return {
      key: keyOf(el), tag: el.localName, type,
      name: el.getAttribute('name') || '', id: el.id || '',
      autocomplete: el.getAttribute('autocomplete') || '',
      label: labelOf(el), placeholder: el.getAttribute('placeholder') || '',
      help: text(byIds(el.getAttribute('aria-describedby'))),
      title: text(el.getAttribute('title')),
      typeable: !noTyping.includes(type),
      unseen: why,
      step: why === 'hidden' && onHiddenStep(el),
      maxLength: typeof el.maxLength === 'number' ? el.maxLength : -1,
      disabled: el.matches(':disabled') || !!el.closest('[aria-disabled="true" i]'),
      readonly: el.readOnly === true,
    };
  });
  const matching = (selectors) => selectors.map((s) => {
    try { return all.filter((el) => el.matches(s)).map((el) => el.__quorvikKey); }
    catch (e) { return null; }
  });
  return JSON.stringify({ fields, rows: matching(rowSelectors), links: matching(linkSelectors) });
})JS";

// Returns one entry per key, in the keys' order: the box's value as text, or null when
// document.querySelector finds no element with that attribute.
const char* const kReadScript = R"JS((keys) => JSON.stringify(keys.map((k) => {
  const e = document.querySelector('[data-quorvik-field="' + k + '"]');
  return e ? String(e.value) : null;
})))JS";

// Compact dump with non-ASCII characters escaped, so the text can be pasted as a literal into the
// script call without encoding trouble.
QString js_value(const Json& j) {
    return QString::fromStdString(j.dump(-1, ' ', true));
}

// Gives one list per entry, in order. An entry that is not an array, such as the null from a
// selector that threw, becomes an empty list, so positions stay aligned with the selectors.
std::vector<std::vector<int>> key_lists(const Json& lists) {
    std::vector<std::vector<int>> out;
    for (const Json& list : lists) {
        std::vector<int> keys;
        if (list.is_array()) {
            // The script only puts numeric keys here.
            for (const Json& k : list) keys.push_back(k.get<int>());
        }
        out.push_back(std::move(keys));
    }
    return out;
}

// The page's result is expected as a string of JSON. Parsing with exceptions off turns malformed
// text into a discarded value, and a non-string result becomes null. Callers therefore only need
// to check the shape.
Json parsed_result(const Json& value) {
    return value.is_string() ? Json::parse(value.get<std::string>(), nullptr, false) : Json();
}

}  // namespace

// The first non-empty of label, placeholder, name and id, else the tag. For example, a box with no
// label and the placeholder "Email" shows as "Email".
QString PageField::display() const {
    for (const QString& s : {facts.label, facts.placeholder, facts.name, facts.id}) {
        if (!s.isEmpty()) return s;
    }
    return facts.tag;
}

// Throws BrowserError when the page's answer is not an object. Otherwise fields keep document
// order, and each field's position is its index there.
PageSnapshot collect_fields(browser::Page& page, const QStringList& row_selectors,
                            const QStringList& link_selectors) {
    // Selectors are sent as JSON arrays. js_value escapes them, so quotes inside a selector cannot
    // break the script call.
    Json rows = Json::array(), links = Json::array();
    for (const QString& s : row_selectors) rows.push_back(s.toStdString());
    for (const QString& s : link_selectors) links.push_back(s.toStdString());
    const Json parsed = parsed_result(page.evaluate(
        QString("(%1)(%2, %3)")
            .arg(QString::fromUtf8(kCollectScript), js_value(rows), js_value(links))));
    if (!parsed.is_object()) throw browser::BrowserError("The page returned no list of fields.");
    PageSnapshot s;
    for (const Json& f : parsed.value("fields", Json::array())) {
        PageField field;
        auto text = [&](const char* key) { return qs(f.value(key, std::string())); };
        field.key = f.value("key", 0);
        field.position = int(s.fields.size());
        field.facts = {text("tag"),         text("type"),         text("name"),
                       text("id"),          text("autocomplete"), text("label"),
                       text("placeholder"), text("help"),         text("title")};
        field.typeable = f.value("typeable", false);
        field.unseen = text("unseen");
        field.hidden_step = f.value("step", false);
        field.max_length = f.value("maxLength", -1);
        field.disabled = f.value("disabled", false);
        field.readonly = f.value("readonly", false);
        // by_key maps a key to the field's index in fields. It is recorded before the push, so it
        // equals the new element's index.
        s.by_key[field.key] = s.fields.size();
        s.fields.push_back(std::move(field));
    }
    s.rows = key_lists(parsed.value("rows", Json::array()));
    s.links = key_lists(parsed.value("links", Json::array()));
    // rows and links end with exactly one list per selector. Missing entries become empty lists,
    // so rows[i] always belongs to row_selectors[i].
    s.rows.resize(size_t(row_selectors.size()));
    s.links.resize(size_t(link_selectors.size()));
    return s;
}

// Returns one slot per key, in order. A slot stays empty when the answer is not an array, when the
// box is no longer found, or when its entry is not a string.
std::vector<std::optional<QString>> read_values(browser::Page& page, const std::vector<int>& keys) {
    Json list = Json::array();
    for (int k : keys) list.push_back(k);
    const Json parsed = parsed_result(
        page.evaluate(QString("(%1)(%2)").arg(QString::fromUtf8(kReadScript), js_value(list))));
    std::vector<std::optional<QString>> out(keys.size());
    if (!parsed.is_array()) return out;
    // Both bounds are checked, so a shorter answer leaves the remaining slots empty rather than
    // reading past it.
    for (size_t i = 0; i < keys.size() && i < parsed.size(); ++i) {
        if (parsed[i].is_string()) out[i] = qs(parsed[i].get<std::string>());
    }
    return out;
}

}  // namespace quorvik::fields
