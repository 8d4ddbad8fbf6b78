#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorvik {

// What an HTML text shows of rendering on the client.
struct RenderSigns {
    // Characters of the body's text outside script, style, noscript,
    // template and title, counted up to 1,000.
    int visible_chars = 0;
    int scripts = 0;               // <script> elements
    bool noscript_notice = false;  // a <noscript> with text in it
};

// A text kept in PageFacts::pool.
struct FactText {
    uint32_t from = 0;
    uint32_t size = 0;
};

// Everything verification, link health and the browser check read of one
// page, gathered in one linear pass of the tag scanner. Texts live in one
// pool, so a page dense with links costs a few bytes per link.
struct PageFacts {
    // An <a> or <area> with an href attribute (without one it is no link).
    // Its rel and text sit apart, so the bare links of a hostile page stay small.
    struct Anchor {
        static constexpr uint32_t NO_DETAILS = UINT32_MAX;
        FactText href;                  // as written, references resolved; empty for href=""
        uint32_t details = NO_DETAILS;  // index in anchor_details when it has a rel or text
        bool in_noscript = false;
    };
    struct AnchorDetails {
        FactText rel;   // the rel attribute as written
        FactText text;  // visible text, simplified; else its first image's alt; else its title
    };

    std::string pool;
    std::vector<Anchor> anchors;
    std::vector<AnchorDetails> anchor_details;
    // Verification's link collection: of every start tag, the last href and
    // then the last src, when not empty, in document order.
    std::vector<FactText> links;
    // href and src of every element other than <a> and <area>.
    std::vector<FactText> other_links;
    std::vector<FactText> robots_meta;  // content of <meta name="robots"> and "googlebot"
    std::vector<FactText> canonicals;   // href of <link rel="canonical">
    QString base_href;                  // the first <base> with an href
    QString refresh;                    // the content of the first meta refresh
    QString title;                      // the first <title>, simplified, at most 1,000 characters
    RenderSigns signs;

    std::string_view view(FactText t) const {
        return std::string_view(pool).substr(t.from, t.size);
    }
    QString text(FactText t) const;
    FactText rel_of(const Anchor& a) const;
    FactText text_of(const Anchor& a) const;
    QStringList rel_tokens(const Anchor& a) const;  // lower case, split at blanks and commas
    QStringList link_list() const;                  // `links` as text
};

// The facts of a page in one pass: linear in time and memory whatever its
// nesting (the stack of open elements is bounded, anchor and title texts
// are capped at 1,000 characters, and an <a> closes the one still open).
PageFacts read_page_facts(const QByteArray& utf8_html);

// How many pages this process has analysed: a pass reads each page once.
int page_facts_reads();

}  // namespace quorvik
