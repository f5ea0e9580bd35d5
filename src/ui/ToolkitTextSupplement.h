#pragma once

#include <QTranslator>

// Russian for the few toolkit texts that the toolkit's own Russian translation lacks: the kinds
// of entries in the open dialog's file list ("Folder", "Drive" ...), which this toolkit version
// names in a context that its translation predates. Installed after that translation, it is
// asked first and answers only for these texts.
class ToolkitTextSupplement : public QTranslator {
    Q_OBJECT
public:
    using QTranslator::QTranslator;

    QString translate(const char* context, const char* sourceText,
                      const char* disambiguation = nullptr, int n = -1) const override;
    bool isEmpty() const override { return false; }
};
