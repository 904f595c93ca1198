// StackBox in a live scene: children placed from the solver, constraints
// gathered from items, texts, loaders, nested boxes and attached overrides.
#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QSignalSpy>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "qml_scene.h"
#include "ui/layout/stack_box.h"

namespace qv {
namespace {

using test::QmlScene;

struct Placed {
    const char* name;
    QRectF rect;
};

struct BoxCase {
    std::string name;
    const char* body;  // the scene's root item, with `import QtQuick` and `import Quorvantis` in front
    std::vector<Placed> expected;
};

QByteArray scene(const char* body) { return QByteArray("import QtQuick\nimport Quorvantis\n") + body; }

std::vector<BoxCase> box_cases() {
    return {
        {"column_with_padding_spacing_and_stretch", R"(
            StackBox {
                width: 200; height: 300; padding: 10; spacing: 5
                Item { objectName: "a"; StackBox.minimumHeight: 50; StackBox.maximumHeight: 50 }
                Item { objectName: "b" }
                Item { objectName: "c"; StackBox.preferredHeight: 20; StackBox.verticalStretch: 0 }
            })",
         {{"a", {10, 10, 180, 50}}, {"b", {10, 65, 180, 200}}, {"c", {10, 270, 180, 20}}}},
        {"row_sides_override_padding", R"(
            StackBox {
                direction: StackBox.Row; width: 100; height: 40; padding: 4; leftPadding: 10
                Item { objectName: "a" }
            })",
         {{"a", {10, 4, 86, 32}}}},
        {"inactive_loader_takes_no_space_and_no_spacing", R"(
            StackBox {
                direction: StackBox.Row; width: 100; height: 10; spacing: 6
                Item { objectName: "a"; StackBox.minimumWidth: 20; StackBox.maximumWidth: 20 }
                Loader { objectName: "slot"; active: false; sourceComponent: Item {} }
                Item { objectName: "b" }
            })",
         {{"a", {0, 0, 20, 10}}, {"b", {26, 0, 74, 10}}}},
        {"loaded_item_asks_and_is_sized", R"(
            StackBox {
                direction: StackBox.Row; width: 100; height: 10
                Loader {
                    objectName: "slot"
                    sourceComponent: Item { objectName: "content"; StackBox.minimumWidth: 30; StackBox.maximumWidth: 30 }
                }
                Item { objectName: "b" }
            })",
         {{"slot", {0, 0, 30, 10}}, {"content", {0, 0, 30, 10}}, {"b", {30, 0, 70, 10}}}},
        {"nested_box_reports_combined_constraints", R"(
            StackBox {
                width: 100; height: 200
                StackBox {
                    objectName: "row"; direction: StackBox.Row; topPadding: 4; spacing: 8
                    Item { objectName: "button"; StackBox.minimumHeight: 32; StackBox.maximumHeight: 32 }
                    Item { objectName: "spacer" }
                }
                Item { objectName: "rest" }
            })",
         {{"row", {0, 0, 100, 36}}, {"button", {0, 4, 46, 32}}, {"rest", {0, 36, 100, 164}}}},
        // A card has no constraints of its own; it takes those of the box inside it.
        {"card_takes_size_from_its_inner_box", R"(
            StackBox {
                width: 300; height: 400; padding: 18; spacing: 14
                Rectangle {
                    objectName: "card"
                    StackBox.sizeFrom: inner
                    StackBox { id: inner; anchors.fill: parent; padding: 16; spacing: 10
                        Item { StackBox.minimumHeight: 30; StackBox.maximumHeight: 30 }
                        Item { StackBox.minimumHeight: 32; StackBox.maximumHeight: 32 }
                    }
                }
                Rectangle { objectName: "findings" }
            })",
         {{"card", {18, 18, 264, 104}}, {"findings", {18, 136, 264, 246}}}},
        {"repeated_items_are_cells", R"(
            StackBox {
                direction: StackBox.Row; width: 90; height: 10; spacing: 5
                Repeater { model: 3; Item { objectName: "cell" + index } }
            })",
         {{"cell0", {0, 0, 26.666666666666668, 10}}, {"cell2", {63.333333333333336, 0, 26.666666666666668, 10}}}},
        // The same split on whole pixels: each edge rounded, neighbours still 5 apart.
        {"whole_pixels_round_every_edge", R"(
            StackBox {
                direction: StackBox.Row; width: 90; height: 10; spacing: 5; wholePixels: true
                Repeater { model: 3; Item { objectName: "cell" + index } }
            })",
         {{"cell0", {0, 0, 27, 10}}, {"cell1", {32, 0, 26, 10}}, {"cell2", {63, 0, 27, 10}}}},
    };
}

class StackBoxLayout : public testing::TestWithParam<BoxCase> {};

TEST_P(StackBoxLayout, PlacesChildren) {
    QmlScene s(scene(GetParam().body), 400, 400);
    ASSERT_TRUE(s.error().isEmpty()) << s.error().toStdString();
    for (const Placed& p : GetParam().expected) {
        SCOPED_TRACE(p.name);
        const QQuickItem* item = s.item(QString::fromLatin1(p.name));
        ASSERT_NE(item, nullptr);
        EXPECT_NEAR(item->x(), p.rect.x(), 1e-6);
        EXPECT_NEAR(item->y(), p.rect.y(), 1e-6);
        EXPECT_NEAR(item->width(), p.rect.width(), 1e-6);
        EXPECT_NEAR(item->height(), p.rect.height(), 1e-6);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, StackBoxLayout, testing::ValuesIn(box_cases()),
                         [](const auto& row) { return row.param.name; });

// Texts ask for their measured size rounded up; an eliding one can shrink.
TEST(StackBoxText, NaturalSizeRoundedUpAndElidingTextShrinks) {
    QmlScene s(scene(R"(
        StackBox {
            direction: StackBox.Row; width: 120; height: 30; spacing: 4
            Text { objectName: "caption"; text: "GAME FOLDER"; font.pixelSize: 13 }
            Text { objectName: "label"; text: "A rather long button label that cannot fit"; elide: Text.ElideRight }
        })"),
               400, 100);
    ASSERT_TRUE(s.error().isEmpty()) << s.error().toStdString();
    QQuickItem* caption = s.item("caption");
    QQuickItem* label = s.item("label");
    const double caption_width = std::ceil(caption->implicitWidth());
    EXPECT_EQ(caption->width(), caption_width);
    EXPECT_EQ(caption->height(), 30);  // no maximum: it fills the row's height
    EXPECT_EQ(label->x(), caption_width + 4);
    EXPECT_EQ(label->width(), 120 - caption_width - 4);  // shrunk below its natural width
    EXPECT_TRUE(QQmlProperty::read(label, "truncated").toBool());

    caption->setProperty("text", "GAME FOLDER AND MORE");
    ASSERT_TRUE(s.settle());
    EXPECT_EQ(caption->width(), std::ceil(caption->implicitWidth()));
    EXPECT_GT(caption->width(), caption_width);
    EXPECT_EQ(label->x(), caption->width() + 4);
}

// An eliding text first laid out with no room still asks for its natural width,
// so it gets room once its row has some.
TEST(StackBoxText, ElidingTextStartingAtZeroWidthGrows) {
    QmlScene s(scene(R"(
        StackBox {
            direction: StackBox.Row; width: 0; height: 30
            Text { objectName: "path"; text: "data/levels/level01.pak"; elide: Text.ElideMiddle; width: 0 }
            Item {}
        })"),
               400, 100);
    ASSERT_TRUE(s.error().isEmpty()) << s.error().toStdString();
    QQuickItem* box = s.root();
    QQuickItem* path = s.item("path");
    box->setWidth(400);
    ASSERT_TRUE(s.settle());
    EXPECT_GT(path->width(), 100);
    EXPECT_FALSE(QQmlProperty::read(path, "truncated").toBool());
}

// Changes of a child's constraints, of a loader's state and of the box's own
// size all lead to a new layout.
TEST(StackBoxUpdates, RelayoutAfterEveryInputChange) {
    QmlScene s(scene(R"(
        StackBox {
            objectName: "box"
            width: 200; height: 100; spacing: 10
            Item { objectName: "header"; StackBox.minimumHeight: 20; StackBox.maximumHeight: 20 }
            Loader { objectName: "slot"; active: false
                     sourceComponent: Item { StackBox.minimumHeight: 30; StackBox.maximumHeight: 30 } }
            Item { objectName: "card" }
        })"),
               400, 400);
    ASSERT_TRUE(s.error().isEmpty()) << s.error().toStdString();
    QQuickItem* box = s.item("box");
    QQuickItem* header = s.item("header");
    QQuickItem* card = s.item("card");
    EXPECT_EQ(card->y(), 30);
    EXPECT_EQ(card->height(), 70);

    s.item("slot")->setProperty("active", true);
    ASSERT_TRUE(s.settle());
    EXPECT_EQ(card->y(), 70);
    EXPECT_EQ(card->height(), 30);

    QQmlProperty(header, "StackBox.maximumHeight", qmlContext(header)).write(40);
    QQmlProperty(header, "StackBox.minimumHeight", qmlContext(header)).write(40);
    ASSERT_TRUE(s.settle());
    EXPECT_EQ(card->y(), 90);
    EXPECT_EQ(card->height(), 10);

    box->setHeight(300);
    ASSERT_TRUE(s.settle());
    EXPECT_EQ(card->height(), 210);

    s.item("slot")->setProperty("active", false);
    ASSERT_TRUE(s.settle());
    EXPECT_EQ(card->y(), 50);
}

TEST(StackBoxConstraints, ReportedToQmlAndAsImplicitSize) {
    QmlScene s(scene(R"(
        StackBox {
            objectName: "row"; direction: StackBox.Row; leftPadding: 20; rightPadding: 20; topPadding: 16
            bottomPadding: 16; spacing: 10
            Item { StackBox.minimumWidth: 22; StackBox.maximumWidth: 22; StackBox.minimumHeight: 22; StackBox.maximumHeight: 22 }
            Item { StackBox.horizontalStretch: 2 }
            Item { StackBox.minimumWidth: 30; StackBox.maximumWidth: 30; StackBox.minimumHeight: 30; StackBox.maximumHeight: 30 }
        })"),
               400, 400);
    ASSERT_TRUE(s.error().isEmpty()) << s.error().toStdString();
    QQuickItem* row = s.item("row");
    EXPECT_EQ(row->property("minimumWidth").toReal(), 22 + 30 + 20 + 40);
    EXPECT_EQ(row->property("minimumHeight").toReal(), 62);
    EXPECT_EQ(row->property("maximumHeight").toReal(), 62);
    EXPECT_EQ(row->property("horizontalStretch").toReal(), 1 + 2 + 1);  // overrides are not capped
    EXPECT_EQ(row->implicitHeight(), 62);
    EXPECT_EQ(row->implicitWidth(), 112);
}

// A child's overrides may name another item to take its size from, or a loader
// on its way may load another item: from then on the new item is followed and
// the old one is not.
TEST(StackBoxUpdates, FollowsTheItemAChildNowTakesItsSizeFrom) {
    QmlScene s(scene(R"(
        StackBox {
            width: 100; height: 200
            Item { id: first; objectName: "first"; StackBox.minimumHeight: 20; StackBox.maximumHeight: 20 }
            Item { objectName: "second"; StackBox.minimumHeight: 30; StackBox.maximumHeight: 30 }
            Rectangle { objectName: "card"; StackBox.sizeFrom: first; StackBox.verticalStretch: 0 }
            Loader {
                objectName: "slot"
                property bool small: false
                sourceComponent: small ? smallItem : tallItem
                Component { id: tallItem; Item { StackBox.minimumHeight: 40; StackBox.maximumHeight: 40 } }
                Component { id: smallItem; Item { StackBox.minimumHeight: 10; StackBox.maximumHeight: 10 } }
            }
            Item { objectName: "rest" }
        })"),
               400, 400);
    ASSERT_TRUE(s.error().isEmpty()) << s.error().toStdString();
    QQuickItem* card = s.item("card");
    QQuickItem* rest = s.item("rest");
    auto set_height = [](QQuickItem* item, double height) {
        QQmlProperty(item, "StackBox.minimumHeight", qmlContext(item)).write(height);
        QQmlProperty(item, "StackBox.maximumHeight", qmlContext(item)).write(height);
    };
    EXPECT_EQ(card->height(), 20);
    EXPECT_EQ(rest->y(), 110);

    QQmlProperty(card, "StackBox.sizeFrom", qmlContext(card)).write(QVariant::fromValue(s.item("second")));
    ASSERT_TRUE(s.settle());
    EXPECT_EQ(card->height(), 30);
    set_height(s.item("first"), 25);
    ASSERT_TRUE(s.settle());
    EXPECT_EQ(card->height(), 30) << "the former source no longer counts for the card";
    set_height(s.item("second"), 35);
    ASSERT_TRUE(s.settle());
    EXPECT_EQ(card->height(), 35);
    EXPECT_EQ(rest->y(), 25 + 35 + 35 + 40);

    QQuickItem* slot = s.item("slot");
    slot->setProperty("small", true);
    ASSERT_TRUE(s.settle());
    EXPECT_EQ(slot->height(), 10);
    auto* loaded = slot->property("item").value<QQuickItem*>();
    ASSERT_NE(loaded, nullptr);
    set_height(loaded, 15);
    ASSERT_TRUE(s.settle());
    EXPECT_EQ(slot->height(), 15) << "the newly loaded item is followed";
    EXPECT_EQ(rest->y(), 25 + 35 + 35 + 15);
}

// In a window a box tells of new constraints at its next polish; one outside
// any window is never polished, so it tells at once.
TEST(StackBoxConstraints, OutsideAWindowChangesAreToldAtOnce) {
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData(scene("StackBox { Item { objectName: \"a\"; StackBox.minimumHeight: 10 } }"),
                      QUrl(QStringLiteral("qrc:/qv_scene/loose.qml")));
    std::unique_ptr<QObject> made(component.create());
    auto* box = qobject_cast<StackBox*>(made.get());
    ASSERT_NE(box, nullptr) << component.errorString().toStdString();
    QSignalSpy spy(box, &StackBox::constraintsChanged);
    EXPECT_EQ(box->minimumHeight(), 10);
    QQuickItem* a = box->childItems().first();
    QQmlProperty(a, "StackBox.minimumHeight", qmlContext(a)).write(12);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(box->minimumHeight(), 12);
}

// Laying out N children costs about N, however they come and go: each child is
// wired once when it comes and measured a few times per layout, never once per
// sibling that came after it. Each scene's box follows its own minimum height,
// as a scroll view follows a long list: every notice of new constraints makes
// it measure all its children again.
struct ScaleCase {
    std::string name;
    const char* delegate;
};

class StackBoxScale : public testing::TestWithParam<ScaleCase> {};

TEST_P(StackBoxScale, WorkGrowsLinearlyWithTheChildren) {
    constexpr int kChildren = 2000;
    // Measured: 3 to 4 visits per child to fill a box and 2 to 3 to refill it;
    // a box that rewires or remeasures every child per change needs about N/2.
    constexpr std::uint64_t kVisitsPerChild = 10;
    const QByteArray body = QByteArray(R"(
        StackBox {
            objectName: "box"; width: 300; height: Math.max(100, minimumHeight); spacing: 2
            Repeater { objectName: "rows"; model: )") + QByteArray::number(kChildren) +
                            "; delegate: " + GetParam().delegate + " } }";
    QmlScene s(scene(body.constData()), 400, 400);
    ASSERT_TRUE(s.error().isEmpty()) << s.error().toStdString();
    auto* box = qobject_cast<StackBox*>(s.item("box"));
    ASSERT_NE(box, nullptr);
    const QString last = QStringLiteral("row%1").arg(kChildren - 1);
    ASSERT_NE(s.item(last), nullptr);
    EXPECT_EQ(s.item(last)->y(), (kChildren - 1) * (10 + 2));
    EXPECT_LE(box->childVisits(), kVisitsPerChild * kChildren) << "filling";

    // The window replaces a list whole: every row goes and every new one comes.
    const std::uint64_t before = box->childVisits();
    s.item("rows")->setProperty("model", kChildren - 1);
    ASSERT_TRUE(s.settle());
    EXPECT_EQ(s.item(last), nullptr);
    EXPECT_EQ(box->height(), (kChildren - 1) * (10 + 2) - 2);
    EXPECT_LE(box->childVisits() - before, kVisitsPerChild * kChildren) << "refilling";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StackBoxScale,
    testing::Values(
        ScaleCase{"plain_items",
                  R"(Item { objectName: "row" + index; StackBox.minimumHeight: 10; StackBox.maximumHeight: 10 })"},
        // Like a pattern row: a card sized from the row inside it, with an eliding text.
        ScaleCase{"cards_sized_from_inner_rows", R"(Rectangle {
            objectName: "row" + index
            StackBox.sizeFrom: inner
            StackBox.minimumHeight: 10; StackBox.maximumHeight: 10
            StackBox { id: inner; anchors.fill: parent; direction: StackBox.Row
                Text { text: "Saved/Slot" + index + "/**"; elide: Text.ElideRight }
                Item {}
            }
        })"},
        ScaleCase{"loaded_items", R"(Loader {
            objectName: "row" + index
            sourceComponent: Item { StackBox.minimumHeight: 10; StackBox.maximumHeight: 10 }
        })"}),
    [](const auto& row) { return row.param.name; });

}  // namespace
}  // namespace qv
