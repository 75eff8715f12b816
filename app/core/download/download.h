#pragma once

#include "core/api.h"

#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <optional>

namespace tarvo {

class AppContext;

// Fetches a server file, saves it in the downloads folder under the server's name (or
// `fallbackName`), opens it when it is an expected document and shows "Kaydedildi: <path>".
// Any failure ends in the error toast; the saved path, or std::nullopt after a failure.
QCoro::Task<std::optional<QString>> downloadFrom(AppContext &app, QWidget *view, QString path,
                                                 QString fallbackName, Query query = {});

} // namespace tarvo
