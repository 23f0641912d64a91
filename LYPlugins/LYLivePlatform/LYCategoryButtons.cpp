/*
 * Fixed-size category buttons are built here and repainted through style sheets. A click runs
 * choose, which restyles the whole level and then marks one button. The mark exists only as that
 * button's style sheet; no field records which one is chosen. The list of buttons belongs to the
 * caller and is shared by reference, so changes made here show up there at once.
 */
#include "LYCategoryButtons.h"

#include <QGridLayout>
#include <QPushButton>

namespace {

const char *const kHoverBackground = "rgb(249, 93, 93)";
const char *const kChosenText = "rgb(240, 240, 240)";
const char *const kPlainBackground = "rgb(242, 242, 242)";

// One style rule for the given selector. The tag flag picks the width and the border; where a
// property appears twice in a rule, the later line wins.
QString block(const char *selector, const QString &background, const QString &colour, bool tag, bool blackLine)
{
    QString s = QString::fromLatin1(selector) + QStringLiteral("{\n");
    s += QStringLiteral("font: 75 12px \"Microsoft YaHei\";\n");
    if (blackLine)
        s += QStringLiteral("border:1px solid black;\n"); // overridden by the border line below
    s += QStringLiteral("background-color: %1;\n").arg(background);
    s += QStringLiteral("color: %1;\n").arg(colour);
    s += tag ? QStringLiteral("width: 60px;\n") : QStringLiteral("width: 112px;\n");
    s += QStringLiteral("height:30px;\n");
    s += tag ? QStringLiteral("border:1px solid rgb(221, 221, 221);\n")
             : QStringLiteral("border:0px solid rgb(221, 221, 221);\n");
    s += QStringLiteral("}\n");
    return s;
}

} // namespace

LYCategoryButtons::LYCategoryButtons(QList<QPushButton *> &level, Look look)
    : buttons(level)
    , look(look)
{
}

QGridLayout *LYCategoryButtons::makeGrid(QWidget *area, int horizontalSpacing, int verticalSpacing,
                                         Qt::Alignment alignment)
{
    auto *grid = new QGridLayout(area);
    grid->setHorizontalSpacing(horizontalSpacing);
    grid->setVerticalSpacing(verticalSpacing);
    if (alignment)
        grid->setAlignment(alignment);
    return grid;
}

QPushButton *LYCategoryButtons::addButton(QGridLayout *grid, int index, int columns, const QString &name)
{
    // Created without a parent; addWidget below hands it to the widget the grid is installed on,
    // which then owns it.
    auto *button = new QPushButton;
    const QSize size = look == TagLook ? QSize(60, 30) : QSize(112, 30);
    button->setMinimumSize(size);
    button->setMaximumSize(size);
    button->setStyleSheet(styleSheet(look, false));
    button->setText(buttonText(look, name));
    // The label may be shortened in this look, so the tool tip carries the full name.
    if (look == TagLook)
        button->setToolTip(name);
    buttons.append(button);
    // Guards the division and remainder below against zero. With 3 columns, index 7 lands in row
    // 2, column 1.
    if (columns < 1)
        columns = 1;
    grid->addWidget(button, index / columns, index % columns);
    // The button is also the context object, so the connection ends with it. The captured this is
    // not tracked, so this object must still exist when a click arrives.
    QObject::connect(button, &QPushButton::clicked, button, [this, button]() { choose(button); });
    return button;
}

void LYCategoryButtons::choose(QPushButton *button)
{
    const QString plain = styleSheet(look, false);
    for (QPushButton *b : qAsConst(buttons))
        b->setStyleSheet(plain);
    // A null button leaves the whole level plain, which clears the choice.
    if (button)
        button->setStyleSheet(styleSheet(look, true));
}

void LYCategoryButtons::clear(QGridLayout *grid)
{
    // The list is emptied before the widgets go, so a later choose cannot reach a deleted button.
    // This happens even when there is no grid.
    buttons.clear();
    if (!grid)
        return;
    while (QLayoutItem *item = grid->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // Deletion waits for the event loop, so the widget is hidden now to keep it from
            // showing beside its replacements.
            w->hide();
            w->deleteLater();
        }
        // takeAt passes ownership of the layout item to the caller. Deleting the item does not
        // delete its widget, hence the separate deleteLater.
        delete item;
    }
}

QString LYCategoryButtons::styleSheet(Look look, bool chosen)
{
    const bool tag = look == TagLook;
    const QString hover = QString::fromLatin1(kHoverBackground);
    const QString light = QString::fromLatin1(kChosenText);
    // The three states share the same colours, so a chosen button does not change under the mouse
    // or when pressed.
    if (chosen) {
        return block("QPushButton", hover, light, tag, tag) + block("QPushButton:hover", hover, light, tag, false)
               + block("QPushButton:pressed", hover, light, tag, false);
    }
    const QString plainBackground = QString::fromLatin1(kPlainBackground);
    const QString normalText = tag ? QStringLiteral("rgb(102, 102, 102)") : QStringLiteral("rgb(68, 68, 68)");
    const QString pressedText = tag ? light : QStringLiteral("rgb(0, 0, 0)");
    return block("QPushButton", plainBackground, normalText, tag, false)
           + block("QPushButton:hover", hover, light, tag, false)
           + block("QPushButton:pressed", plainBackground, pressedText, tag, false);
}

QString LYCategoryButtons::buttonText(Look look, const QString &name)
{
    // "ABCD" stays whole, while "ABCDE" becomes "ABC...".
    if (look == ColumnLook || name.size() <= 4)
        return name;
    return name.left(3) + QStringLiteral("...");
}
