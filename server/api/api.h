/*
 * Declares five functions, each taking a Routes table to add routes to.
 */
#pragma once

#include "http/context.h"

namespace tarvo::server {

void registerAuthRoutes(Routes &routes);
void registerInstitutionRoutes(Routes &routes);
void registerReferenceRoutes(Routes &routes);
void registerSectionRoutes(Routes &routes);
void registerStudentRoutes(Routes &routes);

} // namespace tarvo::server
