#include "ui/FileList.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QStyledItemDelegate>

namespace {

// Draws an entry whole in its background (the highlight when selected), with the text alone on
// it: no icon, no check mark, no frame.
class EntryDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return {QStyledItemDelegate::sizeHint(option, index).width(), FileList::entryHeight};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const bool selected = option.state & QStyle::State_Selected;
        const QPalette::ColorGroup group =
            option.state & QStyle::State_Enabled ? QPalette::Active : QPalette::Disabled;
        painter->save();
        painter->fillRect(option.rect, option.palette.brush(group, selected ? QPalette::Highlight
                                                                            : QPalette::Base));
        painter->setPen(
            option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
        painter->setFont(option.font);
        painter->drawText(option.rect.adjusted(FileList::textIndent, 0, 0, 0),
                          Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          index.data(Qt::DisplayRole).toString());
        painter->restore();
    }
};

// The style's combo box pops its list up over the box; the window's lists drop below it.
class DropDownBelowStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_ComboBox_Popup)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// One for all lists, living as long as the application: a widget's style must outlive it.
QStyle* dropDownBelowStyle() {
    static QPointer<DropDownBelowStyle> style;
    if (!style) {
        style = new DropDownBelowStyle();
        style->setParent(QCoreApplication::instance());
    }
    return style;
}

} // namespace

FileList::FileList(QWidget* parent) : QComboBox(parent) {
    setEditable(false);
    setStyle(dropDownBelowStyle());
    setItemDelegate(new EntryDelegate(this));
    setSizeAdjustPolicy(QComboBox::AdjustToContentsOnFirstShow);
}
