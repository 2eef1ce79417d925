#pragma once
// An editable list: a text line above an always-visible list, used by the host's restrictions
// dialog and the address book.
#include <QString>
#include <QStringList>
#include <QWidget>

class QLineEdit;
class QListWidget;

namespace nox {

// An editable list: a text line above an always-visible list. Choosing an item puts its text in
// the text line; the choice stays while the text line is edited.
class RestrictCombo : public QWidget {
    Q_OBJECT
public:
    explicit RestrictCombo(QWidget *parent = nullptr);

    QLineEdit *TextLine = nullptr;
    QListWidget *List = nullptr;

    QString text() const;
    void setText(const QString &text);
    // The chosen item, -1 when none.
    int listIndex() const;
    void setListIndex(int index);
    QString item(int index) const;
    int count() const;
    void setItems(const QStringList &items);
    void setItemText(int index, const QString &text);
    void addItem(const QString &text);
    void focusText();

signals:
    void itemChosen(int index);
};

} // namespace nox
