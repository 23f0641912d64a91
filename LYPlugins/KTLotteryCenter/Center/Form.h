#pragma once

#include <QWidget>

class QLabel;
class QStackedWidget;

// The transparent form over the draw window: the caption over the anchor's
// video, or, while neither it nor the draw window is active, the warning
// that the scanner's input may go elsewhere.
class Form : public QWidget
{
    Q_OBJECT

public:
    enum Page { CaptionPage = 0, WarningPage = 1 };

    explicit Form(QWidget *parent = nullptr);

    int currentPage() const;
    void setInfoGeometry(int x, int y, int w, int h);
    bool selfActive() const { return m_selfActive; }

public slots:
    // The draw window's frame became active or inactive.
    void lottertCenterActive(bool active);

protected:
    // Stands in for the frame-activation message of the form's own window.
    void changeEvent(QEvent *event) override;

private:
    void applyPage();

    QStackedWidget *m_stack;
    QWidget *m_info;
    bool m_selfActive = false;
    bool m_centreActive = false;
};
