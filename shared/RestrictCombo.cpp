#include "shared/RestrictCombo.h"

#include <QLineEdit>
#include <QListWidget>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace nox {

RestrictCombo::RestrictCombo(QWidget *parent) : QWidget(parent)
{
    TextLine = new QLineEdit(this);
    TextLine->setObjectName(QStringLiteral("ComboUsersText"));
    TextLine->setAccessibleName(QStringLiteral("Entry"));
    TextLine->setMaxLength(255);
    List = new QListWidget(this);
    List->setObjectName(QStringLiteral("ComboUsersList"));
    List->setAccessibleName(QStringLiteral("Entries"));
    List->setSelectionMode(QAbstractItemView::SingleSelection);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(TextLine);
    layout->addWidget(List, 1);
    setFocusProxy(TextLine);
    connect(List, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) { emit itemChosen(List->row(item)); });
    connect(List, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0 && List->item(row)->isSelected())
            emit itemChosen(row);
    });
}

QString RestrictCombo::text() const
{
    return TextLine->text();
}

void RestrictCombo::setText(const QString &text)
{
    TextLine->setText(text);
}

int RestrictCombo::listIndex() const
{
    const QList<QListWidgetItem *> chosen = List->selectedItems();
    return chosen.isEmpty() ? -1 : List->row(chosen.first());
}

void RestrictCombo::setListIndex(int index)
{
    if (index < 0 || index >= List->count()) {
        const QSignalBlocker block(List);
        List->clearSelection();
        List->setCurrentRow(-1);
        return;
    }
    List->setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
    emit itemChosen(index);
}

QString RestrictCombo::item(int index) const
{
    const QListWidgetItem *i = List->item(index);
    return i ? i->text() : QString();
}

int RestrictCombo::count() const
{
    return List->count();
}

void RestrictCombo::setItems(const QStringList &items)
{
    const QSignalBlocker block(List);
    List->clear();
    List->addItems(items);
    List->setCurrentRow(-1);
}

void RestrictCombo::setItemText(int index, const QString &text)
{
    if (QListWidgetItem *i = List->item(index))
        i->setText(text);
}

void RestrictCombo::addItem(const QString &text)
{
    const QSignalBlocker block(List);
    List->addItem(text);
}

void RestrictCombo::focusText()
{
    TextLine->setFocus();
}

} // namespace nox
