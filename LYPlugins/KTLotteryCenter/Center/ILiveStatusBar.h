#pragma once

#include <QStatusBar>

// The draw window's status line: a plain status bar holding its own row.
class ILiveStatusBar : public QStatusBar
{
    Q_OBJECT
public:
    using QStatusBar::QStatusBar;
};
