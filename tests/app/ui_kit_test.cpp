// The silent notification and question, dialog reveal and the text
// context menu, as real widgets on the offscreen platform.
#include "ui/ui_kit.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include "app/backlinks/site_dialog.h"
#include "app_harness.h"
#include "ui/dialogs.h"

using namespace quorvik;
using namespace quorvik::test;

namespace {

// A shown main window with one button that counts its clicks.
struct Owner {
    QMainWindow window;
    QPushButton* button = nullptr;
    int clicks = 0;

    // The fixed geometry gives the popup tests known numbers: a client area at (100, 50) of 960 by
    // 900. The constructor waits until the window shows, so modality and centring are tested
    // against a mapped window.
    Owner() {
        button = new QPushButton("Press", &window);
        window.setCentralWidget(button);
        QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
        window.setGeometry(100, 50, 960, 900);
        window.show();
        wait_until([&] { return window.isVisible(); });
    }
};

// Finds popups that the code under test creates itself, by object name. Returns nullptr when none
// is visible or the cast fails.
template <typename T>
T* find_top_level(const char* name) {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == name && w->isVisible()) return qobject_cast<T*>(w);
    }
    return nullptr;
}

QMenu* open_context_menu(QWidget* field) {
    QWidget* target = field;
    // Scroll areas receive context-menu events on their viewport, so for a QPlainTextEdit the
    // event goes there.
    if (auto* area = qobject_cast<QAbstractScrollArea*>(field)) target = area->viewport();
    const QPoint pos(5, 5);
    // The event is sent at (5, 5) within the target. The function then waits up to a second for a
    // QMenu to become the active popup and returns nullptr if none does.
    QContextMenuEvent event(QContextMenuEvent::Mouse, pos, target->mapToGlobal(pos));
    QApplication::sendEvent(target, &event);
    QMenu* menu = nullptr;
    wait_until([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())); },
               1000);
    return menu;
}

QStringList action_texts(QMenu* menu) {
    QStringList out;
    // Separators become "---", so their position is part of the comparison.
    for (QAction* a : menu->actions()) out << (a->isSeparator() ? "---" : a->text());
    return out;
}

}  // namespace

TEST(SilentNotification, KindSetsBarColourAndIcon) {
    Owner owner;
    struct Case {
        const char* kind;
        const char* colour;
        const char* icon;
    };
    // The last case is an unknown kind, which takes the info colour and a blank icon.
    const Case cases[] = {{"info", "#2a5caa", "ℹ"},
                          {"warning", "#aa6a00", "⚠"},
                          {"error", "#aa2222", "✖"},
                          {"notice", "#2a5caa", " "}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        QPointer<ui::SilentNotification> popup =
            ui::silent_popup(&owner.window, "Saved", "All good.", c.kind);
        EXPECT_EQ(popup->title_label->text(), QString::fromUtf8(c.icon) + "  Saved");
        EXPECT_EQ(popup->message_label->text(), "All good.");
        EXPECT_EQ(popup->size(), QSize(360, 130));
        // Centred over the owner's client area, halves rounded down.
        EXPECT_EQ(popup->pos(), QPoint(100 + (960 - 360) / 2, 50 + (900 - 130) / 2));
        ASSERT_TRUE(wait_until([&] { return popup && popup->isVisible(); }));
        const QImage image = popup->grab().toImage();
        // Row 1 lies in the coloured bar across the top; row 60 lies in the dark body, which is
        // the same for every kind.
        EXPECT_EQ(image.pixelColor(180, 1).name(), c.colour);
        EXPECT_EQ(image.pixelColor(180, 60).name(), "#1a1a2e");
        popup->close();
        // Each popup must be gone before the next case, so the next grab shows the new one.
        wait_until([&] { return popup.isNull(); });
    }
}

TEST(SilentNotification, ReturnsAtOnceBlocksTheWindowAndClosesItself) {
    Owner owner;
    QPointer<ui::SilentNotification> popup(
        new ui::SilentNotification(&owner.window, "T", "M", "info", 300));
    EXPECT_FALSE(popup->isVisible());  // revealed after 50 ms
    ASSERT_TRUE(wait_until([&] { return popup && popup->isVisible(); }, 250));
    // Being the active modal widget is what keeps the click below from reaching the button.
    EXPECT_EQ(QApplication::activeModalWidget(), popup.data());

    // A click on the main window, delivered as the window system does, is ignored.
    const QPoint centre = owner.button->mapTo(&owner.window, owner.button->rect().center());
    // A click through the window handle goes through Qt's modal blocking, which a click sent
    // straight to the button widget would skip.
    QTest::mouseClick(owner.window.windowHandle(), Qt::LeftButton, {}, centre);
    EXPECT_EQ(owner.clicks, 0);

    // Within a second the timer closes and deletes the popup, after which the same click reaches
    // the button.
    EXPECT_TRUE(wait_until([&] { return popup.isNull(); }, 1000));
    QTest::mouseClick(owner.window.windowHandle(), Qt::LeftButton, {}, centre);
    EXPECT_EQ(owner.clicks, 1);
}

TEST(SilentNotification, OkClosesAtOnceAndTheTimerThenDoesNothing) {
    Owner owner;
    QPointer<ui::SilentNotification> popup(
        new ui::SilentNotification(&owner.window, "T", "M", "warning", 150));
    ASSERT_TRUE(wait_until([&] { return popup && popup->isVisible(); }));
    QTest::mouseClick(popup->ok_button, Qt::LeftButton);
    EXPECT_TRUE(wait_until([&] { return popup.isNull(); }, 100));
    QTest::qWait(200);  // the self-close timer went with the window
}

TEST(SilentNotification, LongMessageWrapsAndTheWindowGrowsToFitIt) {
    Owner owner;
    // Eighty words plus a forced line break make a message far wider than the 360 px window.
    const QString text = QString("word ").repeated(80) + "\nsecond line";
    QPointer<ui::SilentNotification> popup = ui::silent_popup(&owner.window, "Long", text);
    ASSERT_TRUE(wait_until([&] { return popup && popup->isVisible(); }));
    EXPECT_TRUE(popup->message_label->wordWrap());
    // The label is held to at most 330 px, so the text wraps and the window grows in height rather
    // than width.
    EXPECT_LE(popup->message_label->contentsRect().width(), 330);
    EXPECT_EQ(popup->width(), 360);
    EXPECT_GT(popup->height(), 130);
    // The label is at least as tall as its wrapped text needs, so no line is cut off.
    EXPECT_GE(popup->message_label->height(),
              popup->message_label->heightForWidth(popup->message_label->width()));
    popup->close();
}

TEST(SilentNotification, WidgetDialogsNotifyReturnsBeforeTheUserAnswers) {
    Owner owner;
    WidgetDialogs dialogs;
    // notify returns without waiting for the user; the popup is found afterwards by its object
    // name.
    dialogs.notify(&owner.window, "Sites Saved", "Backlink site data saved.", "info");
    ui::SilentNotification* popup = nullptr;
    ASSERT_TRUE(wait_until([&] {
        return (popup = find_top_level<ui::SilentNotification>("silent_popup")) != nullptr;
    }));
    EXPECT_TRUE(popup->title_label->text().endsWith("Sites Saved"));
    popup->close();
}

TEST(SilentQuestion, WaitsForTheAnswerAndOnlyYesIsTrue) {
    Owner owner;
    struct Case {
        const char* action;
        bool answer;
    };
    // "vanish" closes the question without pressing either button, which counts as no.
    const Case cases[] = {{"yes", true}, {"no", false}, {"vanish", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        bool answered = false;
        // The user acts once the question shows, however long that takes.
        QTimer user;
        user.setInterval(20);
        QObject::connect(&user, &QTimer::timeout, [&] {
            auto* q = find_top_level<ui::SilentQuestion>("silent_question");
            if (!q || !q->isVisible()) return;
            user.stop();
            EXPECT_EQ(q->size(), QSize(360, 140));
            EXPECT_EQ(q->title_label->text(), QString::fromUtf8("❓  Delete?"));
            answered = true;
            if (QString(c.action) == "yes") QTest::mouseClick(q->yes_button, Qt::LeftButton);
            if (QString(c.action) == "no") QTest::mouseClick(q->no_button, Qt::LeftButton);
            if (QString(c.action) == "vanish") q->close();
        });
        user.start();
        WidgetDialogs dialogs;
        const bool result = dialogs.ask(&owner.window, "Delete?", "Remove the site?");
        // answered is set only inside the timer, so true here shows ask kept the event loop
        // running until the user acted.
        EXPECT_TRUE(answered);  // it did not return before the user acted
        EXPECT_EQ(result, c.answer);
    }
}

TEST(ShowDialog, RevealsLaterModalToTheMainWindow) {
    Owner owner;
    auto* dialog = new QDialog(&owner.window);
    QPointer<QDialog> guard(dialog);
    ui::show_dialog(dialog);
    // show_dialog defers the reveal, so the dialog is still hidden straight after the call.
    EXPECT_FALSE(dialog->isVisible());
    ASSERT_TRUE(wait_until([&] { return dialog->isVisible(); }, 500));
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    const QPoint centre = owner.button->mapTo(&owner.window, owner.button->rect().center());
    // The ignored click shows the window-modal dialog blocks its owner.
    QTest::mouseClick(owner.window.windowHandle(), Qt::LeftButton, {}, centre);
    EXPECT_EQ(owner.clicks, 0);
    delete dialog;
}

TEST(ContextMenu, TextFieldsGetOneMenuThatUsesTheClipboard) {
    QWidget parent;
    auto* layout = new QVBoxLayout(&parent);
    auto* entry = new QLineEdit("abcdef", &parent);
    auto* box = new QPlainTextEdit("first", &parent);
    auto* nested = new QWidget(&parent);
    auto* inner = new QLineEdit(nested);
    layout->addWidget(entry);
    layout->addWidget(box);
    layout->addWidget(nested);
    parent.show();
    ui::apply_right_click_to_all(&parent);
    ui::apply_right_click_to_all(&parent);  // a second walk replaces, never adds
    // The field nested inside another widget is bound too, so the walk reaches all descendants.
    EXPECT_EQ(inner->contextMenuPolicy(), Qt::CustomContextMenu);

    QMenu* menu = open_context_menu(entry);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(action_texts(menu), (QStringList{"Cut", "Copy", "Paste", "---", "Select All"}));
    EXPECT_FALSE(menu->isTearOffEnabled());
    // A single QMenu under parent shows that the second walk left no duplicate handler opening a
    // second menu.
    EXPECT_EQ(parent.findChildren<QMenu*>().size(), 1);
    QApplication::clipboard()->setText("XY");
    // With the cursor at 3, Paste inserts between abc and def.
    entry->setCursorPosition(3);
    menu->actions()[2]->trigger();
    menu->close();
    EXPECT_EQ(entry->text(), "abcXYdef");

    menu = open_context_menu(box);
    ASSERT_NE(menu, nullptr);
    // The indices follow the order checked above. A fresh menu is opened for each action, and
    // Select All followed by Cut empties the box and puts its whole text on the clipboard.
    menu->actions()[4]->trigger();  // Select All
    menu->close();
    menu = open_context_menu(box);
    menu->actions()[0]->trigger();  // Cut
    menu->close();
    EXPECT_EQ(box->toPlainText(), "");
    EXPECT_EQ(QApplication::clipboard()->text(), "first");
}

TEST(ContextMenu, AppBindsTheTabAfterStartButNotLaterDialogs) {
    TempBase dir;
    dir.write_json(
        "data/config.json",
        state_with_sites(Json::array({Json{{"name", "a"}, {"signup_url", "https://a"}}})));
    App a(dir);
    QLineEdit* founder = a.entry("founder_name");
    // Straight after start-up the entry still has the default policy; the custom menu is bound a
    // little later.
    EXPECT_EQ(founder->contextMenuPolicy(), Qt::DefaultContextMenu);
    ASSERT_TRUE(
        wait_until([&] { return founder->contextMenuPolicy() == Qt::CustomContextMenu; }, 1000));
    EXPECT_EQ(a.profile_log()->contextMenuPolicy(), Qt::CustomContextMenu);
    EXPECT_EQ(a.textbox("bio_template")->contextMenuPolicy(), Qt::CustomContextMenu);

    // A dialog opened after the binding keeps the default menu.
    a.click("Edit Site");
    ASSERT_TRUE(wait_until([&] { return a.site_dialog() && a.site_dialog()->isVisible(); }));
    EXPECT_EQ(find<QLineEdit>(a.site_dialog(), "name")->contextMenuPolicy(),
              Qt::DefaultContextMenu);
    a.site_dialog()->close();
}
