// What a screen reader is shown of the windows, read through Qt's accessibility interfaces as
// the platform bridge reads them.
#include "MainWindowFixture.h"

#include <QAccessible>
#include <QComboBox>
#include <map>
#include <set>
#include <vector>

namespace {

using Accessibility = MainWindowFixture;

// Every interface reachable from the window's own, and which stands for which object.
struct Tree {
    // Each interface once, in the order the walk reached it.
    std::vector<QAccessibleInterface*> nodes;
    // Interfaces without a QObject are in `nodes` alone.
    std::map<QObject*, QAccessibleInterface*> byObject;
    // A null result means that the object is not exposed in the tree; some tests demand that and
    // others rule it out.
    QAccessibleInterface* find(QObject* object) const {
        const auto found = byObject.find(object);
        return found == byObject.end() ? nullptr : found->second;
    }
};

// Walks the tree from the window's interface with an explicit stack and checks its links in both
// directions on the way: child i must report index i and name this node as its parent. A broken
// link is recorded as a failure of the calling test, and the walk goes on.
Tree reachable(QObject* window) {
    Tree tree;
    std::set<QAccessibleInterface*> seen;
    std::vector<QAccessibleInterface*> pending{QAccessible::queryAccessibleInterface(window)};
    while (!pending.empty()) {
        QAccessibleInterface* node = pending.back();
        pending.pop_back();
        // A null may come from the query for the window or from a child index below. The set keeps
        // a node that is reached twice, or a cycle, from being walked again.
        if (node == nullptr || !seen.insert(node).second)
            continue;
        tree.nodes.push_back(node);
        // emplace keeps the first interface if a second one reports the same object.
        if (node->object() != nullptr)
            tree.byObject.emplace(node->object(), node);
        for (int i = 0; i < node->childCount(); ++i) {
            QAccessibleInterface* child = node->child(i);
            EXPECT_NE(child, nullptr) << "a child index that gives nothing";
            if (child != nullptr) {
                EXPECT_EQ(node->indexOfChild(child), i);
                EXPECT_EQ(child->parent(), node);
            }
            // Pushed even when null: the failure is already recorded, and the check at the head of
            // the loop drops it.
            pending.push_back(child);
        }
    }
    return tree;
}

// What Qt builds inside a combo box: the list that drops down and its entries.
bool insideComboBox(QAccessibleInterface* node) {
    // The climb starts at the parent, so a combo box does not count as inside itself and its own
    // name is still checked.
    for (QAccessibleInterface* parent = node->parent(); parent != nullptr;
         parent = parent->parent())
        if (parent->role() == QAccessible::ComboBox)
            return true;
    return false;
}

// One expected row; `name` is UTF-8 and is decoded before it is compared.
struct NamedControl {
    QObject* control;
    QAccessible::Role role;
    const char* name;
};

TEST_F(Accessibility, EveryControlOfTheMainWindowHasItsRussianName) {
    const NamedControl controls[] = {
        {form->btnBarOpen, QAccessible::Button, "Открыть"},
        {form->cmbFiles, QAccessible::ComboBox, "Список файлов"},
        {form->btnBarPlay, QAccessible::Button, "Воспроизвести"},
        {form->btnBarStop, QAccessible::Button, "Остановить"},
        {form->btnBarBack, QAccessible::Button, "Перемотка назад"},
        {form->btnBarFor, QAccessible::Button, "Перемотка вперёд"},
        {form->txtLabelPos, QAccessible::StaticText, "Текущая позиция"},
        {form->btnBarExit, QAccessible::Button, "Выход"},
        {form->Track, QAccessible::Slider, "Позиция"},
        {form->txtLabel, QAccessible::StaticText, "Длительность"},
        {form->ToolBar, QAccessible::ToolBar, "Панель инструментов"},
    };
    // Qt would name the file list by its entry on this platform.
    form->cmbFiles->addItem(QStringLiteral("song.mid"));
    // Read after the entry is added, so that name and value can be told apart: the name must stay
    // the fixed one while the value is "song.mid".
    const auto tree = reachable(form.get());
    for (const NamedControl& row : controls) {
        QAccessibleInterface* found = tree.find(row.control);
        // Fatal, because the lines below dereference the pointer.
        ASSERT_NE(found, nullptr) << row.name << " is not in the window's tree";
        EXPECT_EQ(found->role(), row.role) << row.name;
        EXPECT_EQ(found->text(QAccessible::Name), QString::fromUtf8(row.name));
    }
    QAccessibleInterface* list = tree.find(form->cmbFiles);
    EXPECT_EQ(list->text(QAccessible::Value), QStringLiteral("song.mid"));
    // The list has not been dropped down here, yet it must already be the combo box's one child.
    ASSERT_EQ(list->childCount(), 1);
    EXPECT_EQ(list->child(0)->role(), QAccessible::List) << "the drop-down list is not reachable";
    // Dropping down the list is the one action the box may offer.
    EXPECT_EQ(list->actionInterface()->actionNames(),
              QStringList{QAccessibleActionInterface::showMenuAction()});

    // Nothing a screen reader lands on is nameless, apart from the containers and what Qt
    // builds inside its combo box.
    for (QAccessibleInterface* node : tree.nodes) {
        // Containers are exempt from the name check. The combo box itself is not, just the nodes
        // beneath it.
        const QAccessible::Role role = node->role();
        if (role == QAccessible::Client || role == QAccessible::MenuBar ||
            role == QAccessible::PopupMenu || role == QAccessible::Separator ||
            insideComboBox(node))
            continue;
        EXPECT_FALSE(node->text(QAccessible::Name).isEmpty())
            << node->object()->metaObject()->className() << " has no name";
    }
}

TEST_F(Accessibility, ThePathListAndTheDividersAreNotShown) {
    const auto tree = reachable(form.get());
    // The casts give the braced list a single element type; from pointers to different widget
    // classes none could be deduced.
    for (QObject* hidden :
         {static_cast<QObject*>(form->cmbPaths), static_cast<QObject*>(form->ToolButton1),
          static_cast<QObject*>(form->ToolButton2), static_cast<QObject*>(form->ToolButton3),
          static_cast<QObject*>(form->ToolButton4)})
        EXPECT_EQ(tree.find(hidden), nullptr) << hidden->metaObject()->className();
    // Only the file list is a list box of the window.
    int comboBoxes = 0;
    // A comparison adds 0 or 1. Counting by role also catches a combo box whose node reports no
    // QObject, which the lookup by object cannot see.
    for (QAccessibleInterface* node : tree.nodes)
        comboBoxes += node->role() == QAccessible::ComboBox;
    EXPECT_EQ(comboBoxes, 1);
}

TEST_F(Accessibility, TheReadOutsGiveTheirTextAsValueAndDescription) {
    // The two labels are set from different times. The expectations compare with the labels' own
    // text, so the time format itself is not checked here.
    form->setLengthText(form->FormatPlayTime(205999));
    form->txtLabelPos->setText(form->FormatPlayTime(3723000));
    for (QLabel* readout : {form->txtLabelPos, form->txtLabel}) {
        // Queried straight from the label, so this test does not depend on the label being
        // reachable from the window.
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(readout);
        EXPECT_EQ(node->text(QAccessible::Value), readout->text());
        EXPECT_EQ(node->text(QAccessible::Description), readout->text());
    }
}

TEST_F(Accessibility, TheAboutWindowsCloseButtonAndAddressesAreNamed) {
    // The About window is walked as a root of its own and need not be shown for it.
    const auto tree = reachable(about.get());
    const NamedControl controls[] = {
        {about->btnClose, QAccessible::Button, "Закрыть"},
        {about->txtWWW, QAccessible::EditableText, "Internet:"},
        {about->Edit1, QAccessible::EditableText, "E-Mail:"},
    };
    for (const NamedControl& row : controls) {
        QAccessibleInterface* found = tree.find(row.control);
        ASSERT_NE(found, nullptr) << row.name;
        // Both address boxes are read-only and must still have the role of editable text.
        EXPECT_EQ(found->role(), row.role) << row.name;
        EXPECT_EQ(found->text(QAccessible::Name), QString::fromUtf8(row.name));
    }
}

} // namespace
