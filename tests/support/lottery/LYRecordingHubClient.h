#pragma once

#include "ILiveFakeHub.h"

#include <QStringList>

namespace LYTest {

// A hub client that remembers which camera it was asked to open.
class LYRecordingHubClient : public ILiveFakeClient
{
public:
    using ILiveFakeClient::ILiveFakeClient;
    void openCamera(const char *id) override
    {
        opened.append(QString::fromUtf8(id));
        ILiveFakeClient::openCamera(id);
    }
    QStringList opened;
};

} // namespace LYTest
