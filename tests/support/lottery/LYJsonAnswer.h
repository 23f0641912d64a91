#pragma once

#include "LYFakeHttpServer.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace LYTest {

// A 200 answer with the object as compact JSON.
inline LYHttpAnswer jsonAnswer(const QJsonObject &o)
{
    return LYHttpAnswer::make(200, QJsonDocument(o).toJson(QJsonDocument::Compact), "application/json");
}

} // namespace LYTest
