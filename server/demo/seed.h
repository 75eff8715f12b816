#pragma once

#include "store/store.h"

#include <QList>
#include <QString>

namespace tarvo::server {

struct DemoAccount
{
    QString email;
    QString description;
};

// True when the database holds no account yet (the demo is only seeded into an empty one).
bool isEmptyDatabase(Store &store);

// Fills an empty database with demonstration data; every demo account gets `password`.
QList<DemoAccount> seedDemo(Store &store, const QString &password, int studentsPerInstitution = 150);

// Adds `count` generated students to one institution's current term (benchmarks, load tests).
void addGeneratedStudents(Store &store, qint64 institutionId, int count, quint32 seed);

} // namespace tarvo::server
