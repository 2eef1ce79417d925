#pragma once
// What a screen reader says for the text boxes of a window: every box that takes text (line
// edits, text panes, spin boxes, editable combo boxes) must have a name, which comes from its
// caption label as the label's buddy or, for a box without a caption, from its accessible name.
// A label is read out by its own words: an accessible name would be said in their place.
#include <gtest/gtest.h>

#include <QAbstractSpinBox>
#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStringList>
#include <QTextEdit>
#include <QWidget>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace nox::test {

// The object names (or class names) of the window's text boxes that a screen reader cannot name.
inline QStringList TextBoxesWithoutAName(QWidget *window)
{
    QStringList out;
    for (QWidget *w : window->findChildren<QWidget *>()) {
        const bool box = qobject_cast<QLineEdit *>(w) || qobject_cast<QPlainTextEdit *>(w) || qobject_cast<QTextEdit *>(w)
                         || qobject_cast<QAbstractSpinBox *>(w)
                         || (qobject_cast<QComboBox *>(w) && static_cast<QComboBox *>(w)->isEditable());
        if (!box || !w->isVisibleTo(window)) // a box the window hides is not read out
            continue;
        // A line edit inside a spin box or combo box is named with its owner.
        if (qobject_cast<QLineEdit *>(w) && (qobject_cast<QAbstractSpinBox *>(w->parentWidget())
                                            || qobject_cast<QComboBox *>(w->parentWidget())))
            continue;
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(w);
        if (!iface || iface->text(QAccessible::Name).trimmed().isEmpty())
            out << (w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName());
    }
    return out;
}

// The object names (or class names) of the window's labels that show words under an accessible
// name, which a screen reader says instead of them.
inline QStringList LabelsNamedOverTheirWords(QWidget *window)
{
    QStringList out;
    for (QLabel *label : window->findChildren<QLabel *>())
        if (!label->text().isEmpty() && !label->accessibleName().isEmpty())
            out << (label->objectName().isEmpty() ? QStringLiteral("QLabel") : label->objectName());
    return out;
}

// What the accessibility interface gives a screen reader for a control: its name, or its
// description.
inline QString AccessibleText(QWidget *w, QAccessible::Text t = QAccessible::Name)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(w);
    return iface ? iface->text(t) : QString();
}

// Makes each window in turn and expects every text box of it to be named.
using WindowMakers = std::vector<std::pair<const char *, std::function<QWidget *()>>>;
inline void ExpectEveryTextBoxNamed(const WindowMakers &windows)
{
    for (const auto &[name, make] : windows) {
        SCOPED_TRACE(name);
        std::unique_ptr<QWidget> window(make());
        EXPECT_EQ(TextBoxesWithoutAName(window.get()), QStringList());
        EXPECT_EQ(LabelsNamedOverTheirWords(window.get()), QStringList());
    }
}

} // namespace nox::test
