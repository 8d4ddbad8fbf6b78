// Length limits of the ui kit's fields, on real widgets: typing and pasting
// stop at the limit, a stored longer value loads and stays whole, and URL
// entries refuse a longer address whole.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <memory>

#include "support/qt_printers.h"
#include "ui/ui_kit.h"

using namespace quorvik;

namespace {

void paste(QWidget* field, const QString& text) {
    QApplication::clipboard()->setText(text);
    QMetaObject::invokeMethod(field, "paste");
}

void drain() {
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

}  // namespace

TEST(FieldLimits, EntryStopsTypingAndPastingAtTheLimit) {
    const int limit = ui::ENTRY_MAX_CHARS;
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    struct Case {
        const char* why;
        QString start;
        QString pasted;
        QString expected;
    } cases[] = {
        {"fits", "abc", "def", "abcdef"},
        {"paste cut to the limit", "", QString(limit + 500, 'u'), QString(limit, 'u')},
        {"paste fills what is left", QString(limit - 3, 'a'), "bcdef",
         QString(limit - 3, 'a') + "bcd"},
        {"full: nothing more", QString(limit, 'a'), "b", QString(limit, 'a')},
        {"a surrogate pair is never split", QString(limit - 1, 'a'), emoji,
         QString(limit - 1, 'a')},
        {"stored longer value may not grow", QString(limit + 10, 's'), "x",
         QString(limit + 10, 's')},
    };
    for (const Case& c : cases) {
        std::unique_ptr<QLineEdit> e(ui::entry(nullptr, "Field", c.start));
        EXPECT_EQ(e->text(), c.start) << c.why;
        e->setCursorPosition(int(e->text().size()));
        paste(e.get(), c.pasted);
        EXPECT_EQ(e->text(), c.expected) << c.why;
    }

    // Typing past the limit, and a stored longer value set later: kept whole,
    // shortened by the user, Enter still accepted.
    std::unique_ptr<QLineEdit> e(ui::entry(nullptr, "Field"));
    e->setText(QString(limit - 1, 'a'));
    e->setCursorPosition(limit - 1);
    QTest::keyClicks(e.get(), "xyz");
    EXPECT_EQ(e->text(), QString(limit - 1, 'a') + "x");
    const QString stored = QString(limit * 3, 'w');
    e->setText(stored);
    EXPECT_EQ(e->text(), stored);
    e->setCursorPosition(int(stored.size()));
    QTest::keyClick(e.get(), Qt::Key_Q);
    EXPECT_EQ(e->text(), stored);
    QTest::keyClick(e.get(), Qt::Key_Backspace);
    EXPECT_EQ(e->text().size(), stored.size() - 1);
    QTest::keyClick(e.get(), Qt::Key_Q);
    EXPECT_EQ(e->text().size(), stored.size() - 1);
    QSignalSpy returned(e.get(), &QLineEdit::returnPressed);
    QTest::keyClick(e.get(), Qt::Key_Return);
    EXPECT_EQ(returned.count(), 1);
}

TEST(FieldLimits, TextBoxStopsTypingAndPastingAtTheLimit) {
    const int limit = ui::TEXT_BOX_MAX_CHARS;
    std::unique_ptr<QPlainTextEdit> box(ui::text_box(nullptr, "Notes"));
    paste(box.get(), QString(limit + 700, 'p'));
    EXPECT_EQ(box->toPlainText(), QString(limit, 'p'));
    QTest::keyClicks(box.get(), "more");
    QTest::keyClick(box.get(), Qt::Key_Return);
    EXPECT_EQ(box->toPlainText(), QString(limit, 'p'));
    // A selection that is replaced makes room.
    box->selectAll();
    paste(box.get(), "short\ntext");
    EXPECT_EQ(box->toPlainText(), "short\ntext");

    const QString stored = QString(limit + 5000, 's');
    box->setPlainText(stored);
    EXPECT_EQ(box->toPlainText(), stored);
    box->moveCursor(QTextCursor::End);
    QTest::keyClicks(box.get(), "x");
    paste(box.get(), "yz");
    EXPECT_EQ(box->toPlainText(), stored);
    // It may shrink, and a selection may be typed over, but it never grows.
    QTest::keyClick(box.get(), Qt::Key_Backspace);
    QTest::keyClicks(box.get(), "a");
    EXPECT_EQ(box->toPlainText(), QString(limit + 4999, 's'));
    box->moveCursor(QTextCursor::Left, QTextCursor::KeepAnchor);
    QTest::keyClicks(box.get(), "b");
    EXPECT_EQ(box->toPlainText(), QString(limit + 4998, 's') + "b");
}

TEST(FieldLimits, UrlEntriesRefuseLongerUrlsWhole) {
    int refusals = 0;
    std::unique_ptr<QLineEdit> e(ui::entry(nullptr, "Website URL", "https://b.test/"));
    ui::refuse_long_urls(e.get(), [&refusals] { ++refusals; });
    e->setCursorPosition(int(e->text().size()));

    const QString path(ui::URL_MAX_CHARS - 15, 'p');  // exactly the limit
    paste(e.get(), path);
    drain();
    EXPECT_EQ(e->text(), "https://b.test/" + path);
    EXPECT_EQ(refusals, 0);
    // Nothing of a paste that does not fit is taken: a cut URL is another
    // address. Refusals before the event loop runs give one message.
    e->clear();
    paste(e.get(), "https://b.test/" + QString(ui::URL_MAX_CHARS, 'p'));
    paste(e.get(), "https://b.test/" + QString(ui::URL_MAX_CHARS, 'q'));
    QTest::keyClicks(e.get(), "x");
    EXPECT_EQ(e->text(), "x");
    EXPECT_EQ(refusals, 0);
    drain();
    EXPECT_EQ(refusals, 1);

    e->setText(QString(ui::URL_MAX_CHARS, 'h'));
    e->setCursorPosition(ui::URL_MAX_CHARS);
    QTest::keyClicks(e.get(), "y");
    drain();
    EXPECT_EQ(e->text(), QString(ui::URL_MAX_CHARS, 'h'));
    EXPECT_EQ(refusals, 2);
    // A stored longer URL loads whole and may be shortened.
    const QString stored = "https://b.test/" + QString(5000, 's');
    e->setText(stored);
    EXPECT_EQ(e->text(), stored);
    e->setCursorPosition(int(stored.size()));
    QTest::keyClick(e.get(), Qt::Key_Backspace);
    EXPECT_EQ(e->text(), stored.chopped(1));
    EXPECT_EQ(refusals, 2);
}
