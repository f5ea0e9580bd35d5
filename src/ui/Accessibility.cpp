#include "ui/Accessibility.h"

#include "ui/TToolBar.h"
#include "ui/TTrack.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QFocusFrame>
#include <QLabel>
#include <QMenu>
#include <QVariant>

namespace quavero::ui {

namespace {

const char* const hiddenProperty = "quaveroHiddenFromAssistiveTechnology";
const char* const readoutProperty = "quaveroReadout";
const char* const namedListProperty = "quaveroNamedList";

bool isHidden(const QWidget* widget) {
    return widget->property(hiddenProperty).toBool();
}

// The children an assistive technology sees, in the order Qt's own interface gives them,
// without the hidden ones.
QList<QWidget*> shownChildren(const QWidget* parent) {
    QList<QWidget*> children;
    for (QObject* child : parent->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (widget != nullptr && !widget->isWindow() && !qobject_cast<QFocusFrame*>(widget) &&
            !qobject_cast<QMenu*>(widget) && !isHidden(widget))
            children << widget;
    }
    return children;
}

bool hasHiddenChild(const QWidget* parent) {
    for (QObject* child : parent->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (widget != nullptr && isHidden(widget))
            return true;
    }
    return false;
}

// A plain container (the client area, the tool bar) whose hidden children are left out.
class ContainerAccessible : public QAccessibleWidget {
public:
    ContainerAccessible(QWidget* widget, QAccessible::Role role)
        : QAccessibleWidget(widget, role) {}

    int childCount() const override { return static_cast<int>(shownChildren(widget()).size()); }
    QAccessibleInterface* child(int index) const override {
        const QList<QWidget*> children = shownChildren(widget());
        if (index < 0 || index >= children.size())
            return nullptr;
        return QAccessible::queryAccessibleInterface(children.at(index));
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (child == nullptr)
            return -1;
        return static_cast<int>(shownChildren(widget()).indexOf(child->object()));
    }
};

// The track bar: its value is a position in milliseconds, read out as the window shows times.
class TrackAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit TrackAccessible(TTrack* track) : QAccessibleWidget(track, QAccessible::Slider) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    // The description too: the value interface of AT-SPI carries only numbers.
    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Value || kind == QAccessible::Description)
            return track()->readablePosition();
        return QAccessibleWidget::text(kind);
    }

    QVariant currentValue() const override { return track()->Position(); }
    // As the keyboard moves it: the thumb and the position text, not the device.
    void setCurrentValue(const QVariant& value) override {
        if (track()->isEnabled())
            track()->setValue(value.toInt());
    }
    QVariant maximumValue() const override { return track()->Max(); }
    QVariant minimumValue() const override { return track()->Min(); }
    QVariant minimumStepSize() const override { return track()->LineSize(); }

private:
    TTrack* track() const { return static_cast<TTrack*>(widget()); }
};

// A label whose name says what it shows: the time, the length.
class ReadoutAccessible : public QAccessibleWidget {
public:
    explicit ReadoutAccessible(QLabel* label) : QAccessibleWidget(label, QAccessible::StaticText) {}

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Value || kind == QAccessible::Description)
            return static_cast<QLabel*>(widget())->text();
        return QAccessibleWidget::text(kind);
    }
};

// A drop-down list that keeps its own name. Qt names a combo box on this platform by its current
// text and leaves the name to a label beside it; the file list has no label, so its entry is its
// value here and its name says what it is.
class NamedListAccessible : public QAccessibleWidget {
public:
    explicit NamedListAccessible(QComboBox* list)
        : QAccessibleWidget(list, QAccessible::ComboBox) {}

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Value || kind == QAccessible::Description)
            return list()->currentText();
        return QAccessibleWidget::text(kind);
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.expandable = true;
        state.expanded = list()->view()->isVisible();
        state.collapsed = !state.expanded;
        return state;
    }

    // The one child is the list that drops down, whose entries a screen reader walks.
    int childCount() const override { return 1; }
    QAccessibleInterface* child(int index) const override {
        return index == 0 ? QAccessible::queryAccessibleInterface(list()->view()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child != nullptr && child->object() == list()->view() ? 0 : -1;
    }

    QStringList actionNames() const override { return {showMenuAction()}; }
    void doAction(const QString& actionName) override {
        if (actionName != showMenuAction() || !list()->isEnabled())
            return;
        if (list()->view()->isVisible())
            list()->hidePopup();
        else
            list()->showPopup();
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QComboBox* list() const { return static_cast<QComboBox*>(widget()); }
};

// Qt keeps the interface it made for an object (setting a name makes one); the next look then
// makes a new one, through the factory below.
void forgetInterface(QObject* object) {
    if (QAccessibleInterface* existing = QAccessible::queryAccessibleInterface(object))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(existing));
}

QAccessibleInterface* accessibleInterface(const QString& className, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget == nullptr)
        return nullptr;
    if (auto* track = qobject_cast<TTrack*>(widget);
        track != nullptr && className == QLatin1String("TTrack"))
        return new TrackAccessible(track);
    if (auto* label = qobject_cast<QLabel*>(widget); label != nullptr &&
                                                     className == QLatin1String("QLabel") &&
                                                     label->property(readoutProperty).toBool())
        return new ReadoutAccessible(label);
    if (auto* list = qobject_cast<QComboBox*>(widget); list != nullptr &&
                                                       className == QLatin1String("QComboBox") &&
                                                       list->property(namedListProperty).toBool())
        return new NamedListAccessible(list);
    if (qobject_cast<TToolBar*>(widget) != nullptr && className == QLatin1String("TToolBar"))
        return new ContainerAccessible(widget, QAccessible::ToolBar);
    // Qt asks for a widget's interface by each of its class names in turn, most derived first;
    // only a plain widget is a container of ours.
    if (className == QLatin1String("QWidget") &&
        widget->metaObject() == &QWidget::staticMetaObject && hasHiddenChild(widget))
        return new ContainerAccessible(widget, QAccessible::Client);
    return nullptr;
}

} // namespace

void hideFromAssistiveTechnology(QWidget* widget) {
    widget->setProperty(hiddenProperty, true);
    if (QWidget* parent = widget->parentWidget())
        forgetInterface(parent);
}

void readTextAsValue(QLabel* label) {
    label->setProperty(readoutProperty, true);
    forgetInterface(label);
}

void keepNameOfList(QComboBox* list) {
    list->setProperty(namedListProperty, true);
    forgetInterface(list);
}

void installAccessibleInterfaces() {
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(accessibleInterface);
}

} // namespace quavero::ui
