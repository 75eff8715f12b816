#pragma once

#include "store/store.h"

#include <QJsonObject>

namespace tarvo::server {

// JSON records shared by several areas, always built from the database.
QJsonObject meRecord(Store &store, qint64 userId);
QJsonObject institutionRecord(Store &store, qint64 institutionId);
QJsonObject studentRecord(Store &store, qint64 institutionId, qint64 studentId);
QJsonObject sectionRecord(Store &store, qint64 institutionId, qint64 sectionId);

} // namespace tarvo::server
