#pragma once

#include <QList>
#include <QString>
#include <Qt>

class QGridLayout;
class QPushButton;
class QWidget;

// One level of a channel dialog's category buttons: creates the buttons,
// lays them out in rows of a grid and keeps exactly one of them marked as
// chosen when the streamer clicks. The buttons are kept in one of the
// dialog's level lists (firstLevelButtons, ...); a level may spread over the
// grids of several pages, and all its buttons restyle together.
class LYCategoryButtons
{
public:
    enum Look {
        ColumnLook, // 112 x 30, no border, whole name: the first level of a tree
        TagLook,    // 60 x 30, bordered, short text and tool tip: the items
    };

    // level must outlive this object; the buttons' clicks call back into it,
    // so keep it as long as its buttons.
    LYCategoryButtons(QList<QPushButton *> &level, Look look);
    LYCategoryButtons(const LYCategoryButtons &) = delete;
    LYCategoryButtons &operator=(const LYCategoryButtons &) = delete;

    // A new grid on a scroll area's contents (or a page), aligned as given.
    static QGridLayout *makeGrid(QWidget *area, int horizontalSpacing, int verticalSpacing,
                                 Qt::Alignment alignment = Qt::Alignment());

    // A new button in the plain look, appended to the level and placed at
    // row index / columns, column index % columns of grid. A click marks it
    // as the level's chosen button.
    QPushButton *addButton(QGridLayout *grid, int index, int columns, const QString &name);
    // Every button of the level plain, then button chosen.
    void choose(QPushButton *button);
    // Takes every item out of grid, deleting its widgets once control
    // returns to the event loop (one of them may be the sender of the click
    // being handled), and empties the level.
    void clear(QGridLayout *grid);

    static QString styleSheet(Look look, bool chosen);
    // TagLook: names of up to 4 characters whole, longer ones as their first
    // 3 characters and "...". ColumnLook: the whole name.
    static QString buttonText(Look look, const QString &name);

private:
    QList<QPushButton *> &buttons;
    Look look;
};
