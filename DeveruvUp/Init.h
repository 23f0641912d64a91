#pragma once

#include <QObject>

#include <memory>

class FailDialog;
class LyvpelUpdate;

namespace Rara {
class LYProcessLauncher;
}

// The updater's controller: reads the update description, hands it to the
// window and shows it; after a failure shows the failure dialog, whose
// closing starts the main program again and ends the updater.
class Init : public QObject
{
    Q_OBJECT
public:
    // launcher: where programs are started; the real launcher when null.
    explicit Init(Rara::LYProcessLauncher *launcher = nullptr, QObject *parent = nullptr);
    ~Init() override;

    void initLyvpel();

    // The package address when the description names none: the setting
    // [Addresses] update.download with the path /pln/update/downloadInstall.zip;
    // empty when the setting is empty.
    static QString defaultPackageAddress();

    LyvpelUpdate *window() const { return m_window; }
    FailDialog *failDialog() const { return m_failDialog; }

public slots:
    void updateFailSlots();
    void closeAllSlots();

private:
    std::unique_ptr<Rara::LYProcessLauncher> m_ownLauncher;
    LyvpelUpdate *m_window;
    FailDialog *m_failDialog;
};
